#pragma once
// The multi: the 64 rack slots and the extra slot 64 of the output section,
// each a bank of up to 128 instruments, with the per-slot mute, solo and MIDI
// settings, the aux send levels, the slot display order, the multi scripts
// and voice group, the 64 output channels with their host routing, and the
// rack-wide modified flag. Instruments are addressed by instrument address,
// slot * 128 + program.
//
// Addresses, slot numbers, pages and output indexes are checked where they
// enter: values outside their ranges are ignored.

#include "dsp/src/AudioBuffer.h"
#include "engine/model/EngineObject.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/kernels/PeakMeter.h"
#include "dsp/src/RingBuffer.h"
#include "engine/model/VoiceGroup.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Files/ScriptSlot.h"
#include "gp/src/Text/String.h"
#include "script/Script.h"

#include <atomic>
#include <cstdint>

class Instrument;
class InstrumentSlot;

enum SlotFlag : uint32_t {
    SlotMuted = 1,
    SlotSoloed = 2,
    SlotSilenced = 4,
};

class InstrumentRack : public EngineObject {
public:
    static constexpr int SlotCount = 64;
    static constexpr int OutputSectionSlot = 64;
    static constexpr int AllSlotCount = SlotCount + 1;
    static constexpr int ProgramCount = 128;
    static constexpr int32_t AddressLimit = SlotCount * ProgramCount;
    static constexpr int32_t OutputSectionAddressLimit = AllSlotCount * ProgramCount;
    static constexpr int OutputCount = 64;
    static constexpr int MixChannelCount = 64;
    static constexpr int HostChannelCount = 32;
    static constexpr int32_t Unrouted = 64;
    static constexpr int PageCount = 4;
    static constexpr int PageSize = 16;
    static constexpr int AuxSendCount = 4;
    // Aux send levels from this one up are mixed.
    static constexpr float AuxSendThreshold = 1.52587890625e-5f;
    static constexpr int MultiScriptCount = 8;
    static constexpr uint16_t CurrentVersion = 96;
    static constexpr int RenderPassCount = 2;
    static constexpr int32_t BlockFrames = 1024;

    InstrumentRack();
    InstrumentRack(const InstrumentRack&) = delete;
    InstrumentRack& operator=(const InstrumentRack&) = delete;
    ~InstrumentRack();

    void SetEngine(EngineServices* owner) override;
    void BindEngineData();
    void Shutdown();
    // A new multi: everything but the output channels back to the defaults,
    // every slot emptied.
    void Reset();

    // Null outside 0..64, 0..8319 and 0..63.
    InstrumentSlot* GetSlot(int32_t slot) const;
    // The slots 0..63 that hold a program, bit s for slot s: the slots set
    // and clear their bits as their programs come and go, so that a block
    // visits the slots in use alone, in slot order.
    uint64_t OccupiedSlots() const { return occupiedSlots_.load(std::memory_order_relaxed); }
    EngineOutputChannel* GetOutput(int32_t k) { return k >= 0 && k < OutputCount ? &outputs[k] : nullptr; }
    Instrument* GetInstrument(int32_t address) const;
    // The load count of the slot that holds the address (0 outside the
    // rack): an editor that asked the user about an instrument's objects
    // records it with them, since a load gives new objects the old ones'
    // addresses.
    uint32_t GetLoadCount(int32_t address) const;

    // --- Instruments ---
    void CreateInstrument(int32_t address, bool allowOutputSection);
    void AddNewInstrument(int32_t address);
    void RemoveInstrument(int32_t address, bool keepUndo);
    void ClearSlot(int32_t slot);
    void ActivateSlot(int32_t slot);

    // --- Mute, solo, MIDI ---
    bool UpdateMuteStates();
    void ClearOtherSolos(int32_t slot);
    // channel counted from 0. Answers the slots (bit s for slot s) whose
    // current program it changed.
    uint64_t ProgramChange(int32_t channel, int32_t program);

    // --- Slot order ---
    void ValidateSlotOrder();
    void MoveSlotInPage(int32_t page, int32_t index, int32_t position);

    // --- Output channels ---
    void ResetOutputChannels();
    void SetDefaultOutputs();
    // numChannels << 16 | the number of earlier outputs with as many
    // channels; -1 for an output outside 0..63.
    int32_t MakeOutputRef(int32_t i) const;
    // The output a reference names; 0 when none matches.
    int32_t FindOutputByRef(int32_t ref) const;
    void UpgradeOutputRouting();
    // The first mix channel of output k: the channels of the outputs before
    // it; -1 for an output outside 0..63 or not in use.
    int32_t GetOutputChannelOffset(int32_t k) const;
    // The output whose mix channels contain channel c, or -1.
    int32_t FindOutputOfMixChannel(int32_t c) const;

    // --- Mix channels (render pass 0 or 1; other passes are ignored) ---
    // The channel count of output k with channels[i] its mix channels of the
    // pass's bank (null where a buffer holds no data); 0 for an output
    // outside 0..63 or not in use.
    int32_t GetOutputChannelBuffers(int32_t pass, int32_t k, float** channels) const;
    // Marks output k as written in this block with frames in each channel.
    void SetOutputFilled(int32_t pass, int32_t k, int32_t frames);
    bool IsOutputFilled(int32_t pass, int32_t k) const;
    // Runs output k's insert chain over its mix channels of bank 0: an
    // output that got nothing in this block and no longer rings is skipped;
    // one that got nothing is zero-filled first.
    void ProcessOutputInserts(int32_t k, int32_t frames);
    // Mixes the output of the instrument's send effects into the aux outputs
    // they name; true when a send took part.
    bool RouteInstrumentSends(int32_t pass, Instrument& instrument, int32_t frames);
    // Delivers mix channel c of bank 0, delayed to the common latency of the
    // outputs, into the destination (copied, or added); nothing for a channel
    // that no output covers.
    void ReadHostChannel(int32_t c, float* destination, int32_t frames, bool replace);
    // Synchronises the insert chains of the outputs in use, then sizes the
    // latency lines for their largest latency.
    void SyncOutputs(bool rebuildAll = false, bool forceApply = false);
    // Sizes the latency lines for the largest latency of the outputs in use
    // (the outputs' latencies as they stand).
    void AlignOutputLatencies();

    InstrumentSlot* slots[AllSlotCount] = {};
    uint32_t slotFlags[SlotCount] = {};
    uint8_t outputSignal[OutputCount];
    bool loadPurged;
    // The instrument address shown in the editor, -1 when none.
    int32_t editedAddress;
    int32_t reorderIdx[PageCount * PageSize];
    Script multiScripts[MultiScriptCount];
    ScriptSlot multiScriptSlots[MultiScriptCount];
    // The multi script slot whose tab the editor shows; not stored.
    int32_t selectedMultiScriptSlot = 0;
    Path origSubDir;
    int32_t origSaveMode = 0;
    bool origAbsolutePaths = false;
    int32_t libraryID;
    int32_t loadingFlags;
    // 0 all channels, n engine MIDI channel n (1..64).
    int16_t midiChannel[SlotCount];
    float auxSendLevel[SlotCount][AuxSendCount];
    String name;
    VoiceGroup multiVoiceGroup;
    bool modified;
    EngineOutputChannel outputs[OutputCount];
    PeakMeter meters[OutputCount];
    // The host output channel each mix channel feeds; 64 (or any value
    // outside 0..63) for none.
    int32_t hostRouting[MixChannelCount];
    // Two banks of mono mix channels, one per render pass.
    AudioBuffer mixChannels[RenderPassCount][MixChannelCount];
    // One latency-compensation line per mix channel.
    RingBuffer latencyLines[MixChannelCount];
    int32_t compensationLatency = 0;
    bool resizing = false;
    uint16_t version;

private:
    void ResetAll();
    static bool DecodeAddress(int32_t address, int32_t limit, int32_t& slot, int32_t& program);

    std::atomic<uint64_t> occupiedSlots_{0};
};
