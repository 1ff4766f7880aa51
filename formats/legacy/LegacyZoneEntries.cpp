// A first-generation zone: its parameters, sample reference and "slice_"
// pairs, read into the same fields as the current zone element.
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/ValueRanges.h"
#include "engine/model/Zone.h"
#include "formats/legacy/LegacyEntries.h"
#include "formats/xml/XmlValues.h"
#include "formats/elements/PatchPaths.h"
#include "formats/elements/ZoneElement.h"
#include "samples/core/Sample.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Zones before this version stored their pan as 0..1.
constexpr uint16_t BipolarPanVersion = 0x70;

constexpr const char* SlicePrefix = "slice_";

bool Is(const char* name, const char* key) { return std::strcmp(name, key) == 0; }

// "slice_" n with the value: leading decimal digits for the position, one
// separator and the decimal flags (0 when there are none).
SliceRecord ReadSlicePair(const char* name, const char* value)
{
    SliceRecord record{ParseXmlIndex(name + std::strlen(SlicePrefix)), 0, 0};
    const char* cursor = value;
    while (std::isdigit(static_cast<unsigned char>(*cursor)))
        ++cursor;
    record.position = int32_t(ParseXmlInteger(std::string(value, cursor).c_str()));
    if (*cursor != '\0')
        record.flags = int32_t(ParseXmlInteger(cursor + 1));
    return record;
}

} // namespace

int32_t ReadLegacyParameters(Zone& zone, const LegacyEntry* list, uint16_t version)
{
    int32_t sampleStart = 0, sampleEnd = 0;
    struct IntegerKey {
        const char* key;
        int16_t Zone::*field;
    } static constexpr integers[] = {
        {"lowKey", &Zone::lowKey},          {"highKey", &Zone::highKey},         {"lowVelocity", &Zone::lowVelocity},
        {"highVelocity", &Zone::highVelocity}, {"fadeLowKey", &Zone::fadeLowKey}, {"fadeHighKey", &Zone::fadeHighKey},
        {"fadeLowVelo", &Zone::fadeLowVelo}, {"fadeHighVelo", &Zone::fadeHighVelo}, {"rootKey", &Zone::rootKey},
    };
    struct RealKey {
        const char* key;
        float Zone::*field;
    } static constexpr reals[] = {
        {"zoneVolume", &Zone::zoneVolume}, {"zonePan", &Zone::zonePan}, {"zoneTune", &Zone::zoneTune},
        {"slicerSens", &Zone::slicerSens},
    };
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "sampleStart"))
            StoreXmlInteger(sampleStart, value);
        else if (Is(name, "sampleEnd"))
            StoreXmlInteger(sampleEnd, value);
        else if (Is(name, "isReferenceZone"))
            zone.isReferenceZone = IsXmlYes(value);
        for (const IntegerKey& k : integers)
            if (Is(name, k.key))
                StoreXmlInteger(zone.*k.field, value);
        for (const RealKey& k : reals)
            if (Is(name, k.key))
                StoreXmlReal(zone.*k.field, value);
    });
    if (version < BipolarPanVersion)
        zone.zonePan = zone.zonePan * 2.0f - 1.0f;
    zone.zoneVolume = ZoneVolumeRange.Hold(zone.zoneVolume);
    zone.zonePan = PanRange.Hold(zone.zonePan);
    zone.zoneTune = ZoneTuneRange.Hold(zone.zoneTune);
    FinishZoneParameters(zone, sampleStart, sampleEnd);
    return 0;
}

bool ReadLegacySamplePath(const char* name, const char* value, bool pathFlag, Path& path)
{
    if (Is(name, "file")) {
        // An empty text would leave the path as it was.
        path.Clear();
        path.SetFromText(String(value), pathFlag ? ClassicMacSeparators : WindowsSeparators);
        return true;
    }
    if (Is(name, "file_ex") || Is(name, "file_ex2")) {
        path.SetFromStoredText(std::string_view(value), Is(name, "file_ex"));
        return true;
    }
    return false;
}

int32_t ReadLegacyZoneSample(Engine& engine, int32_t address, int32_t z, const LegacyEntry* list,
                             const Path& baseFolder, bool pathFlag)
{
    Instrument* instrument = engine.rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    if (zone == nullptr)
        return ZoneSampleMissing;
    std::vector<SliceRecord> slices;
    Path path;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (std::strncmp(name, SlicePrefix, std::strlen(SlicePrefix)) == 0)
            slices.push_back(ReadSlicePair(name, value));
        else
            ReadLegacySamplePath(name, value, pathFlag, path);
    });
    ResolveAgainstBase(path, baseFolder);
    if (!SampleSourceExists(path))
        path = engine.ResolveSamplePath(path);
    if (path.IsEmpty())
        return ZoneSampleMissing;
    int32_t result = engine.LoadZoneSample(address, z, path, baseFolder, false, true, false);
    if (result != ZoneSampleLoaded || zone->sample == nullptr)
        return result;
    // The last slice ends at the sample's end. The end is in frames of the
    // loaded sample, so the slices are compared there: a sample converted to
    // more frames on loading would otherwise get its end slice past its end.
    ToLoadedFrames(*zone, slices);
    const int32_t frames = zone->sample->frameCount;
    if (!slices.empty() && slices.back().position < frames)
        slices.push_back({int32_t(slices.size()), frames, 0});
    if (!slices.empty()) {
        zone->slices.Restart();
        PlaceSlices(*zone, slices);
    }
    return result;
}
