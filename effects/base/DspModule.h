#pragma once
// The base of every effect, filter and equaliser module of a processing
// chain: up to 16 input and output channel pointers, the block length and
// channel counts, the output and dry levels with their smoothed values,
// pointers into the engine's shared scratch memory, two buffers of its own,
// and the ring (with its lock) through which a send effect collects its
// input.
//
// A chain runs a module once per block on the audio thread: SetKeepActive,
// SetChannelCount, SetInput per channel, SetBlockLength, outputs equal to the
// inputs, Process (row, replace = true); it keeps running the module while
// `gliding` is set or IsActive answers true. A send effect is fed through its
// ring instead: WriteToSendRing from the voices and chains, ReadFromSendRing,
// BeginBlock and Process. Every effect ends its Process in the output stage
// (WriteOutput); effects with a dry path first set their input aside with
// the dry stage (WriteDry).
//
// The row of Process is the render pass: each of the engine's two rendering
// threads uses its own row (0 or 1) of scratch buffers and row buffer, so two
// threads never share one. The scratch memory is shared by every module of an
// engine and holds its contents only within one Process call.

#include "dsp/src/AudioBuffer.h"
#include "dsp/src/RingBuffer.h"
#include "effects/base/DspObject.h"
#include "effects/base/EffectLevels.h"
#include "gp/src/Common/CriticalSection.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

class TwoPoleFilterDsp;

class DspModule : public DspObject {
public:
    static constexpr int32_t MaxChannels = 16;
    static constexpr int32_t MaxBlockFrames = 1024;
    static constexpr int32_t RowBuffers = 2;
    static constexpr int32_t ScratchRows = 3;
    static constexpr int32_t AuxScratchBuffers = 5;
    // The module part of the engine's scratch area: three rows of 16 buffers
    // of 1024 floats, three more of 1024 and two of 4096 floats.
    static constexpr int32_t ScratchFloats = 60416;
    static constexpr int32_t ScratchBytes = ScratchFloats * int32_t(sizeof(float));

    DspModule() = default;
    ~DspModule() override;

    // Stores the rate, then clears the running state.
    void SetSampleRate(float rate) override;
    // Stores the rate only.
    void SetRate(float rate) override;
    // Copies bypass, the two level targets and the output partition; never
    // the rate, the channel counts or any running state.
    void CopySettings(const DspObject& other) override;

    // True for effects with a dry path: a chain sizes their row buffers even
    // when they run as insert effects.
    virtual bool UsesOwnBuffers() const { return false; }
    // Points the scratch fields into the module part of the engine's scratch
    // area (ScratchBytes from base).
    virtual void SetScratchMemory(float* base);
    virtual void SetKeepActive(bool active) { keepActive = active; }
    // Whether the module still sounds; modules with a tail answer true while
    // it lasts.
    virtual bool IsActive() const { return keepActive; }
    virtual int32_t GetLatency() const { return 0; }
    // The largest factor by which the module can raise the peak of what it
    // is given, with its settings as they stand; infinity for a module that
    // cannot say.
    virtual float GainCeiling() const { return std::numeric_limits<float>::infinity(); }
    // The module as a two-pole filter, whose voices the filter lanes run side
    // by side; null for every other kind. A virtual call, since the lanes ask
    // for each voice in every block and a dynamic cast across the module's
    // type boundary compares type names.
    virtual TwoPoleFilterDsp* AsTwoPoleFilter() { return nullptr; }
    // Channels outside 0..15 are ignored.
    virtual void SetInput(float* data, int32_t channel);
    virtual void SetOutput(float* data, int32_t channel);
    // Held to 0..1024.
    virtual void SetBlockLength(int32_t frames);
    // Channel counts are held to 0..16.
    virtual void SetChannelCount(int32_t n);
    // The channel count a chain's set-up gives, off the audio thread, as
    // opposed to the per-block one: modules that prepare work per count
    // (the convolution's response) do it here.
    virtual void SetUpChannelCount(int32_t n) { SetChannelCount(n); }
    virtual void SetInputChannelCount(int32_t n);
    virtual void SetOutputChannelCount(int32_t n);
    // The channels the module feeds: the count its chain gave it last.
    virtual int32_t GetOutputChannelCount() const { return outputChannels; }
    // The send chain calls it before Process.
    virtual void BeginBlock() {}
    // One block of blockLength frames from the inputs to the outputs: row
    // selects the scratch row and row buffer, replace writes the outputs
    // rather than adding to them.
    virtual void Process(int32_t row, bool replace) = 0;
    virtual void ClearState() { controlCounter = 0; }
    virtual void SetOutputGain(float level) { outLevel = level; }
    // Per-voice modulation of the module's modulatable parameters, in the
    // order of its kind's modulation targets: parameter k follows one value
    // per 32 frames of the block from values (none: unmodulated), and its
    // current value is what the editor shows.
    virtual void SetModulationInput(int32_t, const float*) {}
    virtual float GetModulatedValue(int32_t) const { return 0.0f; }

    // A voice's copy (see DspObject) shares the module's row buffers and has
    // no send ring.
    DspModule* CloneInto(void* memory) const override = 0;

    // Sizes the row buffer of that row to 1024 frames and the channel count
    // (reallocating only when the sample count changes), then points input
    // and output channel c at channel c of row buffer 0, or at null where
    // that buffer has no such channel.
    void ProcessPerChannel(int32_t row, int32_t channels);
    // Merges what the second render pass collected into row buffer 1 into row
    // buffer 0 and empties row buffer 1.
    void ClearRowTail();
    // Creates the lock that guards the send ring, once.
    void CreateLock();
    // Gives the send ring inputChannels channels and room for frames + 1024
    // frames, unless it has that shape; the reallocation happens outside the
    // lock while the ring is marked as resizing.
    void ResizeSendRing(int32_t frames);
    // Adds frames of each ring channel, offset frames after the ring's read
    // position. Nothing without the lock; a block that meets a resize is
    // dropped.
    void WriteToSendRing(const float* const* channels, int32_t offset, int32_t frames);
    // Moves frames from the ring's read position into the inputs, clearing
    // them in the ring; the same conditions, except that a block that meets
    // a resize leaves the inputs silent over frames.
    void ReadFromSendRing(int32_t frames);
    // Whether the send ring has a shape and is not being resized (false
    // without the lock): read without taking the lock, since a voice asks
    // this for every send in every block; a resize that comes after the
    // answer only makes the write that follows skip the block.
    bool HasSendRing() const;

    // The output stage: writes (replace) or adds channel c of scratch row
    // `row` (or, with fromInput, input c) times the output level to output c,
    // the level gliding towards outLevel by 1/5400 of the distance per frame
    // and every channel following the same curve; then adds what the dry
    // stage set aside in this block. The source sample may go through a
    // simple function first (LevelSource): an effect whose wet signal is such
    // a function of its input writes nothing to the scratch row and hands it
    // here with fromInput.
    void WriteOutput(int32_t row, int32_t frames, bool replace, bool fromInput, LevelSource source = {});
    // The dry stage: sets input c (or, with fromScratch, scratch channel c of
    // the row) times the dry level aside in channel c of the row buffer, the
    // level gliding like the output level. Nothing for a send effect or while
    // both dry levels are below 2^-16.
    void WriteDry(int32_t row, int32_t frames, bool replace, bool fromScratch);

    // Adds frames to controlCounter, wrapping within the positive range so
    // that its position on the 32-sample grid is kept.
    void AdvanceControlCounter(int32_t frames)
    {
        controlCounter = int32_t((uint32_t(controlCounter) + uint32_t(frames)) & 0x7fffffffu);
    }
    // Cuts a block of frames into runs on the 32-sample control grid of a
    // module with one modulated value. At the start of a run that lies on
    // the grid, or while `changed` is set, recompute (m) derives the value
    // from the next entry m of the modulation array (0 without one) and
    // `changed` is cleared; a run lasts to the next grid point when an array
    // is given, else to the end of the block. render (offset, count) then
    // processes the run. The array holds one value per 32 frames of the
    // block, rounded up: only a grid point takes its value off the array, so
    // a recomputation between grid points reads the value of the next one
    // without taking it, and the values stay with their grid points.
    template <typename Recompute, typename Render>
    void RunOnControlGrid(const float* modulation, int32_t frames, Recompute recompute, Render render)
    {
        for (int32_t done = 0; done < frames;) {
            bool onGrid = (controlCounter & 31) == 0;
            if (onGrid || changed) {
                recompute(modulation != nullptr ? *modulation : 0.0f);
                if (onGrid && modulation != nullptr)
                    ++modulation;
                changed = false;
            }
            int32_t run = frames - done;
            if (modulation != nullptr && run > 32 - (controlCounter & 31))
                run = 32 - (controlCounter & 31);
            render(done, run);
            AdvanceControlCounter(run);
            done += run;
        }
    }

    // The names the chain and modulation code use for the same operations.
    void AttachWorkMemory(float* base) { SetScratchMemory(base); }
    bool NeedsChannelBuffers() const { return UsesOwnBuffers(); }
    void PrepareChannelBuffers(int32_t set, int32_t channels) { ProcessPerChannel(set, channels); }
    void EnableLock() { CreateLock(); }
    void SetDelayCompensation(int32_t frames) { ResizeSendRing(frames); }
    void AddToCompensationDelay(const float* const* channels, int32_t offset, int32_t frames)
    {
        WriteToSendRing(channels, offset, frames);
    }
    void SetInputActive(bool present) { SetKeepActive(present); }
    void SetInputPresent(bool present) { SetKeepActive(present); }
    bool IsInputPresent() const { return IsActive(); }
    bool UsesWorkBuffer() const { return UsesOwnBuffers(); }
    void SetUpWorkBuffer(int32_t set, int32_t channels) { ProcessPerChannel(set, channels); }
    void MergePassInputs() { ClearRowTail(); }
    bool IsSounding() const { return IsActive(); }
    void SetInputChannel(float* data, int32_t channel) { SetInput(data, channel); }
    void SetOutputChannel(float* data, int32_t channel) { SetOutput(data, channel); }
    void SetOutputLevel(float level) { SetOutputGain(level); }
    void ProcessBlock(int32_t set, bool replace) { Process(set, replace); }

    float* input[MaxChannels] = {};
    float* output[MaxChannels] = {};
    // The module's own buffers, one per row; 1024 frames once sized by
    // ProcessPerChannel. Row buffer 0 is also a send effect's input and
    // output. A voice's copy points at the buffers of the module it was
    // copied from.
    AudioBuffer* rowBuffer[RowBuffers] = {&rowStorage_[0], &rowStorage_[1]};
    // Collects a send effect's input.
    RingBuffer sendRing;
    OV::GP::CriticalSection lock;
    bool lockCreated = false;
    // The send ring is being reallocated; readers and writers skip it.
    bool ringResizing = false;
    // The ring has a shape and is not being resized: kept by the resize
    // under the lock, read without it.
    std::atomic<bool> ringUsable{false};
    // The dry stage wrote into the row buffer in this block.
    bool dryWritten = false;
    int32_t blockLength = 0;
    float outLevel = 1.0f;
    // Frames processed since the last ClearState; the 32-sample control grid.
    int32_t controlCounter = 0;
    float outLevelDry = 0.0f;
    int32_t inputChannels = 2;
    int32_t outputChannels = 2;
    float currentOutLevel = 1.0f;
    float currentOutLevelDry = 0.0f;
    // Per row and channel, 1024 floats of the engine's shared scratch:
    // scratch[r][c]. Every buffer lies at a fixed place in the module part
    // of the scratch area, so only its base is held (none: null buffers),
    // which keeps a voice's copy of the module small.
    struct ScratchRowsView {
        struct Row {
            float* operator[](int32_t channel) const
            {
                return start != nullptr ? start + channel * MaxBlockFrames : nullptr;
            }
            float* start;
        };
        Row operator[](int32_t row) const
        {
            return {base != nullptr ? base + row * MaxChannels * MaxBlockFrames : nullptr};
        }
        // The channel buffers of a row as an array, for calls that take one.
        std::array<float*, MaxChannels> Channels(int32_t row) const;
        float* base = nullptr;
    };
    ScratchRowsView scratch;
    // Three further buffers of 1024 floats, then two of 4096:
    // auxScratch[k], from the same base.
    struct AuxScratchView {
        float* operator[](int32_t k) const
        {
            static constexpr int32_t offsets[AuxScratchBuffers] = {49152, 50176, 51200, 52224, 56320};
            return base != nullptr ? base + offsets[k] : nullptr;
        }
        float* base = nullptr;
    };
    AuxScratchView auxScratch;
    // A parameter glide or a modulated parameter is moving.
    bool gliding = false;
    bool keepActive = false;
    // The module runs in an instrument's send chain: no dry stage.
    bool isSendEffect = false;
    // The output partition of a send effect; -1 the default.
    int32_t sendFXOutPartition = -1;

protected:
    // The voice copy (see CloneInto).
    DspModule(const DspModule& other);

private:
    AudioBuffer rowStorage_[RowBuffers];
};

// Module classes derive through ModuleClass<Leaf>, or ModuleClass<Leaf,
// ClassBase> below a class base of their own.
template <typename Leaf, typename Base = DspModule>
class ModuleClass;
