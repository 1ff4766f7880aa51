#include "converter/hardware/samplecell/SampleCellSc1.h"

#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t AnnotationLength = 256;
constexpr int32_t AnnotationStart = 261;
constexpr int32_t SectionsPerChannel = 11;
constexpr int32_t PayloadOffset = 6;
constexpr int32_t GenPBytes = 60;
constexpr int32_t SampleRecordBytes = 86;
constexpr int32_t LayerRecordBytes = 10;
constexpr int32_t Sc2LayerBytes = 18;
constexpr int32_t KeySEntryBytes = 64;
constexpr int32_t FilpEntryBytes = 68;

struct Section {
    int32_t payload = 0; // offset of the payload
    int32_t length = 0;  // payload bytes
};

// Appends bytes to a growing buffer, big-endian.
class Writer {
public:
    explicit Writer(ByteBuffer& bytes) : bytes_(bytes) {}
    int32_t Size() const { return bytes_.Size(); }
    void Text(std::string_view text)
    {
        const int32_t at = Grow(static_cast<int32_t>(text.size()));
        bytes_.PutTextAtOffset(text, at);
    }
    void Int32(int32_t value) { bytes_.PutInt32BE(Grow(4), value); }
    void Int16(int32_t value) { bytes_.PutInt16BE(Grow(2), static_cast<int16_t>(value)); }
    void Zeros(int32_t count) { Grow(count); }
    void Copy(const ByteBuffer& source, int32_t offset, int32_t count)
    {
        const int32_t at = Grow(count);
        ByteBuffer::CopyBytes(source, offset, count, bytes_, at);
    }
    // Answers where the new bytes begin. Callers keep such offsets, not pointers, because an
    // offset stays right when the buffer grows again.
    int32_t Grow(int32_t count)
    {
        const int32_t at = bytes_.Size();
        bytes_.Resize(at + count);
        return at;
    }

private:
    ByteBuffer& bytes_;
};

// Adds no pad byte after data of odd length; InstrumentForm::Next steps by exactly 8 + length and
// relies on that.
void AppendChunk(ByteBuffer& target, std::string_view id, const ByteBuffer& data)
{
    Writer writer(target);
    writer.Text(id);
    writer.Int32(data.Size());
    data.AppendTo(target);
}

struct Sc1Reader {
    const ByteBuffer& source;
    int32_t next = 0; // the next section's first byte
    bool cut = false;

    // The next section, or false (logged once) when it does not lie wholly
    // inside the source.
    bool Take(int index, Section& section)
    {
        if (cut)
            return false;
        // The size counts two bytes ahead of the payload. A section at 300 with size 62 has its
        // payload at 306, 60 bytes long, and the next section starts at 366. The sums are 64-bit
        // so that a huge size fails the test instead of wrapping.
        const int64_t size = source.GetUInt32BE(next);
        if (next + int64_t(4) > source.Size() || next + 4 + size > source.Size() || size < 2) {
            WriteLogLine(u"SampleCell I section " + TextUtil::IntToString(index) + u" runs past the file");
            // Stops the current pass and, through the loop condition in ConvertSC1ToSC2, keeps a
            // second one from starting.
            cut = true;
            return false;
        }
        section.payload = next + PayloadOffset;
        section.length = static_cast<int32_t>(size - 2);
        next = static_cast<int32_t>(next + 4 + size);
        return true;
    }
};

int32_t Get16(const ByteBuffer& b, int64_t at) { return at >= 0 && at <= INT32_MAX ? b.GetInt16BE(int32_t(at)) : 0; }

struct Made {
    ByteBuffer filp, keyS, keyP, genP;
    ByteBuffer tables[5]; // EnvP, LFOP, Ramp, TrkP, ModP
    std::vector<std::u16string> files;
    // Filled in pass 1 in the order of the used layers, so pass 2 finds the layer for its nth used
    // one by index n.
    std::vector<int32_t> layers; // offsets of the made layers in keyP
    int32_t ranges = 0;
    int32_t keySCount = 0;
    // Runs on through both passes: if the first channel numbers 40 layers, 0 to 39, the second
    // channel's numbers start at 40.
    int32_t layerCounter = 0;
};

void MakeGenP(const ByteBuffer& source, const Section& general, Made& made)
{
    made.genP.Allocate(GenPBytes);
    ByteBuffer::CopyBytes(source, general.payload, std::min(GenPBytes, general.length), made.genP, 0);
    // Payload offset 58 is offset 66 from the chunk's start, where MapSampleCellZone reads the
    // cutoff. 240 is not below its limit, so the zone's filter stays off.
    made.genP.PutInt16BE(58, 240);
    // The word MapSampleCellZone reads as pan, at 46 from the chunk's start; a stored 99 becomes
    // 0.
    if (made.genP.GetInt16BE(38) == 99)
        made.genP.PutInt16BE(38, 0);
}

// The key ranges of one channel: pass 1 makes the ranges and layers, every
// pass gives the used layers their slot of that pass in order.
void MakeKeyRanges(const ByteBuffer& source, const Section& ranges, int32_t count, int pass, Made& made)
{
    Writer keyP(made.keyP);
    const int32_t end = ranges.payload + ranges.length;
    int32_t record = ranges.payload;
    std::size_t used = 0;
    for (int32_t r = 0; r < count; ++r) {
        // A record has no layer count. After the first word come the start velocities of the
        // second and later layers, each at most 15, and a larger word ends them. Words 60, 4, 9,
        // 127 give 3 layers: 8 bytes of words and 3 x 10 bytes of layer records, which is 12 * 3 +
        // 2 = 38.
        int32_t layers = 1;
        while (record + 2 + 2 * layers <= end && Get16(source, record + 2 * layers) <= 15)
            ++layers;
        const int64_t length = 12 * int64_t(layers) + 2;
        // Tested before the range's head is written, so an incomplete record adds nothing and
        // made.ranges still equals the number of heads in keyP.
        if (record + length > end) {
            WriteLogLine(u"SampleCell I key range " + TextUtil::IntToString(r) + u" runs past its section");
            return;
        }
        const int32_t layerRecords = record + 2 + 2 * layers;
        int32_t rangeAt = 0;
        if (pass == 1) {
            rangeAt = keyP.Size();
            keyP.Int16(Get16(source, record));
            keyP.Int16(Get16(source, record + 12 * layers - 6));
            // Holds the place of the layer count, which is known only after the unused layers have
            // been skipped.
            keyP.Int16(0);
            ++made.ranges;
        }
        int32_t madeHere = 0;
        for (int32_t j = 0; j < layers; ++j) {
            const int32_t layer = layerRecords + LayerRecordBytes * j;
            // Both passes skip by the same test, and used counts just the layers that pass it; it
            // is the index into made.layers.
            if (Get16(source, layer + 2) <= 1)
                continue;
            if (pass == 1) {
                const int32_t at = keyP.Size();
                // The two slots for KeyS entry numbers, -1 meaning none. Pass 1 fills the first
                // and pass 2 the second, 4 bytes further on.
                keyP.Int32(-1);
                keyP.Int32(-1);
                // The first layer starts at velocity 0; word 0 of the record belongs to the range,
                // not to a layer.
                keyP.Int16(j == 0 ? 0 : Get16(source, record + 2 * j));
                for (int32_t copied : {0, 4, 6, 8})
                    keyP.Int16(Get16(source, layer + copied));
                made.layers.push_back(at);
                ++madeHere;
            }
            // A second channel with more used layers than the first has no made layer for the
            // surplus, which gets no number.
            if (used < made.layers.size())
                made.keyP.PutInt32BE(made.layers[used] + 4 * (pass - 1), made.layerCounter++);
            ++used;
        }
        if (pass == 1)
            made.keyP.PutInt16BE(rangeAt + 4, static_cast<int16_t>(madeHere));
        record = static_cast<int32_t>(record + length);
    }
}

// Adds one KeyS entry for each named sample record and one FILP entry for each new name. Called
// once per channel, it keeps appending to the same lists, so both channels can share a file entry.
void MakeSamples(const ByteBuffer& source, const Section& samples, Made& made)
{
    Writer filp(made.filp);
    Writer keyS(made.keyS);
    for (int32_t i = 0; i < samples.length / SampleRecordBytes; ++i) {
        const int32_t record = samples.payload + SampleRecordBytes * i;
        const int nameLength = source.GetIntLE(record, 1);
        if (nameLength == 0)
            continue;
        const std::u16string name = source.ReadText(1, record + 1, std::min(nameLength, 31), true, false);
        int32_t index = 0;
        // Files are matched by name alone; the number and the four bytes stored with a file come
        // from the first record that bears its name.
        while (index < static_cast<int32_t>(made.files.size()) && made.files[std::size_t(index)] != name)
            ++index;
        if (index == static_cast<int32_t>(made.files.size())) {
            made.files.push_back(name);
            const int32_t at = filp.Grow(FilpEntryBytes);
            // The length byte of the 11-character text that follows.
            made.filp.Data()[at] = 11;
            made.filp.PutTextAtOffset("MacintoshHD", at + 1);
            made.filp.PutInt32BE(at + 28, static_cast<int32_t>(source.GetUInt32BE(record + 62)));
            made.filp.Data()[at + 32] = static_cast<uint8_t>(name.size());
            made.filp.PutWideAsAnsi(name, at + 33, static_cast<int32_t>(name.size()));
            ByteBuffer::CopyBytes(source, record + 66, 4, made.filp, at + 64);
        }
        const int32_t at = keyS.Grow(KeySEntryBytes);
        made.keyS.PutInt32BE(at, index);
        made.keyS.PutInt32BE(at + 4, -1);
        made.keyS.PutInt16BE(at + 8, 1);
        ByteBuffer::CopyBytes(source, record, 32, made.keyS, at + 18);
        ByteBuffer::CopyBytes(source, record + 72, 14, made.keyS, at + 50);
        ++made.keySCount;
    }
}

// A table chunk's data: entry count, entry size, the payload.
void MakeTable(const ByteBuffer& source, const Section& section, int32_t entryBytes, ByteBuffer& table)
{
    Writer writer(table);
    // An entry size of 0 makes the whole section one entry. The test on the next line avoids
    // dividing by zero for an empty section. With 16-byte entries, 48 bytes give a count of 3.
    const int32_t size = entryBytes > 0 ? entryBytes : section.length;
    writer.Int16(size > 0 ? section.length / size : 0);
    writer.Int16(size);
    writer.Copy(source, section.payload, section.length);
}

// The zeros decide where the entries start, counted from the chunk: 8 + 8 = 16 for FILP and, with
// 4 zeros, 20 for KeyS. filpEntry and keySEntry in LaySampleCellInstrument use these offsets.
ByteBuffer WithHeader(int32_t count, int32_t entryBytes, int32_t zeros, const ByteBuffer& entries)
{
    ByteBuffer data;
    Writer writer(data);
    writer.Int32(count);
    writer.Int32(entryBytes);
    writer.Zeros(zeros);
    entries.AppendTo(data);
    return data;
}

} // namespace

// The source must be a different buffer from the target, which is emptied before the source is
// read.
int ConvertSC1ToSC2(const ByteBuffer& source, ByteBuffer& target)
{
    WriteLogLine(u"Converting SC1 to SC2");
    target.Free();
    Writer header(target);
    header.Text("FORMxxxxSCsiFVER");
    header.Int32(4);
    header.Text("MonkANNO");
    int64_t annotation = int64_t(source.GetUInt32BE(AnnotationLength)) - 1;
    if (annotation > source.Size() - AnnotationStart) {
        WriteLogLine(u"SampleCell I annotation runs past the file");
        annotation = std::max(source.Size() - AnnotationStart, 0);
    }
    // An annotation of a single byte is written as empty, yet the sections are still looked for
    // after it.
    if (annotation > 1) {
        header.Int32(static_cast<int32_t>(annotation));
        header.Copy(source, AnnotationStart, static_cast<int32_t>(annotation));
    } else {
        header.Int32(0);
    }
    const auto sections = static_cast<int32_t>(AnnotationStart + annotation);
    const bool stereo = source.GetUInt32BE(sections + 8) == 0xFFFFFFFFu;
    target.PutTextAtOffset(stereo ? "SCsi" : "SCin", 8);

    Made made;
    Sc1Reader reader{source, sections};
    static constexpr int32_t TableEntries[5] = {16, 8, 2, 0, 8};
    for (int pass = 1; pass <= (stereo ? 2 : 1) && !reader.cut; ++pass) {
        // By index: 0 holds the range count, 1 the general parameters, 2 the key ranges, 4 the
        // samples and 5 to 9 the tables. Each step asks for enough taken sections, so a channel
        // cut short still gives what came before the cut.
        Section parts[SectionsPerChannel];
        int taken = 0;
        while (taken < SectionsPerChannel && reader.Take(taken + 1, parts[taken]))
            ++taken;
        const int32_t rangeCount = taken >= 1 ? Get16(source, parts[0].payload) : 0;
        if (pass == 1 && taken >= 2)
            MakeGenP(source, parts[1], made);
        if (taken >= 3)
            MakeKeyRanges(source, parts[2], rangeCount, pass, made);
        if (taken >= 5)
            MakeSamples(source, parts[4], made);
        for (int t = 0; pass == 1 && t < 5 && 5 + t < taken; ++t)
            MakeTable(source, parts[5 + t], TableEntries[t], made.tables[t]);
    }

    // Each chunk is written even when its data is empty. The order matters:
    // LaySampleCellInstrument reaches the general parameters by stepping two chunks on from KeyS.
    AppendChunk(target, "FILP", WithHeader(static_cast<int32_t>(made.files.size()), FilpEntryBytes, 0, made.filp));
    AppendChunk(target, "KeyS", WithHeader(made.keySCount, KeySEntryBytes, 4, made.keyS));
    ByteBuffer keyP;
    Writer keyPHeader(keyP);
    keyPHeader.Int16(made.ranges);
    keyPHeader.Int16(6);
    keyPHeader.Int16(14);
    made.keyP.AppendTo(keyP);
    AppendChunk(target, "KeyP", keyP);
    AppendChunk(target, "GenP", made.genP);
    static constexpr std::string_view TableIds[5] = {"EnvP", "LFOP", "Ramp", "TrkP", "ModP"};
    for (int t = 0; t < 5; ++t)
        AppendChunk(target, TableIds[t], made.tables[t]);
    // Replaces the xxxx of the head; the length leaves out the 8 bytes of id and length.
    target.PutInt32BE(4, target.Size() - 8);
    return 2;
}
