#pragma once
// The reader of first-generation patches (instruments, multis, module
// presets) and drum kits. It is the scanner's owner and the grammar's
// receiver: each element is applied to the rack the moment the grammar
// hands it over, with no tree of the document kept.
//
// Five entries: a file, a module preset into a given target, a multi (or
// instrument) held in memory, and the two scans that only collect the
// sample files a file or a memory block refers to. Each answers a
// LegacyLoadResult.

#include "formats/legacy/LegacyPatchReceiver.h"
#include "formats/legacy/LegacyPatchScanner.h"
#include "formats/legacy/LegacyValueStore.h"
#include "gp/src/Paths/Path.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Engine;
class File;
class Group;
class Instrument;
class ProgressReporter;
class Zone;
struct KitSlotScratch;
struct ModTarget;

enum LegacyLoadResult : int32_t {
    LegacyLoaded = 0,
    // A parse error, a failed scan, or another load of the same kind running
    // on this thread.
    LegacyParseFailed = 1,
    LegacyCannotOpen = 2,
    LegacyWrongMagic = 3,
    LegacyTooNew = 4,
    LegacyCancelled = 10,
    LegacyNoRoom = 12,
};

class LegacyPatchLoader final : public LegacyPatchScanner, private LegacyPatchReceiver {
public:
    // Kind magics (primary, alternate) and the newest format version of each
    // kind of first-generation file.
    static constexpr uint32_t MultiMagic = 0xAB85EF01u;
    static constexpr uint32_t MultiAlternateMagic = 0xA4D6E55Au;
    static constexpr uint32_t InstrumentMagic = 0x7FA89012u;
    static constexpr uint32_t InstrumentAlternateMagic = 0xB36EE55Eu;
    static constexpr uint32_t PresetMagic = 0x10874353u;
    static constexpr uint32_t PresetAlternateMagic = 0x74B5A69Bu;
    static constexpr uint16_t NewestPatchVersion = 0x80;
    static constexpr uint16_t NewestPresetVersion = 0x50;
    static constexpr int32_t HeaderSize = 36;
    // Addresses from here on name the output section's channels.
    static constexpr int32_t OutputSectionAddress = 8192;

    // The texts of one element may take up to textLimit bytes.
    explicit LegacyPatchLoader(Engine& engine, std::size_t textLimit = LegacyValueStore::LoadLimit);
    ~LegacyPatchLoader() override;
    LegacyPatchLoader(const LegacyPatchLoader&) = delete;
    LegacyPatchLoader& operator=(const LegacyPatchLoader&) = delete;

    // A file (or a member of a monolith): a multi into the rack (or behind
    // its instruments when appending), else an instrument into the address
    // (-1: the program's own index). A ".kit" file, and with allowPlainText
    // any file that is no multi, may have no header.
    int32_t LoadPatch(const Path& path, bool isMulti, int32_t address, ProgressReporter* reporter, bool showErrors,
                      bool allowPlainText, bool appendToRack);
    // A module preset into effect slot or modulator `slot` (-1: the
    // element's own) of group `group` (-1: the instrument itself) of the
    // instrument at the address, or of output channel address - 8192. The
    // target's running objects are rebuilt afterwards, whatever the result.
    int32_t LoadModulePreset(const Path& path, int32_t address, int32_t group, int32_t slot, bool toInsertChain);
    // A multi (address -1) or an instrument held in memory (the host's
    // state chunk): header raw, then the compressed text.
    int32_t LoadMemory(const void* data, uint32_t size, int32_t address, bool showErrors);
    // The sample files the file refers to, appended to the list: those
    // missing, or those that exist. Nothing of the rack changes.
    int32_t ScanPatch(const Path& path, std::vector<Path>& list, bool missingOnly, bool showErrors = false);
    // The missing sample files of a multi held in memory.
    int32_t ScanMemory(const void* data, uint32_t size, std::vector<Path>& list);

    // The line feeds of the input counted so far (the progress hook's).
    int32_t TotalLines() const { return totalLines_; }

private:
    enum class LoadKind { Multi, Instrument, Preset };
    enum Guard { FileLoad, MemoryLoad, FileScan, MemoryScan, GuardCount };

    // --- Entries (LegacyPatchLoader.cpp) ---
    // Opens the file (or member) as compressed input and reads the header
    // raw; answers a LegacyLoadResult. A header that matches no magic of the
    // kind reopens a plain-text file when plain text is allowed.
    int32_t OpenFile(const Path& path, LoadKind kind, bool allowPlainText);
    int32_t OpenMemory(const void* data, uint32_t size, LoadKind kind);
    // The magic and version test of the 36 bytes; sets byteOrder_ and
    // alternateMagic_.
    int32_t TestHeader(const unsigned char* bytes, LoadKind kind);
    // Parses the input, then reads what follows the document to its end (or
    // empties the stack after an abort), and releases the input.
    void Parse();
    void ResetLoad();
    // The result of a finished load by its flags.
    int32_t LoadResult() const;
    // The load is cancelled: nothing more is applied and it answers a
    // cancel, also when a parse error follows.
    void SetAborted();
    // Nothing more is applied; the answer is left to the other flags.
    void StopApplying();
    // A document of another kind than the load's: the message (when errors
    // are shown), nothing more applied, and the load fails.
    void RefuseDocument(const char* text);
    // The instruments this load created are removed again.
    void RemoveCreatedInstruments();
    void Report(const char* text);
    // The parse-error message with the current line and the text.
    void ReportAtLine(const char* text);

    // --- Scanner hooks ---
    int LexerInput(char* buffer, int maxBytes) override;
    void OnNewLine() override;

    // --- The grammar's calls ---
    void ReportParseError(const char* text) override;
    void PushString(const char* text) override { store_.PushString(text); }
    LegacyValuePair* MakePair() override { return store_.MakePair(); }
    LegacyValueList* CreateList(LegacyValuePair* pair) override { return LegacyValueList::Create(store_, pair); }

    // --- Element notifications (LegacyPatchElements.cpp) ---
    void OpenBank() override;
    void CloseBank() override;
    void OpenProgram() override;
    void CloseProgram() override;
    void OpenGroup() override;
    void CloseGroup() override;
    void OpenZone() override;
    void CloseZone() override;
    void OpenModulePreset() override;
    void AddElement(int32_t level, int32_t kind, LegacyValueList* list) override;

    // --- Drum kits (LegacyKitImport.cpp, LegacyKitSlots.cpp) ---
    // The kit becomes one instrument, each slot a group of it, each layer a
    // zone of that group.
    void BeginKit(bool volumeGiven) override;
    void EndKit() override;
    void BeginKitSlot(LegacyValueList* attributes) override;
    void EndKitSlot() override;
    void BeginKitLayer() override {}
    void AddKitLayer() override;
    // A slot's head and a layer, applied before the loader releases what
    // they made, as it does after every element: a kit holds the room of
    // its largest slot head or layer.
    void ApplyKitSlotStart(LegacyValueList* attributes);
    void ApplyKitLayer();
    // One slot attribute into the group, the scratch records or the slot
    // settings.
    void ApplyKitAttribute(Group& group, const char* name, const char* value);
    // Routing n (0..5) aims at the destination code.
    void SetKitModulationTarget(int32_t routing, int32_t code);
    void SetKitModulationSource(int32_t routing, int32_t code);
    void CleanUpKitRoutings();
    // The zone of a loaded layer takes the slot's settings.
    void ShapeKitZone(Group& group, Zone& zone, int32_t lowVelocity, int32_t highVelocity, float layerVolume);

    // A finished element applied by its level and kind.
    void ApplyElement(int32_t level, int32_t kind, LegacyValueList* list);
    // The element tables by level (LegacyElementApplication.cpp).
    void ApplyAutomationObject(const LegacyEntry* list);
    void ApplyZoneElement(int32_t kind, const LegacyEntry* list);
    void ApplyProgramElement(int32_t kind, const LegacyEntry* list);
    void ApplyGroupElement(int32_t kind, LegacyValueList* list);
    void ApplyGrain(Group& group, const LegacyEntry* list, uint16_t version);
    void ApplyIntMod(Group& group, const LegacyEntry* list);
    void ApplyExtMod(Group& group, int32_t kind, const LegacyEntry* list);
    void ApplyModTable(Group& group, LegacyValueList* list);
    void ScanZoneSample(const LegacyEntry* list);
    void FinishInstrument(Instrument& instrument);
    Instrument* CurrentInstrument() const;
    Group* CurrentGroup() const;
    // The slot a module preset aims at, or -1 outside one.
    int32_t PresetSlot() const { return presetAddress_ >= 0 ? presetSlot_ : -1; }

    Engine& engine_;
    LegacyValueStore store_;

    bool bankFlag_ = false;
    bool appendToRack_ = false;
    // The load asked for a multi: only then may a bank replace the rack.
    bool multiLoad_ = false;
    // The input is text without a header.
    bool plainText_ = false;
    int32_t appendOffset_ = 0;
    bool noRoom_ = false;
    bool aborted_ = false;
    // Set with aborted_ by everything but a parse error.
    bool cancelled_ = false;
    bool scanOnly_ = false;
    bool scanMissing_ = true;
    std::vector<Path>* scanList_ = nullptr;
    // 2: the header was stored in this machine's order (or there was none),
    // 1: it was reversed.
    int16_t byteOrder_ = 0;
    bool alternateMagic_ = false;
    uint16_t groupVersion_ = 0;
    uint16_t zoneVersion_ = 0;
    uint16_t programVersion_ = 0;
    uint16_t bankVersion_ = 0;
    uint16_t presetVersion_ = 0;
    int32_t currentGroup_ = -1;
    int32_t currentZone_ = -1;
    int32_t currentAddress_ = -1;
    bool toInsertChain_ = false;
    // A table waiting for its external modulator.
    LegacyValueList* parkedModTable_ = nullptr;
    uint16_t parkedModTableVersion_ = 0;
    int32_t targetAddress_ = -1;
    int32_t presetSlot_ = -1;
    int32_t presetAddress_ = -1;
    int32_t presetGroup_ = -1;
    String patchName_;
    ProgressReporter* reporter_ = nullptr;
    float meterValues_[4] = {};
    const char* meterTexts_[4] = {};
    std::unique_ptr<File> input_;
    bool showErrors_ = true;
    bool failed_ = false;
    bool fromState_ = false;
    int32_t totalLines_ = 0;
    Path patchFolder_;
    // What this load created, for a parse error to take back.
    std::vector<int32_t> createdAddresses_;
    // The kit's version word, and its current slot's settings and records
    // (made at the first slot).
    uint16_t kitVersion_ = 0;
    std::unique_ptr<KitSlotScratch> kit_;
};
