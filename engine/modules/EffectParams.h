#pragma once
// The parameter blocks of the effect kinds, held side by side in every
// effect slot. Each block carries the layout version it was read with; the
// defaults set the current one.

#include "effects/base/ModuleClassId.h"
#include "effects/modules/SpeakerLayout.h"
#include "effects/base/TempoSync.h"

#include <cstdint>

struct DelayParams {
    float time;
    TempoSync noteValue_time;
    float feedback;
    float damping;
    float panning;
    uint16_t version;
};

struct ChorusParams {
    // Kept with the block but stored by no patch.
    float unstoredDelay;
    float depth;
    float speed;
    float phase;
    TempoSync noteValue_speed;
    uint16_t version;
};

struct FlangerParams {
    float color;
    float depth;
    float speed;
    float phase;
    float feedback;
    TempoSync noteValue_speed;
    uint16_t version;
};

struct PhaserParams {
    float depth;
    float speed;
    float phase;
    float feedback;
    TempoSync noteValue_speed;
    uint16_t version;
};

struct GainerParams {
    float gain;
    uint16_t version;
};

struct ReverbParams {
    float preDelay;
    float roomsize;
    float color;
    float stereo;
    float filter;
    uint16_t version;
};

struct LimiterParams {
    float inGain;
    float rlsTime;
    uint16_t version;
};

struct CompressorParams {
    float threshold;
    float ratio;
    float attack;
    float release;
    bool stereoLink;
    // 0 classic, 1 enhanced, 2 pro.
    int32_t model;
    uint16_t version;
};

struct InverterParams {
    bool phase;
    bool panorama;
    uint16_t version;
};

struct SurroundPannerParams {
    SpeakerEntry speakers[SurroundSpeakerCount];
    int32_t numSpk;
    SpeakerEntry sources[SurroundSpeakerCount];
    int32_t numSrc;
    // Set when the engine changed numSrc to follow a channel count; reading
    // it through the engine parameters clears it. Not stored.
    bool sourcesChanged;
    float lfeXOverFreq;
    float lfeVolume;
    float size;
    float divergence;
    bool useSpeakerDelays;
    bool useAirAbsorption;
    bool useDopplerEffect;
    float offsetDistance;
    float offsetAzimuth;
    float offsetX;
    float offsetY;
    float amountDelay;
    float amountAir;
    float amountDoppler;
    // 0 const power, 1 sinusoid, 2 logarithmic.
    int32_t volumeAlgorithm;
    int32_t presetSpeakerSetup;
    uint16_t version;
};

struct LoFiParams {
    float bits;
    float downSample;
    float noiseLevel;
    float noiseColor;
    bool shIsInteger;
    uint16_t version;
};

struct ShaperParams {
    float shape;
    uint16_t version;
};

struct StereoParams {
    float spread;
    float pan;
    bool pseudo;
    uint16_t version;
};

struct DistortionParams {
    float drive;
    float damping;
    // 0 tube, 1 transistor.
    int32_t type;
    uint16_t version;
};

struct FilterParams {
    // The filter type, the subtype of the module class id.
    int32_t type;
    float cutoff;
    float resonance;
    float shiftB;
    float shiftC;
    float resB;
    float resC;
    float typeA;
    float typeB;
    float typeC;
    float bypA;
    float bypB;
    float bypC;
    float gain;
    float freq_1;
    float bandWidth_1;
    float gain_1;
    float freq_2;
    float bandWidth_2;
    float gain_2;
    float freq_3;
    float bandWidth_3;
    float gain_3;
    uint16_t version;
};

constexpr int SendLevelCount = 8;

struct SendLevelsParams {
    float level[SendLevelCount];
    uint16_t version;

    void SetDefaults()
    {
        for (float& l : level)
            l = 1.0f;
        version = 0x50;
    }
};
