// The entries of the first-generation reader: the input (a compressed
// file, a monolith member, a plain-text kit or a memory block), the header
// test, the parse and its progress, and the load's result.
#include "formats/legacy/LegacyPatchLoader.h"

#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/ProgressReporter.h"
#include "formats/legacy/KitSlotSettings.h"
#include "formats/containers/PatchMemberStreams.h"
#include "gp/src/Files/CompressedFile.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/MonolithReader.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Text/String.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One load of each kind at a time, on each thread: an entry reached again
// from inside a load of its kind (a message loop, a nested job) is refused.
// Loads on other threads, into other engines, go on: the loaders share
// nothing.
thread_local bool guards[4] = {};

// Holds one kind's flag for the length of a scope. The constructor can't refuse by itself, so each
// entry must ask Taken() and return before it touches the loader's state for the load.
class GuardScope {
public:
    // taken_ is worked out from the flag before the body sets it. In a nested scope the flag is
    // already true, so taken_ becomes false and setting the flag again changes nothing.
    explicit GuardScope(int kind) : flag_(guards[kind]), taken_(!guards[kind]) { flag_ = true; }
    ~GuardScope()
    {
        // Only the scope that took the flag clears it. Otherwise a refused inner load would free
        // the kind while the outer load is still running.
        if (taken_)
            flag_ = false;
    }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;
    bool Taken() const { return taken_; }

private:
    bool& flag_;
    bool taken_;
};

constexpr const char* ParseErrorFormat = "ERROR parsing input file at line %d:\n<%s>.\nThe loaded patch might be corrupt.";

// The type must be given in capitals, because only the path's extension is raised to upper case
// before the exact comparison: "kit" and "Kit" both match "KIT".
bool ExtensionIs(const Path& path, const char* type)
{
    String extension = path.GetExtension();
    // A null text would be undefined behaviour in strcmp, so it counts as no match.
    if (extension.Text() == nullptr)
        return false;
    extension.MakeUpper();
    return std::strcmp(extension.Text(), type) == 0;
}

} // namespace

LegacyPatchLoader::LegacyPatchLoader(Engine& engine, std::size_t textLimit) : engine_(engine), store_(textLimit) {}

LegacyPatchLoader::~LegacyPatchLoader() = default;

// Puts the per-load state back before an entry fills in its own values, so it has to run ahead of
// those assignments. The preset target fields are left alone on purpose: LoadModulePreset sets
// them before LoadPatch comes through here.
void LegacyPatchLoader::ResetLoad()
{
    store_.Clear();
    bankFlag_ = false;
    appendToRack_ = false;
    multiLoad_ = false;
    plainText_ = false;
    appendOffset_ = 0;
    noRoom_ = false;
    aborted_ = false;
    cancelled_ = false;
    failed_ = false;
    alternateMagic_ = false;
    groupVersion_ = zoneVersion_ = programVersion_ = bankVersion_ = presetVersion_ = 0;
    currentGroup_ = currentZone_ = currentAddress_ = -1;
    parkedModTable_ = nullptr;
    targetAddress_ = -1;
    byteOrder_ = 2;
    reporter_ = nullptr;
    totalLines_ = 0;
    patchFolder_.Clear();
    patchName_ = String();
    createdAddresses_.clear();
    kitVersion_ = 0;
}

// Tries the header in stored order first and byte-reversed second, and the magic decides which
// reading counts. The version is then judged in that same reading: a multi of version 0x80 passes
// and 0x81 is LegacyTooNew, while a preset is already too new at 0x51.
int32_t LegacyPatchLoader::TestHeader(const unsigned char* bytes, LoadKind kind)
{
    uint32_t primary = kind == LoadKind::Multi ? MultiMagic : kind == LoadKind::Instrument ? InstrumentMagic : PresetMagic;
    uint32_t alternate = kind == LoadKind::Multi ? MultiAlternateMagic
        : kind == LoadKind::Instrument           ? InstrumentAlternateMagic
                                                 : PresetAlternateMagic;
    uint16_t newest = kind == LoadKind::Preset ? NewestPresetVersion : NewestPatchVersion;
    byteOrder_ = 2;
    PatchFileHeader header = PatchFileHeader::Read(bytes, false);
    if (header.kindMagic != primary && header.kindMagic != alternate) {
        byteOrder_ = 1;
        header = PatchFileHeader::Read(bytes, true);
        if (header.kindMagic != primary && header.kindMagic != alternate)
            return LegacyWrongMagic;
    }
    alternateMagic_ = header.kindMagic == alternate;
    return header.formatVersion > newest ? LegacyTooNew : LegacyLoaded;
}

// Hands over input_ and totalLines_ only on success, with the stream behind any header, so that
// the scanner starts at the text.
int32_t LegacyPatchLoader::OpenFile(const Path& path, LoadKind kind, bool allowPlainText)
{
    Path file;
    uint32_t offset = 0;
    // If this stays -1 the end is -1 as well. A member at offset 4096 with length 1000 ends at
    // 5096; the sum is made in 64 bits so that a high offset can't wrap.
    int64_t length = -1;
    if (!LocatePatchEntry(path, file, offset, length))
        return LegacyCannotOpen;
    // A member of a container ends with its own bytes.
    const int64_t end = length >= 0 ? int64_t(offset) + length : -1;
    auto compressed = std::make_unique<CompressedPatchMember>(end);
    if (compressed->Open(file, false, false, false, NoFileType) != ResultOk ||
        compressed->Seek64(offset) != ResultOk)
        return LegacyCannotOpen;
    unsigned char bytes[HeaderSize] = {};
    // A file shorter than the 36 header bytes is treated like one with a foreign magic, so a very
    // short kit still gets its chance as plain text.
    bool whole = compressed->ReadRaw(bytes, HeaderSize) == HeaderSize;
    int32_t tested = whole ? TestHeader(bytes, kind) : LegacyWrongMagic;
    bool plainText = allowPlainText && kind != LoadKind::Multi;
    if (tested == LegacyWrongMagic && !plainText)
        return LegacyWrongMagic;
    // Plain text skips the version test.
    if (tested == LegacyTooNew && plainText)
        tested = LegacyLoaded;
    if (tested == LegacyWrongMagic) {
        // Kits are plain text without a header.
        byteOrder_ = 2;
        // The first reader has already consumed header bytes that are really text here, so a fresh
        // plain reader is opened and placed at the start again.
        auto plain = std::make_unique<PatchMemberFile>(end);
        if (plain->Open(file, false, false, false, NoFileType) != ResultOk || plain->Seek64(offset) != ResultOk)
            return LegacyCannotOpen;
        // The count begins at the first byte, since plain text has no header to pass over; the
        // compressed case below begins 36 bytes later.
        totalLines_ = int32_t(plain->CountLines(offset, 0));
        input_ = std::move(plain);
        plainText_ = true;
        return LegacyLoaded;
    }
    // Only LegacyTooNew can still be refused at this point, and only where plain text isn't
    // allowed.
    if (tested != LegacyLoaded)
        return tested;
    totalLines_ = int32_t(compressed->CountLines(offset + HeaderSize, 0));
    input_ = std::move(compressed);
    return LegacyLoaded;
}

// Unlike OpenFile there is no plain-text fallback: a block shorter than the header or without a
// matching magic is refused.
int32_t LegacyPatchLoader::OpenMemory(const void* data, uint32_t size, LoadKind kind)
{
    auto memory = std::make_unique<CompressedMemoryStream>();
    if (data == nullptr || memory->OpenMemory(data, size, false) != ResultOk)
        return LegacyCannotOpen;
    unsigned char bytes[HeaderSize] = {};
    if (memory->ReadRaw(bytes, HeaderSize) != HeaderSize)
        return LegacyWrongMagic;
    int32_t tested = TestHeader(bytes, kind);
    if (tested != LegacyLoaded)
        return tested;
    totalLines_ = int32_t(memory->CountLines(HeaderSize, 0));
    input_ = std::move(memory);
    return LegacyLoaded;
}

// Feeds the scanner from input_. A result of 0 means the end of the text and -1 a failed read,
// which Parse later finds through Failed().
int LegacyPatchLoader::LexerInput(char* buffer, int maxBytes)
{
    if (input_ == nullptr || maxBytes <= 0)
        return 0;
    uint32_t got = input_->Read(buffer, uint32_t(maxBytes));
    // A damaged stream fails the scan rather than end the text early.
    auto* compressed = dynamic_cast<CompressedFile*>(input_.get());
    if (got < uint32_t(maxBytes) && compressed != nullptr && compressed->InflateFailed())
        return -1;
    return int(got);
}

void LegacyPatchLoader::OnNewLine()
{
    // The counter stands one past the line feeds read: the last one would
    // pass the whole.
    float fraction = totalLines_ > 0 ? std::min(1.0f, float(1.0 / totalLines_) * float(lineNumber)) : 0.0f;
    if (reporter_ != nullptr) {
        const char* text = "loading...";
        if (currentAddress_ >= 0)
            if (const Instrument* instrument = CurrentInstrument(); instrument != nullptr && instrument->name.Text())
                text = instrument->name.Text();
        meterValues_[0] = fraction;
        meterTexts_[0] = text;
        reporter_->SetMeters(meterValues_, meterTexts_, -1);
        // The question is put only when the flag was raised, so an ordinary line never stops to
        // ask.
        if (reporter_->TakeFlag(0) && reporter_->Ask("really cancel?"))
            SetAborted();
    }
    // A scan leaves the engine's progress alone, as it loads nothing into that engine.
    if (!scanOnly_)
        engine_.loadProgress.store(fraction, std::memory_order_relaxed);
}

void LegacyPatchLoader::SetAborted()
{
    cancelled_ = true;
    StopApplying();
}

// Both flags are needed: the loader's own is the one Parse looks at, and the store keeps a
// separate one for itself.
void LegacyPatchLoader::StopApplying()
{
    aborted_ = true;
    store_.SetAborted(true);
}

// cancelled_ stays untouched, unlike in SetAborted, so LoadResult answers LegacyParseFailed.
void LegacyPatchLoader::RefuseDocument(const char* text)
{
    if (showErrors_)
        Report(text);
    failed_ = true;
    StopApplying();
}

void LegacyPatchLoader::Report(const char* text)
{
    if (reporter_ != nullptr)
        reporter_->Ask(text);
    else
        OV::GP::ShowMessageBox(text, OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconStop);
}

// failed_ lets only the first error show a message. A scan just notes the failure and goes on,
// since it has created nothing to take back; a load also removes its instruments and stops
// applying.
void LegacyPatchLoader::ReportParseError(const char* text)
{
    if (scanOnly_) {
        if (!failed_ && showErrors_)
            ReportAtLine(text);
        failed_ = true;
        return;
    }
    if (!failed_ && showErrors_)
        ReportAtLine(text);
    failed_ = true;
    // Elements the grammar still hands over after recovering refer to what
    // is taken back here: the load stops applying them. A module preset
    // never removes its target, and an appended multi only what it added;
    // a document already complete stays.
    if (presetAddress_ < 0 && (bankFlag_ || currentAddress_ >= 0))
        RemoveCreatedInstruments();
    StopApplying();
    // These indices may name instruments just removed. With -1, OnNewLine falls back to its
    // general text instead of looking one up.
    currentAddress_ = currentGroup_ = currentZone_ = -1;
}

void LegacyPatchLoader::ReportAtLine(const char* text)
{
    // The line number takes at most 11 characters and the terminator one, so 16 spare bytes are
    // enough. snprintf returns the length without the terminator, and the resize below trims the
    // rest.
    std::string message(std::strlen(ParseErrorFormat) + std::strlen(text) + 16, '\0');
    int n = std::snprintf(message.data(), message.size(), ParseErrorFormat, int(lineNumber), text);
    message.resize(n > 0 ? std::size_t(n) : 0);
    Report(message.c_str());
}

// An address that is already empty is skipped, and clearing the list makes a second call harmless:
// both ReportParseError and Parse may come here.
void LegacyPatchLoader::RemoveCreatedInstruments()
{
    for (int32_t address : createdAddresses_)
        if (engine_.rack.GetInstrument(address) != nullptr)
            engine_.rack.RemoveInstrument(address, false);
    createdAddresses_.clear();
}

// Needs input_ set by one of the open methods and leaves its outcome in the flags, which the
// entries turn into a result.
void LegacyPatchLoader::Parse()
{
    lineNumber = 1;
    Restart();
    store_.Clear();
    store_.SetAborted(aborted_);
    failed_ = false;
    ParseLegacyPatch(*this, *this);
    if (aborted_)
        store_.Clear();
    else
        for (LegacyParserValue value{}; yylex(&value) > 0;) {
        }
    // A damaged input or a text too large ends the load as a parse error
    // does, and the user learns where.
    if (LegacyPatchScanner::Failed() || store_.Failed()) {
        // A parse error reported earlier has already shown its message and taken back its
        // instruments, so neither happens twice.
        if (!failed_ && !scanOnly_) {
            if (showErrors_)
                ReportAtLine(store_.Failed() ? store_.FailureText() : LegacyPatchScanner::FailureText());
            if (presetAddress_ < 0)
                RemoveCreatedInstruments();
        }
        failed_ = true;
    }
    // Released only now, after the failure texts above have been used; clearing the store earlier
    // would also lose its Failed() state.
    input_.reset();
    store_.Clear();
}

// The order matters, as several flags can be set together: lack of room wins over a cancel, and a
// cancel over a parse error.
int32_t LegacyPatchLoader::LoadResult() const
{
    if (noRoom_)
        return LegacyNoRoom;
    if (cancelled_)
        return LegacyCancelled;
    return failed_ ? LegacyParseFailed : LegacyLoaded;
}

int32_t LegacyPatchLoader::LoadPatch(const Path& path, bool isMulti, int32_t address, ProgressReporter* reporter,
                                     bool showErrors, bool allowPlainText, bool appendToRack)
{
    scanOnly_ = false;
    scanMissing_ = true;
    scanList_ = nullptr;
    GuardScope guard(FileLoad);
    if (!guard.Taken())
        return LegacyParseFailed;
    ResetLoad();
    reporter_ = reporter;
    appendToRack_ = appendToRack;
    // A preset load is never a multi load, whatever isMulti says.
    multiLoad_ = isMulti && presetAddress_ < 0;
    if (appendToRack) {
        // Finds the highest slot in use and appends behind it. With slots 0, 1 and 5 used the
        // offset is 6; with none used it is 0. Gaps below aren't filled, so a used last slot means
        // no room.
        int32_t highest = -1;
        for (int32_t s = InstrumentRack::SlotCount - 1; s >= 0 && highest < 0; --s)
            if (!engine_.rack.GetSlot(s)->usedPrograms.empty())
                highest = s;
        if (highest == InstrumentRack::SlotCount - 1)
            return LegacyNoRoom;
        appendOffset_ = highest + 1;
    }
    fromState_ = false;
    patchFolder_ = path.GetFolder();
    patchName_ = path.GetFileNamePath().WithoutExtension().GetDisplayText();
    targetAddress_ = address;
    showErrors_ = showErrors;
    if (ExtensionIs(path, "KIT"))
        allowPlainText = true;
    // A preset target outranks isMulti, as LoadModulePreset comes through this same entry.
    LoadKind kind = presetAddress_ >= 0 ? LoadKind::Preset : isMulti ? LoadKind::Multi : LoadKind::Instrument;
    int32_t opened = OpenFile(path, kind, allowPlainText);
    if (opened != LegacyLoaded)
        return opened;
    if (reporter_ != nullptr) {
        reporter_->SetStep(1, 1);
        reporter_->SetTitle("loading patch...");
    }
    engine_.loadProgress.store(0.0f, std::memory_order_relaxed);
    Parse();
    // Back to -1 once parsing ends, whatever the result, so that 0 to 1 is seen only while a load
    // runs.
    engine_.loadProgress.store(-1.0f, std::memory_order_relaxed);
    return LoadResult();
}

// The target travels to LoadPatch in member fields rather than arguments.
int32_t LegacyPatchLoader::LoadModulePreset(const Path& path, int32_t address, int32_t group, int32_t slot,
                                            bool toInsertChain)
{
    fromState_ = false;
    presetAddress_ = address;
    presetGroup_ = group;
    presetSlot_ = slot;
    toInsertChain_ = toInsertChain;
    int32_t result = LoadPatch(path, false, -1, nullptr, true, false, false);
    // Without this the next ordinary LoadPatch would still take itself for a preset load and test
    // for the preset magic.
    presetAddress_ = presetGroup_ = presetSlot_ = -1;
    toInsertChain_ = false;
    aborted_ = cancelled_ = false;
    // Addresses 0 to 8191 are instruments and 8192 upward are output channels, so 8194 is channel
    // 2. A negative address rebuilds nothing.
    if (address >= 0 && address < OutputSectionAddress) {
        if (Instrument* instrument = engine_.rack.GetInstrument(address)) {
            if (group < 0) {
                instrument->RebuildInsertEffects(false);
                instrument->RebuildSendEffects(false);
            } else if (Group* target = instrument->GetGroup(group)) {
                target->RebuildDspObjects(true);
            }
        }
    } else if (address >= OutputSectionAddress) {
        engine_.rack.SyncOutputs(false, false);
    }
    return result;
}

int32_t LegacyPatchLoader::LoadMemory(const void* data, uint32_t size, int32_t address, bool showErrors)
{
    scanOnly_ = false;
    scanMissing_ = true;
    scanList_ = nullptr;
    GuardScope guard(MemoryLoad);
    if (!guard.Taken())
        return LegacyParseFailed;
    ResetLoad();
    fromState_ = true;
    targetAddress_ = address;
    // Address -1 stands for a whole multi here and also picks the magic tested below; any other
    // address expects an instrument.
    multiLoad_ = address == -1;
    showErrors_ = showErrors;
    int32_t opened = OpenMemory(data, size, address == -1 ? LoadKind::Multi : LoadKind::Instrument);
    if (opened != LegacyLoaded)
        return opened;
    engine_.loadProgress.store(0.0f, std::memory_order_relaxed);
    Parse();
    engine_.loadProgress.store(-1.0f, std::memory_order_relaxed);
    return failed_ ? LegacyParseFailed : LegacyLoaded;
}

// Runs the same parse as a load but with scanOnly_ set. The kind comes from the extension alone:
// VQM is tested as a multi, anything else as an instrument, and only KIT may lack a header.
int32_t LegacyPatchLoader::ScanPatch(const Path& path, std::vector<Path>& list, bool missingOnly, bool showErrors)
{
    GuardScope guard(FileScan);
    if (!guard.Taken())
        return LegacyParseFailed;
    ResetLoad();
    scanOnly_ = true;
    showErrors_ = showErrors;
    scanMissing_ = missingOnly;
    scanList_ = &list;
    fromState_ = false;
    patchFolder_ = path.GetFolder();
    patchName_ = path.GetFileNamePath().WithoutExtension().GetDisplayText();
    bool kit = ExtensionIs(path, "KIT");
    LoadKind kind = ExtensionIs(path, "VQM") ? LoadKind::Multi : LoadKind::Instrument;
    int32_t opened = OpenFile(path, kind, kit);
    if (opened == LegacyLoaded)
        Parse();
    // Put back on failure too, so that the loader keeps no pointer to the caller's list after
    // returning.
    scanOnly_ = false;
    scanList_ = nullptr;
    return opened != LegacyLoaded ? opened : failed_ ? LegacyParseFailed : LegacyLoaded;
}

// Expects a multi and shows no messages, so the result is the caller's only sign of a failure;
// paths found before an error stay in the list.
int32_t LegacyPatchLoader::ScanMemory(const void* data, uint32_t size, std::vector<Path>& list)
{
    GuardScope guard(MemoryScan);
    if (!guard.Taken())
        return LegacyParseFailed;
    ResetLoad();
    scanOnly_ = true;
    scanMissing_ = true;
    scanList_ = &list;
    fromState_ = true;
    showErrors_ = false;
    int32_t opened = OpenMemory(data, size, LoadKind::Multi);
    if (opened == LegacyLoaded)
        Parse();
    scanOnly_ = false;
    scanList_ = nullptr;
    return opened != LegacyLoaded ? opened : failed_ ? LegacyParseFailed : LegacyLoaded;
}
