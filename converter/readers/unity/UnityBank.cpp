/*
 * Finds the records of a bank file, whose programs, keymaps and samples lie one after another with
 * no table of offsets, so that a record is reached by measuring those in front of it. The bank
 * header yields the kind, which selects the record sizes the later steps depend on, and the place
 * of the first program. WalkProgram measures and searches one program in memory, while KeymapSize
 * and ReadSampleRecord read from the file. ReadUnityLayout chains all three into a list of
 * offsets, and ReadUnity answers a locator from that list or from a program buffer.
 */
#include "converter/readers/unity/UnityBank.h"

#include "converter/files/FileUtil.h"
#include "converter/model/Numbers.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace {

constexpr int32_t NotFound = -1;
constexpr int32_t MatrixEntrySize = 16;
constexpr int32_t FilterBlockSize = 53;
constexpr double MaxSampleTuneCents = 1200;

// A cursor over bytes that refuses to leave them: every read or step that
// would reach past the end, or before the start, stops the walk.
class Walk {
public:
    Walk(const ByteBuffer& bytes, int64_t at) : bytes_(bytes), at_(at) {}

    // Once false this stays false, so a caller can take several steps and test the walk once at
    // their end.
    bool Ok() const { return ok_; }
    int64_t At() const { return at_; }
    // A negative count does not fit, so Advance stops the walk on it instead of moving backwards.
    bool Fits(int64_t count) const { return ok_ && count >= 0 && at_ >= 0 && at_ + count <= bytes_.Size(); }
    void Advance(int64_t count)
    {
        if (Fits(count))
            at_ += count;
        else
            ok_ = false;
    }
    // The BE32 at at + offset; stops the walk when it does not lie inside.
    int32_t Int32(int64_t offset = 0)
    {
        // Reading does not move the cursor. The sum is formed in 64 bits and tested at both ends
        // before it is narrowed for the buffer.
        const int64_t where = at_ + offset;
        if (!ok_ || where < 0 || where + 4 > bytes_.Size()) {
            ok_ = false;
            return 0;
        }
        return static_cast<int32_t>(bytes_.GetUInt32BE(static_cast<int32_t>(where)));
    }
    uint8_t Byte(int64_t offset)
    {
        const int64_t where = at_ + offset;
        if (!ok_ || where < 0 || where >= bytes_.Size()) {
            ok_ = false;
            return 0;
        }
        return bytes_.Data()[where];
    }
    // A length-prefixed block: its length, the bytes and a pad byte.
    void SkipBlock()
    {
        // A negative length stops the walk first, which makes the Advance below fail whatever
        // UnityPad returns for it.
        const int32_t length = Int32();
        if (length < 0)
            ok_ = false;
        Advance(4 + UnityPad(length));
    }
    // A count field: the 4 bytes in front of it and the count, which must
    // not be negative.
    int32_t Count()
    {
        const int32_t count = Int32(4);
        Advance(8);
        if (count < 0)
            ok_ = false;
        // A stopped walk counts 0, so a loop over the result does not run; callers that must tell
        // this from an empty list ask Ok().
        return ok_ ? count : 0;
    }
    std::u16string Id() const { return ok_ ? UnityId(bytes_, at_) : std::u16string(); }

private:
    const ByteBuffer& bytes_;
    int64_t at_;
    bool ok_ = true;
};

// Program fixed block of a kind, none outside 1..4.
int32_t FixedBlock(int32_t kind) { return kind >= 1 && kind <= 4 ? GetUnityRecordSizes(kind).programFixed : 0; }

// The offset the walk has reached; -1 once it stopped.
int32_t Offset(const Walk& walk) { return walk.Ok() ? static_cast<int32_t>(walk.At()) : NotFound; }

// The walk through one program, from its start or its body, to the element
// a locator names.
int32_t WalkProgram(const ByteBuffer& buffer, int32_t locator, int32_t kind)
{
    // The buffer may begin at the "prog" id or at the body behind the name, the fixed block and
    // one length-prefixed block. Without the id the opening is not skipped, so a buffer read from
    // the offset FindUnityProgramBody returns works here as well.
    const int32_t hdr = GetUnityRecordSizes(kind).layerParameters;
    Walk w(buffer, 0);
    if (buffer.Size() >= 4 && UnityId(buffer, 0) == u"prog") {
        const int32_t nameLength = w.Int32(4);
        if (nameLength < 0)
            return NotFound;
        w.Advance(8 + UnityPad(nameLength) + FixedBlock(kind));
        w.SkipBlock();
    }
    // From here each part is reached by stepping over the one before it, so the tests on the
    // locator must stay in stored order. A step that leaves the buffer stops the walk, and Offset
    // then turns the result into -1.
    w.Advance(8);
    if (locator == UnityLayer0)
        return Offset(w);
    w.Advance(4);
    w.SkipBlock();
    w.SkipBlock();
    w.Advance(hdr);
    if (locator == UnityLayer1)
        return Offset(w);
    w.Advance(4);
    w.SkipBlock();
    w.SkipBlock();
    w.Advance(hdr + 8);
    // The whole block must lie in the buffer, not just its start, before its offset is given out.
    if (locator == UnityFilterBlock0)
        return w.Fits(FilterBlockSize) ? Offset(w) : NotFound;
    w.Advance(FilterBlockSize);
    if (locator == UnityFilterBlock1)
        return w.Fits(FilterBlockSize) ? Offset(w) : NotFound;
    w.Advance(FilterBlockSize);

    // Matrix: the entries that fit.
    int32_t count = w.Count();
    // A matrix count that cannot be read makes both counts 0, while a locator for a record gets
    // -1.
    if (!w.Ok())
        return locator == UnityMatrixCount || locator == UnityModulatorCount ? 0 : NotFound;
    // With 100 bytes left, 6 entries of 16 fit. A stated count of 10 is then reported as 6, and
    // entries 6 to 9 are not found.
    const int64_t fitting = (buffer.Size() - w.At()) / MatrixEntrySize;
    if (locator == UnityMatrixCount)
        return static_cast<int32_t>(std::min<int64_t>(count, fitting));
    if (locator >= UnityMatrixEntry && locator < UnityModulatorRecord) {
        const int64_t i = locator - UnityMatrixEntry;
        return i < std::min<int64_t>(count, fitting) ? static_cast<int32_t>(w.At() + MatrixEntrySize * i) : NotFound;
    }
    // Steps over the stated count, not the fitting one: a matrix that runs past the buffer stops
    // the walk, as no modulator list can be placed behind it.
    w.Advance(int64_t(MatrixEntrySize) * count);

    // Modulators: a record of an unknown id takes no bytes, so it and every
    // record after it lie at one offset where the list ends; only known
    // records are counted.
    count = w.Count();
    if (!w.Ok())
        return locator == UnityModulatorCount ? 0 : NotFound;
    int32_t walked = 0;
    for (; walked < count; ++walked) {
        const int32_t size = GetUnityModulatorSize(w.Id(), kind);
        // Two different ends of the list: an id without a known size, or a known record cut off by
        // the end of the buffer. The test after the loop tells them apart.
        if (size == 0 || !w.Fits(size))
            break;
        if (locator == UnityModulatorRecord + walked)
            return Offset(w);
        w.Advance(size);
    }
    if (locator == UnityModulatorCount)
        return walked;
    // An unknown id has size 0, which fits while the walk is running, so only a known record that
    // is cut off returns here.
    if (walked < count && !w.Fits(GetUnityModulatorSize(w.Id(), kind)))
        return NotFound;
    // With a count of 5 and an unknown id at index 2, locators for indexes 2, 3 and 4 get this
    // same offset, index 5 gets -1, and the modulator count is 2.
    if (locator >= UnityModulatorRecord && locator < UnityEffect1Record)
        return locator - UnityModulatorRecord < count ? Offset(w) : NotFound;

    // The two effect lists, unknown ids ending each as above.
    for (const int32_t base : {UnityEffect1Record, UnityEffect2Record}) {
        count = w.Count();
        for (int32_t i = 0; w.Ok() && i < count; ++i) {
            const std::u16string id = w.Id();
            int32_t size = GetUnityEffectSize(id);
            if (size == 0) {
                if (locator >= base + i && locator < int64_t(base) + count)
                    return Offset(w);
                break;
            }
            // The table holds one size per id, but the stored size also depends on the list. In
            // the first list an effect is 2 bytes shorter unless its byte 6 is 1, so "comp" takes
            // 46 instead of 48; in the second only "reve" differs, with 40 instead of 48.
            if (base == UnityEffect1Record && w.Byte(6) != 1)
                size -= 2;
            else if (base == UnityEffect2Record && id == u"reve")
                size = 40;
            if (!w.Fits(size))
                return NotFound;
            if (locator == base + i)
                return Offset(w);
            w.Advance(size);
        }
        if (!w.Ok())
            return NotFound;
        // A locator that belongs to this list but was not met in it ends here, rather than being
        // carried on into what follows.
        if (locator >= base && locator < base * 2)
            return NotFound;
    }
    return locator == UnityProgramEnd ? Offset(w) : NotFound;
}

// The size of the program at offset: its end in the 64 KB read there.
int64_t ProgramSize(std::u16string_view path, int64_t offset, int32_t kind)
{
    ByteBuffer program;
    if (!FileUtil::ReadFileRange(path, program, offset, UnityProgramBytes))
        return NotFound;
    // The walk starts at 0 in the bytes read, so the offset of the program's end is also its size.
    // A program whose end is not reached within those bytes has no size and gives -1.
    const int32_t end = WalkProgram(program, UnityProgramEnd, kind);
    return end > 0 ? end : NotFound;
}

class FileReader {
public:
    explicit FileReader(std::u16string_view path) : file_(FileUtil::OpenForRead(path))
    {
        // A file that did not open counts as 0 bytes long. Read then refuses each request for
        // bytes before it touches file_, which may be null.
        size_ = file_ && file_->IsOpen() ? FileUtil::GetFileSize64(path) : 0;
    }
    int64_t Size() const { return size_; }
    // The bytes [position, position + count), all inside the file.
    bool Read(int64_t position, int64_t count, ByteBuffer& bytes)
    {
        if (position < 0 || count < 0 || position + count > size_ || count > INT32_MAX)
            return false;
        bytes.Allocate(static_cast<int32_t>(count));
        return count == 0 || FileUtil::ReadBufferAt(*file_, position, bytes);
    }
    bool Int32(int64_t position, int32_t& value)
    {
        ByteBuffer bytes;
        if (!Read(position, 4, bytes))
            return false;
        value = static_cast<int32_t>(bytes.GetUInt32BE(0));
        return true;
    }

private:
    std::unique_ptr<os::NativeFile> file_;
    int64_t size_ = 0;
};

// The length less 4 of the keymap record at record, or -1.
int64_t KeymapSize(FileReader& file, int64_t record, int32_t kind)
{
    // Measures the record by stepping through its zones, since each zone carries a name of its own
    // length. The zone count lies behind the padded record name, a gap that depends on the kind,
    // and 4 more bytes.
    const UnityRecordSizes sizes = GetUnityRecordSizes(kind);
    int32_t nameLength = 0, zones = 0;
    if (!file.Int32(record + 4, nameLength) || nameLength < 0)
        return NotFound;
    const int64_t countAt = record + 8 + UnityPad(nameLength) + sizes.keymapGap + 4;
    if (!file.Int32(countAt, zones) || zones < 0)
        return NotFound;
    int64_t at = countAt + 4;
    // Every zone takes at least its fixed bytes: a count past the file ends
    // the record at once.
    if (zones > (file.Size() - at) / (sizes.keymapZone + 12))
        return NotFound;
    for (int32_t z = 0; z < zones; ++z) {
        int32_t zoneName = 0;
        if (!file.Int32(at + 8, zoneName) || zoneName < 0)
            return NotFound;
        at += UnityPad(zoneName) + sizes.keymapZone + 12;
        // The last zone has no successor whose read would fail, so its end has to be compared with
        // the file size here.
        if (at > file.Size())
            return NotFound;
    }
    // The 4 bytes of the id are left out; ReadUnityLayout adds them again to reach the next
    // record.
    return at - record - 4;
}

// Bytes of one sample point; 0 for a width no file holds.
int32_t BytesPerSample(int32_t bits) { return bits >= 8 && bits <= 32 && bits % 8 == 0 ? bits / 8 : 0; }

// The sample record at the offset, false with the reason when its header
// or its data does not lie in the file.
bool ReadSampleRecord(FileReader& file, int64_t at, int32_t kind, UnitySampleHeader& s, std::u16string& problem)
{
    // Fills s from the header before the sample data is checked, so after a false caused by the
    // data the header fields are already set, but dataLength is not.
    const int32_t header = GetUnityRecordSizes(kind).sampleHeader;
    int32_t nameLength = 0;
    ByteBuffer bytes;
    // The offset is kept as an int32_t in the record, so one past INT32_MAX is refused along with
    // a header that does not fit.
    if (at < 0 || at > INT32_MAX || !file.Int32(at + 4, nameLength) || nameLength < 0 ||
        !file.Read(at, 8 + UnityPad(nameLength) + header, bytes)) {
        problem = u"its header runs past the file";
        return false;
    }
    s.offset = static_cast<int32_t>(at);
    s.headerSize = static_cast<int32_t>(8 + UnityPad(nameLength));
    const int32_t h = s.headerSize;
    s.name = TextUtil::TrimRight(bytes.GetText(1, 8, nameLength));
    s.sampleRate = bytes.GetDoubleBE(h);
    s.rootKey = bytes.Data()[h + 10];
    const double tune = bytes.GetDoubleBE(h + 10);
    // A tune that is not finite or lies beyond 1200 cents either way is replaced by 0 and flagged,
    // not clamped: 1200 is kept, 1201 becomes 0.
    s.tuneDropped = !(std::isfinite(tune) && std::fabs(tune) <= MaxSampleTuneCents);
    s.tuneCents = s.tuneDropped ? 0.0 : tune;
    s.channels = static_cast<int32_t>(bytes.GetUInt32BE(h + 20));
    s.bitsPerSample = static_cast<int32_t>(bytes.GetUInt32BE(h + 24));
    s.frames = static_cast<int32_t>(bytes.GetUInt32BE(h + 28));
    s.loopStart = static_cast<int32_t>(bytes.GetUInt32BE(h + 32));
    s.loopEnd = static_cast<int32_t>(bytes.GetUInt32BE(h + 36));
    s.dataOffset = at + h + header;
    // The frame count is weighed against the bytes left before the
    // product is formed: counts near 2^31 would carry it past 64 bits.
    const int32_t width = BytesPerSample(s.bitsPerSample);
    // The width and channel tests come first because they guard the division. With 1000 bytes
    // left, 2 channels of 16 bits allow 250 frames, so a count of 251 is refused.
    if (width == 0 || s.channels <= 0 || s.frames < 0 ||
        s.frames > (file.Size() - s.dataOffset) / (int64_t(s.channels) * width)) {
        problem = u"its data (" + TextUtil::IntToString(int64_t(s.frames)) + u" frames of " +
                  TextUtil::IntToString(int64_t(s.channels)) + u" channels, " +
                  TextUtil::IntToString(int64_t(s.bitsPerSample)) + u" bits) does not lie in the file";
        return false;
    }
    s.dataLength = int64_t(s.frames) * s.channels * width;
    return true;
}

} // namespace

// The values fill the struct by position, so their order must follow its member order. A kind
// outside 1..4 gets the sizes of kind 3 except for the first, which is 0.
UnityRecordSizes GetUnityRecordSizes(int32_t kind)
{
    switch (kind) {
    case 1: return {56, 56, 6, 60, 46, 58};
    case 3: return {592, 64, 10, 68, 54, 70};
    case 2:
    case 4: return {596, 64, 10, 68, 54, 70};
    default: return {0, 64, 10, 68, 54, 70};
    }
}

std::u16string UnityId(const ByteBuffer& buffer, int64_t offset)
{
    if (offset < 0 || offset >= buffer.Size())
        return {};
    return buffer.GetText(1, static_cast<int32_t>(offset), 4);
}

// Reports success through fileType, which is set only when the whole header was read, so the
// caller must pass in a different value. The return value alone does not tell, since 0 is also the
// count of a bank without programs. The kind is set in each case.
int32_t ReadUnityBankHeader(std::u16string_view path, int32_t& position, int32_t& kind, FileType& fileType)
{
    ByteBuffer header;
    FileUtil::ReadFileRange(path, header, 0, UnityHeaderBytes);
    Walk w(header, 0);
    // Version 1 decides the kind alone. Otherwise the "EWBR" id is asked before the version, so a
    // version 3 header with that id is kind 2, not 4.
    const int32_t version = w.Int32(4);
    if (version == 1)
        kind = 1;
    else if (UnityId(header, 12) == u"EWBR")
        kind = 2;
    else
        kind = version == 3 ? 4 : 3;
    // A file that starts with "bank" leaves with position 0, an unfinished header with -1.
    // ReadUnityLayout picks its message by that difference.
    position = 0;
    if (UnityId(header, 0) == u"bank")
        return 0;
    position = NotFound;
    if (kind == 1) {
        w.Advance(18);
    } else {
        w.Advance(16);
        w.SkipBlock();
        w.Advance(4);
        w.SkipBlock();
        w.Advance(10);
    }
    // The program count ends the header, inside its 1024 bytes.
    const int32_t count = w.Int32(4);
    if (!w.Ok())
        return 0;
    fileType = UnityFileType;
    // The cursor stands 4 bytes before the count, so the first program begins 8 bytes on.
    position = static_cast<int32_t>(w.At() + 8);
    return std::max(count, 0);
}

// Programs have no index, so the one asked for is found by adding up the sizes of those before it;
// index 2 steps over programs 0 and 1. An index equal to the count gives the offset right behind
// the last program.
int32_t FindUnityProgramOffset(std::u16string_view path, int32_t programIndex, int32_t& kind, int32_t startOffset)
{
    int32_t first = 0;
    FileType type = 0;
    const int32_t count = ReadUnityBankHeader(path, first, kind, type);
    if (type != UnityFileType)
        return NotFound;
    // A start offset other than 0 takes precedence over the index: the answer is where the program
    // at that offset ends.
    if (startOffset != 0) {
        const int64_t size = ProgramSize(path, startOffset, kind);
        return size > 0 && startOffset + size <= INT32_MAX ? static_cast<int32_t>(startOffset + size) : NotFound;
    }
    // An index outside the range falls back to the first program instead of failing.
    if (programIndex <= 0 || programIndex > int64_t(count) + 1)
        return first;
    int64_t at = first;
    for (int32_t i = 0; i < programIndex; ++i) {
        const int64_t size = ProgramSize(path, at, kind);
        if (size <= 0 || at + size > INT32_MAX)
            return NotFound;
        at += size;
    }
    return static_cast<int32_t>(at);
}

// Returns the file offset right behind the padded name, where the fixed block starts, and not the
// start of the program. On failure the name is empty and the result -1.
int32_t ReadUnityProgramName(std::u16string_view path, int32_t programIndex, int32_t& kind, std::u16string& name)
{
    const int32_t program = FindUnityProgramOffset(path, programIndex, kind, 0);
    name.clear();
    if (program < 0)
        return NotFound;
    ByteBuffer bytes;
    FileUtil::ReadFileRange(path, bytes, program, UnityProgramBytes);
    Walk w(bytes, 0);
    const int32_t length = w.Int32(4);
    if (!w.Ok() || length < 0 || 8 + UnityPad(length) > bytes.Size())
        return NotFound;
    name = TextUtil::TrimRight(bytes.GetText(1, 8, length));
    return static_cast<int32_t>(program + 8 + UnityPad(length));
}

int32_t FindUnityProgramBody(std::u16string_view path, int32_t programIndex)
{
    int32_t kind = 0;
    std::u16string name;
    const int32_t fixed = ReadUnityProgramName(path, programIndex, kind, name);
    if (fixed < 0)
        return NotFound;
    const int32_t program = FindUnityProgramOffset(path, programIndex, kind, 0);
    ByteBuffer bytes;
    FileUtil::ReadFileRange(path, bytes, program, UnityProgramBytes);
    // The offset from ReadUnityProgramName counts from the start of the file, the walk from the
    // start of the program, hence the difference. The two steps that follow match the ones
    // WalkProgram takes behind a program's name.
    Walk w(bytes, fixed - program);
    w.Advance(FixedBlock(kind));
    w.SkipBlock();
    return w.Ok() ? static_cast<int32_t>(program + w.At()) : NotFound;
}

// Reads the file in stored order and stops at the first record that does not fit, since the place
// of the next one is then unknown. The lists keep what was read up to there, and problem holds the
// reason.
UnityBankLayout ReadUnityLayout(std::u16string_view path)
{
    UnityBankLayout layout;
    int32_t first = 0;
    layout.programCount = ReadUnityBankHeader(path, first, layout.kind, layout.fileType);
    if (layout.fileType != UnityFileType) {
        layout.problem = first < 0 ? u"the bank header does not lie in its first 1024 bytes"
                                   : u"the file is a bank of no programs";
        return layout;
    }
    FileReader file(path);
    int64_t at = first;
    for (int32_t p = 0; p < layout.programCount; ++p) {
        ByteBuffer id;
        // ProgramSize would measure bytes without the "prog" id as a program body, so the id is
        // checked before it.
        if (!file.Read(at, 4, id) || UnityId(id, 0) != u"prog") {
            layout.problem = u"program " + TextUtil::IntToString(p + 1) + u" is not a program record";
            return layout;
        }
        const int64_t size = ProgramSize(path, at, layout.kind);
        if (size <= 0 || at + size > file.Size()) {
            layout.problem = u"program " + TextUtil::IntToString(p + 1) + u" does not fit in 64 KB or in the file";
            return layout;
        }
        layout.programs.push_back(static_cast<int32_t>(at));
        at += size;
    }
    // The keymap list.
    int32_t count = 0;
    // Both lists open with 16 bytes whose last 4 are the count, and the records follow directly.
    if (!file.Int32(at + 12, count) || count < 0) {
        layout.problem = u"the keymap list lies past the file or counts below zero";
        return layout;
    }
    layout.keymapList = static_cast<int32_t>(at + 8);
    at += 16;
    for (int32_t k = 0; k < count; ++k) {
        const int64_t size = KeymapSize(file, at, layout.kind);
        if (size < 0) {
            layout.problem = u"keymap " + TextUtil::IntToString(k + 1) + u" runs past the file";
            return layout;
        }
        layout.keymaps.push_back(static_cast<int32_t>(at));
        at += 4 + size;
    }
    // The sample list.
    if (!file.Int32(at + 12, count) || count < 0) {
        layout.problem = u"the sample list lies past the file or counts below zero";
        return layout;
    }
    // Stored before the records are read, so that the stated count can be compared with the
    // samples found when reading stops early.
    layout.sampleCountStated = count;
    at += 16;
    for (int32_t j = 0; j < count; ++j) {
        UnitySampleHeader s;
        std::u16string problem;
        if (!ReadSampleRecord(file, at, layout.kind, s, problem)) {
            layout.problem = u"sample " + TextUtil::IntToString(j + 1) + u": " + problem;
            return layout;
        }
        layout.samples.push_back(std::move(s));
        // s has been moved from, so the end of the sample comes from the stored copy. The next
        // record starts right behind this one's data.
        at = layout.samples.back().dataOffset + layout.samples.back().dataLength;
        if (at > INT32_MAX) {
            layout.problem = u"sample " + TextUtil::IntToString(j + 1) + u" ends past the offsets a bank can name";
            return layout;
        }
    }
    return layout;
}

bool ReadUnitySampleAt(std::u16string_view path, int32_t offset, UnitySampleHeader& sample, std::u16string& problem)
{
    int32_t first = 0, kind = 0;
    FileType fileType = 0;
    // The bank header is read first because the size of a sample header depends on the kind.
    ReadUnityBankHeader(path, first, kind, fileType);
    if (fileType != UnityFileType) {
        problem = u"the file is not a bank of programs";
        return false;
    }
    FileReader file(path);
    return ReadSampleRecord(file, offset, kind, sample, problem);
}

int32_t ReadUnity(const ByteBuffer& buffer, int32_t locator, FileType fileType, int32_t kind,
                  std::u16string_view path)
{
    if (fileType != UnityFileType)
        return 0;
    // With a path, locators from UnityProgramEnd on are answered from the whole file, and each
    // such call reads the layout anew. UnityProgramEnd then means the keymap list, 8 bytes behind
    // the end of the last program; without a path it is the end of the program in the buffer.
    if (!path.empty() && locator >= UnityProgramEnd) {
        const UnityBankLayout layout = ReadUnityLayout(path);
        if (locator == UnityProgramEnd)
            return layout.keymapList;
        // Sample locators lie above the keymap ones, so they are tested first; otherwise the
        // keymap test would see them as indexes too large. Records found before a problem in the
        // layout can still be asked for.
        if (locator >= UnitySampleRecord)
            return locator - UnitySampleRecord < static_cast<int64_t>(layout.samples.size())
                       ? layout.samples[static_cast<std::size_t>(locator - UnitySampleRecord)].offset
                       : NotFound;
        if (locator >= UnityKeymapRecord &&
            locator - UnityKeymapRecord < static_cast<int64_t>(layout.keymaps.size()))
            return layout.keymaps[static_cast<std::size_t>(locator - UnityKeymapRecord)];
        return NotFound;
    }
    return WalkProgram(buffer, locator, kind);
}

// The position is 4 bytes into the record, behind its id, so the position plus the result is the
// end of the record. For another file type that sum is 0.
int32_t GetUnityKeymapSize(std::u16string_view path, int32_t position, FileType fileType, int32_t kind)
{
    if (fileType != UnityFileType)
        return 0 - position;
    FileReader file(path);
    const int64_t size = KeymapSize(file, int64_t(position) - 4, kind);
    return size >= 0 && size <= INT32_MAX ? static_cast<int32_t>(size) : NotFound;
}

int32_t GetUnityModulatorSize(std::u16string_view id, int32_t kind)
{
    if (id == u"enve")
        return 56;
    if (id == u"LFO")
        return GetUnityRecordSizes(kind).lfo;
    if (id == u"ramp" || id == u"rand")
        return 30;
    // 0 marks an unknown id, on which WalkProgram ends the modulator list.
    return 0;
}

// The size before the corrections WalkProgram makes for each effect list; 0 for an unknown id,
// which ends the list there.
int32_t GetUnityEffectSize(std::u16string_view id)
{
    struct Size {
        std::u16string_view id;
        int32_t bytes;
    };
    static constexpr std::array<Size, 15> Sizes = {{{u"comp", 48}, {u"mtch", 80}, {u"degr", 24}, {u"pare", 32},
                                                   {u"pitc", 28}, {u"gdel", 60}, {u"flan", 48}, {u"idel", 54},
                                                   {u"refl", 40}, {u"shel", 40}, {u"over", 48}, {u"reve", 48},
                                                   {u"chor", 48}, {u"dist", 40}, {u"phas", 48}}};
    for (const Size& size : Sizes)
        if (size.id == id)
            return size.bytes;
    return 0;
}

// Looks for the first matrix entry that links the source to the destination with an amount other
// than 0. Sources below 9 are compared directly and give 1; 9 to 12 stand for a type of modulator
// and give the offset of the matching record. Without a match the result and the amount are 0.
int32_t FindUnityModulation(const ByteBuffer& buffer, FileType fileType, int32_t kind, int32_t source,
                            int32_t baseDestination, int32_t& amount, int32_t layer, int32_t& matrixOffset,
                            int32_t& matrixCount, int32_t& modulatorOffset, int32_t& modulatorCount)
{
    // The offsets and counts stay with the caller between calls, and 0 means not looked up yet.
    // They belong to one buffer, so the caller must set the offsets back to 0 for another program.
    // An offset of -1 is kept and not searched again.
    if (matrixOffset == 0) {
        matrixOffset = ReadUnity(buffer, UnityMatrixEntry, fileType, kind, u"");
        matrixCount = ReadUnity(buffer, UnityMatrixCount, fileType, kind, u"");
    }
    if (modulatorOffset == 0) {
        modulatorOffset = ReadUnity(buffer, UnityModulatorRecord, fileType, kind, u"");
        modulatorCount = ReadUnity(buffer, UnityModulatorCount, fileType, kind, u"");
    }
    amount = 0;
    if (matrixCount <= 0 || matrixOffset <= 0)
        return 0;
    // Destinations from 100 to 199 repeat every 8 numbers per layer, those from 200 to 299 every
    // 5. Base 103 on layer 2 is 119, base 203 on layer 1 is 208, and others are the same on each
    // layer.
    const int32_t step = baseDestination >= 100 && baseDestination < 200   ? 8
                         : baseDestination >= 200 && baseDestination < 300 ? 5
                                                                           : 0;
    const int64_t wanted = int64_t(layer) * step + baseDestination;
    // The modulators of the source's kind, by index in the list.
    std::vector<std::pair<int32_t, int32_t>> kindModulators;
    if (source >= 9 && source <= 12) {
        static constexpr std::array<std::u16string_view, 4> Ids = {u"enve", u"LFO", u"rand", u"ramp"};
        int64_t at = modulatorOffset;
        // The index counts modulators of all types, because that is how the matrix names them. In
        // a list of enve, LFO, LFO, source 10 collects indexes 1 and 2, and an entry source of 11
        // means index 2, the second LFO.
        for (int32_t m = 0; m < modulatorCount && at > 0; ++m) {
            const std::u16string id = UnityId(buffer, at);
            if (id == Ids[static_cast<std::size_t>(source - 9)])
                kindModulators.emplace_back(m, static_cast<int32_t>(at));
            at += GetUnityModulatorSize(id, kind);
        }
    }
    for (int32_t i = 0; i < matrixCount; ++i) {
        const int32_t entry = matrixOffset + MatrixEntrySize * i;
        const int32_t entrySource = buffer.GetInt16BE(entry + 4);
        const int32_t destination = buffer.GetInt16BE(entry + 6);
        // Multiplied in 64 bits and then clamped, as 20000000 * 127 is already past an int32_t.
        const int64_t scaled = int64_t(TruncateToInt(buffer.GetDoubleBE(entry + 8))) * 127;
        amount = static_cast<int32_t>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
        if (amount == 0 || destination != wanted)
            continue;
        if (source < 9) {
            if (entrySource == source)
                return 1;
            continue;
        }
        for (const auto& [index, offset] : kindModulators)
            if (entrySource - 9 == index)
                return offset;
    }
    // The loop leaves the amount of the last entry it looked at, which must not reach the caller
    // as a match.
    amount = 0;
    return 0;
}
