/*
 * Lays the zones of a preset's instruments onto a layered grid of keys and velocities and hands
 * each resulting rectangle to a sink. Walk goes through the preset's zones one by one, gets the
 * instrument of each from a cache filled by ReadInstrumentZones, and lets PlaceInstrumentZones cut
 * the ranges to the preset zone and find free layers. The grid and the list of placed rectangles
 * are shared members, cleared for each preset zone. The zone budget and the sets of reported
 * modulators carry on from one zone to the next.
 */
#include "converter/readers/soundfont/SoundFontZones.h"

#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <tuple>

namespace {

// Both ends are inclusive, the default covers everything, and a low end above the high one means
// that nothing is covered.
struct Range {
    int low = 0, high = 127;
    bool IsEmpty() const { return low > high; }
};

// The first range generator of the number in the zone; 0 to 127 when none.
Range FirstRange(const ByteBuffer& structure, SoundFontZone zone, int number)
{
    // The low byte of the amount is the lower end and the high byte the upper: 0x4824 gives 36 to
    // 72. Ends above 127 are held to 127, which keeps them within the grid. The loop condition
    // admits whole records only, so a zone of size 0 yields the full range.
    for (int32_t at = zone.offset; at + GeneratorRecordSize <= zone.offset + zone.size; at += GeneratorRecordSize) {
        const SoundFontGeneratorRecord generator = ReadGenerator(structure, at);
        if (generator.number == number)
            return {std::min(generator.Low(), 127), std::min(generator.High(), 127)};
    }
    return {};
}

// Ranges that do not meet come out reversed: 0 to 59 with 60 to 127 gives 60 to 59, which IsEmpty
// reports.
Range Intersect(Range a, int low, int high) { return {std::max(a.low, low), std::min(a.high, high)}; }

std::u16string Describe(int instrument, std::size_t zone)
{
    return u"SoundFont instrument " + TextUtil::IntToString(instrument) + u", zone " + TextUtil::IntToString(zone);
}

} // namespace

SoundFontInstrumentZones ReadInstrumentZones(const ByteBuffer& structure, const SoundFontLayout& layout,
                                             int instrument, int64_t sampleBytes)
{
    SoundFontInstrumentZones result;
    std::vector<SoundFontZone> zones;
    ListZones(structure, layout, SoundFontLevel::Instrument, instrument, zones);
    // Stays empty when the first zone names a sample. The global zone can only be the first, so
    // its modulators are known before any zone that builds on them.
    SoundFontModulators globalModulators;
    for (std::size_t index = 0; index < zones.size(); ++index) {
        const SoundFontZone zone = zones[index];
        if (!EndsWith(structure, zone, GenSampleID)) {
            // Only the first zone may be the global one; any later zone that
            // names no sample plays nothing.
            if (index == 0) {
                result.global = zone;
                globalModulators = ZoneModulators(structure, zone, result.noRoom);
            } else
                WriteLogLine(Describe(instrument, index) + u" names no sample: dropped");
            continue;
        }
        // EndsWith has just shown that the last generator is the sample's, so the record read here
        // is the one that names it.
        const int sampleIndex = ReadGenerator(structure, zone.offset + zone.size - GeneratorRecordSize).Index();
        const int32_t record = SampleRecordOffset(layout, sampleIndex);
        // The record's existence is tested first, because only a valid offset may be read. Zones
        // dropped here do not use up the walker's zone budget, which counts the zones in the
        // result.
        const char16_t* reason = record < 0 ? u"a sample that does not exist"
                                            : UnusableSampleReason(ReadSampleRecord(structure, record), sampleBytes);
        if (reason) {
            WriteLogLine(Describe(instrument, index) + u" plays " + reason + u": dropped");
            continue;
        }
        const Range keys = FirstRange(structure, zone, GenKeyRange);
        const Range velocities = FirstRange(structure, zone, GenVelRange);
        result.zones.push_back({zone, keys.low, keys.high, velocities.low, velocities.high,
                                InstrumentModulators(globalModulators,
                                                     ZoneModulators(structure, zone, result.noRoom), result.noRoom)});
    }
    return result;
}

// Takes the first count zones in the instrument's order, so when layers run out it is the later
// zones that are dropped. The answer counts only those, not zones outside the preset's ranges. The
// grid is not cleared here; that is the caller's part.
int PlaceInstrumentZones(ZoneLayerGrid& grid, const PresetZoneReference& preset,
                         const SoundFontInstrumentZones& instrument, std::size_t count,
                         std::vector<ZoneRectangle>& placed, ModulatorsWithoutRoom& noRoom,
                         ModulatorsLeftOut& leftOut)
{
    int dropped = 0;
    for (std::size_t index = 0; index < std::min(count, instrument.zones.size()); ++index) {
        const InstrumentZoneRanges& zone = instrument.zones[index];
        const Range keys = Intersect({zone.lowKey, zone.highKey}, preset.lowKey, preset.highKey);
        const Range velocities = Intersect({zone.lowVelocity, zone.highVelocity}, preset.lowVelocity,
                                           preset.highVelocity);
        if (keys.IsEmpty() || velocities.IsEmpty())
            continue;
        // Zones share a layer as long as they do not overlap. Keys 0 to 59 and 60 to 127 both fit
        // in layer 0, while a third zone over keys 50 to 70 goes to layer 1. A zone that meets
        // others in all 16 layers has no place.
        const int layer = grid.FirstFreeLayer(keys.low, keys.high, velocities.low, velocities.high);
        if (layer == ZoneLayerGrid::Layers) {
            ++dropped;
            continue;
        }
        // The cell stores offsets and sizes, not values, so it has meaning only together with the
        // structure it was made from. Modulators are combined only for zones that found a layer.
        const ZoneLayerCell cell{preset.zone.offset,     zone.zone.offset, instrument.global.offset,
                                 instrument.global.size, zone.zone.size,   preset.zone.size,
                                 preset.global.offset,   preset.global.size,
                                 WithPresetModulators(zone.modulators, preset.modulators, noRoom, leftOut)};
        // Fill requires empty cells, which the search for a free layer has just established. It
        // must come before the next zone's search, which has to see these cells as taken.
        grid.Fill(layer, keys.low, keys.high, velocities.low, velocities.high, cell);
        placed.push_back({layer, keys.low, keys.high, velocities.low, velocities.high});
    }
    return dropped;
}

// An instrument is read on its first use and kept, so its log lines about dropped zones appear
// once, however many preset zones name it. Reporting empties the stored list, which leaves nothing
// to report on later calls.
const SoundFontInstrumentZones& SoundFontPresetWalker::Instrument(int instrument)
{
    auto found = instruments_.find(instrument);
    if (found == instruments_.end())
        found = instruments_
                    .emplace(instrument, ReadInstrumentZones(file_.structure, layout_, instrument, file_.sampleBytes))
                    .first;
    ReportWithoutRoom(found->second.noRoom);
    return found->second;
}

bool SoundFontPresetWalker::Walk(int preset, const ZoneSink& sink)
{
    const ByteBuffer& structure = file_.structure;
    std::vector<SoundFontZone> zones;
    ListZones(structure, layout_, SoundFontLevel::Preset, preset, zones);
    // The preset's first zone is its global one unless it names an
    // instrument.
    const SoundFontZone global =
        !zones.empty() && !EndsWith(structure, zones.front(), GenInstrument) ? zones.front() : SoundFontZone{};
    ModulatorsWithoutRoom noRoom;
    // Without a global zone this reads a zone whose sizes are all 0.
    const SoundFontModulators globalModulators = ZoneModulators(structure, global, noRoom);
    bool added = false;
    for (const SoundFontZone zone : zones) {
        // Passes over the global zone and any later zone that names no instrument.
        if (!EndsWith(structure, zone, GenInstrument))
            continue;
        const Range keys = FirstRange(structure, zone, GenKeyRange);
        const Range velocities = FirstRange(structure, zone, GenVelRange);
        // The first field is the offset of the zone's last generator, which names the instrument:
        // a zone at offset 100 with 12 bytes of generators has it at 108.
        const PresetZoneReference reference{zone.offset + zone.size - GeneratorRecordSize,
                                            keys.low,
                                            keys.high,
                                            velocities.low,
                                            velocities.high,
                                            zone,
                                            global,
                                            PresetModulators(globalModulators,
                                                             ZoneModulators(structure, zone, noRoom), noRoom)};
        const int instrument = ReadGenerator(structure, reference.instrumentGenerator).Index();
        if (instrument >= ItemCount(layout_.inst)) {
            WriteLogLine(u"SoundFont instrument " + TextUtil::IntToString(instrument) +
                         u" does not exist: zone skipped");
            continue;
        }
        const SoundFontInstrumentZones& instrumentZones = Instrument(instrument);
        // The budget is shared by all zones walked with this object. With 5 left and an instrument
        // of 8 zones, the first 5 are laid, and later preset zones then lay none.
        const auto count = static_cast<std::size_t>(
            std::min<int64_t>(zonesLeft_, static_cast<int64_t>(instrumentZones.zones.size())));
        if (count < instrumentZones.zones.size() && !limitReached_) {
            WriteLogLine(u"SoundFont presets that lay more than " + TextUtil::IntToString(MaxLaidInstrumentZones) +
                         u" instrument zones in all: the rest are left out");
            limitReached_ = true;
        }
        zonesLeft_ -= static_cast<int64_t>(count);
        // Each preset zone starts from an empty grid, so the limit of 16 layers applies to the
        // zones of one instrument use. The sink must therefore take what it needs from the grid
        // during its call.
        grid_.Clear();
        placed_.clear();
        ModulatorsLeftOut leftOut;
        const int dropped =
            PlaceInstrumentZones(grid_, reference, instrumentZones, count, placed_, noRoom, leftOut);
        ReportLeftOut(leftOut);
        ReportWithoutRoom(noRoom);
        if (dropped > 0)
            WriteLogLine(u"SoundFont instrument " + TextUtil::IntToString(instrument) + u": " +
                         TextUtil::IntToString(dropped) + u" zones overlapping 16 others dropped");
        // Placed rectangles never overlap within a layer, so this order is
        // the order of a scan of the grid by layer, key and velocity.
        std::sort(placed_.begin(), placed_.end(), [](const ZoneRectangle& a, const ZoneRectangle& b) {
            return std::tie(a.layer, a.lowKey, a.lowVelocity) < std::tie(b.layer, b.lowKey, b.lowVelocity);
        });
        for (const ZoneRectangle& r : placed_)
            sink(grid_, r.layer, r.lowKey, r.highKey, r.lowVelocity, r.highVelocity);
        // One placed rectangle in any preset zone is enough for the preset to count as having
        // sound zones.
        added = added || !placed_.empty();
    }
    // Covers what the reports in the loop miss: modulators gathered from a zone whose instrument
    // does not exist, or from the global zone when no other zone followed.
    ReportWithoutRoom(noRoom);
    return added;
}

// The record identifies a modulator, and insert succeeds only the first time it is seen. The list
// is emptied afterwards, so the caller can go on gathering into it.
void SoundFontPresetWalker::ReportWithoutRoom(ModulatorsWithoutRoom& modulators)
{
    for (const ModulatorWithoutRoom& modulator : modulators)
        if (reportedWithoutRoom_.insert(modulator.modulator.record).second)
            LogModulatorWithoutRoom(modulator);
    modulators.clear();
}

// The key includes the amount, since one record can give different sums with different partners:
// sums of 100, 200 and 100 again make two log lines.
void SoundFontPresetWalker::ReportLeftOut(ModulatorsLeftOut& modulators)
{
    for (const SoundFontModulator& modulator : modulators)
        if (reportedLeftOut_.insert({modulator.record, modulator.amount}).second)
            LogSummedModulatorLeftOut(modulator);
    modulators.clear();
}
