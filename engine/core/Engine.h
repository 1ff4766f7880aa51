#pragma once
// The sampler engine of one plug-in instance. It owns everything that
// sounds: the voice pool, the record pools through which MIDI and script
// events travel, the MIDI controller state of 4 engine ports of 16 channels,
// the rack (64 instrument slots and the extra slot of the output section),
// the engine lock and the threads and events of the suspend protocol.
//
// Threads: the host's audio thread runs MIDI intake, the event processing
// and the blocks while it holds the engine lock; editing code takes the lock
// around its changes and suspends the engine (or a slot) around structural
// ones. While a suspension finds the audio thread absent, a substitute
// thread runs the blocks; the render gate keeps its blocks and the audio
// thread's apart.

#include "ab/src/PlugIn.h"
#include "engine/core/EngineSampleLoader.h"
#include "voice/SamplePool.h"
#include "engine/parametertable/AutomationWriteRing.h"
#include "engine/parametertable/DeferredParameterWrites.h"
#include "engine/core/DfdGeometry.h"
#include "engine/model/EngineBase.h"
#include "engine/model/EngineServices.h"
#include "engine/core/MissingSampleList.h"
#include "engine/core/EventHandler.h"
#include "script/EventRecords.h"
#include "script/ScriptHost.h"
#include "script/ScriptWorkBudget.h"
#include "ab/src/TimeInfo.h"
#include "engine/kernels/FocusMonitor.h"
#include "engine/core/HostPortMapping.h"
#include "engine/model/InstrumentRack.h"
#include "engine/core/KeyState.h"
#include "engine/parametertable/ParameterConversion.h"
#include "engine/parametertable/ParameterValue.h"
#include "engine/kernels/PeakMeter.h"
#include "engine/core/PendingNoteEntry.h"
#include "engine/core/PreviewSettings.h"
#include "engine/kernels/RecordPool.h"
#include "engine/core/ReferenceSignals.h"
#include "engine/core/RenderGate.h"
#include "engine/core/WaitingScriptJobs.h"
#include "engine/core/VoiceModuleHeap.h"
#include "samples/core/SampleLoop.h"
#include "engine/modules/StaticModulation.h"
#include "modulation/FlexEnvelopeLanes.h"
#include "engine/core/StreamBufferMap.h"
#include "engine/core/UndoHistory.h"
#include "engine/core/WaveformPeakRequest.h"
#include "engine/core/ZoneSampleResult.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Common/Event.h"
#include "gp/src/Memory/HeapChunk.h"
#include "gp/src/Memory/MemoryBlock.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"
#include "gp/src/Common/Thread.h"
#include "voice/FilterLanes.h"
#include "voice/Voice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class AutObj;
struct ConvolutionSettings;
class DfdBinding;
class EngineHost;
class Group;
class GuiServices;
class Instrument;
class ProgressReporter;
class SliceList;
class VoiceGroup;
class Zone;
struct SamplerObject;
struct BrowserListEntry;

class Engine final : public EngineBase,
                     public EngineServices,
                     public ScriptHost,
                     public EventHandler,
                     public OV::AB::PlugIn {
public:
    static constexpr int32_t MidiChannelCount = 64;
    static constexpr int32_t EnginePortCount = 4;
    static constexpr int32_t HostPortCount = 32;
    static constexpr int32_t HostOutputCount = 32;
    static constexpr int32_t KeyCount = 128;
    static constexpr int32_t ControllerCount = 128;
    static constexpr int32_t PendingNoteCount = 256;
    static constexpr int32_t MultiScriptCount = 8;
    static constexpr int32_t WaitPoolCapacity = 2048;
    static constexpr int32_t NotePoolCapacity = 8192;
    static constexpr int32_t ReleasePoolCapacity = 8192;
    static constexpr int32_t ControllerPoolCapacity = 4096;
    static constexpr int32_t UiEventPoolCapacity = 256;
    static constexpr int32_t InputEventPoolCapacity = 4096;
    static constexpr int32_t WorkItemPoolCapacity = 4096;
    static constexpr int32_t InitialMaxVoices = 16;
    static constexpr int32_t ScratchBytes = 663552;
    static constexpr int32_t ScratchAreaOffsets[4] = {0, 393216, 634880, 659456};
    static constexpr int32_t DfdVoiceBuffers = 16;
    static constexpr int32_t HandshakeMs = 400;
    static constexpr float SuspendFadeMs = 10.0f;
    static constexpr int32_t MaxBlockFrames = 1024;
    // The host outputs a plug-in instance offers.
    static constexpr int32_t HostOutputsOffered = 16;
    static constexpr int32_t HostParameterSlots = 1024;
    // Passes of the event loops per chunk over the records that the previous
    // pass created; what the last one creates waits for the next chunk.
    static constexpr int32_t EventPassLimit = 16;
    // (channel, controller) times, then pitch bend, then data entry.
    static constexpr int32_t PitchBendTimeBase = MidiChannelCount * ControllerCount;
    static constexpr int32_t DataEntryTimeBase = PitchBendTimeBase + MidiChannelCount;
    static constexpr int32_t ChangeTimeCount = DataEntryTimeBase + MidiChannelCount;
    // 384 changed-parameter flags, as 32-bit words.
    static constexpr int32_t ChangedFlagWords = 12;

    // Builds the engine with all its pools, locks and events; usable at once
    // (sample rate 0 until the host sets it).
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine() override;

    // --- What the model asks of its engine ---
    OV::GP::CriticalSection& GetEngineLock() override { return lock; }
    OV::GP::CriticalSection& GetProcessingLock() override { return scriptLock; }
    float GetSampleRate() const override { return sampleRate; }
    float GetTempo() const override { return tempo; }
    float* GetModuleWorkMemory() override { return GetModuleScratch(); }
    bool UsesSecondRenderPass() const override { return HasRenderHelper(); }
    Engine* GetEffectEngine() override { return this; }
    ScriptHost* GetScriptHost() override { return this; }
    ScriptLexer& GetScriptLexer() override { return *scriptLexer; }
    void ReleaseSample(Sample* sample, bool purge) override;
    void OnRackChanged() override;
    void RemoveUndoSteps(int32_t address) override;
    void SwapUndoSteps(int32_t a, int32_t b) override;
    bool ExchangeInstrumentAddresses(int32_t a, int32_t b) override;
    void* GetSlotWorkArea() override { return scratchAreas[0]; }
    InstrumentRack& GetRack() override { return rack; }

    // --- The render code's questions about the editor's focus ---
    FocusMonitor* GetFocusMonitor(const Voice& voice) override;
    RoutingLevels GetRoutingLevels(int32_t instrumentAddress, int32_t group) override;
    // The editor shows the voice's group with its up/down-mix view open.
    bool IsVoiceInFocus(const Voice& voice) override;
    bool IsSendLevelsInFocus(const Voice& voice) override;
    bool IsPannerInFocus(const Voice& voice) override;
    void SetChangeBit(int32_t bit) override;
    // The base's meters and the engine's own histories.
    void AdvanceMeterHistories() override;
    std::atomic<bool>* GetStreamRequestFlag() override { return &streamingRequest; }
    std::atomic<bool>* GetStreamUnderrunFlag() override { return &streamUnderrun; }

    // The module-wide count of engines: the first engine loads the outside
    // libraries and starts the parameter-job worker, the last one stops the
    // worker and unloads them.
    static void GlobalStartup();
    static void GlobalShutdown();
    static int32_t GetEngineCount();
    // The module's one parameter-job worker (ParameterJobs.h): started with
    // the first engine, stopped with the last; one thread calls them.
    static void StartWorkerThread();
    static void StopWorkerThread();

    // --- What changed behind the editor's back ---
    // Sets bit n (0..383: a parameter id or job kind) of the changed-parameter
    // flags of rack slot address / 128 for an address 0..8191, else of the
    // engine-wide set; other bits are ignored. Takes no lock: any thread, the
    // audio thread included, may mark a change.
    void SetFlagBit(int32_t address, int32_t bit);

    // --- What the editor polls on its timer (EngineChangeReports.cpp) ---
    // The audio thread sets the bits, activity bytes and marks read here
    // without a lock; the editor reads and clears them on its own thread.
    //
    // Bit n of the changed-parameter flags of rack slot address / 128 for an
    // address 0..8191, else of the engine-wide set.
    bool TestFlagBit(int32_t address, int32_t bit);
    // Clears the flags of every slot and the engine-wide set.
    void ClearChangedParameterFlags();
    bool TestMidiControllerActivity(int32_t controller);
    bool TestHostParameterActivity(int32_t parameter);
    // Clears the controller and host-parameter activity sets.
    void ClearAutomationActivity();
    // The largest block processed so far (frames), once 16 blocks have been
    // processed; 0 before.
    int32_t GetLargestProcessedBlock() const;
    // Whether a voice could not start for want of streaming buffers since
    // the last call.
    bool TakeDfdVoiceFailure() { return dfdVoiceFailed.exchange(false, std::memory_order_relaxed); }
    // The header bars' three status flags: the streaming service read from
    // disk, a streamed voice ran out of data, the overload protection
    // killed voices. The engine's threads only ever set them; the editor
    // takes each with one exchange, so a set that falls between its read
    // and its clear is kept for the next take.
    bool TakeDiskFlag() { return streamingTraffic.exchange(false, std::memory_order_relaxed); }
    bool TakeDiskPeakFlag() { return streamUnderrun.exchange(false, std::memory_order_relaxed); }
    bool TakeCpuOverloadFlag() { return overloadFlag.exchange(false, std::memory_order_relaxed); }
    // After each editor tick, under the editor's busy lock: an ended preview
    // gives its sample back, the released keys of both key tables go, and
    // the change mask and the changed-parameter flags are cleared.
    void EndGuiCycle();
    // The slot's activity before the call: 1 (an event came) is taken back
    // to 0, 2 (a note met a purged sample) stays until the samples are
    // purged or reloaded.
    int32_t TakeSlotMidiActivity(int32_t slot);
    // Whether the slot's bit of the change mask (a voice of the slot met a
    // sample without data) was set, clearing it; a bit set after the
    // reading stays for the next take. False for a slot outside the rack.
    bool TakeSlotChangeBit(int32_t slot);
    // The changed mark of the first automation object of the list the tag
    // and group choose whose tag and object index fit (either index
    // negative, or both equal; in the instrument's list the insert-chain
    // flag equal too), cleared when clear is set; 0 for none.
    int32_t TakeAutomationChange(int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain, int32_t tag,
                                 bool clear);
    // The form controllers' name for it.
    bool TakeAutomationChanged(int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain, int32_t tag,
                               bool clear)
    {
        return TakeAutomationChange(address, groupIdx, objIdx, insertChain, tag, clear) != 0;
    }
    // Steps the slot the rack shows in its one-slot mode to the next
    // occupied one in the direction (0: from the shown one), wrapping;
    // with every slot empty, to the first candidate.
    void StepShownSlot(int32_t direction);
    int32_t shownSlot = 0;
    // The rack page the editor shows, 0..3: page p holds slots 16p..16p+15.
    int32_t rackPage = 0;
    // The offline mode the last block took over.
    bool GetRenderMode() const { return offlineActive.load(std::memory_order_relaxed); }
    // The editor's keyboards: a key 0..127 (value 0 releases it), or pitch
    // bend, modulation wheel or program change, on the slot MIDI channel of
    // the address's rack slot (omni: channel 0), for that instrument only
    // when aimed. Played at the start of the next block; dropped when 256
    // are waiting.
    void QueueNoteEvent(int32_t address, int32_t key, int32_t value, bool aimed);

    // --- The editor ---
    // Attaches the editor's services, shows the engine in it and hands it
    // the plug-in instance.
    void AttachGui(GuiServices* gui);
    // Lets the editor go, telling it when notify is set; answers notify.
    // Returns once no other thread is inside a held call on it (EditorCall);
    // the caller holds none itself, nor the editor's busy lock.
    bool DetachGui(bool notify);
    // The attached editor, or null; safe on any thread.
    GuiServices* GetAttachedGui() { return std::atomic_ref<GuiServices*>(guiServices).load(); }
    // Whether the calling thread is the one that attached the editor.
    bool OnEditorThread() const;
    // loadMutex, for a load, a change of the rack or a walk of its
    // instruments that may be made on the editor's thread: while a load on
    // another thread holds it, the editor is told that its thread waits
    // (the load may be waiting for its answer, which now is the default).
    std::unique_lock<std::recursive_mutex> LockLoads();

    // --- The host's answers (audio-block plug-in interface) ---
    int32_t CanDo(const char* text) override;
    void GetOutputProperties(int32_t index, OV::AB::PinProperties& pin) override;
    void GetParameterDisplay(int32_t index, char* text, int32_t capacity) override;
    float GetParameter(int32_t index) override;
    // Ignored outside 0..1023. Only kept for the audio thread, whose next
    // deferred-write step hands it to every slot's bindings: the binding
    // lists change under the engine lock, which the render holds and the
    // host's thread must not wait for. Takes no lock and allocates nothing;
    // a later value of the same parameter replaces one not yet handed on.
    void SetParameter(int32_t index, float value, int32_t subIndex) override;
    void GetParameterName(int32_t index, int32_t capacity, char* text) override;
    int32_t GetStateSize() override;
    bool GetState(OV::GP::BinaryWriter& writer) override;
    bool SetState(OV::GP::MemoryBinaryReader& reader) override;
    static int32_t GetHostOutputCount() { return HostOutputsOffered; }
    // "plugin output #n" of host output i, n = i + 1.
    static String GetHostOutputName(int32_t i);
    // The first automation binding of a kind (2: host parameter) and number
    // in the rack's slots, or null.
    AutObj* FindAutomationObject(const AutObj* start, int32_t kind, int32_t number);
    // The offline (bounce) mode the host or the editor asks for; the next
    // block takes it over.
    void SetDeferredFlag(bool deferred) { offlineRequest.store(deferred, std::memory_order_relaxed); }
    // The frames to the host's next beat, for the metronome; only while the
    // engine follows the host's tempo.
    void SetMetronomePosition(double framesToBeat);

    // --- The default multi, the output configuration and the state chunk ---
    // These four go to the installed patch-file layer (PatchFileServices.h);
    // without one there is no default multi, the outputs are the built-in
    // layout, and no state is written or restored.
    void InitDefaultMulti();
    void LoadOutputConfiguration();
    // The multi (address -1) or one instrument as a state image: its size,
    // with data pointing at bytes valid until the next call (0 and null
    // when there is nothing to write).
    int32_t WriteStateStream(int32_t address, const uint8_t*& data);
    // True when the multi of the state image was restored.
    bool LoadState(const uint8_t* data, int32_t size);

    // --- Undo history (EngineUndo.cpp) ---
    // The editor records the instrument at an address 0..8191 as a new step
    // after an edit (action and details name the edit); nothing is recorded
    // for an address without history or when the snapshot cannot be
    // written.
    void RecordUndoStep(int32_t address, int32_t action, int32_t detail1, int32_t detail2);
    // Moves the instrument delta states back (negative) or forward and
    // loads that state, keeping its name, editor-open flags and the slot's
    // MIDI channel. False when there is no such state, and when it does not
    // load: the position stays and the state before is loaded again.
    bool RestoreUndoStep(int32_t address, int32_t delta);
    // The current state becomes the base of a fresh history of the
    // instrument (address >= 0) or of every instrument of the rack; an
    // instrument whose snapshot cannot be written is left without one.
    // While undoWaitsForViews is set the instruments wait, unwritten, for
    // the editor's views (StartWaitingUndoHistories): a run that never
    // shows them writes no snapshot.
    void ResetUndoHistory(int32_t address);
    // The editor's views exist now: every instrument still waiting for its
    // history gets it, its current state the base, and the next ones get
    // theirs at once.
    void StartWaitingUndoHistories();
    // While suspended the sample pool keeps the samples no zone uses; the
    // end of the suspension unloads them.
    void SetPurgeSuspended(bool suspended);
    // Keys this engine's histories in the module's history.
    uint32_t GetUndoOwner() const { return undoOwner; }

    // --- Patch files (defined by the patch-file layer in formats/) ---
    // Loads a patch file into an instrument address, a slot (bank) or the
    // rack (multi); answers a PatchLoadResult.
    int32_t LoadPatchFile(int32_t address, const Path& file, bool direct, bool xmlOption, bool setPaths,
                          bool keepMissing, bool merge, const Path* searchFolder);
    // Saves slot 0..63 (program, or -1 for its bank or single instrument) or
    // the multi (slot -1); 0 saved or declined, -1 failed with a message
    // (the one the user sees: callers add none), the previous file kept and
    // the slot or multi as before the save: its record of the last save,
    // its names and its modified flags.
    int32_t SavePatchFile(int32_t slot, const Path& file, const Path& sampleFolder, int32_t saveMode,
                          bool absolutePaths, bool writeSamplesDirectly, int32_t program, bool clearPurged);
    // Module presets (kind: PresetModuleKind) of module n at an address
    // (8192 + n: the output section, whose selection word picks the channel
    // and, when saving, the slot) in group group (negative: instrument or
    // output level). Saving answers 0, also when there was nothing to
    // store (no file is left then); -1 with a message when the file could
    // not be written (a previous file is kept). Loading answers -1 for a
    // missing file, else the last load's result (1: not allowed here, with
    // the slot or chain put back); a group preset goes to every selected
    // group.
    int32_t SaveModulePreset(const Path& path, int32_t address, int32_t group, int32_t n, int32_t kind,
                             const Path& impulseFolder, int32_t saveMode, bool absolutePaths);
    int32_t LoadModulePreset(const Path& path, int32_t address, int32_t group, int32_t n, int32_t kind);
    // Copies the samples the pool marked for saving into the folder under
    // their save names (each sample's save path becomes its copy), each
    // impulse-response file into its "IR Samples" subfolder (the settings'
    // path for the save becomes the copy) and each instrument's wallpaper
    // into its "Wallpaper" subfolder (the wallpaper path becomes the copy).
    // With convert (a monolith) a sample that is no WAV or AIFF file is
    // written as a WAV file, and every copy gets its waveform overview
    // beside it. 0, or -1 when a copy could not be written.
    int32_t WriteSamples(Path& folder, bool convert, const std::vector<ConvolutionSettings*>& impulses,
                         const std::vector<Instrument*>& wallpapers, ProgressReporter* reporter);
    // One instrument (the address must hold one) as an instrument file with
    // absolute sample references, for the undo history; 0, or -1 when the
    // file could not be written (a previous file is kept).
    int32_t WriteInstrumentFile(int32_t address, const Path& file);
    // An object of another sampler's library (a converter location),
    // converted into the temporary conversions folder and loaded like a
    // patch file; 15, 16 (the object holds objects), -1 (no usable folder)
    // or the load's result.
    int32_t LoadForeignObject(const Path& source, int32_t address);
    // The converter lists objects inside the request that are more than
    // samples.
    bool IsContainerObject(const SamplerObject& request);
    int32_t PrepareSlotsForLoad(int32_t address);
    int32_t FinishLoadedInstruments(int32_t address, bool bank);
    // The host automation numbers in use before a load (one past the
    // highest), counted while "unwindAutomationIDs" is on.
    int32_t hostParametersInUse = 0;
    bool LoadDefaultMulti(bool xmlOption);
    bool SaveDefaultMulti(bool patchOnly);
    // The output channels into the output configuration file: 0 (also when
    // there is no default folder to write to), or -1 with a message when
    // the file could not be written (a previous file is kept).
    int32_t SaveOutputConfiguration();
    // The samples that the last scans found missing, each with the
    // replacement the user chose (empty when none).
    MissingSampleList& MissingSamples() { return samplePathReplacements; }

    // --- Engine parameters by id ---
    // Reads parameter id (1..192 the tags of the engine-parameter table,
    // 193..327 properties) of the instrument at the address (8192 + k:
    // output channel k) in the form asked for; subIndex names the module
    // or slot, group the group (negative: the instrument context), element
    // a further index of the id's case (1 moves the send-effect ids to the
    // insert chain). A missing target or an id without a case reads as the
    // integer 0. A display text stays valid until this thread's next text
    // read.
    ParameterValue GetParameter(int32_t address, int32_t id, ValueForm form, int32_t subIndex, int32_t group,
                                int32_t element);
    // Rack slot address / 128 holds an instrument under program
    // address % 128 (addresses 8192..8319 ask the output section's slot).
    bool HasInstrument(int32_t address) const override;
    // The cutoff in Hz of the filter (types 2..19) running at insert
    // position slot of group `group` of the instrument at the address, or
    // with a negative group of the instrument itself (8192 + k: of output
    // channel k); 0 where no such filter runs.
    float GetFilterCutoffFrequency(int32_t address, int32_t group, int32_t slot);
    float GetFilterCutoff(int32_t address, int32_t group, int32_t slot)
    {
        return GetFilterCutoffFrequency(address, group, slot);
    }
    // Writes parameter id of the object the address, sub-index, group and
    // element name; the value is in the form given for ids 1..192 (the
    // stored native value follows from the id's row) and as it is stored
    // for the properties, an integer property in the float's bits. A group
    // of 0 or more with an address below 8192 writes that group (with
    // singleGroup) or every group selected for editing, the given group
    // last, and rebuilds what the write changed; a negative group, or an
    // output-section address, writes the instrument's insert or send slot,
    // the instrument, its rack slot or an output channel's insert slot, then
    // brings the running chains or the outputs in line (loadNow passed on).
    // Stores take the engine lock, so that a block sees a value whole.
    // Always 0.
    int32_t SetParameter(int32_t address, int32_t id, ValueForm form, float value, int32_t subIndex, int32_t group,
                         int32_t element, bool singleGroup, bool loadNow) override;
    // The scripts of the instrument at the address, of every instrument of
    // slot address when wholeSlot, or of every instrument for a negative
    // address, with that slot (or the engine) suspended: the system scripts
    // are generated again, and every slot that asks for a restart is
    // compiled from its applied source and started with its init callback,
    // its persistent values carried over.
    void RecompileInstrumentScripts(int32_t address, bool wholeSlot);
    // Generates the system script slots 5..7 of the instrument at the
    // address from its settings and asks them to restart.
    void BuildSystemScripts(int32_t address);
    // Automation's write, kept for the audio thread: made by its next
    // deferred-write step, after the writes kept before it. Waits for no
    // lock on any thread, and allocates nothing but in a write made at
    // once. A write of the event processing of another thread is made at
    // once when the audio thread could have made it (MakeEventWriteAtOnce).
    // False, and counted in refusedAutomationWrites, when the list of its
    // thread is full.
    bool QueueParameterWrite(const ParameterWriteCall& call) override;
    // On the audio thread, at the head of a render call, after each chunk's
    // events (and around each of its writes): hands the host parameter
    // values kept since the last step to their bindings, takes the
    // automation writes of other threads behind its own, then makes the
    // writes waiting in deferredWrites, in their order, while it gets the
    // rebuilds; hands a write that the worker must make on to it, and lets
    // the later ones wait until the worker has.
    void MakeDeferredWrites();
    // The audio thread's part of SetParameter (host form), under the engine
    // lock: every slot applies each kept value to its bindings.
    void ApplyKeptHostParameters();

    // --- Rack and instrument operations (RackOperations.cpp; those that
    // load patch files in formats/RackLoading.cpp) ---
    // Every edit that changes instruments of one slot runs with that slot
    // suspended, one that changes the rack with the engine suspended; names
    // and descriptive fields, which the audio thread never reads, are
    // written with neither. Operations on the rack raise the editor's busy
    // count around their work and end by clearing the status line.
    // Addresses are slot * 128 + program; an empty program (or an address
    // outside the rack) makes the setters do nothing.
    void SetMultiName(const char* text);
    // Does not mark the instrument modified.
    void SetInstrumentName(int32_t address, const char* text);
    // "Empty Instrument" for an empty program or an instrument without name.
    String GetInstrumentName(int32_t address) const;
    // Marks the instrument modified; a group index outside its list names
    // nothing.
    void SetGroupName(int32_t address, int32_t group, const char* text);
    // Where saving would put the instrument, the slot's bank or the multi:
    // the folder of its last load or save and its name made a file name
    // ("Empty Instrument", "Empty Bank", "Empty Multi" without one), with
    // its extension ("vqi", "vqb", "vqm") when asked. A slot that holds no
    // bank has no bank path (empty).
    Path GetInstrumentFilePath(int32_t address, bool withExtension) const;
    Path GetBankFilePath(int32_t slot, bool withExtension) const;
    Path GetMultiFilePath(bool withExtension) const;
    void SetInstrumentIconIndex(int32_t address, int32_t index);
    // A null text leaves its field; the author keeps its first 8
    // characters.
    void SetInstrumentCredits(int32_t address, const char* credits, const char* author);
    // A null URL and negative category numbers leave their fields; the URL
    // keeps its first 85 characters.
    void SetInstrumentInfo(int32_t address, const char* url, int16_t category1, int16_t category2,
                           int16_t category3);
    // The next (forward) or previous patch file of the current one's type
    // ("vqi", "vqm" or "vqb") in its folder, in listing order and wrapping
    // around; empty when the folder holds no other one or the current file
    // is no existing absolute patch file.
    Path FindPatchFileInFolder(const Path& current, bool forward) const;
    // The default instrument in the lowest empty slot, unmuted and with its
    // aux sends at 0: its address, or -1 when every slot is taken.
    int32_t AddDefaultInstrument();
    // The instrument at the address becomes the default instrument
    // ("vantrel_def.vqi" in the preset folder), or an empty instrument with
    // one group when that file is missing or does not load; either way at
    // the default volume, with a fresh undo history and no patch folder.
    void CreateDefaultInstrument(int32_t address);
    // The audio files of the list (converter locations and other files
    // count for nothing) become the default instrument at the address with
    // one zone per file in group 0, side by side over keys 12..119 in list
    // order (108 / n keys each, at least 1; files past key 119 get no
    // zone), velocities 1..127, root key 60 for a single file, else each
    // zone's lowest key; the instrument and group 0 are named after the
    // files, with a fresh undo history. A file that does not load leaves
    // its keys empty. 0; -1 with nothing changed when the list holds no
    // audio file, or when no instrument could be placed.
    int32_t CreateInstrumentFromSamples(int32_t address, const std::vector<Path>& files);
    // The lowest empty slot made an empty bank: the slot, or -1 when every
    // slot is taken.
    int32_t AddEmptyBank();
    // Removes the instrument with its undo history; a slot that held only
    // it becomes an empty slot. Answers 0.
    int32_t DeleteInstrument(int32_t address);
    // Empties slot 0..63 (every program, then the slot's settings). Answers
    // 0.
    int32_t UnloadSlot(int32_t slot);
    // A patch file loaded from the editor into the address (-1: the rack
    // places it); merge adds a multi's instruments to the rack, direct loads
    // without the missing-samples question. Answers the load's result.
    int32_t LoadPatch(int32_t address, bool merge, Path file, bool direct);
    // A new multi: the rack emptied and the default multi loaded into it.
    // Answers 0.
    int32_t ResetToDefaultMulti();
    // With the selection suspended, the group/zone index and the key map of
    // the instrument at the address, of every instrument of slot address
    // when wholeSlot, or of every instrument for a negative address; then
    // their scripts (RecompileInstrumentScripts).
    void RebuildZoneMaps(int32_t address, bool wholeSlot);
    // Replaces the status line (its first 255 characters) and marks it
    // changed for the editor; inside the event processing (the script
    // callbacks' warnings) as TryPostStatusText does.
    void PostStatusText(const char* text) override;
    // The budget of the chunk that ProcessEvents is processing, for the
    // callbacks it runs; none on any other thread.
    ScriptWorkBudget* GetScriptWorkBudget() override;
    void SetScriptNote(NoteRecord* note) override { scriptNote.store(note, std::memory_order_relaxed); }
    NoteRecord* RunningScriptNote() const { return scriptNote.load(std::memory_order_relaxed); }
    // The instrument's performance view goes to its script slot.
    void MakePerformanceView(int32_t address, int32_t slot) override;
    // --- What the scripts' built-in variables read (EngineScriptState.cpp) ---
    int32_t GetScriptController(int32_t channel, int32_t controller) const override;
    bool IsScriptControllerTouched(int32_t channel, int32_t controller) const override;
    uint32_t GetKeyDurationCount(int32_t key) const override;
    ScriptTransport GetScriptTransport() const override;
    int32_t GetSlotType(int32_t slot) const override;
    int32_t GetScriptGroupCount(int32_t address) const override;
    int32_t GetScriptZoneCount(int32_t address) const override;

    // --- Engine-wide operations ---
    // A rate below 10 is taken as 44100 (every time); a rate equal to the
    // current one changes nothing. A new rate reaches the running objects
    // of every group and chain, with the other rebuilds held off. A rate
    // handed on to the worker and not applied yet is dropped: the one given
    // here came later. Never waits for a load on another thread: a rate
    // given during one is handed on to the worker, and the blocks wait
    // silent until it is applied; the rate in force given then, with no
    // other rate handed on, changes nothing and the blocks keep sounding.
    void SetSampleRate(int32_t rate);
    // On the audio thread, for the rate the host's time information brings:
    // a rate that would change the engine rebuilds what it scales, which
    // allocates, so it is handed on to the parameter-job worker. Answers
    // whether a handed-on rate waits (the block must render nothing), false
    // once the rate is the engine's. Never waits for the job table: a table
    // that is full or held by another thread hands it on at a later call.
    bool HandOnSampleRate(int32_t rate);
    // Whether a rate handed on to the worker waits to be applied: the blocks
    // render nothing until it is. Gives the post or the wake-up the hand-on
    // owes; allocates nothing and never waits.
    bool WaitsForHandedOnRate();
    // The worker's part: applies the rate handed on, unless a rate given
    // since took its place.
    void ApplyHandedOnSampleRate();
    // Changes of 0.001 BPM or less are ignored; answers whether the tempo
    // changed. In every instrument that runs modules a change rebuilds the
    // tempo-synchronised groups, and the chains that hold a
    // tempo-synchronised effect; while another thread rebuilds, the change
    // waits for a later call. On the audio thread, rendering in real time,
    // the chains' rebuild, a long piece of work that takes locks other
    // threads hold (a convolution's), is handed on to the parameter-job
    // worker: the chains play with the old tempo's settings until it has
    // run, and one rebuild waiting serves every later change, reading the
    // tempo when it runs.
    bool SetTempo(float bpm);
    // The running chains of every instrument with a tempo-synchronised
    // effect take the current tempo, which settles a rebuild handed on to
    // the worker; waits for a rebuild running on another thread.
    void RebuildTempoSyncedChains();
    // The worker's part: the chains' rebuild handed on, for the tempo now
    // in force; nothing when none is owed any more (a bounce made it).
    void RebuildChainsForHandedOnTempo();
    // The running chains of the instruments and of the outputs take the
    // records again, for the current rate: their objects' settings are made
    // for it and the latencies follow. Waits for a rebuild running on
    // another thread.
    void RebuildRunningChains();
    void UpdateActiveModulesFlag();
    // -1 marks the multi; an address 0..8191 holding an instrument marks and
    // answers it; anything else answers null.
    Instrument* MarkModified(int32_t address);
    void SetHostObject(EngineHost* host) { hostObject = host; }
    float GetHostValue() const;
    void RequestGuiRefresh();
    // The path when it exists, else the replacement the user chose for it
    // when that exists, else an empty path.
    Path ResolveSamplePath(const Path& path) const;
    // The same search under the name the browser and editor views use.
    Path LocateMissingSample(const Path& path) const { return ResolveSamplePath(path); }
    // A yes/no question through the attached editor; no without one.
    bool AskYesNo(const char* text);
    bool SkipsVolatileSamples() const override { return skipVolatileSamples; }
    // Sets flush-to-zero and denormals-are-zero on the calling thread;
    // false without SSE.
    static bool EnableFlushToZero();
    static void WriteXmlHeader(String& text);
    // The next event identifier: positive, restarting at 1 after INT32_MAX.
    int32_t NewEventId() override;

    // --- Slots ---
    // Points the slot at the output a reference names, touching neither
    // buffers nor instruments (the patch loader applies it afterwards).
    void SetSlotOutputByRef(int32_t slot, int32_t reference);
    // Empties the automation lookup of a slot 0..63, or of all with -1.
    void ClearSlotAutomation(int32_t slot);
    // --- Automation objects and their lookup ---
    // Rebuilds the lookup of slot 0..63 (negative: all) from the automation
    // lists of the slot, its used instruments and their groups, holding the
    // engine lock throughout when takeLock.
    void RebuildAutomationLookup(int32_t slot, bool takeLock);
    // Appends an object to the list its tag and group choose (the rack
    // slot's for slot parameters, else the instrument's or its group's) and
    // rebuilds the slot's lookup; nothing for an empty slot.
    void AddAutomationObject(int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain, int32_t tag,
                             int32_t adressMode, int32_t adress);
    // Removes the first matching object of that list and rebuilds the
    // slot's lookup.
    void RemoveAutomationObject(int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain, int32_t tag,
                                int32_t adressMode, int32_t adress);
    // The editor's assignment: for the instrument level (negative group)
    // one object; for a group, one in each group of the instrument that is
    // that group or selected for editing, in list order. 0.
    int32_t AddAutomation(int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain, int32_t tag,
                          int32_t adressMode, int32_t adress);
    // Removes the assignment from the given group (or the instrument) only.
    // 0.
    int32_t RemoveAutomation(int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain, int32_t tag,
                             int32_t adressMode, int32_t adress);
    // A parameter was set: every matching object takes the value, and the
    // host hears of it once through the first host-parameter object.
    void UpdateAutomationValue(float value, int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain,
                               int32_t tag);
    // Every object of the instrument at address and of its groups takes its
    // target's value again and starts soft take-over anew; with wholeSlot,
    // those of the address's whole slot (its own objects, then each used
    // program's); with a negative address, those of every slot.
    void ResetAutomationState(int32_t address, bool wholeSlot);

    // --- Zones and groups of an instrument address ---
    // Gives zone z of the instrument its sample from the pool (releasing the
    // one it had), asking whether to go on when the file cannot be loaded;
    // on success converts the zone's positions to frames of the loaded
    // sample, fixes the group's channel count, prepares the analyses of the
    // group's playback mode, gives loops default positions unless keepLoops
    // and fits the loops to the sample. Answers a ZoneSampleResult. The
    // patch folder is not used.
    int32_t LoadZoneSample(int32_t address, int32_t z, const Path& path, const Path& patchFolder, bool loadPurged,
                           bool keepLoops, bool passOn);
    // As LoadZoneSample, going on where it would ask (as after a yes): for
    // the engine's own recovery, which has nobody's question to put.
    int32_t LoadZoneSampleUnasked(int32_t address, int32_t z, const Path& path, bool loadPurged, bool keepLoops,
                                  bool passOn);
    // Gives every zone whose streamed sample (not purged) is the file at
    // path (every one for an empty path) of the instrument at the address
    // (of every instrument for a negative address) its sample loaded anew
    // from the file, under the preload rule and at the start now in force,
    // the positions kept and the imported (volatile) mark kept; a zone whose
    // file no longer loads keeps the sample it has. The busy flag is raised
    // meanwhile. The caller suspends the engine around it. Answers 0.
    int32_t ReloadStreamedSamples(Path file, int32_t address);
    static int32_t StreamPreloadBytes(const Instrument& instrument, const Group& group);

    // --- Sample purge and reload (SamplePurge.cpp) ---
    // The Purge menu's modes: 1 update the pool (played purged samples load,
    // unplayed loaded ones are purged), 2 purge all, 3 reload all; over every
    // slot (negative target), slot target, or with single the instrument at
    // address target. Runs with the slot or the engine suspended, in the
    // progress window when more than 8 MiB must load; zone and sample
    // objects stay, only data comes and goes. Zones without sample are
    // passed over.
    void PurgeSamples(int32_t target, bool single, int32_t mode);
    void RunSamplePurge(int32_t target, bool single, int32_t mode, int32_t zoneTotal, ProgressReporter* reporter);
    // Gives every zone of the instrument (of group group only, or with
    // selectedOnly of the groups selected for edit; every zone for a
    // negative group) whose sample is not purged its sample loaded anew from
    // the file, the positions and the imported mark kept. Zones whose file
    // no longer loads are removed. With the slot suspended, in the progress
    // window unless direct, no editor is attached or the caller is not the
    // editor's thread (OnEditorThread). Answers 0.
    int32_t ReloadSamplesWithProgress(int32_t address, int32_t group, bool selectedOnly, bool direct,
                                      bool allowExtra);
    int32_t ReloadSamples(int32_t address, int32_t group, bool selectedOnly, ProgressReporter* reporter,
                          bool allowExtra);
    void ReloadInProgressWindow(int32_t address, int32_t group, bool selectedOnly, bool allowExtra);
    // A playing preview (state 2) is asked to stop (4); answers the state.
    int32_t RequestPreviewStop();

    // --- Batch re-save (formats/PatchResave.cpp) ---
    // Appends the patch files (by extension) of the folder and, depth first,
    // of its subfolders (symbolic links to folders are not followed).
    void CollectPatchFiles(const Path& folder, std::vector<Path>& patches, ProgressReporter* reporter);
    // Pass 0 collects the folder tree's patch files into the list and checks
    // them for missing samples: 1 when some are missing (listed in
    // MissingSamples()). Otherwise, and in pass 1 over the list, each
    // first-generation or header-less file is loaded into an emptied rack
    // with the default multi and saved in place (absolute sample paths with
    // option); a file that does not load is left as it was and named on
    // the status line. The rack ends at the default multi; answers 3.
    int32_t ResavePatches(const Path& folder, bool option, ProgressReporter* reporter, std::vector<Path>& patches,
                          int32_t pass);
    // The editor's command: both passes in the progress window, the
    // missing samples shown between them. 0 without an editor, 2 when the
    // user cancels at the missing samples, else ResavePatches' answer.
    int32_t BatchResaveWithProgress(const Path& folder, bool option);

    // --- Queries of the rack views and the script built-ins (EngineQueries.cpp) ---
    // Sounding voices: engine-wide for a negative target, else of an address
    // 0..8191 (perAddress) or a slot 0..63; 0 for any other.
    int32_t GetPlayedVoices(int32_t target, bool perAddress) const override;
    // The slots 0..63 that are not empty, bit s for slot s, read under the
    // engine lock: a load on another thread fills and empties them.
    uint64_t GetNonEmptySlots();
    // The scope of the next six: with byAddress the instrument at address
    // target, else slot target's used programs, every slot for a negative
    // target. Zones without sample count for none of them.
    // 0 no zones (or a negative target), 1 none purged, 2 some, 3 all.
    int32_t GetPurgeState(int32_t target, bool byAddress);
    // Bytes of sample data, a sample shared within the scope counted once.
    double GetSampleMemorySize(int32_t target, bool byAddress);
    // 1 when some zone plays an imported sample not saved yet.
    int32_t HasVolatileSamples(int32_t target, bool byAddress);
    // Some zone in the scope plays a sample of an installed content
    // library: the library's samples stay where it keeps them, so what the
    // scope holds may only be saved as a patch that refers to them.
    bool RequiresPatchOnlySave(int32_t target, bool byAddress);
    // Some zone in the scope plays an imported sample not saved yet that
    // lies in no installed content library: a patch-only save would lose it.
    bool HasVolatileSamplesOutsideLibraries(int32_t target, bool byAddress);
    // The slots' activity displays and the samples' played marks cleared.
    void ResetSampleUseMarkers(int32_t target, bool byAddress);
    void RebuildGroupZoneMaps(int32_t address);
    // The first zone of the group marked as its reference zone, or -1.
    int32_t FindReferenceZone(int32_t address, int32_t group) const;
    // The first group of that exact name, or -1.
    int32_t FindGroupByName(int32_t address, const char* text) const override;
    // "<non-existing group>" for a group the address does not hold.
    void GetGroupName(int32_t address, int32_t group, char* text, std::size_t size) const override;
    // Slices of zone z (negative: the group's reference zone); 0 without.
    int32_t GetSliceCount(int32_t address, int32_t group, int32_t z) const override;
    // Start and length of a slice of the group's reference zone in
    // microseconds at the engine's rate, the length at the running slice
    // source's time scale; 0 unless the group plays slices.
    int32_t GetSliceStart(int32_t address, int32_t group, int32_t slice) const override;
    int32_t GetSliceLength(int32_t address, int32_t group, int32_t slice) const override;
    // Slice loop 0..8 of the group's reference zone, null without slices.
    const SampleLoop* GetSliceLoop(int32_t address, int32_t group, int32_t loop) const;
    // That loop's start, end or count for the scripts' loop queries: 0
    // without the sliced reference zone, -1 for a loop that does not play
    // and for an index outside the slice loops 0..7.
    int32_t GetSliceLoopValue(int32_t address, int32_t group, int32_t loop, int32_t field) const override;
    // --- Engine parameters and worker jobs for the scripts
    // (EngineScriptParameters.cpp) ---
    uint32_t ReadEngineParameter(int32_t address, int32_t id, int32_t module, int32_t group, int32_t sub) override;
    void ReadEngineParameterText(int32_t address, int32_t id, int32_t module, int32_t group, int32_t sub, char* text,
                                 std::size_t size) override;
    void WriteEngineParameter(int32_t address, int32_t id, float value, int32_t module, int32_t group,
                              int32_t sub) override;
    float GetMasterVolumePosition() const override;
    void SetMasterVolumePosition(float position) override;
    void GetMasterVolumeText(char* text, std::size_t size) const override;
    float GetMasterTuneFactor() const override;
    void SetMasterTuneFactor(float factor) override;
    int32_t GetScriptSlotMidiChannel(int32_t slot) const override { return GetSlotMidiChannel(slot); }
    void SetScriptSlotMidiChannel(int32_t slot, int32_t channel) override;
    int32_t GetOutputIdentifier(int32_t position) const override;
    // On the audio thread the post never waits: a job the job table is busy
    // for waits in waitingScriptJobs, behind the jobs waiting there, for a
    // later post or render call. A path longer than ScriptJobPathLimit is
    // refused with a status text, never cut.
    bool PostScriptJob(int32_t kind, int32_t address, const char* path, int32_t first, int32_t second, int32_t third,
                       float value) override;
    // Posts the waiting script jobs, oldest first, until the table is busy
    // or full; the audio thread calls it in each render call.
    void HandOnScriptJobs();
    void GetScriptFolder(int32_t address, int32_t code, char* text, std::size_t size) const override;
    // The analyses the group's playback mode plays a sample with, made where
    // the sample lacks them: grains for the tone and time machines, slices
    // for the second time machine.
    static void PrepareSampleAnalyses(const Group& group, Sample& sample);
    // Clears the selection of every zone of the instrument (of every
    // instrument of slots 0..63 for a negative address) and its master zone.
    void DeselectZones(int32_t address);
    // Fixes group g's channel count: -1 without change when the group holds
    // zones and already has another count; otherwise 0, with the routing
    // made anew when the count changed; syncPanners brings the Surround
    // Panners behind the groups to the counts. passOn is not used yet.
    int32_t SetGroupChannelCount(int32_t address, int32_t g, int32_t channels, bool syncPanners, bool passOn);

    // --- The zone map editor (ZoneSelection.cpp, ZoneRanges.cpp,
    // ZoneMembership.cpp). Zone and group indexes must be valid; selection
    // never marks modified. ---
    void SelectAllZones(int32_t address);
    // The zone alone selected and in focus; its first playing loop chosen
    // when none is; its group made active with mapEditAutoSelectGroups.
    void SelectSingleZone(int32_t address, int32_t z);
    // Deselecting passes the focus to the next selected zone (wrapping).
    void ToggleZoneSelection(int32_t address, int32_t z);
    // The arrow keys: to the nearest zone in the step's direction from the
    // selection's outermost zone; extend adds it to the selection.
    void MoveZoneSelection(int32_t address, bool extend, int32_t keyStep, int32_t velocityStep);
    // Ctrl+arrow keys: moves (or with resize widens or narrows by the upper
    // bound) every selected zone one step; rebuilds the zone maps when a
    // bound changed.
    void NudgeSelectedZones(int32_t address, bool resize, int32_t keyStep, int32_t velocityStep);
    // Value codes 0..11: low/high key, low/high velocity, root key, the
    // fades at low key, high key, low velocity, high velocity (whole
    // numbers: truncated toward zero, NaN as 0, then held to their range),
    // then volume, pan and tune. The two fades of an axis stay within
    // 0..width together. Answers, for the bounds (0..3), whether the old
    // value differed from the one given; rebuild then rebuilds the zone
    // maps.
    int32_t SetZoneRangeValue(int32_t address, int32_t z, int32_t code, float value, bool rebuild);
    void ClearZoneFades(int32_t address, int32_t z, bool velocity);
    void AutoCrossfadeZone(int32_t address, int32_t z, bool velocity, bool adjustOthers);
    // The only zone of group g, -1 for none or several.
    int32_t FindSingleZoneOfGroup(int32_t address, int32_t g);
    // The group of the first zone whose ranges hold the key and velocity.
    int32_t FindGroupAtKeyVelocity(int32_t address, int32_t key, int32_t velocity);
    // The selected zones with their samples, the emptied groups' channel
    // counts with them; nothing stays selected.
    void RemoveSelectedZones(int32_t address);
    // -1, nothing changed, when the target group plays another channel
    // count; the target takes the zone's count when it had none, the source
    // loses it with its last zone, and the target's playback mode gets its
    // analyses.
    int32_t MoveZoneToGroup(int32_t address, int32_t z, int32_t target);
    // Every Surround Panner of a group takes the group's channel count as
    // its source count, those of the instrument the first known group's.
    void SyncSurroundPannerChannels(int32_t address);

    // --- The group editor (GroupOperations.cpp) ---
    // A new "empty group" (source -1) or a duplicate of group source at the
    // end of the list, in the edit set only when every group is: its index,
    // or -1.
    int32_t AddGroup(int32_t address, int32_t source);
    // 0 removed; -1 no instrument or bad index; -2 fewer than two groups;
    // -3 the group has zones. Marks the instrument modified in every case
    // with an instrument.
    int32_t RemoveGroup(int32_t address, int32_t g);
    // Every group without zones, but never the last one.
    void PurgeEmptyGroups(int32_t address);
    // The groups selected in the group editor, or the active one, with
    // their zones when the user agrees; never every group.
    void RemoveSelectedGroups(int32_t address);
    int32_t SetActiveGroup(int32_t address, int32_t g);
    // The audition switches: notes start only zones of the groups selected
    // in the group editor and the active group, or only selected zones.
    bool SetGroupSolo(int32_t address, bool on);
    bool SetZoneSolo(int32_t address, bool on);
    // -1 without instrument or for an index outside 0..63.
    int32_t SetVoiceGroup(int32_t address, int32_t index, const VoiceGroup& record);
    // A zone in group g playing the sample at location: its index, or -1
    // (nothing left behind). Converted objects are refused in a streaming
    // group that has zones.
    int32_t AddSampleZone(int32_t address, Path location, int32_t g, bool rebuild);

    // --- Zone and group copy and paste (ClipboardOperations.cpp) ---
    // The selected zones that have a sample, with their slices, go to the
    // clipboard; without one the clipboard keeps what it held.
    void CopySelectedZones(int32_t address);
    // The zones of the clipboard's zone block join group g, each loading
    // its sample from its stored location, with the slot suspended. A zone
    // whose sample is refused or does not load is left out; the others are
    // pasted. A refused block pastes nothing.
    void PasteZones(int32_t address, int32_t g);
    // The groups selected in the group editor and the active group go to
    // the clipboard, with their zones that have a sample.
    void CopySelectedGroups(int32_t address);
    // Appends a group for every image of the clipboard's group block, with
    // the zones of its records when withZones; a group that cannot be added
    // is left out with its zones.
    void PasteGroups(int32_t address, bool withZones);

    // --- Modulators of the groups selected for edit (ModulatorEditOperations.cpp) ---
    // The source group (the one the calling panel edits) is the model: another
    // selected group takes part only where it holds the module the target
    // names (the same effect in that insert slot, or the same modulator in
    // that modulator slot; a module index below 0 names none) and, for the
    // target and remove operations, a modulator matching the source's. Each
    // operation holds the rebuilds throughout, changes the records (and
    // returns removed ones to the heap) under the engine lock and rebuilds
    // each changed group after. A group without a free slot, a heap without
    // room, a full target list or a missing match leaves that group out.
    // All mark the instrument modified; the target and remove operations
    // answer -1, changing nothing else, when the source group's modulator is
    // missing or not active. Otherwise 0.
    int32_t AddInternalModulator(int32_t address, int32_t sourceGroup, int32_t kind, int32_t subtype, int32_t tag,
                                 int32_t module);
    int32_t AddInternalModulatorTarget(int32_t address, int32_t sourceGroup, int32_t m, int32_t tag, int32_t module);
    int32_t AddExternalModulator(int32_t address, int32_t sourceGroup, int32_t source, int32_t cc, int32_t tag,
                                 int32_t module);
    // Target t of the modulator, or the whole modulator for a negative t or
    // its only target; a t at or past the count removes nothing. Either way
    // the group's automation is pruned and the group rebuilt.
    int32_t RemoveInternalModulatorTarget(int32_t address, int32_t sourceGroup, int32_t m, int32_t t);
    // Only a negative t removes (the whole modulator).
    int32_t RemoveExternalModulator(int32_t address, int32_t sourceGroup, int32_t m, int32_t t);

    // --- Effect slots of the chains (EffectEditOperations.cpp) ---
    // Records change, and go back to the heap, under the engine lock while
    // the rebuilds are held; the running chain is rebuilt after. A slot or
    // channel index outside its chain and a heap without room change
    // nothing.
    //
    // The effect (type, and the filter type for a Filter) goes into the slot
    // of every selected group where that slot is empty; a second Surround
    // Panner is refused per group. The unused argument is kept for the
    // callers.
    void AddGroupInsertEffect(int32_t address, int32_t unused, int32_t slot, int32_t type, int32_t filterType);
    // Replaces the slot's effect; a second Surround Panner is refused. Only
    // the send-capable types keep their dry signal in an insert slot.
    void SetInstrumentInsertEffect(int32_t address, int32_t slot, int32_t type, int32_t filterType);
    // Send-capable types (14..20) only, without dry signal.
    void SetSendEffect(int32_t address, int32_t slot, int32_t type);
    // Output channel 0..63 in use, slot 0..3; no Surround Panner. Marks
    // nothing modified.
    void SetOutputInsertEffect(int32_t channel, int32_t slot, int32_t type, int32_t filterType);
    void ClearOutputInsertEffect(int32_t channel, int32_t slot);
    // Removes group g's effect in the slot and the same effect from that
    // slot of every other selected group; g itself only when selected.
    void RemoveGroupInsertEffect(int32_t address, int32_t g, int32_t slot);
    void RemoveInstrumentInsertEffect(int32_t address, int32_t slot);
    void RemoveSendEffect(int32_t address, int32_t slot);
    // Moves the effect of slot `from` to the insertion position `to`
    // (0..8, between slots): it ends in slot `to`, or `to` - 1 when moving
    // down; the slots between shift by one, empty ones too. Automation (and
    // a group's modulation targets) follow their effects, and the running
    // objects follow with their state. An empty `from` moves nothing. A
    // group move reaches every selected group when their chains hold the
    // same effects, else only group g (when selected).
    void MoveGroupInsertEffect(int32_t address, int32_t g, int32_t from, int32_t to);
    void MoveInstrumentInsertEffect(int32_t address, int32_t from, int32_t to);
    // Targets on insert effect parameters of slot oldSlot move to newSlot,
    // each at most once per move: changed holds the keys (modulator * 65536
    // + target; external modulators count from 16) already moved.
    void RetargetModulation(int32_t address, int32_t g, int32_t newSlot, int32_t oldSlot,
                            std::vector<int32_t>& changed);
    // The same for the automation of the instrument's insert chain (g < 0)
    // or of group g's (its own list, and the instrument's objects for it).
    void RetargetAutomation(int32_t address, int32_t g, int32_t newSlot, int32_t oldSlot,
                            std::vector<const AutObj*>& changed);

    // --- Rack-slot settings and voice limits (RackSlotSettings.cpp);
    // slots outside 0..63 are ignored ---
    // 0 for an empty slot, the current program of a bank, -1 for a slot
    // with one instrument.
    int32_t GetActiveSlotProgram(int32_t slot);
    // Only a bank changes program.
    void SetSlotProgram(int32_t slot, int16_t program);
    // 0 omni, 1..64 engine channel + 1 (clamped); nothing while
    // midiChannelsLocked.
    void SetSlotMidiChannel(int32_t slot, int32_t channel);
    int32_t GetSlotMidiChannel(int32_t slot) const override;
    void SetSlotOutput(int32_t slot, int32_t output);
    int32_t GetSlotOutput(int32_t slot) const;
    int32_t GetSlotOutputChannelCount(int32_t slot) const;
    void SetSlotMute(int32_t slot, bool on);
    // With the soloMode preference 0 the other slots lose their solo.
    void SetSlotSolo(int32_t slot, bool on);
    void GetSlotMuteSolo(int32_t slot, bool& silenced, bool& soloed) const;
    int32_t ClearSlotMuteSolo(int32_t slot);
    void SwapSlotPrograms(int32_t slot, int32_t mode, int32_t a, int32_t b);
    // The voice limit of slot target (a bank's own, or its one
    // instrument's), or of the instrument at address target; then the pool
    // follows.
    void SetMaxVoices(int32_t target, bool byAddress, int32_t limit);
    // The sum of the slots' limits, at least 16, plus 16. A slot's limit
    // is stored as a patch gives it: it counts no fewer than 0 and no more
    // than MaxPooledSlotVoices voices here.
    int32_t ComputeVoicePoolSize() const;
    static constexpr int32_t MaxPooledSlotVoices = 1024;
    // Resizes the voice pool when its size no longer fits the limits, with
    // the engine suspended (useSuspend) or under the engine lock; an
    // unchanged size costs nothing.
    void UpdateVoicePoolSize(bool useSuspend);
    // Negative values leave their field; a new key switch or transpose
    // rebuilds the zone maps, new ranges alone do not.
    void SetInstrumentKeySettings(int32_t address, int32_t keySwitch, int32_t lowKey, int32_t highKey,
                                  int32_t lowVelocity, int32_t highVelocity, int32_t transpose, bool setTranspose);
    void SetVoiceGroupZeroKillMode(int32_t address, int32_t mode, int32_t fadeTime);
    void SetInstrumentPreloadSize(int32_t address, int32_t size);
    // The names the instrument options dialog calls these by.
    void SetInstrumentKeyProperties(int32_t address, int32_t keySwitch, int32_t lowKey, int32_t highKey,
                                    int32_t lowVelocity, int32_t highVelocity, int32_t transpose, bool setTranspose)
    {
        SetInstrumentKeySettings(address, keySwitch, lowKey, highKey, lowVelocity, highVelocity, transpose,
                                 setTranspose);
    }
    void SetInstrumentVoiceStealing(int32_t address, int32_t mode, int32_t fadeTime)
    {
        SetVoiceGroupZeroKillMode(address, mode, fadeTime);
    }
    void SetInstrumentInfoTexts(int32_t address, const char* credits, const char* author)
    {
        SetInstrumentCredits(address, credits, author);
    }
    void SetInstrumentWebInfo(int32_t address, const char* url, int32_t category1, int32_t category2,
                              int32_t category3)
    {
        SetInstrumentInfo(address, url, int16_t(category1), int16_t(category2), int16_t(category3));
    }
    void SetInstrumentCategoryIcon(int32_t address, int32_t index) { SetInstrumentIconIndex(address, index); }
    int32_t ReloadZoneSample(const Path& file, int32_t address) { return ReloadStreamedSamples(file, address); }
    // The preview gain from the previewVolume preference.
    void ApplyPreviewVolume();
    // Engine outputs 0..15 to host outputs 0..15, the others to none.
    void ResetHostOutputMap();
    // Set by the editor while it loads into a slot it set up: the slot keeps
    // its MIDI channel.
    bool midiChannelsLocked = false;

    // --- The output section (OutputChannelEdits.cpp) ---
    // The editor's changes of the 64 output records and of the host routing
    // of the engine channels. Volume, name and routing are single stores
    // under the engine lock. The three structural changes run with the
    // engine suspended and keep every rack slot on the physical output it
    // was on and every surviving channel on its host output; they refuse
    // (with a message, changing nothing) what would need more than 64
    // channels or remove the last ordinary output. An output index or
    // position that names no record in use, and a count below 1, are
    // ignored without a message.
    static constexpr int32_t OutputNameLimit = 16;
    // The gain becomes the output's volume, which the mixer ramps to; the
    // flag is not used.
    void SetOutputLevel(int32_t output, float gain, bool flag);
    // The first 16 characters of the text.
    void RenameOutput(int32_t output, const char* text);
    // Channels added at the end of the output are not routed to the host;
    // those removed from its end lose their routing.
    void SetOutputChannelCount(int32_t output, int32_t count);
    // A new output "<new>" of count unrouted channels right after the one at
    // the position; never after position 63.
    void InsertOutput(int32_t position, int32_t count);
    // Slots on the deleted output move to the one before it (output 0 when
    // the first goes).
    void DeleteOutput(int32_t output);
    // Host output 0..31 of engine channel 0..63; 64 (or any value outside
    // 0..31) leaves the channel unrouted.
    void SetPhysOutMapping(int32_t channel, int32_t hostChannel);

    // --- Group output routing and level meters (GroupRoutingMeters.cpp) ---
    // The level code (0 off, 1..6 = 1/64, 1/16, 1/4, 1, 2, 4) from group
    // channel c to output channel o in the table that the instrument's
    // output channel count selects; 0 for a count outside 1..16, an address
    // or group that names none, or a cell outside the table. Read by the
    // voices' mix on the audio thread: it takes no lock.
    int32_t GetGroupOutputRouting(int32_t address, int32_t group, int32_t c, int32_t o);
    // One cell under the engine lock; the other cell of its byte keeps its
    // value. Nothing is rebuilt or marked modified.
    void SetGroupOutputRouting(int32_t address, int32_t group, int32_t c, int32_t o, int32_t code);
    // Each read takes the meters' held peaks (the next read of a meter sees
    // only what arrived since) and answers 0. The slot's levels go to its
    // display levels, one per channel of its output.
    int32_t ReadSlotLevels(int32_t slot);
    // 16 levels: of the active group of the edited instrument, and the two
    // banks of the surround panels.
    int32_t ReadActiveGroupLevels(float* levels);
    int32_t ReadSurroundMeters(float* levels);
    int32_t ReadSurroundMeters2(float* levels);
    // 8 levels of each bank of the send-levels panels.
    int32_t ReadSendMeters(float* levels);
    int32_t ReadSendMeters2(float* levels);
    // Engine output channel 0..63; 0 for any other.
    float ReadOutputLevel(int32_t channel);

    // --- What the effect panels read and set (EffectViewServices.cpp) ---
    // A slot is named by the instrument address (8192 + k: insert slot of
    // output channel k), a group (0 or more: its insert slot) or the
    // instrument's insert (insert set) or send slot. The convolution calls
    // act only on a slot that holds a convolution; the others are ignored
    // (the envelope and path readers then answer nothing, the mismatch 0).
    // The 8 envelope times and levels of the slot's settings, then its
    // chain rebuilt; envActive stays. 0.
    int32_t SetConvolutionEnvelope(int32_t address, int32_t slot, bool insert, const float* times,
                                   const float* levels);
    // The running convolution hands its pending settings to the library: 0,
    // or -1 without the library.
    int32_t CommitConvolutionChanges(int32_t address, int32_t slot, bool insert);
    // The slot's impulse-response file, then its chain rebuilt (rebuild
    // makes the objects take the settings now). -1 with nothing changed
    // for an instrument slot without effect or an address without
    // instrument or output; else 0.
    int32_t SetImpulseResponseFile(int32_t address, Path file, int32_t slot, bool insert, bool rebuild);
    // The next (or previous) audio file in the folder of the slot's
    // impulse response, wrapping around.
    void StepImpulseResponseFile(int32_t address, int32_t slot, bool insert, bool forward);
    // The file the slot's running convolution loaded; empty without one.
    Path& GetLoadedImpulseResponsePath(Path& path, int32_t address, int32_t slot, bool insert);
    int32_t GetImpulseResponseMismatch(int32_t address, int32_t slot, bool insert);
    // The slot holds a surround panner whose speakers are not the rack
    // slot's output channels; false for an empty slot or another effect.
    bool SpeakerCountDiffers(int32_t address, int32_t group, int32_t slot);
    // The current place of a source of the slot's surround panner: of a
    // voice playing the group when one runs it, else of the group's or
    // instrument's own; x and y untouched without one.
    void GetSurroundSourcePosition(int32_t address, int32_t group, int32_t slot, int32_t source, float& x,
                                   float& y);
    // The magnitude response of the slot's running filter at count points
    // on a logarithmic axis: 0, or -1 when no filter runs there.
    int32_t GetFilterResponse(int32_t address, int32_t group, int32_t slot, int32_t count, double* response);
    // The gain reduction in dB (0 or below) of the slot's limiter; for a
    // group the deepest over its sounding voices. 0.0 where none runs.
    float GetLimiterReduction(int32_t address, int32_t group, int32_t slot);
    // The delay of the engine's output behind its input: the largest
    // instrument latency plus the output chains' latency, in milliseconds.
    float GetLatencyMs() const;
    // Copies the status line once per posted text: 1 when it did.
    int32_t TakeStatusText(String& text);
    // The negated mark count, counted down by one per call while above 0.
    int32_t TakeOverloadMark();
    // The minimum and maximum per column of the response the slot's running
    // convolution holds, its channels mixed; into split where the library
    // says its early part ends (a fraction of the response). Columns share
    // the frames evenly, each folding at least the frame under it. With no
    // response loaded every column is (0, 0) and the split -1; with an
    // empty one the peaks are untouched. 0.
    int32_t GetImpulseResponsePeaks(int32_t address, float* peaks, int32_t columns, float* split, int32_t slot,
                                    bool insert);

    // --- What the editor's views show (ModulationMonitor.cpp, ViewDisplayData.cpp, formats/containers/BrowserLocations.cpp) ---
    // Where modulation takes parameter id (its module slot or internal
    // modulator given by the sub-index) in the voices of group g of the
    // instrument at address, as a fader position; -1 when the id is not
    // monitored, the sub-index is outside its range, no voice plays the
    // group, or no value came since the monitor turned to the pair. A query
    // for another pair than the watched one turns the monitor to it.
    float GetModulationMonitorValue(int32_t address, int32_t group, int32_t subIndex, int32_t id);
    // The knobs' name for it: the live value their indicators show.
    float GetLiveModulatedValue(int32_t address, int32_t group, int32_t subIndex, int32_t id)
    {
        return GetModulationMonitorValue(address, group, subIndex, id);
    }
    // The names of the first four host MIDI ports that feed the engine into
    // names[0..3], the rest "not available"; answers the number named.
    int32_t GetMidiInputPortNames(String* names);
    // A zone of group g holds a sample outside plain files and containers,
    // which disk streaming cannot read; false without instrument (and for
    // the output section's addresses unless allowed).
    bool HasSampleWithSpecialPath(int32_t address, int32_t group, bool allowOutputSection);
    // The preview gain, kept as the previewVolume preference (hundredths
    // of a dB of attenuation, 6 dB per halving); a gain of 0 stays muted.
    void SetPreviewVolume(float gain);
    // The entries of a converter location (path kinds 1 and 3) or of a
    // folder inside a container (kind 2) into the browser's array; 0 for
    // other kinds and for anything that cannot be opened. Defined by the
    // patch-file layer.
    int32_t ListLocationEntries(const Path& path, BrowserListEntry* entries);
    // The sub-folders of a converter location (kind 3) or container folder
    // (kind 2).
    static int32_t ListLocationFolders(const Path& path, int32_t kind, BrowserListEntry* entries);

    // The minimum and maximum per display column and channel of a zone's
    // sample, as 16-bit values / 32768: below 128 frames per column from the
    // file's frames, from 128 on from the 128-frame overview. The zoom is
    // lowered as far as the whole sample still fills the columns. -1, the
    // request untouched, for a zone without sample; else 0.
    int32_t GetZoneWaveformPeaks(WaveformPeakRequest& request);
    // The state bytes of the first (or second) key table.
    int32_t GetKeyStates(uint8_t* out, bool second);
    // Clears the keys released since the last call (every key with force).
    int32_t ClearKeyStates(bool force);
    // 1 for the keys zones play, 2 for key-switch ranges, else 0; -1 (all 0)
    // for an empty slot, one without programs or a missing instrument.
    int32_t GetSlotKeyMap(int32_t slot, uint8_t* out);
    // The modulation wheel (0..1) and pitch bend (-1..1) of the slot's MIDI
    // channel (omni: channel 0). 0.
    int32_t GetSlotWheelValues(int32_t slot, float& modulation, float& bend);
    // The rack's save command over the slot's last file: SavePatchFile with
    // the slot's saved option and flag, no direct sample writes. Defined by
    // the patch-file layer.
    int32_t SavePatch(int32_t slot, const Path& file, const Path& folder, int32_t option, bool flag, int32_t program);
    // The quick-search scan under the progress window; unless skip, with the
    // four format options (samples, instruments, banks, multis). Nothing
    // without an editor. Defined by the patch-file layer.
    void RunQuickSearchScan(bool skip, bool samples, bool instruments, bool banks, bool multis);

    // --- Script slots (ScriptSlotOperations.cpp) ---
    // A negative address names the multi's slots, 0..8191 an instrument's;
    // n is 0..7. The setters reach an instrument's slot without asking
    // whether it exists; the others need a compiled script and answer 0
    // (or do nothing) without one.
    //
    // Stores the source; with apply the slot is recompiled (for an
    // instrument with its zone maps rebuilt), without it only marked as
    // edited.
    void SetScriptSource(int32_t address, int32_t n, const char* text, bool apply);
    void SetScriptPassword(int32_t address, int32_t n, const char* text);
    void SetScriptDescription(int32_t address, int32_t n, const char* text);
    void SetScriptBypass(int32_t address, int32_t n, bool bypass);
    // The number of declared controls of a kind (0 button .. 5 table).
    int32_t GetScriptControlCount(int32_t address, int32_t n, int32_t kind);
    // A property of a control into the caller's 32-bit location: flags as
    // one byte, other values as 32-bit integers; the integer 0 for a text
    // property and for a property the kind does not have.
    void GetScriptControlProperty(void* result, int32_t address, int32_t n, int32_t kind, int32_t index,
                                  int32_t property, int32_t element);
    // A copy of a text property (the name, a label's text, a knob's label,
    // a menu item's text), taken while the script may be rewriting it; the
    // null text for a property that is no text.
    String GetScriptControlText(int32_t address, int32_t n, int32_t kind, int32_t index, int32_t property,
                               int32_t element);
    // The control's value as the editor sets it, held to what the control
    // takes; no callback runs.
    void SetScriptControlValue(int32_t address, int32_t n, int32_t kind, int32_t index, int32_t value,
                               int32_t element);
    // Queues the script's ui_control callback for the control, run in a
    // later block unless the slot is bypassed; nothing for a label or a
    // control without variable. 0.
    int32_t TriggerScriptControl(int32_t address, int32_t n, int32_t kind, int32_t index);
    // The script's values-changed and controls-changed flags, cleared.
    bool TakeScriptValuesChanged(int32_t address, int32_t n);
    bool TakeScriptControlsChanged(int32_t address, int32_t n);
    // Recompiles every compiled script of the rack and the multi's, each
    // keeping its persistent variables, with the engine suspended and disk
    // streaming paused.
    void RecompileAllScripts();
    void RestartAllScripts() { RecompileAllScripts(); }
    // With the engine suspended, compiles the multi's scripts that ask for a
    // restart and starts them with their init callbacks, their persistent
    // values carried over.
    void RecompileMultiScripts();
    // Hands a ui_control event to the event pass of the next block, under
    // the engine lock alone; false when the engine or the event's rack slot
    // is suspended (its scripts may be being replaced) or the hand-off is
    // full.
    bool QueueScriptEvent(const ScriptUiRecord& fields);
    // The event pass's side of the hand-off: the events queued since, into
    // the pool (those the full pool refuses are dropped). On the thread
    // running the event pass.
    void TakeQueuedScriptEvents();
    // The Script a ui_control event runs in: null when the slot is bypassed
    // or has no Script, or while the engine or the rack slot is suspended.
    Script* FindScriptUiTarget(const ScriptUiRecord& event);
    // The multi's script n for a negative address, else the compiled script
    // n of an existing instrument; null for none. The pointer is good only
    // while scriptControlsMutex is held.
    Script* FindCompiledScript(int32_t address, int32_t n);

    // --- Services of the script built-ins (EngineScriptServices.cpp) ---
    // On the audio thread inside the event processing, with the script lock
    // held by it; they take no lock and allocate nothing. Selectors and
    // addresses as ScriptHost describes them; notes are walked before
    // voices, each list oldest first.
    int32_t ChangeVolTunePan(int32_t selector, int32_t address, int32_t kind, bool relative, float value) override;
    int32_t FadeOutEvents(int32_t selector, int32_t address, float ms, bool stop) override;
    int32_t FadeInEvents(int32_t selector, int32_t address, float ms) override;
    // A voice takes the output as voice start decodes it, and the send-chain
    // latency of its instrument on top of its start delay.
    int32_t RedirectOutput(int32_t selector, int32_t address, int32_t output) override;
    void SetEventMarks(int32_t selector, int32_t address, int32_t marks) override;
    void SetKillPriority(int32_t selector, int32_t address, int16_t priority) override;
    // Notes only.
    int32_t IgnoreEvent(int32_t selector, int32_t address, int32_t slot) override;
    int32_t DontUseMachineMode(int32_t selector, int32_t address) override;
    int32_t WillNeverTerminate(int32_t selector, int32_t address) override;
    int32_t SetEventPar(int32_t selector, int32_t address, int32_t index, int32_t value) override;
    // Each selected note leaves its ignoring script; one without a release
    // that started by the time gets one (none when the pool is full); inside
    // a release callback its release callbacks are marked started.
    int32_t ScriptNoteOff(int32_t selector, int32_t address, int32_t time, bool inReleaseCallback,
                          bool skipCallbacks) override;
    // The first change keeps the played key, by which the note-off still
    // finds the note.
    int32_t ChangeNoteKey(int32_t selector, int32_t address, int32_t key) override;
    int32_t ChangeNoteVelocity(int32_t selector, int32_t address, int32_t velocity) override;
    // By the first voice of the event, else by the first zone its note's key
    // maps to; rounded to the nearest integer and held to the int32 range.
    int32_t ScaleTimeWithPitch(int32_t selector, int32_t address, int32_t time, int32_t& result) override;
    int32_t GetOutputChannelCount(int32_t output) const override;
    bool EchoesScriptNotes() const override;
    int32_t GetEventStatus(int32_t id) override;
    NoteRecord* FindActiveNote(int32_t id) override;
    // A count of 0 when there is no instrument or key map, or the key is
    // above 127.
    void GetGroupsAffected(int32_t address, int32_t channel, int32_t key, int32_t velocity, int16_t& count,
                           int16_t* groups, int32_t capacity) override;
    void GetSlotsAffected(int32_t channel, int16_t& count, int16_t* slots) override;
    ScriptWaitRecord* AddScriptWaitRecord(const ScriptWaitRecord& payload) override;
    NoteRecord* AddNoteRecord(const NoteRecord& payload) override;
    ReleaseRecord* AddReleaseRecord(const ReleaseRecord& payload) override;
    ControllerRecord* AddControllerRecord(const ControllerRecord& payload) override;
    InputEvent* QueueInputEvent(const InputEvent& payload) override;
    // The event pass's, taking the editor's ui_control events over.
    ScriptUiRecord* AddScriptUiRecord(const ScriptUiRecord& payload);
    int32_t ScriptSetController(int32_t channel, int32_t address, int32_t slot, int32_t type, int32_t number,
                                int32_t value, int32_t time) override;
    int32_t ScriptSetMidi(int32_t slot, int32_t channel, int32_t type, int32_t data1, int32_t data2,
                          int32_t time) override;
    int32_t RedirectMidi(int32_t selector, int32_t target) override;
    int32_t DelayEventForLoadingSlots(int32_t id) override;
    int32_t ResetReleaseTriggerCounter(int32_t address, int32_t key, int32_t frame) override;
    // Posts from the audio thread: the text is dropped, never waited for,
    // when another thread holds the status line. Answers whether it was
    // posted.
    bool TryPostStatusText(const char* text);

    // --- Loops and the played range of a zone (ZoneLoopEdits.cpp) ---
    // The editors call these on their thread, with inProgress set for every
    // step of a drag and clear for its last call. Each change is one group
    // of stores under the engine lock; only what the voices cannot follow
    // while they play (slice alignment, a streamed sample's new start) waits
    // for the last call and runs with the engine suspended. A zone without
    // sample (or an address or zone index that names none) and a loop index
    // outside 0..7 change nothing: the loop, start, length and mode setters
    // answer -1 then, the others 0. Every change marks the instrument
    // modified.
    //
    // The whole record as given.
    int32_t SetZoneLoop(int32_t address, int32_t z, int32_t loop, const SampleLoop& record);
    // The start (negative: 0) snapped by the zone's snap mode against the
    // loop's end, then the loop fitted inside the sample: a start inside it
    // keeps its place and the length shrinks, one past it moves back with
    // its length.
    int32_t SetZoneLoopStart(int32_t address, int32_t z, int32_t loop, int32_t start, bool forward,
                             bool inProgress);
    // The end (start + length) snapped against the loop start, the length
    // at least 4 and ending inside the sample.
    int32_t SetZoneLoopLength(int32_t address, int32_t z, int32_t loop, int32_t length, bool forward,
                              bool inProgress);
    // Alternation is refused (stored false) by the tone, time and slice
    // machines and for streamed samples. In a slice-machine group the
    // change runs with the slot suspended.
    int32_t SetZoneLoopMode(int32_t address, int32_t z, int32_t loop, uint8_t mode, bool alternating);
    int32_t SetZoneLoopCount(int32_t address, int32_t z, int32_t loop, int32_t count);
    // Held to 0..the loop start: the fade reads the frames before the loop.
    int32_t SetZoneLoopCrossfade(int32_t address, int32_t z, int32_t loop, int32_t frames);
    // The tuning as the loop-tune control's position 0..1 (0.5 untuned).
    int32_t SetZoneLoopTuning(int32_t address, int32_t z, int32_t loop, float control);
    // The tuning in the form asked for; the control value 0.5 when nothing
    // is there.
    ParameterValue GetZoneLoopTuning(int32_t address, int32_t z, int32_t loop, ValueForm form);
    // The position snapped by the zone's snap mode (1 zero crossings, 2
    // crossings of the value at reference with its slope), searching
    // forward or backward; unchanged without sample or snapping; -1 when
    // the search leaves the sample without a crossing.
    int32_t SnapLoopPoint(int32_t address, int32_t z, bool forward, int32_t position, int32_t reference);
    // The displayed start follows at once; the start voices play from
    // follows at once for an unsliced sample in memory, else with the last
    // call: a sliced zone's slices and loops are aligned to it, a streamed
    // sample is reloaded from it. Answers 0.
    int32_t SetZoneSampleStart(int32_t address, int32_t z, int32_t start, bool inProgress);
    // The end offset (positive: 0), at least 4 frames after the start; a
    // sliced zone's slices and loops follow with the last call. Answers 0.
    int32_t SetZoneSampleEnd(int32_t address, int32_t z, int32_t endOffset, bool inProgress);

    // --- Slices of a zone (ZoneSliceEdits.cpp, ZoneSliceExpansion.cpp) ---
    // The zone returns to the unsliced state: no list, no start or end
    // slice, its slice loops at their defaults.
    void ClearZoneSlices(int32_t address, int32_t z);
    // Detects the slices at the sensitivity (0..1, the zone's slicerSens
    // scale) with the instrument's slot
    // suspended; a drag (inProgress) keeps the slot suspended until its last
    // call. 1; 0 without sample.
    int32_t DetectZoneSlices(int32_t address, int32_t z, float sensitivity, bool inProgress);
    // The detection, once, for a zone with a sample and no slices: 1 when
    // it ran, else 0.
    int32_t SliceZoneIfUnsliced(int32_t address, int32_t z, float sensitivity);
    // The slice count; 0 without sample or slices.
    int32_t GetZoneSliceCount(int32_t address, int32_t z);
    // A boundary at the position of a sliced zone with a sample (one there
    // already is kept, one past the last is not added); the boundaries at
    // the zone's start and end and its loops follow.
    void AddZoneSlice(int32_t address, int32_t z, int32_t position);
    // Removes slice index unless it is a boundary the engine inserted, lies
    // at frame 0 or at the sample's frame count, or the index is outside
    // the list.
    void RemoveZoneSlice(int32_t address, int32_t z, int32_t index);
    // Flips the kept flag of slice index, when there is one.
    void ToggleZoneSliceFlag(int32_t address, int32_t z, int32_t index);
    // One new group with one zone per slice of the zone after the existing
    // groups, on consecutive keys from baseKey up to 127, optionally with
    // a volume envelope per slice and a slice-trigger start criterion; the
    // expansion stops where the instrument takes no more groups or zones.
    void ExpandSlicesToGroups(int32_t address, int32_t z, int32_t baseKey, bool volumeEnvelopes, float attackMs,
                              float releaseMs, bool sliceTrigger, bool internalOnly, float releaseStretch);
    // The slice timing written as a MIDI file (Zone::ExportSlicesAsMidi);
    // the tempo used, or 0.0 when the zone has no slices or nothing was
    // written.
    double ExportZoneSlicesAsMidi(int32_t address, int32_t z, const Path& file, const String& trackName,
                                  int32_t baseKey, int32_t numerator, int32_t denominator, float gapMs,
                                  double tempo);
    // The indexes of the instrument's zones that have slices, in order;
    // answers their number.
    int32_t ListSlicedZones(int32_t address, std::vector<int32_t>& zones);
    // 0 when no zone of the instrument belongs to the group, 2 when a zone
    // of it other than the excluded one has no slices, else 1.
    int32_t GetGroupSliceState(int32_t address, int32_t group, int32_t excludedZone);

    // --- The sample behind a zone, and previews (ZoneSampleEdits.cpp) ---
    // The editors call these on their thread; the caller names an existing
    // zone. A negative scope reaches the selected zones, any other every
    // zone of the instrument.
    //
    // Gives the zone the file's sample in place of its own, with the slot
    // suspended: positions move to frames of the new sample, the zone's
    // loops are kept unless the new file's loops are asked for, and with
    // keepOldPath the new sample claims the old file's path. -1, with the
    // zone as it was, when the file does not load; else 0.
    int32_t ReplaceZoneSample(int32_t address, int32_t z, const Path& path, bool keepOldPath, bool keepZoneLoops);
    // Replaces the zone's sample by the next (or previous) audio file of its
    // folder in listing order, wrapping at either end.
    void StepZoneSample(int32_t address, int32_t z, bool forward);
    // -1 without sample; else Sample::WriteWav's answer.
    int32_t WriteZoneSampleWav(int32_t address, int32_t z, const Path& target, int32_t bytesPerSample,
                               const SampleLoop* loops, bool updatePath);
    // Removes the DC offset of each sample in scope once, with the engine
    // suspended: the filter rewrites data that voices read. A zone index in
    // onlyZone reaches that zone alone, whatever the scope.
    void RemoveZoneDcOffset(int32_t address, int32_t scope, int32_t onlyZone = -1);
    // Gives each sample's file loops 0..7 to the first zone in scope that
    // plays it; onlyZone as above.
    void ApplySampleFileLoops(int32_t address, int32_t scope, int32_t onlyZone = -1);
    // Moves the end of loops 0..7 of every zone in scope by step frames,
    // snapped in the step's direction; each loop stays 4 frames long at
    // least and ends inside the sample.
    void MoveZoneLoopEnds(int32_t address, int32_t scope, int32_t step);
    // The loop-end search of the zone (see Zone::FindLoopEnd); -1 for a zone
    // that does not exist.
    int32_t SearchZoneLoop(int32_t address, int32_t z, bool flagA, bool flagB, int32_t loop, int32_t range);
    // Computes the overview of the zone's sample from its file again,
    // dropping the cached one; -1 without sample, else 0.
    int32_t RebuildZoneOverview(int32_t address, int32_t z);
    // The preview: a request is taken only while idle (0) or ended (1); the
    // audio thread starts it (3 -> 2) and reports its end (1); EndPreview
    // gives a sample the preview acquired back, in state 1 only.
    bool CanStartPreview();
    void EndPreview();
    // Plays the zone's sample over its played range, with its loops from
    // loop index on (none for a negative index). A streamed sample is
    // played from a copy of its own preloaded at the loop start, or at the
    // zone's start without a loop.
    void PreviewZoneSample(int32_t address, int32_t z, int32_t loop);
    // Plays an audio file once; nothing when it does not load.
    void PreviewFile(const Path& path);
    // The preview plays a zone's in-memory sample without a reference of its
    // own: before the sample's last reference goes, a request not yet
    // started is withdrawn, a playing preview is asked to stop (its voice
    // holds the sample until its fade ends) and an ended one forgets it.
    void LetPreviewGoOf(const Sample* sample);
    // What work on the samples of a slot's zones suspends (a SuspensionScope's
    // slot): the slot, or the whole engine (-1) when asked (wholeEngine) or
    // while a preview voice, which belongs to no slot, may play one of them;
    // a preview request not yet started is withdrawn either way.
    int32_t SampleWorkSuspension(int32_t slot, bool wholeEngine);

    // --- Pools and memory ---
    // The voice pool, the per-voice node pools and the voice module heap
    // follow the maximum voice count.
    void AllocateVoices() override;
    // Sizes the voice module heap for the voices the rack's slots allow.
    void ResizeVoiceModuleHeap();
    // The instrument address and group index of the group (outputs
    // unchanged and false when no used program holds it), and the sample
    // length in milliseconds of a group: of its only zone or its reference
    // zone (1.0 without such a zone or its sample).
    bool FindGroupAddress(const Group& group, int32_t& address, int32_t& index);
    float GetZoneSampleLengthMs(int32_t address, int32_t group);
    void AllocateScratchMemory();
    // The modulation signal area: per rendering partition (0, then 1) 48
    // blocks of 1024 floats, one per modulator slot of a group, into which
    // modulators render (Modulator::SetSignalBuffers); null when the scratch
    // memory could not be had.
    float* GetModulationSignalArea() const { return static_cast<float*>(scratchAreas[0]); }
    // The instance serial of a new DSP object: 1, 2, 3 … within this engine.
    int32_t NewDspObjectSerial() { return dspObjectCounter.fetch_add(1) + 1; }
    static DfdGeometry ComputeDfdEasyModeGeometry(uint32_t budgetBytes);
    void AllocateDfdMemory(bool suspend);
    // The streaming memory is allocated at construction without its pages
    // backed: most multis stream nothing. The engine's loader calls this
    // for every streamed sample it loads, on the loading thread; the first
    // call backs the pages (and every later allocation comes backed), so
    // that the voices of that sample, which cannot start before the load
    // returns, touch resident memory. When the pages cannot be had, the
    // memory is allocated again, which shows the allocation's failure.
    void CommitStreamingMemory();

    // --- Disk streaming (EngineStreaming.cpp) ---
    // The engine's client id in the streaming library: opened after the
    // module's start-up, closed (-1) before its shut-down.
    bool OpenStreamingClient();
    void CloseStreamingClient();
    void SetStreamingBufferSize(int64_t bytes);
    // Takes the requests-pending flag before a walk over the voices: true
    // when it was set.
    bool TakeStreamRequests();
    // Loads the changed ring halves of every voice the service is to look
    // at (the streaming thread, or offline the audio thread).
    void ServeStreamRequests();
    void LoadVoiceSegments(Voice& voice);
    // The largest share, over the streamed voices, of the time between two
    // deliveries that a voice waited for its data.
    float GetStreamingLoad();
    // The end of a block: requests are served at once offline, else the
    // streaming thread is woken.
    void DispatchStreamRequests();

    // --- MIDI intake (audio thread) ---
    // Host port 0 feeds engine port 0 under the name "from host"; the other
    // host ports are unmapped. The port names change: midiPortsChanged is
    // set.
    void SetHostMidiInputs();
    // count host MIDI outputs from the first index on.
    void SetHostMidiOutputs(int32_t count, int32_t first);
    void ReceiveMidiEvent(uint8_t status, uint8_t data1, uint8_t data2, int32_t hostPort, int32_t time);
    void FlushControllerChanges();
    InputEvent* AllocateInputEvent();
    bool DispatchInputEvent(InputEvent& event);
    // Targets 0..63 are channels, 64 + address an instrument address (the
    // output section's included). A note for an address takes the slot's
    // channel value - 1: -1 for an omni slot.
    void NoteOn(int32_t target, int32_t key, int32_t velocity, int32_t time, const int32_t* noteParams,
                uint8_t midiOut);
    void NoteOff(int32_t target, int32_t key, int32_t releaseVelocity, int32_t time, uint8_t midiOut);
    void ControllerToSlots(int32_t target, int32_t type, int32_t data1, int32_t data2, int32_t time,
                           uint8_t midiOut);
    // Selects the program in every bank slot on the channel (0..63); an
    // instrument it newly selects hears the channel's last volume and pan
    // controllers (7 and 10), as the instrument before it did.
    void ProgramChangeToSlots(int32_t channel, int32_t program, int32_t time);
    // Arms the capture of the next count note-ons and of the next controller
    // of the instrument at the address (a count of 0 captures no note);
    // answers count. Nothing changes for an address without instrument.
    int32_t StartMidiLearn(int32_t address, int32_t count);
    // Frame offset within the block.
    void SendMidiOut(int32_t status, int32_t data1, int32_t data2, int32_t time);
    void NotifyHostAutomation(int32_t parameter, float value);
    // Writes a note of the editor on a MIDI channel 0..63 into the first
    // free pending entry; a full table drops it, and so does a channel
    // outside the MIDI channels, which the event pass would read as an
    // instrument target. Named apart from QueueNoteEvent so that an integer
    // "aimed" never takes this form by overload.
    void QueueChannelNoteEvent(int32_t channel, int32_t key, int32_t value, int32_t target);

    // --- Event processing (audio thread) ---
    void UpdateTempo(const OV::AB::TimeInfo* timeInfo);
    void DispatchDueInputEvents(int32_t frames);
    void ProcessEvents(int32_t frames);
    // The script work each chunk gives its callbacks: those of its input
    // dispatch and of its ProcessEvents together.
    ScriptWorkBudget scriptWorkBudget;
    void SetEventHandler(EventHandler* handler) { eventHandler = handler; }

    // --- Note dispatch (audio thread, inside ProcessEvents) ---
    void HandleNoteEvent(NoteRecord& note) override;
    void HandleReleaseEvent(ReleaseRecord& release) override;
    void HandleControllerEvent(ControllerRecord& controller) override;
    // Starts one voice of zone zoneIndex of the instrument at address for the
    // note; the overrides are -1 or the key and velocity of the note's root
    // ancestor.
    void StartVoice(int32_t address, int32_t zoneIndex, NoteRecord& note, int32_t keyOverride, int32_t velocityOverride);
    // The key display of table 0 (notes as the instruments play them) or 1
    // (notes as they arrive); keys outside 0..127 are ignored.
    void ShowKeyPressed(int32_t address, int32_t table, int32_t key, int32_t velocity);
    void ShowKeyReleased(int32_t address, int32_t table, int32_t key);

    // --- Voice preparation and limits ---
    // Fills a voice taken from the pool from its zone and group; false when
    // the zone has no sample or its data is missing without the sample being
    // purged (the voice must not start).
    bool PrepareVoice(Voice& voice, int32_t zoneIndex, int32_t address);
    // Makes a prepared voice sound; false when a streamed sample finds no
    // streaming buffers.
    bool StartVoicePlayback(Voice& voice, bool streamed);
    // Exclusion groups and the voice limits of the voice group, the
    // instrument or slot and the multi, the new voice counted.
    void EnforceVoiceLimits(Voice& voice);
    // Kills at most one voice chosen by the record's mode among the playing
    // voices (of the reference's instrument unless anyInstrument, of its
    // voice group with sameVoiceGroup).
    void StealVoice(const Voice* reference, const VoiceGroup& record, bool sameVoiceGroup, bool anyInstrument);
    bool AllocateStreamBuffers(Voice& voice);
    // Gives the streaming buffers of the voice's first channels back to the
    // map.
    void ReleaseStreamBuffers(Voice& voice, int32_t channels);

    // --- Rendering (audio thread; part 1 on the render helper) ---
    // part -1 renders every voice (as part 0); sharedOnly renders only the
    // voices whose shared modulators have not been advanced in this block.
    void RenderVoices(int32_t part, bool sharedOnly);
    // Renders the flexible envelopes of the voices from this one on, up to
    // a lane renderer's worth, side by side ahead of their voices; answers
    // the first voice after those looked at (null: none more this block).
    Voice* RenderEnvelopesAhead(Voice* from, int32_t part);
    void RenderInstruments(int32_t part);
    // Carries out a note-off whose release was delayed into this block.
    void StartPendingRelease(Voice& voice);
    void ServicePreviewVoice();
    // The tuning tone and the metronome into output 0; replace when nothing
    // else wrote output 0 in this block.
    void RenderReferenceSignals(bool replace, int32_t frames);
    // The body of the render helper thread.
    void RunRenderHelper();
    bool HasRenderHelper() const { return renderHelperRunning_; }

    // --- Voices ---
    // Frees a finished voice (later when it waits for the streaming thread).
    void FreeVoice(Voice& voice);
    void ReleaseNoteRecord(NoteRecord& note, bool afterRelease);
    // Releases every active voice (of one slot, for slot >= 0) with the
    // suspend fade; answers how many.
    int32_t ReleaseActiveVoices(int32_t slot);

    // --- Blocks ---
    // outputs: 32 host channel pointers (null = unused); frames 1..1024.
    void ProcessBlock(float* const* outputs, int32_t reserved, int32_t frames);
    // The sample clock: frames rendered since the engine started, the stamp
    // of the current block for the modulators.
    int32_t GetSampleClock() const { return framePosition; }
    // Renders, through the first active voice holding a copy, the shared
    // block of every free-running modulator for this block, so that the two
    // rendering partitions only read shared blocks.
    void RenderSharedModulatorBlocks(int32_t frames);
    // A host render call takes the render gate for its whole length (MIDI
    // intake, events and blocks), so that it never runs beside the
    // substitute thread; false while the substitute renders, and the call
    // then writes silence. Blocks inside the call do not take it again.
    bool BeginRenderCall();
    void EndRenderCall();
    // Makes the calling thread the audio thread, until a render call (or a
    // bare block) on another thread; every render call does at its start.
    void CaptureAudioThread();

    // --- Suspend and resume ---
    // Both return once the voices they released have ended. Whenever blocks
    // are needed for that and no audio thread renders them (the caller is
    // the audio thread itself, or the host stopped calling and missed the
    // 400 ms handshake), the substitute thread renders them.
    void Suspend();
    void Resume();
    void SuspendSlot(int32_t slot, bool allowExtra);
    void ResumeSlot(int32_t slot, bool allowExtra);
    void ClearScriptEventLists(int32_t slot);
    // Body of the substitute thread: renders blocks while some suspension
    // waits for them. For a waiting audio thread it renders with the render
    // gate that thread holds, and with the engine lock it holds inside its
    // render call; waiting between its calls that thread holds no engine
    // lock, and each block takes it. Otherwise it renders only while it can
    // take the engine lock, so that a returning audio thread renders
    // instead of it.
    void RunSubstituteProcessing();
    bool IsSuspended() const { return suspendCount > 0; }
    // How many times Suspend was called, nested levels included.
    int32_t GetEngineSuspensionCount() const { return engineSuspensions_.load(std::memory_order_relaxed); }
    int32_t GetSuspendState() const { return suspendState.load(); }
    // How many times a substitute thread was started.
    int32_t GetSubstituteStartCount() const { return substituteStarts_.load(); }
    // How many times a suspension waited up to a handshake's length, for
    // the audio thread's answer or for its blocks.
    int32_t GetHandshakeWaitCount() const { return handshakeWaits_.load(); }
    // How many times a voice release or a rate change waited, without the
    // engine lock, for a render gate another thread held.
    int32_t GetGateWaitCount() const { return gateWaits_.load(); }
    // How many times a suspension on the audio thread waited for the end of
    // a block the substitute was rendering with its gate.
    int32_t GetLentBlockWaitCount() const { return lentBlockWaits_.load(); }
    // For the tests of what waits for the substitute's blocks: called on the
    // substitute thread at the end of each block it renders, while the block
    // still holds the render gate or the gate lent to it. Set while no
    // substitute runs.
    void SetSubstituteBlockHook(std::function<void()> hook) { substituteBlockHook_ = std::move(hook); }
    // For the tests of a render thread changing while a suspension begins:
    // called on the suspending thread (Suspend, SuspendSlot) before it takes
    // the engine lock to release the voices. Set while no suspension runs.
    void SetSuspensionStartHook(std::function<void()> hook) { suspensionStartHook_ = std::move(hook); }
    // For the tests of a host's rate given while a block hands on the one
    // its time information brings: called on the audio thread inside
    // HandOnSampleRate, after its look at the rate handed on and before it
    // hands on its own. Set while no block renders.
    void SetRateHandOnHook(std::function<void()> hook) { rateHandOnHook_ = std::move(hook); }
    // For the tests of the parameter-job worker's sweep: called on the worker
    // as each job of this engine starts, before it is carried out. Set while
    // no job of this engine is posted.
    void SetJobStartHook(std::function<void()> hook) { jobStartHook_ = std::move(hook); }
    // The worker's call of that hook.
    void JobStarts() const
    {
        if (jobStartHook_)
            jobStartHook_();
    }

    // --- Members ---
    // Declared first so that the samples outlive everything that holds them.
    EngineSampleLoader sampleLoader{*this};
    SamplePool samplePool{sampleLoader};
    RecordPool<Voice> voicePool;
    // The voice loop's groups of voices whose filters run side by side.
    FilterLanes filterLanes;
    uint32_t changeMask[2] = {};
    OV::GP::Event noVoicesEvent;
    // 0 running, 1 fade-out requested, 2 silent.
    std::atomic<int32_t> suspendState{0};
    OV::GP::Event suspendAckEvent;
    uint32_t changedControllers[ControllerCount / 32] = {};
    int32_t nextEventId = 0;
    EngineHost* hostObject = nullptr;
    uint8_t outputActive[HostOutputCount] = {};
    // Set by the render callback when the host's use of the outputs
    // changed; the editor takes it with an exchange, so a change that
    // arrives while it reacts is kept for its next look.
    std::atomic<bool> outputsChanged{false};
    // Set when the host MIDI inputs were mapped anew; the editor takes it
    // with an exchange and fills its MIDI channel menus again.
    std::atomic<bool> midiPortsChanged{false};
    // The output insert the editor has selected, channel << 8 | slot, -1
    // for none; and whether its effect panel is open.
    int32_t selectedOutputInsert = -1;
    bool editOutputEffect = false;
    const uint32_t undoOwner = UndoHistory::NewOwner();
    // Set by a plug-in whose editor builds its views only when the host
    // shows it: only the views record steps and ask for undos, so until
    // then a base would be written for nobody. Cleared, under the history's
    // lock, by StartWaitingUndoHistories.
    std::atomic<bool> undoWaitsForViews{false};
    // The instrument addresses whose history waits for the editor's views,
    // in the order they were reset; under the history's lock.
    std::vector<int32_t> undoHistoriesWaiting;
    // The patch loaders at work (LoaderAtWork): no state is written while
    // any is.
    std::atomic<int32_t> stateLocked{0};
    bool stateRestored = false;
    // One bit per host parameter the host set.
    uint32_t hostParameterChanged[HostParameterSlots / 32] = {};
    // Host parameter values the host set and the audio thread has not yet
    // handed to their bindings: the latest value of each parameter, and one
    // bit per parameter whose value waits. The value is stored before its
    // bit is set (release) and read after the bit is taken (acquire).
    std::atomic<float> keptHostValues[HostParameterSlots]{};
    std::atomic<uint32_t> keptHostParameters[HostParameterSlots / 32]{};
    String outputConfigFileName;
    double msPerSample = 0.0;
    double restTimePerFrame = 0.0;
    double voiceTimePerFrame = 0.0;
    // Guards workerBusy, which is set while the worker runs a job of this
    // engine: a convolution object then takes new settings only from the
    // worker's own rebuilds.
    OV::GP::CriticalSection jobLock;
    bool workerBusy = false;
    // The load jobs posted for each rack slot and not finished, and one bit
    // per slot whose count is above 0; both change under the job table's
    // lock, and the event processing reads the mask without one.
    std::atomic<int32_t> pendingSlotLoads[InstrumentRack::SlotCount] = {};
    std::atomic<uint64_t> loadingSlotsMask{0};
    // The engine-wide changed-parameter flags (see SetFlagBit).
    uint32_t changedParameterFlags[ChangedFlagWords] = {};
    int32_t hostMidiOutPorts[HostPortCount];
    int32_t hostMidiOutPortCount = 0;
    GuiServices* guiServices = nullptr;
    // The calls on the attached editor under way (EditorCall), counted under
    // editorCallLock, which is taken for nothing else and held across no
    // call: DetachGui clears guiServices under it and waits for the count
    // to fall to 0.
    std::mutex editorCallLock;
    std::condition_variable editorCallEnded;
    int32_t editorCalls = 0;
    // The thread that attached the editor (os::CurrentThreadToken), its own
    // thread: the only one that runs the editor's progress window. Written
    // under editorCallLock.
    std::atomic<uint64_t> editorThread{0};
    // Raised while samples are reloaded or a patch loads into a slot from
    // the editor.
    std::atomic<bool> busy{false};
    // The status line the editor shows, always zero-terminated, and whether
    // it changed since the editor took it.
    char statusText[256] = {};
    bool statusTextChanged = false;
    // The scanner every compilation of this engine's scripts uses, one at a
    // time under its lock.
    std::unique_ptr<ScriptLexer> scriptLexer;
    // Set by the mute and solo setters; the block processing takes and
    // clears it.
    bool muteSoloChanged = false;
    RecordPool<ScriptWaitRecord> waitPool;
    RecordPool<NoteRecord> notePool;
    RecordPool<ReleaseRecord> releasePool;
    RecordPool<ControllerRecord> controllerPool;
    RecordPool<ScriptUiRecord> uiEventPool;
    RecordPool<InputEvent> midiEventPool;
    // The queued event whose multi scripts' midi_in callbacks run now, null
    // between them. The event a callback holds back for loading slots is
    // nearly always its own: found here, it costs no walk of the queue,
    // which a flood of events waiting for a slot fills.
    InputEvent* midiInEvent = nullptr;
    // The note whose note or release callback runs now, or ran last. A
    // callback mostly names its own note, and a walk of the notes to it
    // would cost, in a flood, the square of the notes before it. Atomic: a
    // recompile's init callbacks run on the worker beside the audio thread's,
    // and a look-up that finds another callback's note, or none, only walks.
    std::atomic<NoteRecord*> scriptNote{nullptr};
    RecordPool<WorkItem> schedulePool;
    uint32_t startedZones[4096 / 32] = {};
    // The browser's sample preview: its loops (a zone preview's copy of the
    // zone's, all off otherwise), state (1 = ended) and selection.
    SampleLoop previewLoops[9];
    int32_t previewState = 0;
    int32_t previewSelection = -1;
    // The output section's selection: bits 8..15 the output channel, bits
    // 0..7 its insert slot; negative: none.
    int32_t outputSelection = -1;
    int8_t scriptControllers[MidiChannelCount][ControllerCount] = {};
    int16_t scriptPitchBend[MidiChannelCount] = {};
    uint32_t scriptControllerChanged[MidiChannelCount][ControllerCount / 32] = {};
    uint8_t scriptPitchBendChanged[MidiChannelCount] = {};
    uint8_t midiControllers[MidiChannelCount][ControllerCount] = {};
    int16_t midiPitchBend[MidiChannelCount] = {};
    uint32_t midiControllerChanged[MidiChannelCount][ControllerCount / 32] = {};
    uint8_t midiPitchBendChanged[MidiChannelCount] = {};
    // MSB × 128 + LSB of the selected RPN or NRPN, -1 none.
    int16_t rpnNumber[MidiChannelCount];
    uint8_t rpnIsNrpn[MidiChannelCount] = {};
    uint8_t rpnNumberChanged[MidiChannelCount] = {};
    uint8_t rpnDataChanged[MidiChannelCount] = {};
    int16_t rpnData[MidiChannelCount] = {};
    int32_t midiChangeTimes[ChangeTimeCount] = {};
    // A controller or pitch bend changed since the last flush.
    bool midiChangesPending = false;
    OV::AB::TimeInfo hostTimeInfo;
    MemoryBlock scratchMemory;
    void* scratchAreas[4] = {};
    DfdBinding* dfdBinding = nullptr;
    int32_t dfdClient = -1;
    HeapChunk dfdSegmentMemory;
    int32_t dfdSlotCount = 0;
    int32_t dfdSlotSize = 0;
    MemoryBlock dfdVoiceBufferMemory;
    void* dfdVoiceBuffers[DfdVoiceBuffers] = {};
    // Nesting depth of Suspend; changed under the engine lock.
    int32_t suspendCount = 0;
    // The engine produces nothing while set.
    std::atomic<bool> dfdMemoryMissing{false};
    // Set by the first streamed sample the engine loads: its streaming
    // memory is backed from then on.
    bool dfdMemoryResident = false;
    // Set by a voice that found no free streaming buffer; the editor takes it.
    std::atomic<bool> dfdVoiceFailed{false};
    bool editingSuspend = false;
    // The slot a slice detection drag holds suspended until its last call;
    // -1 while no drag holds one.
    int32_t sliceDetectionSlot = -1;
    OV::GP::Event handshakeEvent;
    // Names the handshake event while a suspension waits for the audio
    // thread; the next block sets it and empties the slot.
    std::atomic<OV::GP::Event*> acknowledgementSlot{nullptr};
    float sampleRate = 0.0f;
    // The source objects' grain scratch, shared by every group: two buffers
    // of 1536 floats per render pass.
    alignas(16) float sourceScratch[4 * 1536] = {};
    // The rate as an integer, for the streaming extension.
    int32_t streamingRate = 0;
    KeyState keyStates[2][KeyCount];
    int32_t playedVoices = 0;
    int32_t playedVoicesPerSlot[InstrumentRack::SlotCount] = {};
    int16_t playedVoicesPerAddress[InstrumentRack::AddressLimit] = {};
    int32_t keyNoteTimes[KeyCount] = {};
    float keyElapsedMs[KeyCount] = {};
    float tempo = 120.0f;
    // The working copies of the static modulation of a note start or release.
    StaticModScratch staticModScratch = {};
    // Keeps the rebuilds of groups, effect chains and outputs apart (an
    // editor's, the worker's, the tempo update's, the audio thread's), and
    // keeps parameter stores out of them: a rebuild reads the records
    // outside the engine lock, so a parameter write holds this from its
    // first store to its own rebuild.
    //
    // Lock order, outermost first; a thread takes a lock only while it holds
    // none that comes later:
    //   0. loadMutex;
    //   1. rebuildMutex;
    //   2. waiting for the audio thread: Suspend, SuspendSlot and what they
    //      enclose (a write's sample analysis). Allowed with the rebuilds
    //      held, since the audio thread never waits for them and the
    //      substitute thread never takes them;
    //   3. the engine lock (`lock`), for stores and swaps, then the render
    //      gate; never held while waiting for the audio thread; the script
    //      lock (`scriptLock`) of the event processing and of the swaps of
    //      the scripts' group tables comes inside the engine lock;
    //   4. the short locks of single records (jobLock, the job table's),
    //      inside which no other lock is taken.
    // The audio thread's own suspensions wait with the render gate held
    // (inside a render call, with the engine lock too; between its calls,
    // taken after the engine lock for the suspension alone) and lend it to
    // the substitute, which then takes no gate, and the engine lock only
    // when the waiting thread holds none.
    // The audio thread holds the engine lock through its events and blocks,
    // so it only ever tries rebuildMutex: a write that finds it held waits
    // in deferredWrites for the audio thread's next write or render call, a
    // tempo change for a later block. Event processing on another thread
    // holds the same locks: its writes go to the audio thread as automation
    // does. Writes that suspend, reload or recompile, a new rate the host's
    // time information brings and the chains' rebuild for a new tempo go
    // from the audio thread to the parameter-job worker, which holds no
    // lock of its own across a job and takes rebuildMutex as an editor
    // does; the audio thread's later writes wait behind them. Its scripts'
    // jobs go to the worker too. Those hand-offs only try the job table's
    // lock and the worker's event: a job the table cannot take now is
    // handed on by a later call, and a wake-up that cannot be given is owed
    // to a later post or call. A write's sample reload and recompile come
    // after it has let the rebuilds go.
    std::recursive_mutex rebuildMutex;
    // Keeps the replacements of the model apart: the loads of patches,
    // multis and states, the resets to the default multi and the unloads of
    // slots and instruments, from each other and from the parameter-job
    // worker, which runs each job under it. A load frees instruments another
    // one may still be filling or reading (a multi's init posts a slot load
    // that the worker starts while the host loads the multi again), and a
    // load spans a progress window's thread, which takes rebuildMutex
    // itself: rebuildMutex, held by the caller, would stop it. Taken by the
    // editor's, the host's and the worker's threads, never by the audio
    // thread, nor by a thread that waits for the worker to end a job.
    std::recursive_mutex loadMutex;
    // Keeps the editor's reads of compiled scripts (their controls and
    // flags, through the script-slot operations) apart from whatever clears,
    // frees or compiles those scripts: the recompiles and the loaders hold
    // it from the first clear to the end of the last compile, the editor for
    // one read or write. The audio thread never takes it; the callbacks
    // rewrite the records it guards only through their lock-free fields.
    // Inside it only the scanner's lock and the processing lock are taken.
    std::mutex scriptControlsMutex;
    // ui_control events the editor queued, waiting for the next event pass:
    // written under the engine lock, taken by the pass without a lock.
    static constexpr uint32_t ScriptEventHandOffCapacity = 64;
    ScriptUiRecord scriptEventHandOff[ScriptEventHandOffCapacity];
    std::atomic<uint32_t> scriptEventsWritten{0};
    std::atomic<uint32_t> scriptEventsTaken{0};
    // The audio thread's writes that wait for their turn; its alone.
    DeferredParameterWrites deferredWrites;
    // The audio thread's script jobs that wait for the job table; its alone.
    WaitingScriptJobs waitingScriptJobs;
    // Automation writes of threads other than the audio thread, until its
    // next deferred-write step takes them.
    AutomationWriteRing automationWrites;
    // Automation writes refused because their list was full.
    std::atomic<uint32_t> refusedAutomationWrites{0};
    // Writes handed on to the worker and not yet made or dropped.
    std::atomic<int32_t> handedOnWrites{0};
    // The rate handed on to the worker and not yet applied; 0 for none.
    std::atomic<int32_t> handedOnRate{0};
    // The rate in force, as a host's thread reads it while a load on
    // another thread keeps it from taking the rate's locks.
    std::atomic<float> rateInForce{0.0f};
    // The handed-on rate's job the table could not take: the next block
    // posts it.
    std::atomic<bool> rateJobOwed{false};
    // While the worker applies a handed-on rate, with the load lock held.
    std::atomic<bool> applyingRate{false};
    // The tempo-synchronised chains' rebuild the audio thread hands on:
    // none waiting, owed (the table could not take it: the audio thread
    // hands it on at its next tempo update), or waiting in the table until
    // the worker starts it.
    enum TempoRebuild : int32_t { TempoRebuildNone, TempoRebuildOwed, TempoRebuildHandedOn };
    std::atomic<int32_t> tempoRebuild{TempoRebuildNone};
    // Serials given to DSP objects so far; rebuilds of several groups may
    // number objects on several threads.
    std::atomic<int32_t> dspObjectCounter{0};
    InstrumentRack rack;
    Path lastPatchPath;
    uint8_t patchFlags = 0;
    // Transport: running frame count; the length of a bar and the position
    // in the bar in frames, as the host adapter reports them; time signature.
    int32_t framePosition = 0;
    int32_t songPosition = 0;
    int32_t barPosition = 0;
    int16_t timeSignatureNumerator = 4;
    int16_t timeSignatureDenominator = 4;
    bool anyActiveModules = false;
    int32_t maxInstrumentLatency = 0;
    PendingNoteEntry pendingNoteRecords[PendingNoteCount];
    HostPortMapping hostPorts[HostPortCount];
    String parameterTexts[2];
    int32_t parameterWords[4] = {};
    OV::GP::CriticalSection scriptLock;
    PeakMeter meterHistories[8];
    OV::GP::CriticalSection lock;
    bool guiRefreshPending = false;
    bool toneOn = false;
    bool clickOn = false;
    bool hostSync = true;
    ReferenceSignals referenceSignals;
    // Offline (bounce) rendering: requested (from any thread), and in force
    // for the block.
    std::atomic<bool> offlineRequest{false};
    bool offline = false;
    std::atomic<bool> offlineActive{false};
    // The overload protection killed voices; the editor takes it.
    std::atomic<bool> overloadFlag{false};
    // The master volume this engine's ramp has reached; it starts at the
    // master volume the engine is made with.
    float masterGain = 1.0f;
    FocusMonitor focusMonitor;
    StreamBufferMap streamBuffers;
    PreviewSettings preview;
    VoiceModuleHeap voiceModuleHeap;
    MissingSampleList samplePathReplacements;
    // 0..1 while a patch file or memory load runs, -1 otherwise. Written by
    // the loading thread, read by others (the editor, the host) at any time.
    std::atomic<float> loadProgress{-1.0f};
    // While set, saving leaves out the zones whose sample was imported and
    // not saved yet.
    bool skipVolatileSamples = false;
    // The last state image; reopened by every state write.
    CompressedMemoryStream stateStream;

    // Keeps the blocks of the audio thread and of the substitute thread and
    // the voice releases of suspensions apart; a block holds it throughout.
    RenderGate renderGate;

    // Block state.
    int32_t largestBlock = 0;
    int32_t blocksSeen = 0;
    int32_t lastBlock = 0;
    int32_t eventBlockLength = 0;
    // Requests pending: a voice changed a ring request (or waits to be
    // freed); the streaming service takes it before it walks the voices.
    std::atomic<bool> streamingRequest{false};
    // A segment was read from disk; a voice ran out of streamed data. The
    // header bars take both (TakeDiskFlag, TakeDiskPeakFlag).
    std::atomic<bool> streamingTraffic{false};
    std::atomic<bool> streamUnderrun{false};
    // Kept by the streaming service while it walks the voice records and by
    // the resizing of the voice pool.
    std::mutex streamServeMutex;
    // While above 0 the streaming service serves no segment request; under
    // streamServeMutex.
    int32_t streamingPauseCount = 0;
    EventHandler* eventHandler = nullptr;

private:
    // The group rebuild and its voice copies reach the voice list, the voice
    // memory and the play-cursor binding.
    friend class Group;

    // The instruments an (address, wholeSlot) pair names, in slot order and
    // each slot's order of used programs; slot -1 when they span the rack
    // (the whole engine, as a SuspensionScope's slot).
    struct InstrumentSelection {
        int32_t slot = -1;
        std::vector<Instrument*> instruments;
    };
    InstrumentSelection SelectInstruments(int32_t address, bool wholeSlot);
    // LoadZoneSample's and LoadZoneSampleUnasked's one body.
    int32_t LoadZoneSampleAsking(int32_t address, int32_t z, const Path& path, bool loadPurged, bool keepLoops,
                                 bool passOn, bool ask);
    class SubstituteThread : public OV::GP::Thread {
    public:
        void Run() override;
        Engine* engine = nullptr;
    };

    // The 400 ms handshake: true when the audio thread started a block
    // within it. Before the first block there is no audio thread to wait
    // for (an offline host that loads before it renders on the same thread):
    // false at once.
    bool AudioThreadAnswers();
    // A suspension on the audio thread between its render calls keeps the
    // render gate it took under the engine lock until its blocks are done,
    // so that the substitute renders with the gate it lends as it does for
    // one made inside a call; any other caller lets a gate it took go at
    // once. True when the caller keeps it.
    bool KeepGateBetweenCalls(bool tookGate, bool onAudioThread);
    // A suspension that waits for blocks registers (and later ends) its need
    // of the substitute thread, which runs while any need is registered; the
    // first need starts it. onAudioThread: the caller is the audio thread.
    void BeginSubstituteNeed(bool onAudioThread);
    // The last need to end waits for the thread to end.
    void EndSubstituteNeed(bool onAudioThread);
    // At destruction: waits for a thread that is still ending.
    void JoinSubstituteThread();
    // Waits until waitFor(milliseconds) answers true, which the blocks to
    // come bring about. The host may stop rendering at any time, also after
    // it answered a handshake: a wait that outlasts a handshake asks again,
    // and once nobody answers the substitute renders the blocks (substitute
    // is set; the caller ends the need).
    template <typename WaitFor>
    void AwaitBlocks(WaitFor waitFor, bool& substitute, bool onAudioThread);
    // With the engine lock taken once by the caller: holds the render gate
    // for a voice release or a change no block may see half of, taking it
    // (tookGate) unless the caller holds it already (inside its call or
    // block). While another thread holds the gate (a suspension between the
    // audio thread's calls holds it for its whole length, and the blocks it
    // lends take the engine lock) the caller waits for it without the
    // engine lock, so that the lock's other users go on meanwhile (a render
    // call on another thread writes silence), and answers false with the
    // lock taken again: what it checked under the lock may have changed, and
    // it tries again.
    bool EnterGateUnderLock(bool& tookGate);
    // SetSampleRate's change itself, the caller holding the rebuilds.
    void ChangeSampleRate(int32_t rate);
    // SetSampleRate's hand-on to the worker, for a rate given during a load.
    void HandOnGivenSampleRate(int32_t rate);
    // On the audio thread: the chains' rebuild for the new tempo goes to the
    // worker, unless one waits there already or no chain follows the tempo.
    void HandOnTempoRebuild();
    // The block itself; the caller holds the render gate.
    void RenderBlock(float* const* outputs, int32_t frames, bool substitute);
    void WriteSilence(float* const* outputs, int32_t frames);
    bool IsAudioThread() const;
    // The body of a parameter write, made while the caller holds the
    // rebuilds: the conversion, the stores and the rebuilds. Leaves the
    // sample reload and the recompile the write asks for, which come after
    // the rebuilds are let go.
    void MakeParameterWrite(const ParameterWriteCall& call, bool& reloadSamples, bool& recompile);
    // A write of the event processing of a thread other than the audio
    // thread, made at once when it neither reloads nor recompiles, no write
    // of the host's events waits and the rebuilds are free; true when made.
    bool MakeEventWriteAtOnce(const ParameterWriteCall& call);
    // After a slot was emptied: the key displays cleared, and the editor's
    // focus dropped when it lay in the slot.
    void ForgetEditedSlot(int32_t slot);
    void ResetEffectStates(int32_t slot);
    // The slot a slot suspension may address (the output section's only with
    // allowExtra); null for any other index.
    InstrumentSlot* SuspendableSlot(int32_t slotIndex, bool allowExtra);
    // Puts a list built aside in the zone's place under the engine lock,
    // aligns its boundaries and snaps the loops; the replaced storage is
    // freed after the lock is given back.
    void SwapZoneSlices(Zone& zone, SliceList& fresh);
    // Slot selection of the per-slot record builders: calls
    // visit(instrument, address, channel) for every slot that takes an event
    // for the target.
    template <typename Visit>
    void ForEachListeningSlot(int32_t target, Visit visit);
    int32_t LatencyDelay(const Instrument& instrument) const;
    // One controller record for the instrument at the address.
    ControllerRecord* PostControllerRecord(const Instrument& instrument, int32_t address, int32_t channel,
                                           int32_t type, int32_t data1, int32_t data2, int32_t time,
                                           uint8_t midiOut);
    // Whether controllers 7 (bit 0) and 10 (bit 1) were dispatched on each
    // channel: a program change hands them to the instrument it selects.
    uint8_t channelVolumePanHeard_[MidiChannelCount] = {};
    // The engine output a voice renders into for output index o (-1: its
    // group's way): 64 + b names the first output carrying aux bus b (b
    // itself when none does); an output past the existing ones is output 0.
    int32_t ResolveVoiceOutput(int32_t o) const;
    // The status line's text and changed mark; the caller holds its lock.
    void StoreStatusText(const char* text);
    // The thread inside a chunk's event processing (input dispatch and
    // ProcessEvents), whose script callbacks' posts and parameter writes
    // must not wait; none outside it.
    std::atomic<std::thread::id> eventThread_{};
    bool IsEventThread() const { return eventThread_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    // Set while a write of the host's events (a script's or a binding's, of
    // the audio thread or of another thread's event processing) waits for
    // the audio thread, which clears it once it has made every kept write.
    std::atomic<bool> eventWritesWaiting_{false};
    // Marks the calling thread as the event thread and gives the chunk's
    // scripts their work; DispatchDueInputEvents begins the chunk and the
    // ProcessEvents after it ends it (one called alone begins its own).
    void BeginEventChunk(int32_t frames);
    bool eventChunkOpen_ = false;
    // Calls visit(instrument) for every instrument of every used program of
    // the 64 rack slots.
    template <typename Visit>
    void ForEachInstrument(Visit visit) const;
    void QueueInputEvent(int32_t type, int32_t channel, int32_t data1, int32_t data2, int32_t time);
    // Inserts a work item for the record by its time (equal times by script
    // slot); false when the work-item pool is full. Event records of every
    // kind travel as their common base, script waits as themselves.
    template <typename Record>
    bool PostWorkItem(Record* record, int16_t kind);
    void VisitPendingRecords(int32_t frames, bool firstPass);
    // Counts the records of a pool down by a block (due: its length in
    // 1/1024 frames); a record that falls due is posted as a work item. An
    // event record already handled is released instead once nothing holds it.
    template <typename Record>
    void AgeEventRecords(RecordPool<Record>& pool, int32_t due, bool firstPass, int16_t kind);
    template <typename Record>
    void AgeTimedRecords(RecordPool<Record>& pool, int32_t due, bool firstPass, int16_t kind);
    void ExecuteWorkItem(WorkItem& item, int32_t frames, bool& controllerSeen, bool& pitchBendSeen);
    void RemoveSlotRecords(int32_t slot);

    class RenderHelperThread : public OV::GP::Thread {
    public:
        void Run() override { engine->RunRenderHelper(); }
        Engine* engine = nullptr;
    };

    // With multiprocessor rendering: starts the render helper;
    // StopRenderHelper ends and joins it.
    void StartRenderHelper();
    void StopRenderHelper();
    // Renders part 1 of a step on the helper while the audio thread renders
    // part 0, and waits for it.
    void RunSplit(int32_t mode);
    // The voice split of a block: every voice to part 0 or 1 by the time it
    // took in the last block.
    void AssignVoiceParts();
    // Slots that take part in the split get part 0 or 1; answers how many.
    int32_t AssignSlotParts();
    void RunOverloadProtection(int32_t frames);
    void WriteEngineOutputs(float* const* outputs, int32_t frames);
    void ApplyMasterVolume(float* const* outputs, const bool* written, int32_t frames);
    // The instrument limit of an address: the instrument's voice group 0 in
    // a single-program slot, the slot's own record in a bank.
    const VoiceGroup* InstrumentLimit(int32_t address);
    void SetUpVoiceModules(Voice& voice);
    // Binds a started voice's copy of its group's source object to the marks
    // of its mode and places it at the voice's start.
    void StartPlayCursor(Voice& voice);
    void ReleaseVoiceModules(Voice& voice);

    // Guards the needs below and the substitute thread's registration.
    std::mutex substituteMutex_;
    std::condition_variable substituteEnded_;
    SubstituteThread substituteThread_;
    int32_t substituteNeeds_ = 0;
    // Needs of a waiting audio thread, which holds the render gate and lends
    // it to the substitute; the substitute renders a block with it.
    int32_t audioThreadNeeds_ = 0;
    // Whether that thread holds the engine lock as well (it waits inside
    // its render call), so that the block needs no lock of its own.
    bool lenderHoldsLock_ = false;
    bool lentBlock_ = false;
    // The thread runs (it has not seen the end of every need yet).
    bool substituteRunning_ = false;
    // A thread was started and has not been joined.
    bool substituteRegistered_ = false;
    std::atomic<int32_t> substituteStarts_{0};
    std::atomic<int32_t> handshakeWaits_{0};
    std::atomic<int32_t> gateWaits_{0};
    std::atomic<int32_t> lentBlockWaits_{0};
    std::function<void()> substituteBlockHook_;
    std::function<void()> suspensionStartHook_;
    std::function<void()> rateHandOnHook_;
    std::function<void()> jobStartHook_;
    std::atomic<int32_t> engineSuspensions_{0};
    // The thread of the latest render call (or bare block), as its token,
    // which no later thread inherits; 0 before the first. The substitute
    // and the render helper never take it.
    std::atomic<uint64_t> audioThread_{0};
    // The hand-over to the render helper: the audio thread raises the start
    // count (with the mode: 1 voices, 2 instruments), the helper raises the
    // done count when its share is rendered. Both wait on the counts
    // themselves, so neither takes a lock in a block. The stop byte, set
    // with a last start, ends the helper.
    RenderHelperThread renderHelperThread_;
    std::atomic<uint32_t> renderHelperStarts_{0};
    std::atomic<uint32_t> renderHelperDone_{0};
    std::atomic<int32_t> renderHelperMode_{0};
    std::atomic<bool> renderHelperStop_{false};
    bool renderHelperRunning_ = false;
    bool renderHelperPriority_ = false;
    // One for each render part, the blocks rendered ahead living only
    // within one RenderVoices.
    FlexEnvelopeLanes envelopeLanes_[FilterLanes::Passes];
};
