/*
 * Works out which instrument zones a preset sounds, and for which keys and velocities. Walk goes
 * through the preset's zones; for each that names an instrument it clears the grid, lets
 * PlaceInstrumentZones fill it and hands the sorted rectangles to the sink. Grid and list are
 * reused from one preset zone to the next, so a sink must take what it needs before it returns. An
 * instrument zone that cannot be placed is passed over and the rest still go through.
 */
#include "converter/SoundFontZones.h"

#include "converter/SessionLog.h"
#include "converter/TextUtil.h"

#include <algorithm>
#include <tuple>

namespace {

// Both ends belong to the range, so low equal to high is a single key or velocity.
struct Range {
    int low = 0, high = 127;
    bool IsEmpty() const { return low > high; }
};

// The first range generator of the number in the zone; 0 to 127 when none.
Range FirstRange(const ByteBuffer& structure, SoundFontZone zone, int number)
{
    // The bound leaves out an incomplete record at the end of the zone.
    for (int32_t at = zone.offset; at + GeneratorRecordSize <= zone.offset + zone.size; at += GeneratorRecordSize) {
        const SoundFontGeneratorRecord generator = ReadGenerator(structure, at);
        // Ends above 127 are held to 127. A range stored as 80 to 60 stays so and counts as empty
        // later.
        if (generator.number == number)
            return {std::min(generator.Low(), 127), std::min(generator.High(), 127)};
    }
    return {};
}

// Ranges that do not meet come out empty: 60 to 72 within 73 to 127 gives 73 to 72.
Range Intersect(Range a, int low, int high) { return {std::max(a.low, low), std::min(a.high, high)}; }

std::u16string Describe(int instrument, std::size_t zone)
{
    return u"SoundFont instrument " + TextUtil::IntToString(instrument) + u", zone " + TextUtil::IntToString(zone);
}

} // namespace

void PlaceInstrumentZones(const ByteBuffer& structure, const SoundFontLayout& layout, ZoneLayerGrid& grid,
                          const PresetZoneReference& preset, int64_t sampleBytes,
                          std::vector<ZoneRectangle>& placed)
{
    // Read as unsigned, the index cannot be negative, so the upper bound is the one check needed.
    const int instrument = static_cast<uint16_t>(ReadGenerator(structure, preset.instrumentGenerator).amount);
    if (instrument >= ItemCount(layout.inst)) {
        WriteLogLine(u"SoundFont instrument " + TextUtil::IntToString(instrument) + u" does not exist: zone skipped");
        return;
    }
    std::vector<SoundFontZone> zones;
    ListZones(structure, layout, SoundFontLevel::Instrument, instrument, zones);
    SoundFontZone global;
    for (std::size_t index = 0; index < zones.size(); ++index) {
        const SoundFontZone zone = zones[index];
        if (!EndsWith(structure, zone, GenSampleID)) {
            // Only the first zone may be the global one; any later zone that
            // names no sample plays nothing.
            if (index == 0)
                global = zone;
            else
                WriteLogLine(Describe(instrument, index) + u" names no sample: dropped");
            continue;
        }
        // EndsWith has shown that the last generator names the sample, so its record is read
        // straight from the zone's end.
        const int sampleIndex =
            static_cast<uint16_t>(ReadGenerator(structure, zone.offset + zone.size - GeneratorRecordSize).amount);
        const int32_t record = SampleRecordOffset(layout, sampleIndex);
        // The offset is tested first, so that a negative one never reaches ReadSampleRecord.
        const char16_t* reason = record < 0 ? u"a sample that does not exist"
                                            : UnusableSampleReason(ReadSampleRecord(structure, record), sampleBytes);
        if (reason) {
            WriteLogLine(Describe(instrument, index) + u" plays " + reason + u": dropped");
            continue;
        }
        const Range keys = Intersect(FirstRange(structure, zone, GenKeyRange), preset.lowKey, preset.highKey);
        const Range velocities =
            Intersect(FirstRange(structure, zone, GenVelRange), preset.lowVelocity, preset.highVelocity);
        if (keys.IsEmpty() || velocities.IsEmpty())
            continue;
        int layer = 0;
        // Two zones over the same keys and velocities, such as the halves of a stereo pair, land
        // on layers 0 and 1 in list order when both are free. The layer count is tested first, so
        // IsEmpty is never asked about a layer past the last.
        while (layer < ZoneLayerGrid::Layers &&
               !grid.IsEmpty(layer, keys.low, keys.high, velocities.low, velocities.high))
            ++layer;
        if (layer == ZoneLayerGrid::Layers) {
            WriteLogLine(Describe(instrument, index) + u" overlaps 16 others: dropped");
            continue;
        }
        // The cell stores where the generator lists lie, not their values. The initializer goes by
        // position and mixes offsets with sizes, so its order must follow the struct.
        const ZoneLayerCell cell{preset.zone.offset, zone.offset, global.offset, global.size, zone.size,
                                 preset.zone.size};
        grid.Fill(layer, keys.low, keys.high, velocities.low, velocities.high, cell);
        placed.push_back({layer, keys.low, keys.high, velocities.low, velocities.high});
    }
}

bool SoundFontPresetWalker::Walk(int preset, const ZoneSink& sink)
{
    const ByteBuffer& structure = file_.structure;
    std::vector<SoundFontZone> zones;
    ListZones(structure, layout_, SoundFontLevel::Preset, preset, zones);
    bool added = false;
    for (const SoundFontZone zone : zones) {
        if (!EndsWith(structure, zone, GenInstrument))
            continue;
        const Range keys = FirstRange(structure, zone, GenKeyRange);
        const Range velocities = FirstRange(structure, zone, GenVelRange);
        const PresetZoneReference reference{zone.offset + zone.size - GeneratorRecordSize,
                                            keys.low,
                                            keys.high,
                                            velocities.low,
                                            velocities.high,
                                            zone};
        // With a cleared grid, instrument zones reached through different preset zones do not
        // compete for layers.
        grid_.Clear();
        placed_.clear();
        PlaceInstrumentZones(structure, layout_, grid_, reference, file_.sampleBytes, placed_);
        // Placed rectangles never overlap within a layer, so this order is
        // the order of a scan of the grid by layer, key and velocity.
        std::sort(placed_.begin(), placed_.end(), [](const ZoneRectangle& a, const ZoneRectangle& b) {
            // Two rectangles on one layer cannot share both lowest key and lowest velocity, as
            // they would overlap there, so there are no ties and the order is fixed.
            return std::tie(a.layer, a.lowKey, a.lowVelocity) < std::tie(b.layer, b.lowKey, b.lowVelocity);
        });
        for (const ZoneRectangle& r : placed_)
            sink(grid_, r.layer, r.lowKey, r.highKey, r.lowVelocity, r.highVelocity);
        // Stays false when the preset names instruments but none of their zones could be placed.
        added = added || !placed_.empty();
    }
    return added;
}
