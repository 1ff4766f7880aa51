#pragma once
// The surround panner (effect type 5): places up to 16 sources (its input
// channels) on a layout of up to 16 speakers (its output channels), with
// optional speaker delays, air absorption and Doppler shift, and feeds the
// low-frequency speakers through a four-pole low-pass crossover.
//
// Per source and speaker the panner derives a gain (by one of three gain
// laws) and a propagation delay from the two places on the unit square, per
// source a Doppler delay and an air-absorption low-pass from its distance to
// the centre. Gains glide 1/1800 of the way per sample; delays change by
// reading their line faster or slower for a while, so a moving source
// changes pitch. Values are recomputed once per block and, while a position
// is modulated or a setting changed, at every 32-sample control step.
//
// The delay lines live in one work block from the heap. A change of speaker
// count, source count or of either delay option reallocates it (on an object
// the audio thread is not running); CopySettings serves only between panners
// that agree on them. Without its work block (none wanted, or the heap had
// none) the panner runs without delays and Doppler. Input channels beyond
// the sources and output channels beyond the speakers are left silent.
//
// The tail: SetKeepActive (on) sets the tail counter to 0, each block adds
// its length while speaker delays or Doppler are on, and it returns to -1
// once the delay-line length has passed.

#include "effects/base/DspModule.h"
#include "effects/filters/FourPoleFilters.h"
#include "effects/modules/SpeakerLayout.h"
#include "gp/src/Memory/MemoryBlock.h"

class SurroundPannerDsp final : public ModuleClass<SurroundPannerDsp> {
public:
    enum Position : int32_t { X = 0, Y = 1, Distance = 2, Azimuth = 3, Positions = 4 };

    // One source-to-speaker delay (or one source's Doppler delay): its line
    // of historyLength floats, the fractional read position, the read rate
    // while a ramp runs and the samples the ramp still runs.
    struct Route {
        float* delayLine = nullptr;
        float readPosition = 0.0f;
        float readRate = 1.0f;
        int32_t rampCount = 0;
    };

    // The work block holding every delay line, from the engine's audio heap.
    // A voice's copy starts with an empty one of its own (RebindWorkBuffers
    // gives it lines).
    struct History {
        History();
        History(const History& other);
        History& operator=(const History&) = delete;
        MemoryBlock block;
    };

    // The history length for the rate (32 ms, truncated), the base's rate
    // and state clear, then the crossover's rate on one channel.
    void SetSampleRate(float rate) override;
    // The base settings, both layouts, the position settings (the current
    // offsets follow them), the options, amounts, gain law, size and
    // divergence terms, low-frequency volume and the crossover's settings.
    void CopySettings(const DspObject& other) override;
    // Clears `changed` and the four position modulation offsets.
    void Reset() override;
    // On: the input sounds, and a tail starts counting from 0.
    void SetKeepActive(bool active) override;
    // While keepActive is set or a delayed tail is still sounding.
    bool IsActive() const override;
    void Process(int32_t row, bool replace) override;
    // One output channel per speaker, whatever count a chain gave it last:
    // a group's panner runs only in its voices' copies, so its own count
    // stays the default.
    int32_t GetOutputChannelCount() const override { return speakers.count; }
    // The control counter to 0, the crossover cleared, the gain matrix due
    // again and no tail pending.
    void ClearState() override;

    // The current position offsets: the settings, and with a control step
    // s ≥ 0 also the modulation offsets and each array's value s; x, y and
    // azimuth held to −1 … 1, distance to 0 … 1.
    void UpdateControlValues(int32_t step);
    // Stores the four position settings, then UpdateControlValues (−1).
    void SetControlValues(float x, float y, float distance, float azimuth);

    // Takes an effect slot's panner settings. Layouts whose count lies
    // outside 0..16 are held to it. A change of speaker or source count or of
    // either delay option reallocates the work block, unless onTemporary.
    void SetParameters(const SpeakerLayout* speakerLayout, const SpeakerLayout* sourceLayout, float size,
                       float divergence, float lfeXOverFreq, float lfeVolume, bool speakerDelays, bool airAbsorption,
                       bool doppler, float air, float delay, float dopplerAmount, int32_t gainLaw, float offsetX,
                       float offsetY, float offsetDistance, float offsetAzimuth, bool onTemporary);

    // The geometry, on the current offsets. Index −1 stands for the centre.
    struct Place {
        float x, y;
    };
    // The effective place of source i on the unit square.
    Place GetSourcePosition(int32_t i) const;
    // The distance between the mapped places, times 5 / (3·√2) when
    // normalise is set (1 the largest possible).
    float GetPairDistance(int32_t i, int32_t j, bool normalise) const;
    // The target gain of source i on speaker j by the gain law.
    float GetPairGain(int32_t i, int32_t j) const;
    // The same for speakers 0 .. count − 1 at once.
    void GetSourceGains(int32_t i, float* targets, int32_t count) const;
    // Delays in samples for a normalised distance, within 2 .. L − 1.
    int32_t GetSpeakerDelay(float distance) const;
    int32_t GetDopplerDelay(float distance) const;
    // The air-absorption cut-off of source i in Hz.
    float GetAirCutoff(int32_t i) const;

    // One block of n frames from offset into scratch row `set`.
    void ProcessBlock(int32_t set, int32_t offset, int32_t n);
    // Every gain and delay at its target, lines and filters silent.
    void ResetState();
    // The work block's size for the layouts and options.
    int32_t GetWorkMemorySize() const;
    // Frees the work block, then takes one of GetWorkMemorySize bytes
    // (cleared) and points the delay records at its lines.
    void AllocateWorkBuffers();
    // For a byte copy: forgets the copied block without freeing it and takes
    // its own from heap.
    void RebindWorkBuffers(MemoryHeap* heap);
    void FreeWorkBuffers();
    bool HasWorkMemory() const { return history.block.IsAllocated(); }
    // For a copy made in new memory in place of from (a copy of the same
    // panner, about to be destroyed): takes over from's work block with its
    // lines and contents; from keeps none.
    void TakeOverWorkBuffers(SurroundPannerDsp& from);
    // Moves the work block, contents and lines, into into (allocated, at
    // least as large, from another heap), which is left empty; the old
    // block goes back to its heap and later blocks come from into's heap.
    void MoveWorkBuffers(MemoryBlock& into);

    // A voice's modulation of parameter 0 (distance), 1 (azimuth), 2 (x) or
    // 3 (y) for the block, or none.
    void SetModulationInput(int32_t k, const float* values) override;
    float GetModulatedValue(int32_t k) const override;

    SpeakerLayout speakers;
    SpeakerLayout sources;
    // 1.1 − size.
    float sizeTerm = 0.0f;
    // 2 · divergence.
    float divergenceTerm = 0.0f;
    float currentPosition[Positions] = {};
    // One value per 32-sample period of the block, or none.
    const float* positionModulation[Positions] = {};
    float positionModulationOffset[Positions] = {};
    // offsetX, offsetY, offsetDistance, offsetAzimuth.
    float positionSetting[Positions] = {};
    // The next block starts with ResetState.
    bool recalculate = false;
    // 0 constant power, 1 sinusoid, 2 logarithmic.
    int32_t volumeAlgorithm = 0;
    Lp4Filter crossover;
    // Current gains [source][speaker]; −1: not yet set.
    float gains[MaxChannels][MaxChannels] = {};
    float lfeVolume = 0.0f;
    bool useAirAbsorption = false;
    // Per source: previous input and previous output of its air filter.
    float airState[MaxChannels][2] = {};
    // −1: no tail pending; else the samples processed since it was set to 0.
    int32_t tailCounter = -1;
    bool useSpeakerDelays = false;
    // L: the length of every delay line, 32 ms of samples.
    int32_t historyLength = 0;
    int32_t writePosition = 0;
    Route routes[MaxChannels][MaxChannels];
    // One per source; the last holds the spare line.
    Route dopplerRoutes[MaxChannels + 1];
    bool useDopplerEffect = false;
    float amountDelay = 0.0f;
    float amountAir = 0.0f;
    float amountDoppler = 0.0f;
    History history;

private:
    // What every speaker of source i hears before its own gain and delay:
    // the input through the Doppler line and the air filter, into signal.
    // Each speaker starts from the same source state, so it is made once.
    void ProcessSource(int32_t i, int32_t offset, int32_t n, float* signal);
    // The air filters alone (no Doppler line, no control step) of sources
    // first .. first + count − 1 (count 1 to 4), side by side on lanes, into
    // rows 0 .. count − 1: the same floats as ProcessSource.
    void FilterAirGroup(int32_t first, int32_t count, int32_t offset, int32_t n, float (*rows)[MaxBlockFrames]);
    // Speaker j's pairs with sources first .. first + count − 1 (at most
    // four) in a block without delays or control steps, each source's signal
    // in signals and its targets in targets; fresh: no earlier source reached
    // the speaker. With every gain at its target, one pass over the output;
    // otherwise ProcessPair for each pair in turn. Either way the results of
    // the pairs taken one at a time.
    void MixGroup(int32_t set, int32_t first, int32_t count, int32_t j, int32_t offset, int32_t n,
                  const float (*signals)[MaxBlockFrames], const float (*targets)[MaxChannels], bool fresh);
    // The source's signal onto speaker j for the block; first writes, else
    // adds.
    // targets, when given, holds the source's target gains for a block
    // without control steps.
    void ProcessPair(int32_t set, int32_t i, int32_t j, int32_t offset, int32_t n, const float* signal, bool first,
                     const float* targets);
    // The block's delay and Doppler modes: lines for them exist.
    bool DelaysRun() const;
    bool DopplerRuns() const;
    bool Modulated() const;
    // Sets the current position offsets to values kept earlier.
    void RestorePosition(const float* values);
    // The sources and speakers the block may use.
    int32_t ActiveSources() const;
    int32_t ActiveSpeakers() const;
    // The delay ramps: the pair's towards ds, the source's towards dd.
    void StartPairRamp(Route& route, int32_t ds) const;
    void StartDopplerRamp(Route& route, int32_t dd) const;
    // The four-point interpolated value at the read position.
    float ReadTap(const Route& route) const;
    // Moves the read position on by its step, wrapping at L.
    void AdvanceRead(Route& route) const;

    // Constant power: each speaker's power term for a source ("LF"
    // speakers 0), their sum and how many speakers take a share.
    struct PowerShares {
        double power[MaxChannels] = {};
        double sum = 0.0;
        int32_t shares = 0;
        // Speaker j's gain: its term over the sum.
        float ShareOf(int32_t j) const;
    };
    PowerShares GetPowerShares(int32_t i) const;
    // The number of modulation values the current block holds.
    int32_t modulationSteps_ = 1;
    // Within a block the source places are kept until the control values
    // change: an entry is valid while its epoch is the current one.
    mutable Place placeCache_[MaxChannels] = {};
    mutable uint32_t placeEpochs_[MaxChannels] = {};
    uint32_t placeEpoch_ = 1;
    bool placeCacheOn_ = false;
    // What the work block was laid out for: lines of workLength_ floats,
    // pair lines, Doppler lines.
    int32_t workLength_ = 0;
    int32_t workSources_ = 0;
    int32_t workSpeakers_ = 0;
    bool workDelays_ = false;
    bool workDoppler_ = false;
};

// The air-absorption low-pass for a cut-off: y = b0·x + b1·x1 + a1·y1.
struct AirFilter {
    float b0, b1, a1;
};
AirFilter ComputeAirFilter(float cutoff, float sampleRate);
