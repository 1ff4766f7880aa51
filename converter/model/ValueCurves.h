#pragma once
// Foreign parameter scales in the units of the zone model: a cutoff curve
// for stepped controller values, time cents, velocity response curves and
// breakpoint tables. Pure functions.

#include "converter/model/ZoneModel.h"

#include <cstdint>
#include <vector>

// The 256-entry cutoff curve in Hz, rising from 57 to 20000.
void BuildCutoffCurve(std::vector<int>& curve);
// The curve's entry for value on a scale of 0..maximum.
int ScaleByNonlinearCurve(int value, int maximum);
// Seconds of a time in 1/65536 time cents; the smallest 32-bit value means
// no time (0 seconds).
float TimeCentsToSeconds(int32_t value);
// One of fifteen 128-entry velocity curves (gains 0..1), pulled toward 1
// by scaling / 127. A selector above 14 leaves the curve as it was.
void BuildVelocityCurve(int selector, std::vector<double>& curve, int scaling);

// The value of a breakpoint table at x, straight between the points: the
// first value below the first point, 0 above the last.
double InterpolateBreakpoints(int count, double x, const double* xs, const double* ys);
// A modulation given by its source, destination and amount alone; nothing
// when any of them is 0.
void AddPlainModulation(int source, int destination, int amount, CVantrelStruct& zone);

// A vibrato: the LFO (its source code) swings the pitch ownCents either
// way, and the controller (a source code) adds controlCents to that depth
// at its top, in a straight line from nothing at its bottom; the swing is
// as wide as the sum is far from 0, and where the sum is 0 the pitch is
// left unmodulated, unless the depth changes sign on the way. A swing of an
// octave or more the module cannot widen: the controller's is then left
// out. The LFO's modulation must be the zone's last of an LFO: the writer
// binds a modulation of an LFO's depth to that one.
void AddControlledVibrato(CVantrelStruct& zone, int lfoSource, double ownCents, int controller, double controlCents);
