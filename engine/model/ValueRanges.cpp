#include "engine/model/ValueRanges.h"

#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSettings.h"

#include <algorithm>

namespace {

constexpr ValueRange Unit{0.0f, 1.0f};
constexpr ValueRange Bipolar{-1.0f, 1.0f};
// Effect output and dry levels, and the gainer: up to +24 dB.
constexpr ValueRange EffectLevel{0.0f, 16.0f};
// The modulated effects' speeds in Hz.
constexpr ValueRange EffectSpeed{0.05f, 8.0f};
constexpr ValueRange Frequency{20.0f, 20000.0f};

void Hold(float& value, ValueRange range) { value = range.Hold(value); }

void HoldSpeed(float& speed, const TempoSync& sync)
{
    if (!sync.enabled)
        Hold(speed, EffectSpeed);
}

void HoldTimeEffects(EffectSlot& s)
{
    // The time the tempo conversion allows, which the delay line holds.
    if (!s.delay.noteValue_time.enabled)
        Hold(s.delay.time, {0.0f, 5800.0f});
    Hold(s.delay.feedback, Unit);
    Hold(s.delay.damping, Unit);
    Hold(s.delay.panning, Unit);

    Hold(s.chorus.depth, Unit);
    HoldSpeed(s.chorus.speed, s.chorus.noteValue_speed);
    Hold(s.chorus.phase, Unit);

    Hold(s.flanger.color, {0.0f, 5.0f});
    Hold(s.flanger.depth, Unit);
    HoldSpeed(s.flanger.speed, s.flanger.noteValue_speed);
    Hold(s.flanger.phase, Unit);
    Hold(s.flanger.feedback, Unit);

    Hold(s.phaser.depth, Unit);
    HoldSpeed(s.phaser.speed, s.phaser.noteValue_speed);
    Hold(s.phaser.phase, Unit);
    Hold(s.phaser.feedback, Unit);

    Hold(s.reverb.preDelay, {0.0f, 180.0f});
    Hold(s.reverb.roomsize, Unit);
    Hold(s.reverb.color, Unit);
    Hold(s.reverb.stereo, Unit);
    Hold(s.reverb.filter, Unit);
}

void HoldDynamics(EffectSlot& s)
{
    Hold(s.gainer.gain, EffectLevel);
    // ±24 dB of input gain, a release of 10 ms to 1 s.
    Hold(s.limiter.inGain, {0.0625f, 16.0f});
    Hold(s.limiter.rlsTime, {10.0f, 1000.0f});
    // A threshold of -68 to -3 dB, a ratio of 1 down to 0.04.
    Hold(s.compressor.threshold, {0.00038755f, 0.70710677f});
    Hold(s.compressor.ratio, {0.04f, 1.0f});
    Hold(s.compressor.attack, {1.0f, 1000.0f});
    Hold(s.compressor.release, {50.0f, 2500.0f});
}

void HoldPanner(SurroundPannerParams& p)
{
    for (SpeakerEntry* entries : {p.speakers, p.sources})
        for (int32_t i = 0; i < SurroundSpeakerCount; ++i) {
            Hold(entries[i].x, Unit);
            Hold(entries[i].y, Unit);
        }
    Hold(p.lfeXOverFreq, {20.0f, 1000.0f});
    // ±36 dB, or silence.
    Hold(p.lfeVolume, {0.0f, 64.0f});
    Hold(p.size, {0.1f, 1.0f});
    Hold(p.divergence, Unit);
    Hold(p.offsetDistance, {0.0f, 0.5f});
    Hold(p.offsetAzimuth, Bipolar);
    Hold(p.offsetX, {-0.5f, 0.5f});
    Hold(p.offsetY, {-0.5f, 0.5f});
    Hold(p.amountDelay, Unit);
    Hold(p.amountAir, Unit);
    Hold(p.amountDoppler, Unit);
}

void HoldColouring(EffectSlot& s)
{
    Hold(s.loFi.bits, Unit);
    Hold(s.loFi.downSample, Unit);
    Hold(s.loFi.noiseLevel, Unit);
    Hold(s.loFi.noiseColor, Unit);
    Hold(s.shaper.shape, {-0.5f, 0.5f});
    Hold(s.stereo.spread, Bipolar);
    Hold(s.stereo.pan, Bipolar);
    Hold(s.distortion.drive, Unit);
    Hold(s.distortion.damping, Unit);
}

void HoldConvolution(ConvolutionSettings& c)
{
    // A divisor of the processing rate from 1 to 8; a negative one picks
    // it from the response's rate.
    c.sampleRateDecFactor = c.sampleRateDecFactor < 0.0f || c.sampleRateDecFactor != c.sampleRateDecFactor
                                ? -1.0f
                                : std::clamp(c.sampleRateDecFactor, 1.0f, 8.0f);
    Hold(c.preDelay, {0.0f, 300.0f});
    Hold(c.lengthRatio_ER, {0.5f, 1.5f});
    Hold(c.lengthRatio_LR, {0.5f, 1.5f});
    for (float* f : {&c.freqHighPass_ER, &c.freqLowPass_ER, &c.freqHighPass_LR, &c.freqLowPass_LR})
        Hold(*f, Frequency);
    // The split as a fraction of the response; -1 for none.
    Hold(c.er_lr_XPoint, Bipolar);
    // The envelope's points along the response, and their levels in dB
    // down from full scale.
    for (float& t : c.envTime)
        Hold(t, Unit);
    for (float& level : c.envLevel)
        Hold(level, {-144.0f, 0.0f});
}

void HoldFilter(FilterParams& f)
{
    for (float* v : {&f.cutoff, &f.resonance, &f.shiftB, &f.shiftC, &f.resB, &f.resC, &f.typeA, &f.typeB, &f.typeC,
                     &f.bypA, &f.bypB, &f.bypC, &f.gain})
        Hold(*v, Unit);
    // An equaliser band: its frequency, half its bandwidth in octaves and
    // its gain as the band's modulation holds them (±18 dB).
    for (float* v : {&f.freq_1, &f.freq_2, &f.freq_3})
        Hold(*v, Frequency);
    for (float* v : {&f.bandWidth_1, &f.bandWidth_2, &f.bandWidth_3})
        Hold(*v, {0.3f, 3.0f});
    for (float* v : {&f.gain_1, &f.gain_2, &f.gain_3})
        Hold(*v, {0.125f, 8.0f});
}

} // namespace

void HoldEffectValues(EffectSlot& slot)
{
    Hold(slot.outLevel, EffectLevel);
    Hold(slot.outLevelDry, EffectLevel);
    HoldTimeEffects(slot);
    HoldDynamics(slot);
    HoldPanner(slot.surroundPanner);
    HoldColouring(slot);
    HoldConvolution(slot.irc);
    HoldFilter(slot.filter);
    for (float& level : slot.sendLevels.level)
        Hold(level, VolumeRange);
}

void HoldOffsetValues(PlayPosOffset& offset)
{
    if (!offset.noteValue_offset.enabled)
        Hold(offset.offset, Bipolar);
}

void HoldOffsetValues(LoopOffset& offset)
{
    if (!offset.noteValue_offsetLoopStart.enabled)
        Hold(offset.offsetLoopStart, Bipolar);
    if (!offset.noteValue_offsetLoopLength.enabled)
        Hold(offset.offsetLoopLength, Bipolar);
}

void HoldPlaybackValues(PlaybackMode& mode)
{
    if (!mode.noteValue_speed.enabled)
        Hold(mode.speed, {0.0f, 8.0f});
    Hold(mode.smooth, Unit);
    // ±12 semitones.
    Hold(mode.formantShift, {0.5f, 2.0f});
    Hold(mode.grainLength, {0.3f, 100.0f});
    Hold(mode.sliceAttack, {0.05f, 30.0f});
    Hold(mode.sliceRelease, {0.5f, 70.0f});
    mode.transientSize = std::clamp(mode.transientSize, 100, 5000);
}
