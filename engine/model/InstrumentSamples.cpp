/*
 * Sums the memory of the samples behind an instrument's zones, looks for volatile ones, and hands
 * the engine's sample rate to groups and zones.
 */
#include "engine/model/EngineServices.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"

bool Instrument::HasVolatileSamples() const
{
    for (const Zone* zone : zones)
        if (zone->sample && zone->sample->isVolatile)
            return true;
    return false;
}

// Zones may share a sample, so each is marked once counted: two zones on one 10 MB sample add 10,
// not 20. With keepMarks, samples marked by an earlier call stay out, which lets totals over
// several instruments add up.
double Instrument::GetTotalSampleSize(bool zeroIfHeaderOnly, bool streamedPartOnly, bool keepMarks)
{
    if (!keepMarks)
        ClearSampleCountMarks();
    double total = 0.0;
    for (Zone* zone : zones) {
        Sample* sample = zone->sample;
        if (!sample || sample->countedMark)
            continue;
        sample->countedMark = 1;
        total += double(sample->GetDataSize(zeroIfHeaderOnly, streamedPartOnly));
    }
    return total;
}

void Instrument::ClearSampleCountMarks()
{
    for (Zone* zone : zones)
        if (zone->sample)
            zone->sample->countedMark = 0;
}

void Instrument::ClearSampleProcessMarks()
{
    for (Zone* zone : zones)
        if (zone->sample)
            zone->sample->visitMark = 0;
}

void Instrument::ApplySampleRate()
{
    for (Group* group : groups)
        group->UpdateDspRate();
    float rate = engine ? engine->GetSampleRate() : 0.0f;
    for (Zone* zone : zones)
        zone->UpdateSampleRateRatio(rate);
}
