#pragma once
// One rack slot: a bank of up to 128 instruments by program number, the
// programs in use, its output, its occupancy state and its voice limit, the
// MIDI-learned and host automation lookup, its two mix buffers with level
// meters, volume and pan, and the counters that let the suspend protocol
// wait for the slot's voices. Only a multi-program bank follows program
// changes.

#include "VantrelUI/base/PublishedText.h"
#include "dsp/src/AudioBuffer.h"
#include "engine/model/AutObj.h"
#include "engine/model/EngineObject.h"
#include "engine/kernels/PeakMeter.h"
#include "engine/model/VoiceGroup.h"
#include "gp/src/Memory/AutomationArrays.h"
#include "gp/src/Common/Event.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class Instrument;

enum InstrumentSlotState : int32_t {
    SlotEmpty = 0,
    SlotSingleProgram = 1,
    SlotMultiProgram = 2,
};

// The slot's activity display: notes were received, or a note hit a purged
// sample.
enum SlotActivity : uint8_t {
    SlotActivityNotes = 1,
    SlotActivityPurgedSample = 2,
};

class InstrumentSlot : public EngineObject {
public:
    static constexpr int ProgramCount = 128;
    static constexpr int32_t DefaultVoiceLimit = 64;
    static constexpr int ControllerCount = 128;
    static constexpr int HostParameterCount = 1024;
    static constexpr int MeterCount = 16;
    static constexpr int32_t MaxChannels = 16;
    static constexpr int32_t BlockFrames = 1024;
    static constexpr int FlagWords = 12;
    static constexpr int RenderPassCount = 2;
    static constexpr uint16_t CurrentVersion = 0x50;

    // The idle event is created signalled; the automation arrays draw on the
    // engine memory heap, doubling from 16 records; then Reset.
    InstrumentSlot();
    InstrumentSlot(const InstrumentSlot&) = delete;
    InstrumentSlot& operator=(const InstrumentSlot&) = delete;
    virtual ~InstrumentSlot();

    // Null for an empty program or a program outside 0..127.
    Instrument* GetInstrument(int32_t program) const;
    // From now on the slot keeps bit of word set while it holds a program
    // (usedPrograms not empty) and clear while it holds none.
    void BindOccupancy(std::atomic<uint64_t>& word, uint64_t bit);
    // Stores the instrument under the program; an empty slot becomes a
    // single-program slot. A null instrument, a program outside 0..127 or an
    // occupied program is refused (false) without effect.
    bool SetInstrument(int32_t program, Instrument* instrument);
    // Frees the instrument of the program; a single-program slot becomes
    // empty. False when the program holds none.
    bool RemoveInstrument(int32_t program);
    // Frees every instrument and returns to the empty defaults.
    void Reset();
    // Routes the slot to output o of the rack: an aux output is replaced by
    // output 0; the mix buffers and the instruments take the output's channel
    // count. Without force an unchanged output, or one with as many channels
    // while the mix buffer is set up, changes only the index. An output of
    // no or more than 16 channels, or a slot without engine, changes nothing.
    void SetOutput(int32_t output, bool force);
    // The channel count of the slot's output; 0 without engine.
    int32_t GetOutputChannelCount() const;
    // Stored only by a multi-program bank.
    void SetCurrentProgram(int32_t program);
    // Mode 1 exchanges programs a and b: the bank entries, their places in
    // the used-program list, the instruments' addresses and their undo
    // steps. Other modes, programs outside 0..127 or two empty programs do
    // nothing.
    void SwapPrograms(int32_t mode, int32_t a, int32_t b);
    // Raised whenever the slot's instruments change hands: one stored,
    // freed or swapped, or emptied for a load into it; never reset. The
    // engine's heap may give a load's new instrument, group or zone the
    // address of one it freed, so an editor that let the load lock go while
    // it asked the user about them holds the answer only while both their
    // addresses and this count stay. Atomic: raised by loads and rack edits
    // on their threads, read by the editor under the load lock.
    uint32_t GetLoadCount() const { return loadCount_.load(std::memory_order_relaxed); }
    // For a load into an instrument the slot keeps: its content emptied and
    // read anew (InstrumentRack::CreateInstrument).
    void CountLoad() { loadCount_.fetch_add(1, std::memory_order_relaxed); }

    // --- Voice counter (audio thread) and the wait for idle (other threads) ---
    void BeginVoice();
    void EndVoice();
    // True once the slot has no voice; false when milliseconds (negative:
    // no limit) passed first.
    bool WaitUntilIdle(int milliseconds = -1);

    // --- Automation dispatch (slot index s, values 0..1) ---
    // Empties the lookup entries and unbinds every controller and host
    // parameter.
    void ClearAutomationLookup();
    void ApplyMidiController(int32_t s, int32_t channel, int32_t controller, float value);
    void ApplyHostParameter(int32_t s, int32_t parameter, float value);

    // --- Per-block mixing into mix buffer m (0 or 1) ---
    // Mixes the instrument's output (its first mix buffer, where its chains
    // leave it) into the slot's mix buffer m: copied when the buffer is
    // empty in this block, added otherwise; in a
    // bank with the instrument's volume and, for one or two channels, its
    // pan. The instrument's output counts as consumed.
    void MixInstrument(int32_t m, Instrument& instrument, int32_t frames);
    // The same for the output of each of the instrument's send effects that
    // ran in this block and goes to no aux output; each is told that its
    // output was taken.
    void MixSendEffects(int32_t m, Instrument& instrument, int32_t frames);
    void UpdateMeters(int32_t m, int32_t frames);
    // Scales the mix buffer by the slot's volume and, for two channels, its
    // pan, ramping from the values the last block reached.
    void ApplyVolumeAndPan(int32_t m, int32_t frames);

    // --- Patch folder ---
    // Where the slot's patch was last loaded from or saved to; empty when
    // there is none.
    const Path& GetPatchPath() const { return patchPath_; }
    // The one way to change the patch path (an empty path clears it): the
    // folder of the path is published with it as the text scripts read.
    void SetPatchPath(const Path& path);
    // The folder of the patch path in the scripts' narrow text with slash
    // separators, cut to size - 1 bytes; empty when there is none. Safe on
    // the audio thread: it copies the published text without a lock or an
    // allocation while a load or a save may be setting the path.
    void ReadPatchFolderText(char* text, std::size_t size) const { patchFolderText_.Read(text, size); }

    int32_t state = SlotEmpty;
    std::vector<int16_t> usedPrograms;
    // The output number as read from a patch.
    int32_t storedOutput = 0;
    int32_t currentOutput = 0;
    int32_t channelCount = 0;
    // Voices of this slot that are sounding.
    int32_t voiceCount = 0;
    // Signalled whenever the voice count is 0.
    OV::GP::Event idleEvent;
    // When 0 the slot's patch reader only counts the stored parameters.
    bool readParameters = true;
    int32_t currentProgram = 0;
    // Pass 0 for the audio thread, pass 1 for the render helper.
    AudioBuffer mixBuffers[RenderPassCount];
    AutomationEntryArray automationEntries;
    // The first lookup entry of each MIDI controller and host parameter; -1
    // none.
    int32_t controllerAutomation[ControllerCount];
    int32_t hostAutomation[HostParameterCount];
    int32_t libraryID = 0;
    int32_t loadingFlags = 0;
    // The parameter ids and job kinds changed by scripts and jobs for the
    // slot's instruments since the editor last looked (Engine::SetFlagBit).
    uint32_t changedParameterFlags[12] = {};
    // Nesting depth of the slot's suspension; while positive the slot gets
    // no events and is not rendered.
    int32_t suspendCount = 0;
    bool renderedThisBlock = false;
    int16_t renderPart = -1;
    double renderTime = 0.0;
    Path origSubDir;
    int32_t origSaveMode = 0;
    bool origAbsolutePaths = false;
    bool hasBeenSaved = false;
    uint8_t activity = SlotActivityNotes;
    uint32_t flagSet[FlagWords] = {};
    bool loadPurged = false;
    bool tableOpen = false;
    bool smallRackUnit = true;
    bool auxSendsVisible = false;
    PeakMeter meters[MeterCount];
    float displayLevels[MeterCount] = {};
    float volume = 1.0f;
    float pan = 0.0f;
    float currentVolume = 1.0f;
    float currentPan = 0.0f;
    // The slot's buffer held no frames in the last block: the next volume
    // and pan start at their targets.
    bool silent = true;
    VoiceGroup polyphony;
    AutObjArray automation;
    String name;
    // Major × 256 + minor of the bank element last read; not reset.
    uint16_t version = CurrentVersion;
    void* workArea = nullptr;

private:
    // Mixes a buffer of the instrument's channels into mix buffer m with the
    // gain of the slot's state.
    void MixSource(int32_t m, const AudioBuffer& source, const Instrument& instrument, int32_t frames);
    // The target volume and pan of the slot's state.
    void GetTargetVolumeAndPan(float& targetVolume, float& targetPan) const;

    // Sets or clears the slot's bit in the word its rack binds, as the slot
    // comes to hold programs or holds none any more.
    void PublishOccupancy();

    Instrument* instruments_[ProgramCount] = {};
    std::atomic<uint64_t>* occupancy_ = nullptr;
    uint64_t occupancyBit_ = 0;
    std::atomic<uint32_t> loadCount_{0};
    Path patchPath_;
    PublishedText patchFolderText_;
    // One pan value per frame while the pan ramps.
    float panRamp_[BlockFrames] = {};
};
