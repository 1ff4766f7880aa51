#pragma once
// The common base of every running modulation source of a group: LFOs,
// envelopes, the step modulator, the envelope follower, the glide and the
// external sources.
//
// A group keeps one object per modulator slot (16 internal modulators, then
// 32 external sources) holding the settings; a voice runs its own copy of
// each (CloneInto), which keeps a link to the group's object in `master` and
// holds all per-voice running state. Per block and target the renderer asks
// the voice's copy to apply its signal through one of four kernels: a gain
// per sample (A), another modulator's intensity at control rate (B), an
// additive offset at control rate (C) or a pitch factor per sample (D).
//
// A modulator renders its signal once per block: GetSignalBlock keeps the
// stamp (the engine's sample clock at the block's start) of the block last
// rendered into each of the two buffer sets, one per rendering partition, so
// a modulator routed to several targets of a voice renders once. A
// free-running modulator (an LFO, step modulator or envelope that is not
// retriggered) renders into one shared block of its group object that all
// voices read; its copies then take over the group object's running state,
// so they all play one signal.
//
// Everything here runs on the rendering thread of the voice's partition,
// without a lock or an allocation, except the shared block's storage, which
// the group rebuild allocates and releases.

#include "effects/base/DspObject.h"
#include "gp/src/Memory/MemoryBlock.h"
#include "modulation/ModulationTargets.h"

#include <algorithm>
#include <cstdint>
#include <limits>

// How the kernels read a modulator's signal.
enum ModulatorSignalKind : uint8_t {
    SignalEnvelope = 1, // unipolar
    SignalLfo = 2,      // bipolar
    SignalStep = 3,     // bipolar
    SignalFollower = 4,
    SignalGlide = 5,
    SignalExternal = 6, // bipolar when the source is
};

// A running phase: a phase in 0..1, a word whose meaning is the class's (an
// envelope's stage, a random generator's state) and two values of the class
// (the flexible envelope's step law).
struct ModulatorPhase {
    double phase = 0.0;
    int32_t word = 0;
    float values[2] = {};
};

// The stage values of the envelopes of a group, one entry per internal
// modulator slot, as ExportState writes them.
struct EnvelopeStateRecord {
    static constexpr int32_t Entries = 16;
    struct Ahdsr {
        float attack, hold, decay, sustain, release;
        bool valid;
    };
    struct Dbd {
        float decay1, breakValue, decay2;
    };
    Ahdsr ahdsr[Entries] = {};
    Dbd dbd[Entries] = {};
};

class Modulator : public DspObject {
public:
    static constexpr int32_t Slots = 48;
    static constexpr int32_t SignalSets = 2;
    static constexpr int32_t BlockFrames = 1024;
    static constexpr int32_t ControlPeriod = 32;

    // A free-running modulator's block, rendered once per stamp and read by
    // every voice: the samples, how many the last render wrote and its stamp.
    struct SharedBlock {
        float samples[BlockFrames];
        int32_t count;
        int32_t stamp;
    };

    Modulator() = default;
    ~Modulator() override = default;

    // Stores the rate and clears the voice count.
    void SetSampleRate(float rate) override;
    // Bypass, the target list, the unipolar-offset flag and the free-running
    // state with its shared block: what a voice's copy takes over whenever
    // its group object's settings change.
    void CopySettings(const DspObject& other) override;
    // Same class and same group object.
    bool IsSameKind(const DspObject& other) const override;
    // Clears the settings-changed flag and the modulation inputs' depth and
    // offsets.
    void Reset() override;
    Modulator* CloneInto(void* memory) const override = 0;

    // Points the signal buffer of set j and slot i at block j·48 + i of the
    // 2 × 48 consecutive blocks of 1024 floats at base (none for null).
    virtual void SetSignalBuffers(float* base);
    virtual void SetFrequency(float) {}
    // Renders n (1..1024) signal samples into out.
    virtual void ProcessBlock(float* out, int32_t n) = 0;
    // Renders only samples 0, step, 2·step … below n into out (the others
    // are left as they are) and moves on by n samples, as ProcessBlock
    // would; answers false, having done nothing, where the class renders
    // whole blocks only.
    virtual bool ProcessControlValues(float*, int32_t, int32_t) { return false; }
    // Puts the running state back where the last ProcessControlValues
    // began.
    virtual void RewindControlValues() {}
    // Moves the running state on by n samples exactly as ProcessBlock
    // would, without working out the signal; answers false, having done
    // nothing, unless the class can do so for its present inputs and its
    // signal is sure to stay finite.
    virtual bool AdvanceWithoutSignal(int32_t) { return false; }
    // Renders n samples into out and the companion's next n into
    // companionOut, each as its own ProcessBlock would; answers false,
    // having done nothing, where the two classes have no joint form.
    virtual bool ProcessBlockBeside(Modulator&, float*, float*, int32_t) { return false; }
    virtual void SetPhase(const ModulatorPhase& phase) = 0;
    virtual void GetPhase(ModulatorPhase& phase) const = 0;
    // Moves a free-running modulator's phase on by that many samples.
    virtual void AdvanceBy(int32_t) {}
    virtual void SetSmoothing(float) {}
    virtual void ExportState(EnvelopeStateRecord&, int32_t) const {}
    // Restarts the running state for a new voice.
    virtual void StartVoice();
    // Note-off, offset samples into the voice's rendering of this block.
    virtual void Release(int32_t) {}
    virtual bool IsReleased() const { return false; }
    virtual void SetReleased(bool) {}
    virtual bool IsFinished() const { return false; }
    // The largest magnitude a released envelope can still give, for good:
    // that of its value and of every level it has left to reach; unbounded
    // before its release and for every class but the flexible envelope.
    static constexpr double Unbounded = std::numeric_limits<double>::infinity();
    virtual double ReleasedLevelCeiling() const { return Unbounded; }
    // The largest magnitude the signal can still reach, for good: within 1
    // for the LFOs of one waveform, a released envelope's level ceiling, and
    // unbounded for every class that cannot say.
    virtual double SignalCeiling() const { return ReleasedLevelCeiling(); }
    // Takes over the running state (phase, levels) of another object of the
    // same class.
    virtual void CopyRunningState(const Modulator& other) = 0;

    // The kernels. set: the voice's rendering partition (0 or 1); stamp:
    // the sample clock at the block's start; intensity: the target's; n:
    // frames of the block (at most 1024); overwrite: write the output rather
    // than combine with it.
    //
    // A: per sample, out = (or ×=) signal × scale + offset, a gain.
    virtual void ApplyGain(int32_t set, int32_t stamp, float intensity, float* out, int32_t n, bool overwrite);
    // B: one value per started step of signal samples, another modulator's
    // intensity: out = v, or 1 − (1 − out)(1 − v); offsetMode chooses the
    // offset that keeps the target at full intensity without signal.
    virtual void ApplyToIntensity(int32_t set, int32_t stamp, float intensity, float* out, int32_t n, int32_t step,
                                  bool offsetMode, bool overwrite);
    // C: one value per started step, out = (or +=) signal × amount.
    virtual void ApplyAdditive(int32_t set, int32_t stamp, float intensity, float* out, int32_t n, int32_t step,
                               bool overwrite);
    // D: per sample, the pitch factor: one octave for a full signal at
    // amount 1 (three for the DBD envelope, at most nine). With unityLeft a
    // block whose every factor is exactly 1 (an amount of 0 all through,
    // over a finite signal) is not written and the answer is false, the
    // only false answer; the modulator runs on as if the block had been
    // written. Where this is the modulator's one target, nothing else
    // reads the block, so a class that can advance without its signal
    // does that instead of rendering it.
    virtual bool ApplyPitch(int32_t set, int32_t stamp, float intensity, float* out, int32_t n, bool overwrite,
                            bool unityLeft = false);

    virtual void SetInputSignal(const float*) {}
    virtual float GetCurrentValue() const = 0;
    // What the editor shows of a modulator that others modulate: the
    // frequency it runs at in hertz and, for a waveform with one, the pulse
    // width in force (0 for classes without).
    virtual float GetFrequencyValue() const { return 0.0f; }
    virtual float GetPulseWidthValue() const { return 0.0f; }
    // The signal stays constant: the renderer then uses the static answers
    // below instead of the kernels.
    virtual bool IsStatic() const { return false; }
    virtual float GetStaticLevel(float) const { return 1.0f; }
    virtual float GetStaticOffset(float) const { return 0.0f; }
    virtual float GetStaticPitchFactor(float) const { return 1.0f; }

    // The signal for the next n samples of the block at stamp, rendered at
    // most once per stamp and set (or, running free, once per stamp for all
    // voices). Null when the modulator has no signal buffers. A caller that
    // reads only samples 0, step, 2·step … (a control-rate target) may get
    // a block that holds only those; a later caller of the same block that
    // reads more gets it whole, rendered again from the block's start.
    float* GetSignalBlock(int32_t set, int32_t stamp, int32_t n, int32_t step = 1)
    {
        // The block this set already holds (a second target of the voice,
        // or any kernel call after the first of the block): no call.
        if ((!freeRunning || sharedBlock == nullptr) && uint32_t(set) < uint32_t(SignalSets) &&
            uint32_t(slotIndex) < uint32_t(Slots) && blockStamp[set] == stamp && step % blockStep[set] == 0)
            return SignalBuffer(set, slotIndex);
        return RenderSignalBlock(set, stamp, n, step);
    }

    // Allocates (on) the shared block, cleared, or releases it (off).
    void EnableSharedBlock(bool on);
    // Points the shared block at the storage (on, when allocated) or at none.
    void BindSharedBlock(bool on);
    // For a voice's fresh copy, time being the sample clock plus the voice's
    // start delay: when the group object runs free and this is its only
    // voice, it is advanced to time from where its last shared block left
    // it; then the copy takes over its running state.
    void SyncFreeRunningCopy(int32_t time);
    // Renders the shared block of a free-running modulator for the whole
    // block at stamp unless it holds that block already. The audio thread
    // calls it for every voice's copies before the second rendering thread
    // starts, so both partitions only read shared blocks.
    void RenderSharedBlock(int32_t stamp, int32_t frames);

    // The rate law of the modulators with a speed (LFOs, step modulator):
    // the hertz of a normalised speed x, 0.125·E(10.695·x − 2.74) with E the
    // exponential series to the eighth power (exactly 1 near 0).
    static float SpeedToHertz(float x);
    // Its inverse, (ln(8f) + 2.74)/10.695 held to 0..1.
    static float HertzToSpeed(float hz);
    // The frequency for the speed modulation value m: the rate parameter
    // plus the speed offset plus m, held to 0..1, through the rate law.
    float RateLawHertz(float m) const;

    // The names the voice renderer uses for the same operations.
    void RenderValues(float* out, int32_t n) { ProcessBlock(out, n); }
    float* GetValues(int32_t set, int32_t stamp, int32_t n) { return GetSignalBlock(set, stamp, n); }

    Modulator& GetGroupObject() const { return *static_cast<Modulator*>(master); }

    // The slot in the group: 0..15 internal, 16..47 external; -1 none.
    int32_t slotIndex = -1;
    // The signal buffer of set j and slot i: block j·48 + i from the base
    // SetSignalBuffers gave (none before). Held as its base alone, so that
    // a voice's copy does not carry 96 pointers that all follow from one.
    float* SignalBuffer(int32_t set, int32_t slot) const
    {
        return signalBase_ != nullptr ? signalBase_ + (set * Slots + slot) * BlockFrames : nullptr;
    }
    uint8_t signalKind = 0;
    // The class has a speed setting (LFOs, step modulator).
    bool hasSpeed = false;
    // The class has a pulse width (rectangle and multi LFO).
    bool hasPulseWidth = false;
    // The class may run free of the voices (LFOs, step modulator).
    bool mayRunFree = false;
    // 1 for the envelopes, 2 for LFOs, the step modulator and the envelope
    // follower, 0 otherwise.
    int16_t classWord = 0;
    // For an envelope: a negative amount lowers the gain from full rather
    // than from 1 − amount.
    bool unipolarOffset = false;
    // When the last voice of a group object with this flag ends, the engine
    // clears the object's released flag (AHDSR and flexible envelopes).
    bool clearsReleasedFlag = false;
    // An external source's signal runs from −1 to 1 (pitch bend, key
    // position).
    bool bipolarSource = false;
    float smoothing = 0.05f;
    SharedBlock* sharedBlock = nullptr;
    // The modulator's own normalised speed (LFOs, step modulator).
    float rate = 0.0f;
    // Control-rate values (one per 32 samples) other modulators feed in;
    // null when not modulated.
    const float* intensitySignal = nullptr;
    const float* speedSignal = nullptr;
    const float* shapeSignal = nullptr;
    float intensityDepth = 0.0f;
    float intensityFactor = 1.0f;
    float speedOffset = 0.0f;
    float shapeOffset = 0.0f;
    bool multiplyIntensity = false;
    // Samples through the kernels; the low 5 bits are the position in the
    // control period.
    int32_t chunkCounter = 0;
    // On a group object: the voices holding a copy of it.
    int32_t voiceCount = 0;
    ModulationTargetList targets = {};
    // The stamp of the block last rendered into each signal buffer set;
    // NoStamp before the first.
    int64_t blockStamp[SignalSets] = {NoStamp, NoStamp};
    // Which samples each set's block holds: every step-th from 0 (1: all;
    // HoldsNothing once the block was passed without its signal).
    int32_t blockStep[SignalSets] = {1, 1};
    static constexpr int32_t HoldsNothing = std::numeric_limits<int32_t>::max();
    // The set of the last block rendered, while it holds control values
    // alone; −1 otherwise.
    int32_t controlValuesSet = -1;
    // Set by the group rebuild for envelopes, LFOs and step modulators that
    // are not retriggered.
    bool freeRunning = false;
    // The clamped intensity last computed by a kernel.
    float currentAmount = 1.0f;
    // Another modulator of the voice whose whole block the renderer is
    // sure to ask for later in the block being rendered, with the same set,
    // stamp and length, and whose running state nothing touches until
    // then: a block this one renders first renders the companion's beside
    // it (ProcessBlockBeside). Set by the voice renderer for the calls in
    // which that holds; null otherwise.
    Modulator* companion = nullptr;

protected:
    static constexpr int64_t NoStamp = INT64_MIN;

    // The voice copy: every field, sharing the group object's shared block;
    // the copy owns no storage.
    Modulator(const Modulator&) = default;

    // The glide's interval in octaves, which kernel D subtracts (times the
    // amount) from a glide's signal.
    virtual float GetGlideOctaves() const { return 0.0f; }

    // The control-rate frame of a rate-driven ProcessBlock (LFOs, step
    // modulator). Only a speed signal cuts the block on the 32-sample grid
    // (and moves the chunk counter); at a chunk start on the grid with a
    // speed signal (or, when shaped, a shape signal), and whenever the
    // settings changed, recompute (speed value, shape value) runs; then run
    // (offset, count) renders the chunk.
    template <typename Recompute, typename Run>
    void ForEachRateChunk(int32_t n, bool shaped, Recompute recompute, Run run)
    {
        const float* speed = speedSignal;
        const float* shape = shaped ? shapeSignal : nullptr;
        for (int32_t done = 0; done < n;) {
            const bool onGrid = (chunkCounter & (ControlPeriod - 1)) == 0;
            if (((speed != nullptr || shape != nullptr) && onGrid) || changed) {
                // A recomputation between grid points reads the next grid
                // point's values without taking them.
                const float s = speed != nullptr ? *speed : 0.0f;
                const float h = shape != nullptr ? *shape : 0.0f;
                if (onGrid) {
                    speed += speed != nullptr ? 1 : 0;
                    shape += shape != nullptr ? 1 : 0;
                }
                recompute(s, h);
            }
            changed = false;
            int32_t count = n - done;
            if (speed != nullptr) {
                count = std::min(count, ControlPeriod - (chunkCounter & (ControlPeriod - 1)));
                chunkCounter = int32_t((uint32_t(chunkCounter) + uint32_t(count)) & 0x7fffffffu);
            }
            run(done, count);
            done += count;
        }
    }

    // Memory a group object owns (its shared block, an external source's
    // table); a voice's byte copy starts without it and shares the group
    // object's pointers instead.
    class OwnedStorage : public MemoryBlock {
    public:
        OwnedStorage() = default;
        OwnedStorage(const OwnedStorage&) : MemoryBlock() {}
    };

private:

    // Calls apply (offset, count, amount) over runs of the block: the whole
    // block without an intensity signal, else runs on the 32-sample control
    // grid, each with its amount.
    template <typename Apply>
    void ForEachAmountRun(float intensity, int32_t n, Apply apply);
    float ComputeAmount(float intensity, const float* control) const;
    // The amount without an intensity signal, computed again only when the
    // intensity or the intensity inputs differ from the last call's.
    float AmountWithoutSignal(float intensity);
    float* RenderSignalBlock(int32_t set, int32_t stamp, int32_t n, int32_t step);
    // For kernel D with unityLeft: whether the modulator may be advanced
    // without its signal once its amounts turn out to be 0. Then the
    // amounts do not depend on the signal's rendering, which may follow
    // them.
    bool MayAdvanceWithoutSignal(int32_t set, int32_t stamp) const;
    // Renders the block at stamp into buffer and the companion's into its
    // own signal buffer of the set, where the companion has not rendered
    // that block yet and the pair has a joint form; answers whether it did.
    bool RenderBesideCompanion(int32_t set, int32_t stamp, float* buffer, int32_t n);
    bool HasBipolarSignal() const;

    OwnedStorage sharedStorage_;
    // What AmountWithoutSignal last computed from: intensity, depth and
    // factor as bits (a NaN intensity never matches), the multiply flag.
    struct AmountInputs {
        uint32_t intensity = 0x7fc00000u;
        uint32_t depth = 0;
        uint32_t factor = 0;
        bool multiply = false;
        float amount = 0.0f;
    } amountInputs_;
    float* signalBase_ = nullptr;
};
