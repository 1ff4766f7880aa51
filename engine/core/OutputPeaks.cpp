#include "engine/core/OutputPeaks.h"

#include "engine/core/Engine.h"
#include "engine/model/InstrumentRack.h"

float GetOutputPeak(Engine& engine, int32_t channel)
{
    if (channel < 0 || channel >= InstrumentRack::OutputCount)
        return 0.0f;
    PeakMeter& meter = engine.rack.meters[channel];
    // The peak as it stands, then the read that starts gathering afresh: a
    // block that lands between the two shows on the next read or not at all,
    // which a meter read 25 times a second does not show.
    const float peak = meter.GetPeak();
    meter.TakeLevel();
    return peak;
}
