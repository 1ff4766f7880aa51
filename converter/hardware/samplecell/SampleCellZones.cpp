/*
 * Finds an instrument in a bank, paints its key ranges and velocity layers onto a table of planes,
 * keys and velocities, and turns the painted areas into zone settings. LaySampleCellInstrument
 * works on a copy of the instrument's form but stores offsets into the bank in the cells. It then
 * cuts the table into rectangles, using up a second table so that the first stays whole.
 * MapSampleCellZone runs afterwards, once per rectangle, and follows the cell's offsets back into
 * the bank, so it needs the same bank buffer, file table and painted table.
 */
#include "converter/hardware/samplecell/SampleCellZones.h"

#include "converter/files/ChunkFinder.h"
#include "converter/model/DeviceValues.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/samplecell/SampleCellFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool FitsInt(int64_t value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

constexpr int32_t SampleCellDevice = 227;
constexpr int32_t KeySEntryBytes = 64;
constexpr int32_t FilpEntryBytes = 68;
constexpr int32_t LayerBytes = 18;
// The single-precision factors the values are scaled by.
constexpr float Per99 = 1.2828283f;
// -96 / 99: takes a level of 0..99 to 0..-96.
constexpr float VolumeStep = -0.969697f;
// 20000 / 240, so a cutoff of 120 becomes 10000.
constexpr float CutoffStep = 83.333336f;

// An offset that no int32_t holds becomes -1 instead of wrapping round to a place inside the
// buffer.
int32_t At32(int64_t offset)
{
    return offset < 0 || offset > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(offset);
}

// Cuts toward zero, so with Per99 a value of 50 gives 64 and -50 gives -64.
int Scaled(int value, float factor) { return static_cast<int>(std::trunc(static_cast<float>(value) * factor)); }

// An instrument copied out of the bank, its chunks found by id from 12.
struct InstrumentForm {
    ByteBuffer bytes;
    int64_t offset = 0; // in the bank buffer
    int64_t Find(std::u16string_view id) const
    {
        // A chunk counts as found only if its 8-byte head lies inside the copy, so callers may
        // read its length.
        const int64_t at = FindChunkFrom(bytes, id, 12, true);
        return at >= 0 && at + 8 <= bytes.Size() ? at : -1;
    }
    // The chunk after the one at offset, or -1.
    int64_t Next(int64_t chunk) const
    {
        // Lets calls be nested: a missing chunk stays -1 through further steps.
        if (chunk < 0)
            return -1;
        // Chunk lengths are read big-endian whatever the byte order of the values inside the
        // chunks.
        const int64_t next = chunk + 8 + int64_t(bytes.GetUInt32BE(static_cast<int32_t>(chunk) + 4));
        return next + 8 <= bytes.Size() ? next : -1;
    }
};

std::u16string CountedName(const ByteBuffer& buffer, int64_t field, int room)
{
    if (field < 0 || field >= buffer.Size())
        return {};
    // The count byte takes one of the field's bytes, so a 32-byte field gives at most 31
    // characters whatever the count says.
    const int length = std::min<int>(buffer.Data()[field], room - 1);
    return buffer.ReadText(1, At32(field + 1), length, true, false);
}

// The first row of the name and number, else the last row of the name; -1.
int FindRow(const FileTable& files, const std::u16string& name, int32_t number)
{
    const int rows = std::min<int>(FileTableRows, static_cast<int>(files.size()));
    int last = -1;
    for (int r = 0; r < rows; ++r) {
        const FileTableRow& row = files[static_cast<std::size_t>(r)];
        if (row[1] != name)
            continue;
        if (static_cast<int64_t>(TextUtil::ToFloat(row[2])) == number)
            return r;
        last = r;
    }
    return last;
}

bool RectangleEmpty(const SampleCellZoneTable& table, int plane, int lowKey, int highKey, int lowVelocity,
                    int highVelocity)
{
    for (int k = lowKey; k <= highKey; ++k)
        for (int v = lowVelocity; v <= highVelocity; ++v)
            if (table.At(plane, k, v).layer >= 1)
                return false;
    return true;
}

} // namespace

int SampleCellReaders::R16(int64_t offset) const
{
    const int32_t at = At32(offset);
    return bigEndian ? buffer.GetInt16BE(at) : buffer.GetInt16LE(at);
}

int32_t SampleCellReaders::R32(int64_t offset) const
{
    const int32_t at = At32(offset);
    return bigEndian ? static_cast<int32_t>(buffer.GetUInt32BE(at)) : buffer.GetInt32LE(at);
}

SampleCellReaders SampleCellReadersOf(const ByteBuffer& buffer)
{
    // The size is tested first, so the four bytes are compared only when the buffer holds them.
    const bool form = buffer.Size() >= SampleCellNameHeader + 4 &&
                      std::equal(buffer.Data() + SampleCellNameHeader, buffer.Data() + SampleCellNameHeader + 4, "FORM");
    return {buffer, form};
}

SampleCellInstrument LaySampleCellInstrument(const SampleCellReaders& read, int32_t bankEntry, int32_t placement,
                                             const FileTable& files, SampleCellZoneTable& table,
                                             SampleCellZoneTable& copy)
{
    const ByteBuffer& bank = read.buffer;
    SampleCellInstrument result;
    const std::u16string type = bank.ReadText(1, bankEntry + 64, 4, true, false);
    result.name = CountedName(bank, int64_t(bankEntry) + 32, 32);
    const auto number = static_cast<int32_t>(bank.GetUInt32BE(bankEntry + 28));
    const int lowest = read.R16(int64_t(placement) + 10);

    InstrumentForm form;
    form.offset = FindDfIDEntry(bank, type, number, result.name);
    // Leaves before the tables are reset: when found is false they still hold what they held
    // before the call.
    if (form.offset < 0)
        return result;
    const int64_t size = int64_t(bank.GetUInt32BE(At32(form.offset + 4))) + 8;
    // A length reaching past the bank is cut to what is there. The checks below therefore test
    // against the copy's size as well as the chunk's own end.
    const int64_t kept = std::min<int64_t>(size, bank.Size() - form.offset);
    if (kept < size)
        WriteLogLine(u"SampleCell: instrument " + result.name + u" cut to the bank buffer");
    form.bytes.Allocate(static_cast<int32_t>(std::max<int64_t>(kept, 0)));
    ByteBuffer::CopyBytes(bank, static_cast<int32_t>(form.offset), form.bytes.Size(), form.bytes, 0);
    result.found = true;
    const SampleCellReaders in{form.bytes, read.bigEndian};
    const bool stereo = form.bytes.ReadText(1, 8, 4, true, false) == u"SCsi";
    // The ending is dropped only now because FindDfIDEntry above was given the name as the bank
    // spells it.
    const std::u16string lower = TextUtil::ToLower(result.name);
    if (lower.ends_with(u".ins"))
        result.name.resize(result.name.size() - 4);
    else if (lower.ends_with(u".in"))
        result.name.resize(result.name.size() - 3);

    const int64_t filp = form.Find(u"FILP"), keyS = form.Find(u"KeyS"), keyP = form.Find(u"KeyP"),
                  genP = form.Find(u"GenP");
    table.Reset();
    copy.Reset();
    if (filp < 0 || keyS < 0 || keyP < 0) {
        WriteLogLine(u"SampleCell: instrument " + result.name + u" lacks its file list, samples or key map");
        return result;
    }
    const int64_t filpEnd = filp + 8 + int64_t(form.bytes.GetUInt32BE(static_cast<int32_t>(filp) + 4));
    const int64_t keySEnd = keyS + 8 + int64_t(form.bytes.GetUInt32BE(static_cast<int32_t>(keyS) + 4));
    // Answers the offset of entry k in the copy, or -1 unless the whole entry lies inside both the
    // chunk and the copy. The 20 bytes ahead of the entries are the chunk head, count, entry size
    // and one more word.
    const auto keySEntry = [&](int32_t k) -> int64_t {
        const int64_t entry = keyS + 20 + int64_t(KeySEntryBytes) * k;
        return k >= 0 && entry + KeySEntryBytes <= std::min<int64_t>(keySEnd, form.bytes.Size()) ? entry : -1;
    };
    const auto filpEntry = [&](int32_t f) -> int64_t {
        const int64_t entry = filp + 16 + int64_t(FilpEntryBytes) * f;
        return f >= 0 && entry + FilpEntryBytes <= std::min<int64_t>(filpEnd, form.bytes.Size()) ? entry : -1;
    };
    // Twelves plus ones: words 1 and -2 shift the keys by 10.
    const int transpose = genP < 0 ? 0 : 12 * in.R16(genP + 16) + in.R16(genP + 18);
    const int ranges = in.R16(keyP + 8);
    int64_t range = keyP + 14;
    // A range stores only its highest key; the lowest is one above the range before. With lowest
    // key 24, no transpose and high keys 47 and 72, the ranges cover 24..47 and 48..72. 128 is
    // allowed as the value past the last key: no later range can then reach it.
    int low = std::clamp(lowest, 0, 128);
    bool filled = false;
    for (int r = 0; r < ranges; ++r) {
        const int layers = in.R16(range + 4);
        // The range must lie wholly in the copy, since its layers are read below and its length
        // leads to the next range.
        if (layers < 0 || range + 6 + int64_t(LayerBytes) * layers > form.bytes.Size()) {
            WriteLogLine(u"SampleCell: key range " + TextUtil::IntToString(r) + u" of " + result.name +
                         u" runs past the instrument; the key map ends there");
            break;
        }
        const int high = std::clamp(in.R16(range) + transpose, 0, 127);
        // A range ending below low covers no key. It is passed over without moving low, but its
        // bytes are still stepped over.
        if (high >= low) {
            for (int i = 0; i < layers; ++i) {
                const int64_t layer = range + 6 + int64_t(LayerBytes) * i;
                // A layer stores its start in steps of 8 and ends just below the next layer's
                // start; the last one ends at 127. Starts 0, 5 and 10 give 0..39, 40..79 and
                // 80..127. The lower limit of -1 lets a next start of 0 leave this layer empty,
                // and it is skipped.
                const int velocityLow = std::clamp(8 * in.R16(layer + 8), 0, 127);
                const int velocityHigh =
                    i == layers - 1 ? 127 : std::clamp(8 * in.R16(layer + LayerBytes + 8) - 1, -1, 127);
                if (velocityHigh < velocityLow)
                    continue;
                int32_t firstFile = -1;
                // A layer names up to two sample settings. A negative number means an unused slot
                // and passes silently, while one outside the chunk is logged.
                for (int s = 0; s < 2; ++s) {
                    const int32_t k = in.R32(layer + 4 * s);
                    const int64_t entry = keySEntry(k);
                    if (k >= 0 && entry < 0)
                        WriteLogLine(u"SampleCell: sample setting " + TextUtil::IntToString(k) + u" of " +
                                     result.name + u" lies outside its chunk");
                    if (entry < 0)
                        continue;
                    const int32_t f = in.R32(entry);
                    if (s == 0)
                        firstFile = f;
                    else if (f == firstFile)
                        continue;
                    const int64_t file = filpEntry(f);
                    if (file < 0)
                        continue;
                    const std::u16string name = PathUtil::RemoveExtension(CountedName(form.bytes, file + 32, 32));
                    const int row = FindRow(files, name, in.R32(file + 28));
                    if (row < 0)
                        continue;
                    // Takes the first plane where the whole rectangle is free, so nothing painted
                    // earlier is overwritten. When the first slot of a layer has taken plane 0,
                    // the second goes to a higher one. With no free plane left the sample is left
                    // out.
                    int plane = 0;
                    while (plane < SampleCellPlanes && !RectangleEmpty(table, plane, low, high, velocityLow, velocityHigh))
                        ++plane;
                    if (plane == SampleCellPlanes)
                        continue;
                    // The offsets are moved from the copy to the bank, because the copy ends with
                    // this function and MapSampleCellZone reads the bank.
                    const SampleCellCell cell{At32(form.offset + entry), At32(form.offset + layer),
                                              At32(form.offset + filp), s, row, stereo ? 1 : 0};
                    for (int key = low; key <= high; ++key)
                        for (int v = velocityLow; v <= velocityHigh; ++v)
                            table.At(plane, key, v) = cell;
                    filled = true;
                }
            }
            // Moves on even when no sample of the range could be laid, so the next range keeps its
            // own keys.
            low = high + 1;
        }
        range += 6 + int64_t(LayerBytes) * layers;
    }
    if (!filled)
        return result;
    // The general parameters: the chunk after the one after "KeyS".
    const int64_t general = form.Next(form.Next(keyS));
    result.general = general < 0 ? -1 : At32(form.offset + general);
    // Rectangles are cut out of the copy; the table keeps its cells for MapSampleCellZone.
    copy = table;
    for (int plane = 0; plane < SampleCellPlanes; ++plane)
        for (int key = 0; key < 128; ++key)
            for (int v = 0; v < 128; ++v) {
                const int32_t layer = copy.At(plane, key, v).layer;
                if (layer < 1)
                    continue;
                int velocityEnd = v;
                // Grows the rectangle upward in velocity first, then in keys. A layer painted on
                // keys 48..72 and velocities 40..79 is met at (48, 40), grows to 79, then to key
                // 72, and gives one zone. Comparing the layer alone is enough, because the two
                // slots of a layer cover the same area and so lie on different planes.
                while (velocityEnd < 127 && copy.At(plane, key, velocityEnd + 1).layer == layer)
                    ++velocityEnd;
                int keyEnd = key;
                // Each key is compared with the one below it. The first key's span holds a single
                // layer, so each accepted key holds that layer too.
                const auto sameAsBefore = [&](int k) {
                    for (int w = v; w <= velocityEnd; ++w)
                        if (copy.At(plane, k, w).layer != copy.At(plane, k - 1, w).layer)
                            return false;
                    return true;
                };
                while (keyEnd < 127 && sameAsBefore(keyEnd + 1))
                    ++keyEnd;
                // Marks the cells as used, so that the scan does not start another rectangle in
                // them at later keys.
                for (int k = key; k <= keyEnd; ++k)
                    for (int w = v; w <= velocityEnd; ++w)
                        copy.At(plane, k, w).layer = -1;
                result.zones.push_back({plane, key, keyEnd, v, velocityEnd});
                // The loop's own step then goes to the first velocity above the rectangle.
                v = velocityEnd;
            }
    return result;
}

// Values 0, 1 and 3 stay as they are and 2, 4, 5 and 6 are renumbered. Callers pass the zone's
// present waveform as fallback, so an unknown value changes nothing.
int SampleCellWaveform(int value, int fallback)
{
    switch (value) {
    case 0:
    case 1:
    case 3: return value;
    case 2: return 4;
    case 4: return 3;
    case 5: return 6;
    case 6: return 7;
    default: return fallback;
    }
}

int MapSampleCellZone(const SampleCellReaders& read, CVantrelStruct& zone, const SampleCellZone& rectangle,
                      const SampleCellZoneTable& table, const FileTable& files, int32_t general)
{
    // Any cell of the rectangle would name the same layer. It must come from the painted table,
    // not from the copy whose layers were cleared during the cutting.
    const SampleCellCell& cell = table.At(rectangle.plane, rectangle.lowKey, rectangle.highVelocity);
    const int64_t ks = cell.keyS, kl = cell.layer, c = general;
    CWAVFileInfo& s = zone.sample;
    const FileTableRow& row = files[static_cast<std::size_t>(cell.row)];
    s.sampleIndex = cell.row;
    zone.samplePath = row[0];
    s.name = row[1];
    s.lowKey = rectangle.lowKey;
    s.highKey = rectangle.highKey;
    s.lowVelocity = rectangle.lowVelocity;
    s.highVelocity = rectangle.highVelocity;
    s.rootKey = std::clamp(read.R16(kl + 16), 0, 127);
    // The sample's own tuning is centred on 63. 150 from the instrument and 70 from the sample
    // give 157, split into 1 coarse and 57 fine; -150 gives -1 and -50, both parts with the same
    // sign.
    const auto tune = static_cast<int16_t>(read.R16(c + 20) + read.R16(ks + 54) - 63);
    s.coarseTune = tune / 100;
    s.fineTune = tune % 100;

    CWAVFileInfo header;
    FileType type = DetectFileType(row[0]);
    GetWAVInfo(0, row[0], ByteBuffer(), header, type);
    // Loop points come from the written sample file, and the setting's loop switch is read only
    // when that file has a loop.
    if (header.loopCount > 0) {
        s.loopOn = read.R16(ks + 56);
        if (s.loopOn > 0)
            s.loopMode = 2;
    }
    if (read.R32(ks) >= 0) {
        // Frame fields of a damaged setting may give a length or a byte
        // offset no int holds; the zone then keeps neither.
        const int64_t end = int64_t(read.R32(ks + 14)) - read.R32(ks + 10);
        // Two bytes for each frame and channel: start frame 1000 lies at byte 2000 in mono and
        // 4000 in stereo.
        const int64_t offset = (int64_t(cell.stereo) + 1) * read.R32(ks + 10) * 2;
        if (FitsInt(end) && FitsInt(offset)) {
            s.sampleEnd = static_cast<int>(end);
            s.dataOffset = static_cast<int>(offset);
        } else {
            WriteLogLine(u"SampleCell: sample setting of " + s.name + u" has frames out of range; left unset");
        }
    }
    // A fraction of the length in 128ths, so it has to follow the block that sets sampleEnd: 32
    // with 10000 frames starts at 2500.
    s.sampleStart = static_cast<int>(std::trunc(read.R16(kl + 14) / 128.0 * s.sampleEnd));
    s.loopStart = header.loopStart;
    s.loopEnd = header.loopEnd;
    // Comes after the loop switch was read, because this layer setting overrides it; loopCount
    // below then becomes 0.
    if (read.R16(kl + 12) == 1) {
        s.loopMode = 7;
        s.loopOn = 0;
    }
    // The writer renders a loop only for a zone that counts one.
    s.loopCount = s.loopOn > 0 ? 1 : 0;
    zone.keyTracking = read.R16(c + 24);
    zone.keyTrackingAmount = 100 * zone.keyTracking;
    zone.zonePan = Scaled(read.R16(c + 46), Per99);
    // The layer's level scales the instrument's. 80 and 50 give 40, then -38, and a volume of -58;
    // 99 and 99 give 0, and a level of 0 gives -96.
    const int t1 = static_cast<int>(std::trunc(static_cast<float>(read.R16(c + 54)) *
                                               (static_cast<float>(read.R16(kl + 10)) / 99.0f)));
    const int t2 = Scaled(t1, VolumeStep);
    zone.zoneVolume = -96 - t2;
    zone.voiceMode = read.R16(c + 26);
    zone.pitchBendUp = zone.pitchBendDown = static_cast<float>(read.R16(c + 60));
    zone.velocityToVolume = Scaled(read.R16(c + 64), Per99);
    // The general chunk's data is 60 bytes in a form made by ConvertSC1ToSC2, so from here the
    // offsets reach into the chunks after it. EnvP then starts at 68 and, past its head, count and
    // entry size, its first 16-byte entry at 80 and the second at 96.
    zone.ampAttack = ConvertDeviceValue(SampleCellDevice, read.R16(c + 80));
    zone.ampDecay = ConvertDeviceValue(SampleCellDevice, read.R16(c + 82));
    zone.ampRelease = ConvertDeviceValue(SampleCellDevice, read.R16(c + 88));
    zone.ampSustain = Scaled(read.R16(c + 84), Per99);
    zone.ampEnvIntensity = Scaled(read.R16(c + 94), Per99);
    const int cutoff = read.R16(c + 66);
    // 240 means no filter; the other filter fields then keep what the zone came with.
    if (cutoff < 240) {
        zone.filterOn = 1;
        zone.filterPoles = 2;
        zone.filterCutoff = std::max(Scaled(cutoff, CutoffStep), 0);
        zone.filterAttack = ConvertDeviceValue(SampleCellDevice, read.R16(c + 96));
        zone.filterDecay = ConvertDeviceValue(SampleCellDevice, read.R16(c + 98));
        zone.filterRelease = ConvertDeviceValue(SampleCellDevice, read.R16(c + 104));
        zone.filterSustain = Scaled(read.R16(c + 100), Per99);
        zone.filterEnvIntensity = Scaled(read.R16(c + 110), Per99);
    } else {
        zone.filterOn = 0;
    }
    LfoSettings& first = zone.lfos[0];
    first.on = 1;
    // These offsets hold when EnvP has three entries: 80 + 3 * 16 = 128 is the start of LFOP, its
    // first 8-byte entry lies at 140 and the second at 148.
    first.frequency = ConvertDeviceLfoRate(read.R16(c + 140), SampleCellDevice);
    first.depth = Scaled(read.R16(c + 142), Per99);
    // One word carries two switches: bit 1 is the retrigger and bit 0 the sync, so a value of 2
    // sets the retrigger alone.
    first.retrigger = (read.R16(c + 144) >> 1) & 1;
    first.syncFlag = read.R16(c + 144) & 1;
    first.waveform = SampleCellWaveform(read.R16(c + 146), first.waveform);
    LfoSettings& second = zone.lfos[1];
    second.on = 1;
    second.frequency = ConvertDeviceLfoRate(read.R16(c + 148), SampleCellDevice);
    second.depth = Scaled(read.R16(c + 150), Per99);
    second.retrigger = (read.R16(c + 152) >> 1) & 1;
    second.waveform = SampleCellWaveform(read.R16(c + 154), second.waveform);
    return 2;
}
