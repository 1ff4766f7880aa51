/*
 * Lays the layers of one Kurzweil program onto a plane, key and velocity table, then cuts that
 * table into rectangles of one sample. BuildKurzweilZoneTable walks the layer segments in file
 * order, ReadLayer decodes each one's ranges, and ProgramFill::FillSlot writes the cells for one
 * or two keymaps per layer. The sample index from IndexKurzweilSamples must be built from the same
 * file first, because the cells find their sample blocks through it. Order matters: an earlier
 * layer takes the lower plane, and the result of a layer's first keymap decides whether its second
 * is laid at all.
 */
#include "converter/hardware/kurzweil/KurzweilZoneTable.h"

#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/kurzweil/KurzweilFile.h"

#include <algorithm>

namespace {

// Both slots are byte offsets into the layer's calibration segment, where the 16-bit keymap ID
// stands. FillSlot turns them into slot numbers for the cell: 12 gives 1 and 8 gives 0.
constexpr int FirstKeymapSlot = 12;
constexpr int SecondKeymapSlot = 8;
// Entry 0 of a keymap belongs to this key, so layer ranges are clamped to it and entry lookups
// subtract it.
constexpr int LowestKey = 12;

// Reads outside the file answer 0, so a truncated object yields zero fields instead of a failed
// access.
int Byte(const ByteBuffer& file, int64_t at) { return at >= 0 && at < file.Size() ? file.Data()[at] : 0; }
int Signed(const ByteBuffer& file, int64_t at) { return static_cast<int8_t>(Byte(file, at)); }

// For these methods the entries are not asked for a sample ID; one ID from the keymap header
// serves the whole key range.
bool EveryKeyUsesHeader(int method)
{
    return method == 1 || method == 5 || method == 9 || method == 13 || method == 17 || method == 21 || method == 25;
}

// Where an entry carries its sample ID, by the fields the method puts first.
int SampleIdField(int method)
{
    // The answer is a byte offset into the entry: with method 23 the 16-bit ID is read from bytes
    // 3 and 4.
    switch (method) {
    case 7: case 11: return 1;
    case 15: case 19: return 2;
    case 23: return 3;
    default: return 0;
    }
}

bool EntriesEqual(const ByteBuffer& file, int64_t a, int64_t b, int size)
{
    for (int i = 0; i < size; ++i)
        if (Byte(file, a + i) != Byte(file, b + i))
            return false;
    return true;
}

struct Layer {
    int32_t segment = 0;
    int lowKey = 0, highKey = 0, lowVelocity = 0, highVelocity = 0;
    bool secondKeymap = false;
    int32_t calibration = -1;
    int keyOffset = 0;
};

Layer ReadLayer(const ByteBuffer& file, int32_t segment)
{
    Layer layer;
    layer.segment = segment;
    layer.lowKey = std::clamp(Byte(file, segment + 4), LowestKey, 127);
    layer.highKey = std::clamp(Byte(file, segment + 5), LowestKey, 127);
    // In this form both limits are signed distances: a low byte of -64 gives 0, and a high byte of
    // -27 gives 100.
    if (Byte(file, segment + 7) == 0x82) {
        layer.lowVelocity = Signed(file, segment + 1) + 64;
        layer.highVelocity = Signed(file, segment + 11) + 127;
    } else {
        // Otherwise one byte packs both limits in steps of 16: bits 3 to 5 raise the low one, bits
        // 0 to 2 lower the high one. For 0x12 that is 2 * 16 = 32 and 127 - 2 * 16 = 95.
        const int velocity = Byte(file, segment + 6);
        layer.lowVelocity = ((velocity >> 3) & 7) * 16;
        layer.highVelocity = 127 - (velocity & 7) * 16;
    }
    layer.lowVelocity = std::clamp(layer.lowVelocity, 0, 127);
    layer.highVelocity = std::clamp(layer.highVelocity, 0, 127);
    layer.secondKeymap = (Byte(file, segment + 9) & 0x20) != 0;
    layer.calibration = FindKurzweilSegment(file, segment, KurzweilCalibrationTag);
    // The offset shifts only the lookup in the keymap; the keys the layer covers stay as they are.
    if (layer.calibration >= 0)
        layer.keyOffset = Signed(file, layer.calibration + 2) + Signed(file, layer.calibration + 16);
    return layer;
}

// Holds what stays the same across a program's layers, and gathers in its two flags whether any
// slot walked keys or wrote cells. It keeps references, so the file, table, written files and
// index must outlive it.
class ProgramFill {
public:
    ProgramFill(const ByteBuffer& file, int32_t programData, KurzweilZoneTable& table, const FileTable& written,
                const KurzweilSampleIndex& samples)
        : file_(file), program_(programData), table_(table), written_(written), samples_(samples)
    {
    }

    // Answers the stereo state after the slot: 1 when every sample met was
    // stereo.
    int FillSlot(const Layer& layer, int slot)
    {
        const int id = file_.GetInt16BE(layer.calibration + slot);
        if (id <= 0)
            return 0;
        const int32_t keymap = FindKurzweilObject(file_, id, KurzweilKeymapType);
        const int32_t data = keymap > 0 ? KurzweilDataStart(file_, keymap) : -1;
        if (data < 0)
            return 0;
        // Asked anew for each slot: once the first keymap has written a cell, the second keymap of
        // the same layer lands on another plane.
        const int plane = FreePlane(layer);
        if (plane < 0) {
            WriteLogLine(u"  Kurzweil layer dropped, no free zone plane: keymap " + TextUtil::IntToString(id));
            return 0;
        }
        const int header = file_.GetInt16BE(data);
        const int method = Byte(file_, int64_t(data) + 3);
        const int entrySize = Byte(file_, int64_t(data) + 11);
        // A positive header ID also applies to the whole range, whatever the method. It must then
        // lie in 200 to 999, or the slot is given up.
        const bool everyKey = header > 0 || EveryKeyUsesHeader(method);
        if (everyKey && (header < 200 || header > 999))
            return 0;
        // The key whose entry address the cells record. It moves on only when an entry's bytes
        // differ, so a run of equal entries shares one address: if keys 40 to 42 hold equal
        // entries and 40 differs from the key remembered before, all three point at the entry of
        // 40.
        int remembered = everyKey ? std::clamp(layer.keyOffset + layer.lowKey, LowestKey, 127) : LowestKey;
        int stereo = 0;
        const auto walk = [&](int64_t levelTable, int lowVelocity, int highVelocity) {
            const auto entryOf = [&](int key) {
                // With no key offset, key 60 reads entry 48, which for 4-byte entries lies 192
                // bytes into the level table. The clamp keeps shifted keys within the 128 entries.
                return levelTable + int64_t(entrySize) * std::clamp(layer.keyOffset + key - LowestKey, 0, 127);
            };
            for (int key = layer.lowKey; key <= layer.highKey; ++key) {
                // Set before the sample is looked up, so the caller can tell a keymap without
                // usable samples from a program that walked no keys.
                keySeen_ = true;
                int sample = header;
                if (!everyKey) {
                    const int64_t entry = entryOf(key);
                    sample = file_.GetInt16BE(static_cast<int32_t>(entry + SampleIdField(method)));
                    if (!EntriesEqual(file_, entry, entryOf(remembered), entrySize))
                        remembered = key;
                }
                if (sample < 200 || sample > 999 || samples_[static_cast<std::size_t>(sample)] == 0)
                    continue;
                const int32_t sampleData = KurzweilDataStart(file_, samples_[static_cast<std::size_t>(sample)]);
                // A set bit 0 counts as stereo here. The state stays 1 only while every sample has
                // it: set, clear, set runs 1, 2, 3, and neither 2 nor 3 can return to 1.
                if ((Byte(file_, int64_t(sampleData) + 6) & 1) == 0)
                    stereo = 2;
                else if (stereo == 0)
                    stereo = 1;
                else if (stereo == 2)
                    stereo = 3;
                // Tested after the stereo state is updated, so a sample without a written file
                // still counts there. The index stays in range because the table has at least 1000
                // rows and the ID is at most 999.
                if (written_[static_cast<std::size_t>(sample)][1].empty())
                    continue;
                KurzweilCell cell;
                cell.sample = sample;
                cell.layer = layer.segment;
                cell.entry = static_cast<int32_t>(std::min<int64_t>(entryOf(remembered), INT32_MAX));
                cell.method = method;
                cell.slot = (slot - SecondKeymapSlot) / 4;
                cell.program = program_;
                for (int v = lowVelocity; v <= highVelocity; ++v)
                    table_.At(plane, key, v) = cell;
                written_any_ = true;
            }
        };
        if (HasSingleVelocityLevel(file_, data + 12)) {
            walk(int64_t(data) + 28, layer.lowVelocity, layer.highVelocity);
        } else {
            // A later level overwrites what an earlier one wrote.
            for (int level = 0; level < 8; ++level) {
                // Each level spans 16 velocities, level 2 being 32 to 47; levels wholly outside
                // the layer are passed over.
                if (16 * level > layer.highVelocity || 16 * level + 15 < layer.lowVelocity)
                    continue;
                const int32_t levelTable = KurzweilLevelTable(file_, data, level);
                if (levelTable < 0)
                    continue;
                // The end is counted from the clamped start. For a layer of 40 to 100, level 2
                // fills 40 to 55, and level 3 then overwrites 48 to 55 wherever it has a sample to
                // write.
                const int start = std::clamp(16 * level, layer.lowVelocity, layer.highVelocity);
                walk(levelTable, start, std::clamp(start + 15, layer.lowVelocity, layer.highVelocity));
            }
        }
        return stereo;
    }

    bool written_any_ = false;
    bool keySeen_ = false;

private:
    // The first plane whose cells are empty over the layer's whole rectangle, or -1 when all 32
    // are taken. Keys that will get no sample are tested too, so one layer never fills gaps within
    // another's range.
    int FreePlane(const Layer& layer) const
    {
        for (int plane = 0; plane < KurzweilPlanes; ++plane) {
            bool free = true;
            for (int key = layer.lowKey; key <= layer.highKey && free; ++key)
                for (int v = layer.lowVelocity; v <= layer.highVelocity && free; ++v)
                    free = table_.At(plane, key, v).sample < 0;
            if (free)
                return plane;
        }
        return -1;
    }

    const ByteBuffer& file_;
    int32_t program_;
    KurzweilZoneTable& table_;
    const FileTable& written_;
    const KurzweilSampleIndex& samples_;
};

} // namespace

KurzweilSampleIndex IndexKurzweilSamples(const ByteBuffer& file)
{
    // Zero-filled, since offset 0 stands for no sample; that is also how a later block with an ID
    // already seen is recognised and ignored.
    KurzweilSampleIndex index{};
    ForEachKurzweilBlock(file, [&](int32_t block) {
        if (KurzweilObjectType(file, block) == KurzweilSampleType) {
            int32_t& slot = index[static_cast<std::size_t>(KurzweilObjectId(file, block))];
            if (slot == 0)
                slot = block;
        }
        return true;
    });
    return index;
}

KurzweilTableFill BuildKurzweilZoneTable(const ByteBuffer& file, int32_t programBlock, KurzweilZoneTable& table,
                                         const FileTable& written, const KurzweilSampleIndex& samples)
{
    KurzweilTableFill result;
    const int32_t data = KurzweilDataStart(file, programBlock);
    // FillSlot indexes the written files directly by sample ID up to 999, so a shorter table ends
    // the work with both flags false.
    if (data < 0 || written.size() < 1000)
        return result;
    ProgramFill fill(file, data, table, written, samples);
    const int layers = Byte(file, int64_t(data) + 2);
    int32_t position = data;
    for (int i = 0; i < layers; ++i) {
        const int32_t segment = FindKurzweilSegment(file, position, KurzweilLayerTag);
        if (segment < 0)
            break;
        // Moved on before the tests below, so that a skipped layer does not hold up the search for
        // the next one.
        position = segment;
        if (Byte(file, int64_t(segment) + 13) >= 10)
            continue;
        const Layer layer = ReadLayer(file, segment);
        // FillSlot reads the keymap IDs relative to the calibration segment, so a layer without
        // one cannot be laid. Reversed ranges would cover no cell.
        if (layer.calibration < 0 || layer.lowKey > layer.highKey || layer.lowVelocity > layer.highVelocity)
            continue;
        // Every sample of the first keymap stereo: the second one is its
        // other channel, already joined to the first.
        if (fill.FillSlot(layer, FirstKeymapSlot) != 1 && layer.secondKeymap)
            fill.FillSlot(layer, SecondKeymapSlot);
    }
    result.written = fill.written_any_;
    result.keySeen = fill.keySeen_;
    return result;
}

std::vector<KurzweilRectangle> FindKurzweilRectangles(const KurzweilZoneTable& table)
{
    // A working copy of the sample numbers alone. Cells already put into a rectangle become -1
    // here, so no cell is used twice and the table itself stays unchanged. Cells that differ only
    // in layer or entry still join.
    std::vector<int32_t> left(static_cast<std::size_t>(KurzweilPlanes) * 128 * 128);
    const auto at = [&](int plane, int key, int velocity) -> int32_t& {
        return left[(static_cast<std::size_t>(plane) * 128 + static_cast<std::size_t>(key)) * 128 +
                    static_cast<std::size_t>(velocity)];
    };
    for (int plane = 0; plane < KurzweilPlanes; ++plane)
        for (int key = 0; key < 128; ++key)
            for (int velocity = 0; velocity < 128; ++velocity)
                at(plane, key, velocity) = table.At(plane, key, velocity).sample;
    std::vector<KurzweilRectangle> found;
    for (int plane = 0; plane < KurzweilPlanes; ++plane)
        for (int key = 0; key < 128; ++key)
            for (int velocity = 0; velocity < 128; ++velocity) {
                const int32_t sample = at(plane, key, velocity);
                if (sample < 0)
                    continue;
                int high = velocity;
                while (high + 1 < 128 && at(plane, key, high + 1) == sample)
                    ++high;
                int highKey = key;
                while (highKey + 1 < 128) {
                    bool same = true;
                    // If keys 60 to 62 play sample 200 at all velocities, but key 63 only up to 63
                    // and sample 201 above, the first rectangle ends at key 62 and key 63 starts
                    // two new ones.
                    for (int v = velocity; v <= high && same; ++v)
                        same = at(plane, highKey + 1, v) == at(plane, highKey, v);
                    if (!same)
                        break;
                    ++highKey;
                }
                for (int k = key; k <= highKey; ++k)
                    for (int v = velocity; v <= high; ++v)
                        at(plane, k, v) = -1;
                found.push_back({plane, key, highKey, velocity, high});
                velocity = high;
            }
    return found;
}
