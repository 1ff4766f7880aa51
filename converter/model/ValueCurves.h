#pragma once
// Foreign parameter scales in the units of the zone model: a cutoff curve
// for stepped controller values, time cents, velocity response curves and
// breakpoint tables. Pure functions.

#include "converter/model/ZoneModel.h"

#include <array>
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
// The writer reads an uncontrolled LFO's pitch amount in tenths of a cent
// (a controlled one's control amount in cents): a depth in cents, with its
// scale, is handed over at ten times its size, held to the 32-bit range.
void LfoPitchInWriterUnits(CMod& mod);

// An LFO's routing to a destination as the writer writes it: the amount
// it writes at the module's full depth (an octave on the pitch), and the
// destinations that reach the routing's depth: ModDestinationLfoDepth and
// ModDestinationLfoDepthShare for the zone's last LFO modulation,
// ModDestinationSecondLfoDepth and ModDestinationSecondLfoDepthShare for
// the second LFO's first one.
struct LfoRouting {
    int lfoSource = 0;
    int destination = 0;
    double fullDepth = 0.0;
    int depthDestination = ModDestinationLfoDepth;
    int shareDestination = ModDestinationLfoDepthShare;
};

// The source of the zone's last LFO modulation (7 or 8), 0 with none: the
// writer binds a modulation of ModDestinationLfoDepth to that one, and
// where the zone has none makes a pitch LFO of its own for it to deepen.
int LastLfoRoutingSource(const CVantrelStruct& zone);

// Whether a routing runs from an LFO (source 7 or 8) onto an LFO's own rate
// or depth (destinations 14, 15, 17, 18). The module moves no LFO's rate or
// depth by an LFO: the writer would write such a routing as an LFO that
// drives nothing, and the routings onto an LFO's depth would then deepen
// that one in place of the source's.
bool IsLfoOntoAnLfo(int source, int destination);

// A controller's response at each of its values 0..127, from nothing (0)
// to all (1), as a modulation's table carries it.
struct ControllerTable {
    std::array<double, CMod::TableSize> response{};
};

// A controlled LFO: the routing's LFO moves its destination by the amount
// own either way, and the controller (a source code) adds the amount
// control to that depth at its top, in a straight line from nothing at its
// bottom; the swing is as wide as the sum is far from 0, and where the sum
// is 0 the destination is left unmodulated, unless the depth changes sign
// on the way. One LFO modulation is written, at the larger depth, and the
// controller takes its share of it. A swing of the module's full depth or
// more the controller cannot change: it is then left out. The routing must
// be the modulation its depth destinations bind to. With a table, the
// controller's way from its bottom to its top runs along the table's
// response in place of the straight line.
void AddControlledLfo(CVantrelStruct& zone, const LfoRouting& routing, double own, int controller, double control,
                      const ControllerTable* table = nullptr);

// A vibrato: the LFO (its source code) swings the pitch ownCents either
// way, and the controller adds controlCents to that depth at its top, as
// AddControlledLfo draws it. The first LFO's modulation must be the zone's
// last of an LFO, the second LFO's (source 8) that LFO's first: the writer
// binds a modulation of an LFO's depth to that one.
void AddControlledVibrato(CVantrelStruct& zone, int lfoSource, double ownCents, int controller, double controlCents,
                          const ControllerTable* table = nullptr);

// A vibrato the controller (a source code) brings in: the LFO swings the
// pitch by cents either way with the controller at its top (no more than
// an octave), by nothing at its bottom, straight between or along the
// table's response; nothing for 0 cents. It is a modulation of its own,
// whose swing adds to the zone's other swings of the pitch by the same
// LFO: written before the modulation that a routing onto the depth binds
// to (the zone's last).
void AddControllerVibrato(CVantrelStruct& zone, int lfoSource, int controller, double cents,
                          const ControllerTable* table = nullptr);
