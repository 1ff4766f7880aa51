// The loader's entry points: opening the input, the patch header checks,
// the checking and the applying parse, and the roll-back of a stopped load.
#include "formats/loader/XmlPatchLoader.h"

#include "engine/core/Engine.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/ProgressReporter.h"
#include "formats/containers/PatchMemberStreams.h"
#include "formats/elements/PatchPaths.h"
#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/MonolithReader.h"
#include "gp/src/Common/ResultCode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The document kind each load mode accepts; the collecting load takes any.
bool KindFits(int32_t mode, uint16_t kind)
{
    switch (mode) {
    case LoadMulti: return kind == MultiKind;
    case LoadRackSlot: return kind == BankKind;
    case LoadInstrument: return kind == InstrumentKind;
    case LoadModulePreset: return kind == ModulePresetKind;
    default: return true;
    }
}

constexpr const char* DamagedTextMessage = "damaged compressed data";
constexpr const char* TextTooLongMessage = "text too long";
constexpr const char* NoMemoryMessage = "out of memory";

} // namespace

XmlPatchLoader::XmlPatchLoader(Engine& owner, std::size_t recordLimit) : engine(owner), recordLimit_(recordLimit) { }

XmlPatchLoader::~XmlPatchLoader() { ReleaseInput(); }

int XmlPatchLoader::ReadInput(char* buffer, int maxBytes)
{
    if (!inputStream || maxBytes <= 0 || Stopped())
        return 0;
    int got = int(inputStream->Read(buffer, uint32_t(maxBytes)));
    if (inputStream->InflateLimitReached()) {
        ReportParseError(TextTooLongMessage);
        Stop();
    }
    return got;
}

void XmlPatchLoader::ResetLoad()
{
    // Each entry point sets its own mode and target; one that sets none
    // (the collecting file load, the output configuration) takes any kind
    // of document and builds nothing of an earlier load's kind.
    loadMode = LoadCollect;
    targetAddress = -1;
    appendSlots = false;
    slotOffset = 0;
    slotsOverflow = false;
    programLibraryId = slotLibraryId = bankLibraryId = 0;
    currentOutput = -1;
    lineNumber = 1;
    currentSlot = currentAddress = currentGroup = currentZone = -1;
    SetSourcePath(Path());
    contextStack.assign(1, ContextBottom);
    startContext_.assign(1, ContextBottom);
    forcedIndex = presetKind = -1;
    loadOption = 0;
    collecting = false;
    reportMissing = true;
    referenceCollector = nullptr;
    progressReporter = nullptr;
    bytesLoaded = 0.0;
    instrumentsStarted = 0;
    for (int i = 0; i < 4; ++i) {
        progressValues[i] = 0.0f;
        progressTexts[i] = nullptr;
    }
    skipRest = false;
    zonesRemoved = false;
    refusedModule = false;
    outputsOfRack_ = false;
    samplePaths_ = SamplePathCache();
}

void XmlPatchLoader::SetSourcePath(const Path& path)
{
    baseFolder_ = FolderOf(path);
}

void XmlPatchLoader::ReleaseInput()
{
    arena.Release();
    contextStack.clear();
    if (inputStream)
        inputStream->Close();
    inputStream.reset();
}

int32_t XmlPatchLoader::LoadFile(const Path& path, int32_t mode, int32_t target, ProgressReporter* reporter,
                                 uint8_t option, bool append)
{
    ResetLoad();
    loadMode = mode;
    targetAddress = target;
    loadOption = option;
    progressReporter = reporter;
    appendSlots = append;
    if (append) {
        int32_t highest = -1;
        for (int32_t s = InstrumentRack::SlotCount - 1; s >= 0 && highest < 0; --s)
            if (!engine.rack.GetSlot(s)->usedPrograms.empty())
                highest = s;
        if (highest == InstrumentRack::SlotCount - 1)
            return LoadMergeOverflow;
        slotOffset = highest + 1;
    }
    engine.loadProgress.store(0.0f, std::memory_order_relaxed);
    int32_t result = OpenAndParse(path);
    engine.loadProgress.store(-1.0f, std::memory_order_relaxed);
    return slotsOverflow ? LoadMergeOverflow : result;
}

int32_t XmlPatchLoader::OpenAndParse(const Path& path)
{
    SetSourcePath(path);
    Path file;
    uint32_t offset = 0;
    int64_t length = -1;
    if (!LocatePatchEntry(path, file, offset, length))
        return LoadCannotOpen;
    // A member of a container ends with its own bytes: a cut member is not
    // completed from the members behind it.
    inputStream = std::make_unique<CompressedPatchMember>(length >= 0 ? int64_t(offset) + length : -1);
    if (inputStream->Open(file, false, false, false, NoFileType) != ResultOk ||
        inputStream->Seek64(offset) != ResultOk) {
        ReleaseInput();
        return LoadCannotOpen;
    }
    if (progressReporter != nullptr) {
        progressReporter->SetStep(loadMode == LoadMulti || loadMode == LoadRackSlot ? 2 : 1, 1);
        progressReporter->SetTitle("loading...");
    }
    return ParseStream();
}

int32_t XmlPatchLoader::LoadMultiFromMemory(const void* data, uint32_t size, int32_t)
{
    ResetLoad();
    loadMode = LoadMulti;
    targetAddress = -1;
    if (!OpenMemory(data, size))
        return LoadCannotOpen;
    engine.loadProgress.store(0.0f, std::memory_order_relaxed);
    int32_t result = ParseStream();
    engine.loadProgress.store(-1.0f, std::memory_order_relaxed);
    return result;
}

bool XmlPatchLoader::OpenMemory(const void* data, uint32_t size)
{
    auto memory = std::make_unique<CompressedMemoryStream>();
    if (memory->OpenMemory(data, size, false) != ResultOk)
        return false;
    inputStream = std::move(memory);
    return true;
}

int32_t XmlPatchLoader::CollectFileReferences(const Path& path, std::vector<Path>& list, bool missing)
{
    ResetLoad();
    collecting = true;
    reportMissing = missing;
    referenceCollector = &list;
    return OpenAndParse(path);
}

int32_t XmlPatchLoader::ScanPatch(const Path& path, int32_t mode, std::vector<Path>& missing)
{
    ResetLoad();
    collecting = true;
    referenceCollector = &missing;
    loadMode = mode;
    int32_t result = OpenAndParse(path);
    loadMode = LoadCollect;
    return result;
}

int32_t XmlPatchLoader::CollectMemoryReferences(const void* data, uint32_t size, std::vector<Path>& list)
{
    ResetLoad();
    collecting = true;
    reportMissing = true;
    referenceCollector = &list;
    loadMode = LoadMulti;
    targetAddress = -1;
    if (!OpenMemory(data, size))
        return LoadCannotOpen;
    return ParseStream();
}

bool XmlPatchLoader::LoadOutputConfig(const Path& path, ProgressReporter* reporter)
{
    ResetLoad();
    progressReporter = reporter;
    engine.rack.ResetOutputChannels();
    SetSourcePath(path);
    inputStream = std::make_unique<CompressedFile>();
    unsigned char header[8];
    bool read = inputStream->Open(path, false, false, false, NoFileType) == ResultOk &&
        inputStream->ReadRaw(header, sizeof header) == sizeof header;
    uint32_t magic = read ? LoadU32(header, false) : 0;
    uint32_t version = read ? LoadU32(header + 4, false) : 0;
    if (magic != OutputConfigMagic) {
        magic = ReverseBytes32(magic);
        version = ReverseBytes32(version);
    }
    // The document is read as the outputs of the multi; a document of
    // another kind (a multi, a rack slot, an instrument, a preset) is
    // refused at its head and changes nothing.
    outputsOfRack_ = true;
    bool loaded = magic == OutputConfigMagic && version == OutputConfigVersion && ParseChecked() && !skipRest;
    ReleaseInput();
    return loaded;
}

int32_t XmlPatchLoader::ParseStream()
{
    int32_t result = CheckHeaderAndLoad();
    ReleaseInput();
    return result;
}

int32_t XmlPatchLoader::CheckHeaderAndLoad()
{
    unsigned char bytes[ContainerFileHeader::Size];
    if (inputStream->ReadRaw(bytes, sizeof bytes) != sizeof bytes)
        return LoadCannotOpen;
    headerByteOrder = IsSwappedHeaderMagic(LoadU32(bytes, false)) ? 1 : 2;
    patchHeader = ContainerFileHeader::Read(bytes, headerByteOrder == 1);
    if (patchHeader.formatMagic != PatchHeaderMark)
        return LoadCannotOpen;
    if (patchHeader.writerVersion < OldestHeaderVersion)
        return LoadTooOld;
    if (GetFileHeaderVersion() < patchHeader.minReaderVersion)
        return LoadTooNew;
    if (!KindFits(loadMode, patchHeader.patchKind))
        return LoadWrongKind;
    if (!ParseChecked())
        return LoadCannotOpen;
    if (!skipRest)
        return LoadOk;
    RollBack();
    return LoadStopped;
}

bool XmlPatchLoader::ParseChecked()
{
    // The whole document is parsed and recorded first; only a sound one is
    // applied, from the record.
    int64_t textStart = inputStream->Tell64();
    pass_ = Pass::Record;
    bool sound = ParseDocument();
    bool recorded = pass_ == Pass::Record;
    pass_ = recorded ? Pass::Replay : Pass::Stream;
    if (!sound) {
        tape_.Clear();
        ShowParseError(pendingError_.c_str(), pendingLine_);
        return false;
    }
    contextStack = startContext_;
    if (outputsOfRack_)
        PushContext(ContextBank);
    if (recorded) {
        ReplayRecord();
        return true;
    }
    // Too long to record: read again from the text's start and applied as
    // it comes. Only input that changed since the check fails here: what it
    // built goes again.
    bool applied = inputStream->Seek64(textStart) == ResultOk;
    if (applied) {
        inputStream->RestartInflation();
        applied = ParseDocument();
    }
    pass_ = Pass::Replay;
    if (applied)
        return true;
    ShowParseError(pendingError_.empty() ? DamagedTextMessage : pendingError_.c_str(), pendingLine_);
    RollBack();
    return false;
}

bool XmlPatchLoader::ParseDocument()
{
    Restart();
    pendingError_.clear();
    if (!arena.Start()) {
        ReportParseError(NoMemoryMessage);
        return false;
    }
    listCounts_.assign(1, 0);
    int parsed = Parse();
    // A document beyond the loader's limits is not read further.
    if (Stopped())
        return false;
    // The rest of the compressed data is read too, so that damage anywhere
    // in it is found; a document cut by damaged data most often fails to
    // parse as well, and the damage is the cause to show.
    char rest[4096];
    while (!inputStream->InflateFailed() && inputStream->Read(rest, sizeof rest) > 0) {
    }
    if (inputStream->InflateLimitReached()) {
        ReportParseError(TextTooLongMessage);
        return false;
    }
    if (inputStream->InflateFailed()) {
        pendingError_ = DamagedTextMessage;
        pendingLine_ = lineNumber;
        return false;
    }
    return parsed == 0;
}

void XmlPatchLoader::ReportParseError(const char* message)
{
    if (pendingError_.empty()) {
        pendingError_ = message;
        pendingLine_ = lineNumber;
    }
}

void XmlPatchLoader::ShowParseError(const char* message, int32_t line)
{
    static constexpr const char* Format =
        "ERROR parsing input file at line %d:\n<%s>.\nThe loaded patch might be corrupt.";
    std::string text(std::size_t(std::snprintf(nullptr, 0, Format, line, message)), '\0');
    std::snprintf(text.data(), text.size() + 1, Format, line, message);
    if (progressReporter != nullptr)
        progressReporter->ShowMessage(text.c_str(), 2);
    else
        OV::GP::ShowMessageBox(text.c_str(), OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconStop);
}

void XmlPatchLoader::RollBack()
{
    switch (loadMode) {
    case LoadInstrument: engine.rack.RemoveInstrument(targetAddress, false); break;
    case LoadMulti:
        if (!appendSlots)
            engine.rack.Reset();
        break;
    case LoadRackSlot: engine.rack.ClearSlot(targetAddress); break;
    default: break;
    }
}
