#pragma once
// One load of a patch document: the scanner the parser reads from and the
// receiver of everything the parser reports. It opens the input (a patch
// file, a patch inside a monolith container, a multi in memory, the output
// configuration file), checks the patch header, parses the whole document
// once without applying anything and, only when it is sound, applies it: it
// creates the rack slots, instruments, groups and zones at their heads, hands
// every finished element to the reader of its object, finishes each object
// at its closing tag, and rolls the load back when it was stopped. A load
// that is refused changes nothing.
//
// The first parse records what it reads, and the record is applied; a
// document whose record would pass the loader's record limit is checked to
// its end keeping nothing, then read again and applied as it is read, its
// values given back at the end of each object: a document of any length
// loads in the memory its largest object needs.
//
// Each load constructs a loader with the engine, calls one entry point and
// destroys it; everything runs on the caller's thread.

#include "formats/xml/XmlAttributes.h"
#include "formats/xml/XmlPatchReceiver.h"
#include "formats/loader/XmlPatchTape.h"
#include "formats/elements/ZoneElement.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Paths/Path.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CompressedFile;
class Engine;
class Group;
class Instrument;
class InstrumentSlot;
class ProgressReporter;
class Zone;

enum LoadMode : int32_t {
    // A collecting load: nothing is built, the files a patch refers to are
    // reported.
    LoadCollect = 0,
    LoadMulti = 1,
    LoadRackSlot = 2,
    LoadInstrument = 3,
    LoadModulePreset = 4,
};

enum LoadResult : int32_t {
    LoadOk = 0,
    // Cannot be opened, not a patch, or not a sound document (a syntax
    // error, a parser stack overflow, a value too long, damaged compressed
    // data: the message has been shown).
    LoadCannotOpen = 2,
    LoadWrongKind = 3,
    LoadTooNew = 4,
    // Stopped (cancelled, a sample the user did not go on after, a merged
    // slot past 63); what the load built is rolled back.
    LoadStopped = 10,
    LoadTooOld = 11,
    // A merged multi does not fit behind the occupied slots.
    LoadMergeOverflow = 12,
};

class XmlPatchLoader final : public XmlPatchReceiver {
public:
    // Patch headers older than this are no longer read.
    static constexpr uint32_t OldestHeaderVersion = 0x0109091D;
    // The heads and elements one list (or object) may hold: far above any
    // real patch, whose largest lists are an instrument's groups and zones
    // (the engine keeps 4,096 of each).
    static constexpr uint32_t MostElementsInOneList = 16'384;
    // The header of the output configuration file.
    static constexpr uint32_t OutputConfigMagic = 0x110fa673;
    static constexpr uint32_t OutputConfigVersion = 0x00011000;
    // The memory a document's record (with the arena's chunks) may take
    // before the document is read twice instead. The record lives beside
    // everything the load builds until the whole document is applied, and
    // the memory it took stays with the process: a multi of a whole General
    // MIDI set records some 2.4 MB. An instrument of the engine's most zones
    // records some 1.1 MB (about 260 bytes a zone), so that the largest
    // instrument is read once; a document beyond the limit is checked whole,
    // then read again and applied as it comes, which costs its parse twice.
    static constexpr std::size_t RecordLimit = std::size_t(2) << 20;

    explicit XmlPatchLoader(Engine& engine, std::size_t recordLimit = RecordLimit);
    ~XmlPatchLoader() override;

    // --- Entry points (LoadResult codes) ---
    // A multi (mode 1), a rack slot with its bank into slot target (mode 2)
    // or an instrument into address target (mode 3), from a file or a patch
    // member of a monolith container; option is handed to the zones' sample
    // loading (non-zero: samples load purged); append merges a multi behind
    // the occupied slots.
    int32_t LoadFile(const Path& path, int32_t mode, int32_t target, ProgressReporter* reporter, uint8_t option,
                     bool append);
    // A multi from a patch header followed by its compressed text, as the
    // host's state chunk holds it. The third argument is not used.
    int32_t LoadMultiFromMemory(const void* data, uint32_t size, int32_t extra);
    // The output section from the output configuration file; the outputs
    // are reset first. False when the file cannot be opened, its header is
    // wrong or its document is not sound. A parse error's message goes to
    // the reporter when one is given, else to a message box.
    bool LoadOutputConfig(const Path& path, ProgressReporter* reporter = nullptr);
    // Collecting loads: nothing is built; each sample, wallpaper and impulse
    // file the patch refers to is appended to the list when it is missing
    // (or, without reportMissing, when it exists).
    int32_t CollectFileReferences(const Path& path, std::vector<Path>& list, bool reportMissing);
    int32_t CollectMemoryReferences(const void* data, uint32_t size, std::vector<Path>& list);
    // The scan before a load: the header checked for the load mode and the
    // whole document parsed, nothing built; the missing samples, wallpapers
    // and impulse files are appended to the list.
    int32_t ScanPatch(const Path& path, int32_t mode, std::vector<Path>& missing);
    // A module preset (a file or container member) applied to module index
    // of the kind (PresetModuleKind) at an instrument address (8192 + n: the
    // inserts of output n), in group group (negative: the instrument or
    // output level). 1 when the module did not fit the place: the slot or
    // chain is then put back as it was. An element of another kind than the
    // one asked for changes nothing.
    int32_t LoadPreset(const Path& path, int32_t address, int32_t group, int32_t index, int32_t kind);

    // --- What the parser calls ---
    void ReportParseError(const char* message) override;
    void PushContext(int32_t kind) override;
    void PopContext() override;
    void BeginBank(const char* name, const char* version) override;
    void EndBank() override;
    void BeginRackSlot(const char* index, const char* name, const char* type, const char* version) override;
    void EndRackSlot() override;
    void BeginInstrument(const char* index, const char* name, const char* version) override;
    void EndInstrument() override;
    void BeginGroup(const char* index, const char* name, const char* version) override;
    void EndGroup() override;
    void BeginZone(const char* index, const char* groupIdx, const char* version) override;
    void EndZone() override;
    void BeginPreset(const char* version) override;
    void BeginOutput(int32_t index) override;
    void ApplyElement(int32_t kind, XmlAttributeList* list1, XmlAttributeList* list2, XmlAttributeList* list3,
                      XmlAttributeList* list4) override;

private:
    int ReadInput(char* buffer, int maxBytes) override;

    // The reset at the start of every entry point.
    void ResetLoad();
    // Opens a file or container member (from offset 0 or behind the member's
    // entry header), checks its header and parses it.
    int32_t OpenAndParse(const Path& path);
    // The input: a patch image in memory (copied); false when it cannot be
    // set up.
    bool OpenMemory(const void* data, uint32_t size);
    // Checks the patch header of the open input and loads the document;
    // releases the input.
    int32_t ParseStream();
    int32_t CheckHeaderAndLoad();
    // Parses and records the whole document, then applies the record when
    // the document was sound (past the record limit: parses it again from
    // the text's start and applies it as it comes); false (the message
    // shown) when it was not.
    bool ParseChecked();
    // One parse of the text: true when the grammar accepted the document and
    // its compressed data is undamaged to the end.
    bool ParseDocument();
    void ShowParseError(const char* message, int32_t line);
    void RollBack();
    void ReleaseInput();

    // What the parser's calls do: during the first parse they are recorded
    // (or, past the record limit, only checked: nothing kept); then the
    // record is replayed, or the document parsed again with every call
    // applied as it comes.
    enum class Pass { Record, Check, Replay, Stream };

    // Records or drops the parser's call while the document is checked;
    // answers whether it did. Every parse gives back the arena's finished
    // chunks at the end of each object.
    bool Recorded(XmlPatchTape::Call call, int32_t number = 0, const void* a = nullptr, const void* b = nullptr,
                  const void* c = nullptr, const void* d = nullptr);
    // The bytes the record may still take beside the arena's.
    std::size_t RecordRoom() const;
    // Makes the recorded calls in order, then forgets the record.
    void ReplayRecord();
    // Counts a head or element in its list context; past the most a list
    // may hold, the document is refused and its reading stops.
    void CountElement(XmlPatchTape::Call call);
    // Whether a head of the multi, a rack slot, an instrument, a group or a
    // zone is applied: not in a collecting load, nor once the load stopped
    // (a preset load stops at any of them); and a closing tag.
    bool TakesHead();
    bool TakesClosingTag() const { return !collecting && !skipRest; }
    int32_t Top() const { return contextStack.back(); }
    int32_t Owner() const { return contextStack.size() >= 2 ? contextStack[contextStack.size() - 2] : -1; }
    Instrument* CurrentInstrument() const;
    Group* CurrentGroup() const;
    Zone* CurrentZone() const;
    InstrumentSlot* CurrentSlot() const;
    // The folder of the file being loaded, which the stored paths of the
    // document are resolved against, set with the source path.
    const Path& BaseFolder() const { return baseFolder_; }
    void SetSourcePath(const Path& path);

    // A finished element's lists (null where it has none), which stay the
    // caller's.
    void ApplyLists(int32_t kind, XmlAttributeList* const* lists);
    void ApplyParameters(const XmlAttributeList& list);
    void ApplyVoiceGroup(const XmlAttributeList& list);
    void ApplySample(const XmlAttributeList& list);
    // The modulator, playback mode, start criteria and offset elements of
    // the current group.
    void ApplyGroupModule(int32_t kind, XmlAttributeList* const* lists);
    // An automation object into the list of its owner (rack slot,
    // instrument or group), under the engine lock.
    void ApplyAutomation(const XmlAttributeList& list);
    // A script slot of the current instrument or of the multi; its compiled
    // program is released first.
    void ApplyScript(const XmlAttributeList& list);
    // Whether a preset load takes an element of this kind: only the module
    // kind the caller asked for is applied.
    bool PresetTakes(int32_t element) const;
    // A V2_Effect into the slot its chain and index name; an effect that
    // does not fit its chain stops the load.
    void ApplyEffect(const XmlAttributeList& effect, const XmlAttributeList& kind);
    void CollectEffect(const XmlAttributeList& effect, const XmlAttributeList& kind);
    void CollectParameters(const XmlAttributeList& list);
    void CollectSample(const XmlAttributeList& list);
    // Appends a file to the collector when the collecting load reports it.
    void Report(const Path& path);
    void ReportMissing(const Path& path);
    void UpdateProgress(Zone& zone);

    Engine& engine;
    std::unique_ptr<CompressedFile> inputStream;
    Path baseFolder_;
    ContainerFileHeader patchHeader;
    int32_t headerByteOrder = 0;
    int32_t loadMode = LoadCollect;
    int32_t targetAddress = -1;
    bool appendSlots = false;
    int32_t slotOffset = 0;
    bool slotsOverflow = false;
    int32_t currentSlot = -1;
    int32_t currentAddress = -1;
    int32_t currentGroup = -1;
    int32_t currentZone = -1;
    int32_t currentOutput = -1;
    // The module slot a preset load applies to, -1 none (a chain preset:
    // each effect's own index).
    int32_t forcedIndex = -1;
    int32_t presetKind = -1;
    int32_t programLibraryId = 0;
    int32_t slotLibraryId = 0;
    int32_t bankLibraryId = 0;
    uint8_t loadOption = 0;
    bool collecting = false;
    bool reportMissing = true;
    std::vector<Path>* referenceCollector = nullptr;
    ProgressReporter* progressReporter = nullptr;
    double bytesLoaded = 0.0;
    int32_t instrumentsStarted = 0;
    float progressValues[4] = {};
    const char* progressTexts[4] = {};
    std::string progressTextStorage[2];
    bool skipRest = false;
    bool zonesRemoved = false;
    // An effect did not fit the chain it was read into.
    bool refusedModule = false;
    std::vector<int32_t> contextStack;
    // The contexts the document is applied in: the bottom entry, or what a
    // preset load prepared for its place.
    std::vector<int32_t> startContext_;

    // The output configuration's document is read as the multi's outputs.
    bool outputsOfRack_ = false;
    // Outside a load's parses the calls apply as they come.
    Pass pass_ = Pass::Replay;
    std::size_t recordLimit_;
    XmlPatchTape tape_;
    // The heads and elements counted in each open list context while the
    // document is parsed.
    std::vector<uint32_t> listCounts_;
    // The first error is kept until the parse has ended.
    std::string pendingError_;
    int32_t pendingLine_ = 0;
    SamplePathCache samplePaths_;
};
