/*
 * Keeps a tree of folder and file records in memory and stores it in a binary file, and answers
 * searches by setting a mark bit on matching records. Load checks the header and reads the folder
 * records recursively, and Save writes the same layout back through a Stream, which is either the
 * new file or a comparison with the old one. While sampleEntriesLoaded is false, sample records
 * are held only as offset and length in the existing file, so that file must stay in place until
 * LoadSampleEntries reads them or a save copies them. Searches test only the entries held in
 * memory, so sample entries must be loaded before SearchSamples can find them.
 */
#include "formats/containers/QuickSearchDatabase.h"
#include "formats/containers/UnreadableFile.h"

#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/SafeFileWriter.h"
#include "gp/src/Files/Stream.h"
#include "samples/core/SampleFileChunks.h"
#include "VantrelUI/base/Preferences.h"

#include <algorithm>
#include <cstring>
#include <string>

SearchLocationsFunction SearchLocationsSource = nullptr;

namespace {

constexpr uint32_t DatabaseMagic = 0xF01034E2;
constexpr uint32_t DatabaseVersion = 264;
constexpr uint32_t FolderMagic = 0x24524E2B;
constexpr uint32_t FileMagic = 0xE4324E01;
// Five 32-bit fields: magic, subfolder count, file count, path length and attributes. The path
// text follows the record and is not counted here.
constexpr uint32_t FolderRecordSize = 20;
// Seven 32-bit fields and eight author bytes, 28 + 8 = 36; the name text follows. ReadFolder uses
// both record sizes as the least space a claimed record can take.
constexpr uint32_t FileRecordSize = 36;
// One hundred characters and a terminator. The 23 names start at byte 24 of the header and end at
// 24 + 23 * 101 = 2347, within its 2348 bytes.
constexpr uint32_t ViewNameSize = 101;
// Path texts are kept up to this many bytes; the rest is skipped.
constexpr uint32_t LongestKeptText = 2047;
// Folders nested deeper than this in a file make it unreadable from there.
constexpr int DeepestFolder = 256;
constexpr uint32_t MarkBit = uint32_t(1) << QuickSearchMarkBit;

// Owned here: Create replaces it and Destroy deletes it, so a pointer obtained earlier is invalid
// after either call.
QuickSearchDatabase* database = nullptr;

void Message(const char* text, int icon)
{
    OV::GP::ShowMessageBox(text, OV::GP::ButtonsOk, OV::GP::AnswerOk, icon);
}

// Depth first, a folder before its subfolders.
template <typename Visit> void EachFolder(std::vector<QuickSearchFolder>& folders, const Visit& visit)
{
    // The walk cannot be stopped early, so a visitor that wants one folder must ignore the later
    // ones itself. It must not add or remove folders, since the loops hold references into these
    // vectors.
    for (QuickSearchFolder& folder : folders) {
        visit(folder);
        EachFolder(folder.subfolders, visit);
    }
}

// A short write counts as a failure. This is also how a difference found by FileComparison ends
// WriteContents early.
bool WriteBytes(Stream& out, const void* bytes, uint32_t size) { return out.Write(bytes, size) == size; }

// Takes the bytes a save would write and compares them with the file in
// place, read ahead in blocks: a write answers 0 from the first byte that
// differs, and the whole matches only when the file ends where the bytes do.
class FileComparison final : public Stream {
public:
    bool Start(const Path& path)
    {
        if (file_.Open(path, false, false, false, NoFileType) != ResultOk)
            return false;
        size_ = file_.GetSize64();
        return size_ >= 0;
    }
    // The size test catches a file that merely begins with the right bytes: if 5000 bytes were
    // compared and the file has 5200, it does not match.
    bool Matches() const { return !differs_ && position_ == size_; }

    // Start opens the file; the other Stream operations answer with a refusal or a neutral value,
    // as only writing and Tell matter to WriteContents.
    int Open(const Path&, bool, bool, bool, uint32_t) override { return ResultRefusedBySystem; }
    bool IsOpen() const override { return file_.IsOpen(); }
    // WriteFolder asks for the position before copying each deferred record, so the count of bytes
    // matched so far stands in for a file position.
    uint32_t Tell() override { return uint32_t(position_); }
    int Seek(int32_t, bool) override { return ResultSeekFailed; }
    uint32_t GetSize() override { return uint32_t(position_); }
    void Close() override { file_.Close(); }
    bool IsAtEnd() override { return true; }
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t Write(const void* buffer, uint32_t n) override
    {
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        for (uint32_t done = 0; done < n;) {
            // A write may straddle two blocks. With 36 bytes to compare at position 16380 and a
            // block ending at 16384, the first pass takes 4 bytes, then Fill reads the next block
            // and the second pass takes 32. A part of 0 means an earlier difference, the end of
            // the file or a failed read, and all three count as a difference.
            const uint32_t part =
                differs_ || !Fill() ? 0 : std::min<uint32_t>(n - done, uint32_t(blockEnd_ - position_));
            if (part == 0 || std::memcmp(bytes + done, block_ + (position_ - blockStart_), part) != 0) {
                differs_ = true;
                return 0;
            }
            done += part;
            position_ += part;
        }
        return n;
    }

private:
    // The block holding the position read in; false at the file's end.
    bool Fill()
    {
        if (position_ < blockEnd_)
            return true;
        if (position_ >= size_ || file_.Seek64(position_) != ResultOk)
            return false;
        // The last block is usually shorter than the buffer, so exactly the bytes that remain are
        // asked for and anything less is a failed read.
        const uint32_t wanted = uint32_t(std::min<int64_t>(sizeof block_, size_ - position_));
        if (file_.Read(block_, wanted) != wanted)
            return false;
        blockStart_ = position_;
        blockEnd_ = position_ + wanted;
        return true;
    }

    File file_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    // The block covers blockStart_ up to but not including blockEnd_. Both start at 0, so the
    // first Fill finds position 0 outside the block and reads.
    int64_t blockStart_ = 0;
    int64_t blockEnd_ = 0;
    bool differs_ = false;
    unsigned char block_[16384];
};

// Each rate has its own bit so that a search mask can accept several: a mask of 5 accepts 22050
// and 44100. Rates match exactly, and whatever is not listed shares bit 128.
uint32_t RateBit(uint32_t rate)
{
    switch (rate) {
    case 22050: return 1;
    case 32000: return 2;
    case 44100: return 4;
    case 48000: return 8;
    case 88200: return 16;
    case 96000: return 32;
    case 192000: return 64;
    default: return 128;
    }
}

uint32_t BitsBit(uint32_t bits) { return bits == 16 ? 1 : bits == 24 ? 2 : bits == 32 ? 4 : 8; }

String NameText(const Path& path) { return path.ToText(WindowsSeparators); }

// Marks the folder and its records of the kind, then unmarks the records
// that fail each filter in turn; a folder none of whose records pass loses
// its mark and the remaining filters are skipped. Subfolders are searched
// whatever happened.
template <typename... Filters>
void MarkMatching(QuickSearchFolder& folder, uint32_t kindBit, const Filters&... filters)
{
    // A folder without the kind bit is passed over with its own files, though its subfolders are
    // still visited. Marks are only added here, so callers clear the old ones first.
    if (folder.HasAttribute(kindBit)) {
        folder.attributes |= MarkBit;
        for (QuickSearchEntry& entry : folder.files)
            if (entry.HasAttribute(kindBit))
                entry.attributes |= MarkBit;
        auto apply = [&](const auto& filter) {
            if ((folder.attributes & MarkBit) == 0 || !filter.active)
                return;
            int passed = 0;
            for (QuickSearchEntry& entry : folder.files) {
                if (!entry.HasAttribute(kindBit))
                    continue;
                // A failing entry loses its mark and no later filter gives it back, so the marks
                // left are those of entries that passed every active filter that ran.
                if (filter.Passes(entry))
                    ++passed;
                else
                    entry.attributes &= ~MarkBit;
            }
            if (passed == 0)
                folder.attributes &= ~MarkBit;
        };
        (apply(filters), ...);
    }
    // The pack expands in argument order, so filters run in the order the caller lists them; the
    // subfolders get the same filters.
    for (QuickSearchFolder& sub : folder.subfolders)
        MarkMatching(sub, kindBit, filters...);
}

struct TextFilter {
    bool active;
    const String& text;
    bool Passes(const QuickSearchEntry& entry) const { return NameText(entry.path).Contains(text, false); }
};

struct AuthorFilter {
    bool active;
    const String& text;
    bool Passes(const QuickSearchEntry& entry) const
    {
        // The stored author may fill all eight bytes with no terminator; the ninth byte, left
        // zero, ends the string.
        char author[9] = {};
        std::memcpy(author, entry.author, 8);
        return String(author).Contains(text, false);
    }
};

struct SizeFilter {
    bool active;
    uint32_t minimum, maximum;
    bool Passes(const QuickSearchEntry& entry) const { return entry.size >= minimum && entry.size <= maximum; }
};

struct MaskFilter {
    bool active;
    uint32_t mask;
    // Turns an entry's value into one bit to test against the mask, which lets one filter type
    // serve channels, rates and bit depths.
    uint32_t (*bitOf)(const QuickSearchEntry&);
    bool Passes(const QuickSearchEntry& entry) const { return (mask & bitOf(entry)) != 0; }
};

bool HasText(const String& text) { return text.Text() != nullptr && text.Text()[0] != 0; }

} // namespace

void QuickSearchEntry::SetAttribute(uint32_t n, bool on)
{
    // The number wraps at 32, which keeps the shift defined and agrees with HasAttribute: 35
    // addresses bit 3.
    uint32_t bit = uint32_t(1) << (n % 32);
    attributes = on ? attributes | bit : attributes & ~bit;
}

int QuickSearchFolder::GetAttributeState(uint32_t n, bool recursive) const
{
    // Starts from the folder's own bit and turns to 2 as soon as a subfolder's state differs. A
    // mixed subfolder answers 2, which differs from 0 and 1, so a mixture deep down reaches the
    // top. File entries are not consulted.
    int state = HasAttribute(n) ? 1 : 0;
    if (recursive)
        for (const QuickSearchFolder& sub : subfolders)
            if (state != 2 && sub.GetAttributeState(n, true) != state)
                state = 2;
    return state;
}

// Reaches this folder and, on request, its loaded entries. Subfolders and deferred sample records
// keep their bits.
void QuickSearchFolder::SetAttribute(uint32_t n, bool on, bool alsoFiles)
{
    uint32_t bit = uint32_t(1) << (n % 32);
    attributes = on ? attributes | bit : attributes & ~bit;
    if (alsoFiles)
        for (QuickSearchEntry& entry : files)
            entry.SetAttribute(n, on);
}

void QuickSearchFolder::ClearMarks()
{
    attributes &= ~MarkBit;
    for (QuickSearchEntry& entry : files)
        entry.attributes &= ~MarkBit;
    for (QuickSearchFolder& sub : subfolders)
        sub.ClearMarks();
}

QuickSearchEntry* QuickSearchFolder::FindFile(const Path& path)
{
    // Entries hold bare file names, so an absolute path is cut down to its last component before
    // comparing. The pointer returned lasts only until the files vector changes.
    Path name = path.IsAbsolute() ? path.GetFileNamePath() : path;
    for (QuickSearchEntry& entry : files)
        if (entry.path.Equals(name))
            return &entry;
    return nullptr;
}

QuickSearchDatabase* GetQuickSearchDatabase() { return database; }

QuickSearchDatabase::QuickSearchDatabase() { ClearHeader(); }

void QuickSearchDatabase::ClearHeader()
{
    rebuildTimeHigh = rebuildTimeLow = rebuildFormats = 0;
    for (int i = 0; i < ViewCount; ++i)
        viewNames[i] = String(("favourite view #" + std::to_string(i + 1)).c_str());
}

Path QuickSearchDatabase::FilePath(const char* name)
{
    Path path = GetPreferences().GetInstallDir();
    // Without an installation folder the empty path is returned as it is; appending the name would
    // give a relative path instead. Create tests for this before using the library's file.
    if (path.IsEmpty())
        return path;
    path.Append(Path::ConstructFromText(String(name), false));
    return path;
}

QuickSearchDatabase* QuickSearchDatabase::Create()
{
    delete database;
    database = new QuickSearchDatabase();
    Path content = GetContentFolder(0);
    Path library = FilePath("QuickAccessLibrary.db");
    // The library file is moved, not copied, so it is installed once and later calls find none.
    // The current database is first renamed to QuickAccess.bak, replacing an earlier one, to free
    // its name. Nothing is read here; that is left to Load.
    if (!content.IsEmpty() && PathExists(content) && !library.IsEmpty() && PathExists(library)) {
        Path current = FilePath("QuickAccess.db"), kept = FilePath("QuickAccess.bak");
        DeleteFileAtPath(kept);
        MoveFileToPath(kept, current);
        MoveFileToPath(current, library);
    }
    return database;
}

void QuickSearchDatabase::Destroy()
{
    delete database;
    database = nullptr;
}

void QuickSearchDatabase::Reset()
{
    dbFile.Close();
    DeleteFileAtPath(FilePath("QuickAccess.db"));
    // Set before Save, which would otherwise try to open the database just deleted as the source
    // of deferred records. Load calls this with the roots already empty, so a file with only a
    // header results.
    sampleEntriesLoaded = true;
    Save();
}

void QuickSearchDatabase::Load()
{
    roots.clear();
    dbFile.Close();
    // Cleared on each load, since it speaks only of the last attempt. While it is set, Save writes
    // nothing.
    fileLeft_ = false;
    const Path path = FilePath("QuickAccess.db");
    if (dbFile.Open(path, false, false, false, NoFileType) != ResultOk) {
        // Only a database that is not there yet is made new; one that is
        // there but cannot be opened stays as it is.
        if (PathExists(path))
            fileLeft_ = true;
        else
            Reset();
        return;
    }
    // The readers below measure every count and length against this size, so it must be set before
    // the first record is read. A failed size query becomes 0.
    fileSize = uint64_t(std::max<int64_t>(dbFile.GetSize64(), 0));
    unsigned char header[HeaderSize];
    const bool whole = dbFile.Read(header, HeaderSize) == HeaderSize;
    // If the magic does not match as read, the fields are tried in the other byte order, and the
    // check below rejects the file if that fails too. ReadFolder and ReadFile decide this anew for
    // each record.
    const bool reversed = whole && LoadU32(header, false) != DatabaseMagic;
    // A damaged database, or one of another version, is kept aside for the
    // user, never lost, and an empty one takes its place.
    auto keepAside = [&](const char* reason) {
        // The file is closed before it is moved aside, and the header values already taken from it
        // are reset so that they do not end up in the new empty database.
        dbFile.Close();
        roots.clear();
        ClearHeader();
        if (KeepUnreadableFile(path, reason))
            Reset();
        else
            fileLeft_ = true;
    };
    if (!whole || LoadU32(header, reversed) != DatabaseMagic)
        return keepAside(nullptr);
    if (LoadU32(header + 4, reversed) != DatabaseVersion)
        return keepAside("QuickSearch Database format has changed. Please rebuild your database!");
    rebuildTimeHigh = LoadU32(header + 12, reversed);
    rebuildTimeLow = LoadU32(header + 16, reversed);
    rebuildFormats = LoadU32(header + 20, reversed);
    for (int i = 0; i < ViewCount; ++i) {
        const char* field = reinterpret_cast<const char*>(header + 24 + ViewNameSize * i);
        // At most 100 characters are taken, so a field with no terminator does not run into the
        // next name.
        viewNames[i] = String(std::string(field, strnlen(field, ViewNameSize - 1)).c_str());
    }
    // The flag stays set once raised, so it must be cleared before reading begins.
    damaged = false;
    for (;;) {
        roots.emplace_back();
        // False means either the plain end of the file or damage, and only the damaged flag tells
        // them apart. At the end the root just added is still empty and is removed; a stored root
        // with no subfolders or files is dropped the same way.
        bool read = ReadFolder(roots.back(), 0, 0);
        if (roots.back().IsEmpty())
            roots.pop_back();
        if (!read)
            break;
    }
    // What was read before a damaged record is dropped with the file: its
    // deferred sample records would be sought in the file kept aside.
    if (damaged)
        return keepAside(nullptr);
    dbFile.Close();
}

bool QuickSearchDatabase::Damaged()
{
    // Returning false lets a reader note the damage and give up in one statement. The flag is
    // needed because ReadFile also returns false for a record it merely defers.
    damaged = true;
    return false;
}

bool QuickSearchDatabase::ReadPathText(uint32_t length, std::string& text)
{
    uint32_t position = dbFile.Tell();
    // The position is capped at the file size so that the subtraction cannot wrap below zero.
    if (length > fileSize - std::min<uint64_t>(position, fileSize))
        return false;
    uint32_t kept = std::min(length, LongestKeptText);
    text.assign(kept, '\0');
    // The seek goes by the stored length, not the kept one, so the next record is found even when
    // a text was cut. For a length of 3000, 2047 bytes are read and the position still moves on by
    // 3000.
    if (dbFile.Read(text.data(), kept) != kept || !SeekFileTo(dbFile, int64_t(position) + length))
        return false;
    // The stored length includes the terminator, so the text is cut at its first zero byte: a
    // length of 5 gives four characters.
    text.resize(strnlen(text.data(), kept));
    return true;
}

bool QuickSearchDatabase::ReadFolder(QuickSearchFolder& folder, int depth, uint64_t reserved)
{
    uint64_t position = dbFile.Tell();
    // The top-level records end with the file.
    if (depth == 0 && position >= fileSize)
        return false;
    unsigned char record[FolderRecordSize];
    if (depth > DeepestFolder || position >= fileSize || dbFile.Read(record, sizeof record) != sizeof record)
        return Damaged();
    bool reversed = LoadU32(record, false) != FolderMagic;
    if (LoadU32(record, reversed) != FolderMagic)
        return Damaged();
    uint32_t subfolders = LoadU32(record + 4, reversed);
    uint32_t files = LoadU32(record + 8, reversed);
    std::string text;
    if (!ReadPathText(LoadU32(record + 12, reversed), text))
        return Damaged();
    folder.path.SetFromStoredText(std::string_view(text), false);
    if (!folder.path.IsAbsolute()) {
        // A stored path that is not absolute is taken as lying in the first content folder, so the
        // paths in memory are resolved against the content folder of this run.
        Path within = GetContentFolder(0);
        within.Append(folder.path);
        folder.path = within;
    }
    folder.attributes = LoadU32(record + 16, reversed);
    // Every stored record takes at least its fixed bytes, and the bytes left
    // must hold the records this one claims besides those that the folders
    // around it still claim after it: however the counts nest, a file never
    // makes the reader expect more records than it could hold.
    uint64_t left = fileSize - std::min<uint64_t>(dbFile.Tell(), fileSize);
    // The sum is made in 64 bits, as the counts come from the file and could overflow 32. Two
    // subfolders and three files claim 2 * 20 + 3 * 36 = 148 bytes.
    uint64_t claimed = uint64_t(subfolders) * FolderRecordSize + uint64_t(files) * FileRecordSize;
    if (reserved > left || claimed > left - reserved)
        return Damaged();
    // Sized in one step, which the check above has bounded by the file's size. The vector is not
    // resized again while a subfolder is being read into it by reference.
    folder.subfolders.resize(subfolders);
    for (uint32_t i = 0; i < subfolders; ++i) {
        // What must remain after this subfolder: its later siblings, this folder's files and the
        // caller's own reserve. With two subfolders and three files, the first is read with 20 +
        // 108 = 128 bytes added to the reserve, the second with 108.
        uint64_t after =
            reserved + uint64_t(subfolders - 1 - i) * FolderRecordSize + uint64_t(files) * FileRecordSize;
        if (!ReadFolder(folder.subfolders[i], depth + 1, after)) {
            // Records never reached hold nothing and are not kept.
            folder.subfolders.resize(i + 1);
            if (folder.subfolders.back().IsEmpty())
                folder.subfolders.pop_back();
            return false;
        }
    }
    // The result is ignored because false may only mean a deferred sample. Real damage stays in
    // the flag, which Load checks at the end.
    for (uint32_t i = 0; i < files; ++i)
        ReadFile(folder);
    return true;
}

bool QuickSearchDatabase::ReadFile(QuickSearchFolder& folder)
{
    uint32_t position = dbFile.Tell();
    unsigned char record[FileRecordSize];
    if (position >= fileSize || dbFile.Read(record, sizeof record) != sizeof record)
        return Damaged();
    bool reversed = LoadU32(record, false) != FileMagic;
    if (LoadU32(record, reversed) != FileMagic)
        return Damaged();
    uint32_t length = LoadU32(record + 4, reversed);
    uint32_t attributes = LoadU32(record + 8, reversed);
    if (!sampleEntriesLoaded && (attributes >> QuickSearchSampleBit & 1) != 0) {
        // The name is skipped, but its length is checked first, because a later save trusts the
        // span recorded here when it copies the record.
        if (length > fileSize - std::min<uint64_t>(dbFile.Tell(), fileSize) ||
            !SeekFileTo(dbFile, int64_t(dbFile.Tell()) + length))
            return Damaged();
        // The span covers the fixed bytes and the name, so a name of 10 stored bytes gives a
        // length of 46 and can be copied whole.
        folder.deferredSamples.push_back({position, FileRecordSize + length});
        return false;
    }
    std::string text;
    if (!ReadPathText(length, text))
        return Damaged();
    QuickSearchEntry entry;
    entry.path.SetFromStoredText(std::string_view(text), false);
    entry.attributes = attributes;
    entry.size = LoadU32(record + 12, reversed);
    entry.sampleRate = LoadU32(record + 16, reversed);
    entry.bitsPerSample = LoadU32(record + 20, reversed);
    entry.channels = LoadU32(record + 24, reversed);
    // Copied as plain bytes, since the author is text and the byte order of the numbers does not
    // apply to it.
    std::memcpy(entry.author, record + 28, 8);
    folder.files.push_back(std::move(entry));
    return true;
}

void QuickSearchDatabase::LoadDeferred(QuickSearchFolder& folder)
{
    for (QuickSearchFolder& sub : folder.subfolders)
        LoadDeferred(sub);
    for (auto [offset, length] : folder.deferredSamples)
        if (SeekFileTo(dbFile, offset))
            ReadFile(folder);
    folder.deferredSamples.clear();
}

void QuickSearchDatabase::LoadSampleEntries()
{
    if (sampleEntriesLoaded)
        return;
    dbFile.Close();
    // On failure the loaded flag stays false and the deferred spans are kept, so a later call can
    // try again.
    if (dbFile.Open(FilePath("QuickAccess.db"), false, false, false, NoFileType) != ResultOk) {
        Message("Could not reload QuickSearch database file!", OV::GP::IconStop);
        return;
    }
    fileSize = uint64_t(std::max<int64_t>(dbFile.GetSize64(), 0));
    // Set before the records are read, or ReadFile would defer each of them again, adding to the
    // list that LoadDeferred is walking.
    sampleEntriesLoaded = true;
    for (QuickSearchFolder& root : roots)
        LoadDeferred(root);
    dbFile.Close();
}

bool QuickSearchDatabase::WriteFolder(Stream& out, QuickSearchFolder& folder, bool saving)
{
    String text = folder.path.ToStoredText();
    const char* stored = text.Text() != nullptr ? text.Text() : "";
    uint32_t length = uint32_t(std::strlen(stored)) + 1;
    // A folder's mark is never stored, and goes in memory when it is saved.
    if (saving)
        folder.attributes &= ~MarkBit;
    unsigned char record[FolderRecordSize];
    StoreU32(record, FolderMagic);
    StoreU32(record + 4, uint32_t(folder.subfolders.size()));
    // Deferred records count as files too, as they are written after the loaded ones. On the next
    // load ReadFolder expects exactly this many.
    StoreU32(record + 8, uint32_t(folder.files.size() + folder.deferredSamples.size()));
    StoreU32(record + 12, length);
    // The mark is masked here as well, because a comparison leaves it set in memory and would
    // otherwise differ from the stored file on that bit alone.
    StoreU32(record + 16, folder.attributes & ~MarkBit);
    if (!WriteBytes(out, record, sizeof record) || !WriteBytes(out, stored, length))
        return false;
    for (QuickSearchFolder& sub : folder.subfolders)
        if (!WriteFolder(out, sub, saving))
            return false;
    for (const QuickSearchEntry& entry : folder.files) {
        String name = entry.path.ToStoredText();
        const char* nameText = name.Text() != nullptr ? name.Text() : "";
        uint32_t nameLength = uint32_t(std::strlen(nameText)) + 1;
        unsigned char fileRecord[FileRecordSize];
        StoreU32(fileRecord, FileMagic);
        StoreU32(fileRecord + 4, nameLength);
        StoreU32(fileRecord + 8, entry.attributes);
        StoreU32(fileRecord + 12, entry.size);
        StoreU32(fileRecord + 16, entry.sampleRate);
        StoreU32(fileRecord + 20, entry.bitsPerSample);
        StoreU32(fileRecord + 24, entry.channels);
        std::memcpy(fileRecord + 28, entry.author, 8);
        if (!WriteBytes(out, fileRecord, sizeof fileRecord) || !WriteBytes(out, nameText, nameLength))
            return false;
    }
    // Deferred records are copied unread from the file being replaced, and
    // from now on lie where the new file holds them.
    for (auto& [offset, length] : folder.deferredSamples) {
        // Taken before the copy, so it is the offset at which the record begins in the new file.
        uint32_t written = out.Tell();
        if (!previousFile.IsOpen() || !SeekFileTo(previousFile, offset) ||
            out.CopyFrom(previousFile, int32_t(length)) != 1)
            return false;
        if (saving)
            offset = written;
    }
    return true;
}

bool QuickSearchDatabase::WriteContents(Stream& out, bool saving)
{
    // Starting from zeros ends each view name and fills the unused bytes, so equal contents give
    // equal headers, which the comparison in Save depends on.
    unsigned char header[HeaderSize] = {};
    StoreU32(header, DatabaseMagic);
    StoreU32(header + 4, DatabaseVersion);
    StoreU32(header + 12, rebuildTimeHigh);
    StoreU32(header + 16, rebuildTimeLow);
    StoreU32(header + 20, rebuildFormats);
    for (int i = 0; i < ViewCount; ++i)
        if (const char* name = viewNames[i].Text())
            std::memcpy(header + 24 + ViewNameSize * i, name, std::min<std::size_t>(std::strlen(name), 100));
    bool written = WriteBytes(out, header, sizeof header);
    for (QuickSearchFolder& root : roots)
        written = written && WriteFolder(out, root, saving);
    return written;
}

bool QuickSearchDatabase::Save()
{
    // The path is about to be replaced, so the handle used for reading is released first.
    dbFile.Close();
    if (fileLeft_)
        return false;
    Path target = FilePath("QuickAccess.db");
    bool deferred = !sampleEntriesLoaded;
    // With deferred samples the old file is a source as well as the target: both the comparison
    // and the new file copy records from it. Once everything is loaded it is not needed, and its
    // absence is no error.
    if (deferred && previousFile.Open(target, false, false, false, NoFileType) != ResultOk) {
        Message("Could not write QuickSearch database file!", OV::GP::IconStop);
        return false;
    }
    // A database that holds what its file holds already is not written
    // again: most runs change nothing in it, and rewriting it at every
    // shut-down would only put the file at risk.
    FileComparison comparison;
    // The pass is made with saving false, so marks and offsets in memory stay as they are. If
    // there is no file to open, or any byte differs, the full save follows.
    if (comparison.Start(target) && WriteContents(comparison, false) && comparison.Matches()) {
        previousFile.Close();
        return true;
    }
    comparison.Close();
    // The new file is written beside the old one and takes its place only
    // when complete: a failed save keeps the old file with its records.
    File out;
    SafeFileWriter writer(out, target);
    // Writing moves the deferred offsets in the tree as it goes, so the tree is copied first.
    // Without deferred records there are no offsets to restore and the copy is skipped.
    std::vector<QuickSearchFolder> before = deferred ? roots : std::vector<QuickSearchFolder>();
    bool written = writer.Open(NoFileType) == ResultOk && WriteContents(out, true) && writer.Commit();
    previousFile.Close();
    if (!written) {
        // The deferred records still lie where the old file holds them.
        if (deferred)
            roots = std::move(before);
        Message("Could not write QuickSearch database file!", OV::GP::IconStop);
        return false;
    }
    DeleteFileAtPath(FilePath("~~QuickAccess.db"));
    return true;
}

bool QuickSearchDatabase::HasContent() const
{
    return std::any_of(roots.begin(), roots.end(), [](const QuickSearchFolder& root) {
        return !root.subfolders.empty() || !root.files.empty() || !root.deferredSamples.empty();
    });
}

void QuickSearchDatabase::SearchSamples(const String& text, uint32_t minSize, uint32_t maxSize, uint16_t channelMask,
                                        uint16_t rateMask, uint8_t bitsMask)
{
    for (QuickSearchFolder& root : roots)
        root.ClearMarks();
    TextFilter byText{HasText(text), text};
    // A maximum of 0 switches the size filter off, and the minimum with it. Otherwise both bounds
    // are inclusive.
    SizeFilter bySize{maxSize != 0, minSize, maxSize};
    // The bit number is the channel count, so stereo is 1 << 2 = 4 and a mask of 6 accepts mono
    // and stereo.
    MaskFilter byChannels{channelMask != 0, channelMask,
                          [](const QuickSearchEntry& e) { return uint32_t(1) << (e.channels % 32); }};
    MaskFilter byRate{rateMask != 0, rateMask, [](const QuickSearchEntry& e) { return RateBit(e.sampleRate); }};
    MaskFilter byBits{bitsMask != 0, bitsMask, [](const QuickSearchEntry& e) { return BitsBit(e.bitsPerSample); }};
    for (QuickSearchFolder& root : roots)
        MarkMatching(root, QuickSearchSampleBit, byText, bySize, byChannels, byRate, byBits);
}

void QuickSearchDatabase::SearchPatches(const String& nameText, const String& authorText, uint32_t minSize,
                                        uint32_t maxSize, uint32_t kindBit)
{
    for (QuickSearchFolder& root : roots)
        root.ClearMarks();
    TextFilter byName{HasText(nameText), nameText};
    AuthorFilter byAuthor{HasText(authorText), authorText};
    SizeFilter bySize{maxSize != 0, minSize, maxSize};
    // The kind is a bit number, not a mask, and wraps at 32 like the other attribute numbers.
    for (QuickSearchFolder& root : roots)
        MarkMatching(root, kindBit % 32, byName, byAuthor, bySize);
}

QuickSearchFolder* QuickSearchDatabase::FindFirstMarkedFolder()
{
    QuickSearchFolder* found = nullptr;
    EachFolder(roots, [&](QuickSearchFolder& folder) {
        // The folder's mark alone is not enough: with no active filter, a folder of the right kind
        // keeps it even if none of its entries is loaded. A marked entry is required too.
        if (found == nullptr && folder.HasAttribute(QuickSearchMarkBit) &&
            std::any_of(folder.files.begin(), folder.files.end(),
                        [](const QuickSearchEntry& e) { return e.HasAttribute(QuickSearchMarkBit); }))
            found = &folder;
    });
    return found;
}

void QuickSearchDatabase::FindFoldersContaining(const Path& path, std::vector<Path>& out)
{
    if (!sampleEntriesLoaded)
        LoadSampleEntries();
    // Whatever folders the given path names are dropped, as only the file name is looked for in
    // each folder.
    Path name = path.IsAbsolute() || path.GetComponentCount() > 1 ? path.GetFileNamePath() : path;
    out.clear();
    ++folderLookups;
    EachFolder(roots, [&](QuickSearchFolder& folder) {
        if (folder.path.IsEmpty())
            return;
        Path candidate = folder.path;
        if (candidate.Append(name) && PathExists(candidate))
            out.push_back(folder.path);
    });
}

void QuickSearchDatabase::CopyAttribute(uint32_t target, uint32_t source, uint32_t kindMask)
{
    auto copy = [&](uint32_t& word) {
        uint32_t bit = uint32_t(1) << (target % 32);
        // The target and source are bit numbers but kindMask is a mask. The target bit is written
        // either way, so records of other kinds lose it. With target 3, source 31 and a mask for
        // bit 27, 0x88000000 becomes 0x88000008, while 0x80000008 becomes 0x80000000.
        bool on = (word & kindMask) != 0 && (word >> (source % 32) & 1) != 0;
        word = on ? word | bit : word & ~bit;
    };
    EachFolder(roots, [&](QuickSearchFolder& folder) {
        copy(folder.attributes);
        for (QuickSearchEntry& entry : folder.files)
            copy(entry.attributes);
    });
}
