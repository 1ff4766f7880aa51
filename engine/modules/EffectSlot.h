#pragma once
// The stored parameter record of one effect slot: which effect sits in the
// slot, and the parameters of every effect kind side by side, so that one
// record type serves every chain. Groups (8 insert) and instruments (8 insert,
// 8 send) hold records taken from the engine memory heap on first use; each
// output channel holds 4 inside its own record. A slot of type 0 is empty even
// when its record exists.

#include "effects/convolution/ConvolutionSettings.h"
#include "engine/modules/EffectParams.h"
#include "gp/src/Paths/Path.h"

#include <cstdint>

class DspSlot;
class Engine;
class SurroundPannerDsp;
namespace OV::GP {
class CriticalSection;
}

// The effect types that a send slot accepts.
constexpr bool IsSendEffectType(int32_t type) { return type >= EffectPhaser && type <= EffectGainer; }
// Types that name an effect (1, 12, 13 and values above 20 do not).
bool IsEffectType(int32_t type);
// The speaker and source counts and the delay and Doppler options size a
// panner's buffers: a panner whose shape differs from its record's cannot
// take the record's values as a copy, and a running one must be replaced.
bool PannerShapeDiffers(const SurroundPannerDsp& panner, const SurroundPannerParams& p);

class EffectSlot {
public:
    static constexpr uint16_t CurrentVersion = 0x50;

    // Only the speaker and source counts and classID (0) are set; every
    // creator applies the defaults next.
    EffectSlot();
    EffectSlot(const EffectSlot&) = delete;
    EffectSlot& operator=(const EffectSlot&) = delete;
    ~EffectSlot() = default;

    // Every field but classID to its default; the speakers are the default
    // layout.
    void SetDefaults();
    // Every field of the source but the two paths.
    EffectSlot& CopyValues(const EffectSlot& source);
    // The values and the impulse-response file; irFileForSave stays.
    EffectSlot& CopyFrom(const EffectSlot& source);

    // 0x40000 + type * 256 + the filter type of a Filter slot; -1 when the
    // type or the filter type lies outside 0..255.
    int32_t GetModuleClassId() const;
    // The class id of the effect a slot holds; -1 for no slot or an empty one.
    static int32_t ClassIdOf(const EffectSlot* slot)
    {
        return slot != nullptr && !slot->IsEmpty() ? slot->GetModuleClassId() : -1;
    }
    bool IsEmpty() const { return effectType == EffectEmpty; }
    // Tempo-synchronised Delay, Chorus, Flanger or Phaser.
    bool UsesTempoSync() const;
    bool IsTempoSynced() const { return UsesTempoSync(); }
    // Whether a modulation target code applies to the slot's effect.
    bool AcceptsModTarget(int32_t code) const;
    // Carries the record's values into the object dspSlot holds: straight
    // into it without a lock; with the engine lock through a temporary of
    // its class whose settings it takes over under the lock. A slot without
    // an object, or with one of another class, is left alone.
    void ApplySettings(Engine* engine, DspSlot* dspSlot, OV::GP::CriticalSection* lock, bool forceApply) const;

    int32_t effectType;
    // The class id as stored in patches; only the patch reader sets it.
    int32_t classID;
    float outLevel;
    float outLevelDry;
    bool bypass;
    int32_t sendFXOutPartition;
    bool routersOpen;
    DelayParams delay;
    ChorusParams chorus;
    FlangerParams flanger;
    PhaserParams phaser;
    GainerParams gainer;
    ReverbParams reverb;
    ConvolutionSettings irc;
    LimiterParams limiter;
    CompressorParams compressor;
    InverterParams inverter;
    SurroundPannerParams surroundPanner;
    LoFiParams loFi;
    ShaperParams shaper;
    StereoParams stereo;
    DistortionParams distortion;
    FilterParams filter;
    SendLevelsParams sendLevels;
    uint16_t version;
};

// The default speaker layout, "5.1 cinema" (layout 16): L, R, LS, RS, C, LF.
constexpr int32_t DefaultSpeakerLayout = 16;
void SetDefaultSpeakerLayout(SurroundPannerParams& panner);
