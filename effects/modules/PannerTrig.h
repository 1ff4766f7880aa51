#pragma once
// Table-driven trigonometry of the surround panner: a quarter-wave sine table
// and an arcsine table of 1025 entries each, so that the geometry costs a
// table read per angle. The tables are filled once at start-up.

// Fills both tables; later calls do nothing.
void InitTrigTables();
// The angles and cosines arrive in double precision, so that callers working
// in double keep their table rows.
// sin(phi) from the table; an infinite or NaN angle gives 0.
float FastSin(double phi);
float FastCos(double theta);
// asin(c) from the table, c held to -1..1 (NaN reads row 0, asin(-1)).
float FastAsin(double c);
float FastAcos(double c);
// u − u³/6 + u⁵/120 − u⁷/5040 with float constants, 0 when |u| < 1e-4: the
// sine of the panner's frequency warping.
double WarpSine(double u);
