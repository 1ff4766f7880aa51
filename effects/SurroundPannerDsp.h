#pragma once
// The surround panner (effect type 5): places up to 16 sources (its input
// channels) on a layout of up to 16 speakers (its output channels), with
// optional speaker delays, air absorption and Doppler shift, and feeds the
// low-frequency channel through a four-pole low-pass crossover.
//
// The class holds the settings, the position offsets with their modulation,
// the crossover and the panning state. The gain matrix, the delays and the
// mixing are still a stand-in that writes silence; the end of every block
// already keeps the tail counter: the chain's SetKeepActive (on) sets it to
// 0, each block then adds its length while speaker delays or Doppler are on,
// and it returns to −1 (no tail) once the history length has passed, so a
// delayed tail keeps the module active for one history length after its
// input stops. A change of speaker count, source count or of either delay
// option needs a new object; CopySettings serves only between panners that
// agree on them.

#include "effects/DspModule.h"
#include "effects/FourPoleFilters.h"
#include "effects/SpeakerLayout.h"
#include "gp/src/Common/MemoryBlock.h"

class SurroundPannerDsp final : public ModuleClass<SurroundPannerDsp> {
public:
    enum Position : int32_t { X = 0, Y = 1, Distance = 2, Azimuth = 3, Positions = 4 };

    // One source-to-speaker route (or one Doppler record): its delay line
    // and three values of the panning.
    struct Route {
        float* delayLine = nullptr;
        float values[3] = {};
    };

    // The past input of every source, from the engine's audio heap. A voice's
    // copy starts with an empty one of its own.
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
    // The control counter to 0, the crossover cleared, the gain matrix due
    // again and no tail pending.
    void ClearState() override;

    // The current position offsets: the settings, and with a control step
    // s ≥ 0 also the modulation offsets and each array's value s; x, y and
    // azimuth held to −1 … 1, distance to 0 … 1.
    void UpdateControlValues(int32_t step);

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
    // The gain matrix must be made again before the next block.
    bool recalculate = false;
    // 0 constant power, 1 sinusoid, 2 logarithmic.
    int32_t volumeAlgorithm = 0;
    Lp4Filter crossover;
    float lfeVolume = 0.0f;
    bool useAirAbsorption = false;
    float airState[MaxChannels] = {};
    // −1: no tail pending; else the samples processed since it was set to 0.
    int32_t tailCounter = -1;
    bool useSpeakerDelays = false;
    // Samples of past input kept per source.
    int32_t historyLength = 0;
    int32_t writePosition = 0;
    Route routes[MaxChannels][MaxChannels];
    Route dopplerRoutes[MaxChannels + 1];
    bool useDopplerEffect = false;
    float amountDelay = 0.0f;
    float amountAir = 0.0f;
    float amountDoppler = 0.0f;
    History history;

private:
    // The stand-in panning: silence on every speaker channel, then the end
    // of the block's bookkeeping.
    void Pan(int32_t row, int32_t start, int32_t count);
};
