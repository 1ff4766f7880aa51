#pragma once
// Whether a gain has moved far enough from its target to be worth a ramp.

// True when (a + 1e-12) / (b + 1e-12) in magnitude lies outside 0.999 … 1.001.
bool GainsDiffer(float a, float b);
