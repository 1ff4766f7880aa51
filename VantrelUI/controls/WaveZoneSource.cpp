/*
 * Finds the zone the wave editor is showing and converts between its sample positions and screen
 * pixels. Resolving starts from the source's two getters, goes from engine to rack slot to current
 * zone to sample, and stops at the first missing link. The zoom and rate factor copied out on the
 * way feed both conversions, so a WaveZone must resolve successfully before its conversions mean
 * anything.
 */
#include "VantrelUI/controls/WaveZoneSource.h"

#include "dsp/src/SaturatingCast.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <cmath>

namespace {

int64_t Truncated(double value) { return int64_t(SaturatingTruncate(value)); }

} // namespace

int64_t WaveZone::PixelOf(int64_t position) const
{
    return Truncated(double(position) * rateFactor / double(framesPerPixel));
}

int64_t WaveZone::PositionsOf(int64_t pixels, double factor) const
{
    // Inverse of PixelOf when factor is 1: with 4 frames per pixel and rate factor 0.5, 3 pixels
    // give 4 / 0.5 × 3 = 24 positions, and PixelOf(24) gives 3 again.
    return Truncated(double(framesPerPixel) * factor / rateFactor * double(pixels));
}

bool WaveZone::InLoopView() const
{
    return instrument != nullptr && zone != nullptr && ShowsLoopView(*instrument, *zone);
}

bool ShowsLoopView(const Instrument& instrument, const Zone& zone)
{
    const int32_t loop = zone.selectedLoopIdx;
    // The index is range-checked before it reaches the loops array.
    return instrument.loopEditMode && loop >= 0 && loop < Zone::LoopCount && zone.loops[loop].mode >= 3;
}

bool UsableRateFactor(double rateFactor) { return std::isfinite(rateFactor) && rateFactor > 0.0; }

Engine* WaveEngine(const WaveZoneSource& source)
{
    return source.engineGetter != nullptr ? source.engineGetter(source.context) : nullptr;
}

Instrument* ResolveWaveInstrument(const WaveZoneSource& source, Engine*& engine, int32_t& address)
{
    engine = WaveEngine(source);
    address = source.addressGetter != nullptr ? source.addressGetter(source.context) : -1;
    if (engine == nullptr || address < 0 || address >= InstrumentRack::AddressLimit || !engine->HasInstrument(address))
        return nullptr;
    return engine->rack.GetInstrument(address);
}

bool ResolveWaveZone(const WaveZoneSource& source, WaveZone& out)
{
    // Clearing first keeps pointers from an earlier resolve out of a failed one.
    out = WaveZone{};
    out.instrument = ResolveWaveInstrument(source, out.engine, out.address);
    if (out.instrument == nullptr)
        return false;
    out.zoneIndex = out.instrument->masterZoneIdx;
    if (out.zoneIndex < 0 || out.zoneIndex >= out.instrument->GetZoneCount())
        return false;
    out.zone = out.instrument->GetZone(out.zoneIndex);
    out.sample = out.zone != nullptr ? out.zone->sample : nullptr;
    if (out.sample == nullptr)
        return false;
    out.framesPerPixel = std::max(out.zone->zoomScaleX, 1);
    out.rateFactor = out.sample->fileFramesPerStoredFrame;
    return UsableRateFactor(out.rateFactor);
}
