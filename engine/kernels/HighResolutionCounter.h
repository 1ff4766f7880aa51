#pragma once
// The process-wide high-resolution counter with its scale in milliseconds, and
// the set-up of the flag that lets the block kernels, the voice kernels and
// the effects take their SSE paths. The module start-up sets both once,
// before any engine exists; afterwards they are only read.

#include "dsp/src/SimdFlag.h"

// Milliseconds per counter tick; 0.0 until InitClockScale, and 0.0 when the
// counter's frequency cannot be read.
extern double ClockScale;

// The counter's current value in ticks. Values are only compared with each
// other or scaled with ClockScale.
double ReadHighResolutionCounter();

// Milliseconds per tick for a counter of that many ticks per second; 0.0 for
// a frequency that is not above 0.
double ClockScaleForFrequency(double ticksPerSecond);

void InitClockScale();
void InitSseFlag();

// A counter value in milliseconds: counter × ClockScale, or 0.0 while the
// scale is not set (metering is then off).
double GetClockMilliseconds(double counter);
// The counter's current value in milliseconds; 0.0, without reading the
// counter, while the scale is not set.
double GetClockMilliseconds();
