#pragma once

#include "converter/model/ZoneModel.h"

// A source's cutoffs placed on the curve of the filter written for a zone.
// The module moves its normalised cutoff (0 to 1) along a curve that is not
// exponential in cents: a modulation in cents of the source's becomes a
// distance along that curve, which depends on where it starts.

double CentsToHertz(double cents);
double HertzToCents(double hertz);

// Where the source's filter and the module's filter written for it stand
// apart at the source's resonance: the source's resonance peak lies at
// share times its cutoff, and the module's peak at place times the module's
// cutoff on the half-angle tangents. A filter without a resonance peak of
// its own, or one whose resonance is written as the module's, stands at the
// source's cutoff: share and place 1.
struct BankResonance {
    int step = 0;
    double share = 1.0, place = 1.0;
};

// The module's cutoff (Hz) for the source's, and the source's for the
// module's.
double ModuleCutoff(const BankResonance& resonance, double bankHertz);
double BankCutoff(const BankResonance& resonance, double moduleHertz);

// The source's cutoff (absolute cents) at which the filter written for the
// zone, at the resonance, stands at an end of its curve (1 the top, 0 the
// bottom), where the module holds the cutoff.
double CurveEndCents(const CVantrelStruct& zone, const BankResonance& resonance, double end);

// Where the source's cutoff (absolute cents), as the module's cutoff for it
// at the resonance, lies on the curve of the filter written for the zone,
// whose own cutoff is the source's base. Beyond the curve's top or bottom,
// where the module holds the cutoff, the position runs on in a straight
// line in cents from the base through that end: an envelope then reaches
// the end at the level of its own at which the source's cutoff passes the
// same frequency.
double CurvePosition(const CVantrelStruct& zone, const BankResonance& resonance, double baseCents, double cents);

// The depth, in parts of the normalised cutoff, of an LFO that swings the
// source's cutoff by cents either way around the source's cutoff
// centreCents, which lies at position on the curve. The module adds the LFO
// times its depth to the normalised cutoff, so one depth covers the source's
// cents at one place only: the distances from there to the source's
// cutoffs at the two excursions differ where the curve bends, and the depth
// is their mean. Where the source's cutoff at one excursion lies beyond an
// end of the curve, which the module holds, that side asks only that the
// end be reached: the depth is the other side's distance, and at least the
// distance to that end.
double CutoffLfoDepth(const CVantrelStruct& zone, const BankResonance& resonance, double position,
                      double centreCents, double cents);
