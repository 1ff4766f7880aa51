/*
 * Converts platform counter ticks to milliseconds through one shared scale, so InitClockScale must
 * run before the times mean anything.
 */
#include "engine/kernels/HighResolutionCounter.h"

#include "gp/src/Common/SystemInfo.h"
#include "platform/os/Counter.h"

double ClockScale = 0.0;

double ReadHighResolutionCounter() { return double(os::CounterNow()); }

double ClockScaleForFrequency(double ticksPerSecond)
{
    // The negated test also catches NaN, which a plain <= 0.0 would let through.
    if (!(ticksPerSecond > 0.0))
        return 0.0;
    return 1.0 / (ticksPerSecond * 0.001);
}

void InitClockScale() { ClockScale = ClockScaleForFrequency(double(os::CounterFrequency)); }

void InitSseFlag() { SseAvailable = (OV::GP::SystemInfo.featureFlags & OV::GP::FeatureSse) != 0; }

double GetClockMilliseconds(double counter) { return ClockScale > 0.0 ? counter * ClockScale : 0.0; }

double GetClockMilliseconds() { return ClockScale > 0.0 ? ReadHighResolutionCounter() * ClockScale : 0.0; }
