/*
 * Turns a GroupClipImage into a block of bytes with its sections at fixed offsets, and back.
 * ImageFields and its helpers name each field once: given an ImageOut they write it, given an
 * ImageIn they fill it, so both directions share one order and layout. Offsets count from where
 * the writer or reader stood when its adapter was built. Writing checks no values. Reading asks
 * first whether the bytes came through, then clamps some values and refuses the image over others,
 * so the image may have been changed even when the answer is false.
 */
#include "engine/editing/GroupClipImageCodec.h"

#include "engine/editing/ClipboardContents.h"

#include <algorithm>
#include <cassert>

namespace {

// Section offsets inside one image.
constexpr size_t NameOffset = 0;
constexpr size_t MidiChannelOffset = 320;
// One byte after the MIDI channel: a midiChannel wider than a byte would be partly overwritten by
// this field.
constexpr size_t OutputChannelOffset = 321;
constexpr size_t VoiceGroupOffset = 324;
constexpr size_t StartCriteriaOffset = 348;
// Four records fill the section exactly: 348 + 4 * 48 = 540, where the play position offset
// starts.
constexpr size_t StartCriteriaSize = 48;
constexpr size_t PlayPosOffsetOffset = 540;
constexpr size_t LoopOffsetOffset = 564;
constexpr size_t EffectsOffset = 604;
// There is room for eight slots: 604 + 8 * 1048 = 8988, the start of the internal modulators. A
// larger InsertCount needs every later offset moved.
constexpr size_t EffectSlotSize = 1048;
constexpr size_t IntModsOffset = 8988;
constexpr size_t IntModSize = 1000;
// The name closes its record, with 1000 - 936 = 64 bytes left for it; a longer one would run into
// the next modulator.
constexpr size_t IntModNameOffset = 936;
constexpr size_t ExtModsOffset = 24988;
constexpr size_t ExtModSize = 752;
constexpr size_t ExtModNameOffset = 688;
// Follows 32 external modulator records: 24988 + 32 * 752 = 49052.
constexpr size_t PlaybackModeOffset = 49052;

// One field list serves both directions: the writer's adapter takes values,
// the reader's takes references and fills them.
class ImageOut {
public:
    // The position is taken here, so the writer must already stand at the image's first byte. An
    // image can therefore lie anywhere in a clip.
    explicit ImageOut(ClipWriter& writer) : writer_(writer), base_(writer.Position()) {}
    static constexpr bool Reading = false;

    void At(size_t offset) { writer_.Seek(base_ + offset); }
    // The overload is chosen by the member's declared type, so changing that type in the model
    // changes what is stored and may shift the fields written after it up to the next seek.
    void operator()(const int32_t& v) { writer_.I32(v); }
    void operator()(const uint32_t& v) { writer_.U32(v); }
    void operator()(const int16_t& v) { writer_.I16(v); }
    void operator()(const uint16_t& v) { writer_.U16(v); }
    void operator()(const int8_t& v) { writer_.I8(v); }
    void operator()(const uint8_t& v) { writer_.U8(v); }
    void operator()(const bool& v) { writer_.Bool(v); }
    void operator()(const float& v) { writer_.F32(v); }
    void Text(const char* text, size_t size) { writer_.Text(text, size); }
    // The fields just written stayed inside their section.
    void End(size_t offset) { assert(writer_.Position() <= base_ + offset); }

private:
    ClipWriter& writer_;
    size_t base_;
};

// Its operators take non-const references, which bind to the exact type only: a member of a type
// not listed here fails to compile instead of being read through a converted temporary.
class ImageIn {
public:
    explicit ImageIn(ClipReader& reader) : reader_(reader), base_(reader.Position()) {}
    static constexpr bool Reading = true;

    void At(size_t offset) { reader_.Seek(base_ + offset); }
    void operator()(int32_t& v) { v = reader_.I32(); }
    void operator()(uint32_t& v) { v = reader_.U32(); }
    void operator()(int16_t& v) { v = reader_.I16(); }
    void operator()(uint16_t& v) { v = reader_.U16(); }
    void operator()(int8_t& v) { v = reader_.I8(); }
    void operator()(uint8_t& v) { v = reader_.U8(); }
    void operator()(bool& v) { v = reader_.Bool(); }
    void operator()(float& v) { v = reader_.F32(); }
    // The read stands left of the && so that it still runs after an earlier text has failed; the
    // other way round, one bad name would leave all later names unread. One failure keeps texts_
    // false for good.
    void Text(char* text, size_t size) { texts_ = reader_.Text(text, size) && texts_; }
    // The layout is asserted on the writing side only, where the same field list runs.
    void End(size_t) {}
    bool Good() const { return texts_ && reader_.Good(); }

private:
    ClipReader& reader_;
    size_t base_;
    bool texts_ = true;
};

// T is deduced as a const array when writing and a plain one when reading, which is how the one
// template serves both adapters. The other field helpers work the same way.
template <typename IO, typename T>
void Each(IO& io, T& array)
{
    for (auto& v : array)
        io(v);
}

template <typename IO, typename T>
void SyncFields(IO& io, T& t)
{
    io(t.enabled);
    io(t.noteValue);
    io(t.roundToInteger);
    io(t.keepFraction);
}

// The whole array travels whatever targetCount says, so the fields behind it keep their place. The
// count is stored separately and checked after reading.
template <typename IO, typename T>
void TargetFields(IO& io, T& targets)
{
    for (auto& target : targets) {
        io(target.target);
        io(target.targetObjIdx);
        io(target.intensity);
    }
}

template <typename IO, typename T>
void ConvolutionFields(IO& io, T& c)
{
    // Neither path travels, nor the latency flag, which stays the pasting
    // slot's own.
    io(c.sampleRateDecFactor);
    io(c.convolutionBlockSize);
    io(c.preDelay);
    io(c.lengthRatio_ER);
    io(c.freqHighPass_ER);
    io(c.freqLowPass_ER);
    io(c.lengthRatio_LR);
    io(c.freqHighPass_LR);
    io(c.freqLowPass_LR);
    io(c.er_lr_XPoint);
    io(c.reverse);
    io(c.autoGain);
    io(c.preserveLengthIR);
    io(c.envActive);
    Each(io, c.envTime);
    Each(io, c.envLevel);
    io(c.version);
}

template <typename IO, typename T>
void SpeakerFields(IO& io, T& speakers)
{
    for (auto& speaker : speakers) {
        io(speaker.x);
        io(speaker.y);
        io(speaker.role);
    }
}

// The parameters of all effect kinds are stored, whichever one effectType selects, so a slot's
// layout does not depend on its effect. Members not named here are left as they were in the image
// being read into.
template <typename IO, typename T>
void EffectSlotFields(IO& io, T& s)
{
    io(s.effectType);
    io(s.classID);
    io(s.outLevel);
    io(s.outLevelDry);
    io(s.bypass);
    io(s.sendFXOutPartition);
    io(s.routersOpen);
    // These are comma operators, which run strictly left to right, so the order in the text is the
    // order of the bytes. Swapping two fields still round-trips within one build, but misreads an
    // image written with the old order.
    io(s.delay.time), SyncFields(io, s.delay.noteValue_time), io(s.delay.feedback), io(s.delay.damping);
    io(s.delay.panning), io(s.delay.version);
    io(s.chorus.unstoredDelay), io(s.chorus.depth), io(s.chorus.speed), io(s.chorus.phase);
    SyncFields(io, s.chorus.noteValue_speed), io(s.chorus.version);
    io(s.flanger.color), io(s.flanger.depth), io(s.flanger.speed), io(s.flanger.phase), io(s.flanger.feedback);
    SyncFields(io, s.flanger.noteValue_speed), io(s.flanger.version);
    io(s.phaser.depth), io(s.phaser.speed), io(s.phaser.phase), io(s.phaser.feedback);
    SyncFields(io, s.phaser.noteValue_speed), io(s.phaser.version);
    io(s.gainer.gain), io(s.gainer.version);
    io(s.reverb.preDelay), io(s.reverb.roomsize), io(s.reverb.color), io(s.reverb.stereo), io(s.reverb.filter);
    io(s.reverb.version);
    ConvolutionFields(io, s.irc);
    io(s.limiter.inGain), io(s.limiter.rlsTime), io(s.limiter.version);
    io(s.compressor.threshold), io(s.compressor.ratio), io(s.compressor.attack), io(s.compressor.release);
    io(s.compressor.stereoLink), io(s.compressor.model), io(s.compressor.version);
    io(s.inverter.phase), io(s.inverter.panorama), io(s.inverter.version);
    auto& p = s.surroundPanner;
    SpeakerFields(io, p.speakers), io(p.numSpk), SpeakerFields(io, p.sources), io(p.numSrc);
    io(p.sourcesChanged), io(p.lfeXOverFreq), io(p.lfeVolume), io(p.size), io(p.divergence);
    io(p.useSpeakerDelays), io(p.useAirAbsorption), io(p.useDopplerEffect);
    io(p.offsetDistance), io(p.offsetAzimuth), io(p.offsetX), io(p.offsetY);
    io(p.amountDelay), io(p.amountAir), io(p.amountDoppler);
    io(p.volumeAlgorithm), io(p.presetSpeakerSetup), io(p.version);
    io(s.loFi.bits), io(s.loFi.downSample), io(s.loFi.noiseLevel), io(s.loFi.noiseColor);
    io(s.loFi.shIsInteger), io(s.loFi.version);
    io(s.shaper.shape), io(s.shaper.version);
    io(s.stereo.spread), io(s.stereo.pan), io(s.stereo.pseudo), io(s.stereo.version);
    io(s.distortion.drive), io(s.distortion.damping), io(s.distortion.type), io(s.distortion.version);
    auto& f = s.filter;
    io(f.type), io(f.cutoff), io(f.resonance), io(f.shiftB), io(f.shiftC), io(f.resB), io(f.resC);
    io(f.typeA), io(f.typeB), io(f.typeC), io(f.bypA), io(f.bypB), io(f.bypC), io(f.gain);
    io(f.freq_1), io(f.bandWidth_1), io(f.gain_1), io(f.freq_2), io(f.bandWidth_2), io(f.gain_2);
    io(f.freq_3), io(f.bandWidth_3), io(f.gain_3), io(f.version);
    Each(io, s.sendLevels.level), io(s.sendLevels.version);
    io(s.version);
}

// As with the effects, the LFO, envelope, step, follower and glide parameters are all stored,
// whatever the modulator's kind.
template <typename IO, typename T>
void IntModFields(IO& io, T& m)
{
    TargetFields(io, m.targets);
    io(m.targetCount), io(m.classID), io(m.kind), io(m.bypass), io(m.legacyVolumeEnvBehaviour);
    io(m.modIdx), io(m.routersOpen);
    auto& l = m.lfo;
    io(l.type), io(l.delay), SyncFields(io, l.noteValue_delay), io(l.levelSine), io(l.levelRectangle);
    io(l.levelTriangle), io(l.levelSawtooth), io(l.levelRandom), io(l.version);
    auto& e = m.envelope;
    io(e.type), io(e.sustain), io(e.attack), io(e.hold), io(e.decay), io(e.release), io(e.atkCurving);
    SyncFields(io, e.notevalue_attack), SyncFields(io, e.notevalue_hold);
    SyncFields(io, e.notevalue_decay), SyncFields(io, e.notevalue_release);
    Each(io, e.level), Each(io, e.time), Each(io, e.slope);
    io(e.loopEnd), io(e.loopStart), io(e.releaseEnd), SyncFields(io, e.notevalue_grid);
    io(e.dbd_break), io(e.decay1), io(e.decay2);
    SyncFields(io, e.notevalue_decay1), SyncFields(io, e.notevalue_decay2), io(e.version);
    auto& a = m.arpegg;
    io(a.type), io(a.numSteps), Each(io, a.steps), io(a.singleTrigger), io(a.snapTo12), io(a.version);
    auto& f = m.envFollow;
    io(f.type), io(f.attack), io(f.decay), io(f.gain), io(f.adaptionSpeed), io(f.version);
    auto& g = m.glide;
    io(g.type), io(g.coef), SyncFields(io, g.notevalue_coef), io(g.version);
    io(m.frequency), io(m.pulseWidth), io(m.retrigger), io(m.unstoredFactor);
    SyncFields(io, m.noteValue_frequency), io(m.version);
}

template <typename IO, typename T>
void ExtModFields(IO& io, T& m)
{
    TargetFields(io, m.targets);
    io(m.targetCount), io(m.active), io(m.bypass), io(m.legacyStatModBehaviour), io(m.classID);
    Each(io, m.modTable), Each(io, m.modTableNodes);
    io(m.useModTable), io(m.modTableValid), io(m.source), io(m.ccNumber), io(m.delay), io(m.initialValue);
    io(m.tableOpen), io(m.version);
}

// The base is relative to the image, since At adds the image's own start. For record 2 it is 348 +
// 2 * 48 = 444, which puts key_min at 448.
template <typename IO, typename T>
void StartCriteriaFields(IO& io, T& c, size_t base)
{
    io.At(base + 0), io(c.mode);
    io.At(base + 4), io(c.key_min);
    io.At(base + 8), io(c.key_max);
    io.At(base + 12), io(c.controller);
    io.At(base + 16), io(c.cc_min);
    io.At(base + 20), io(c.cc_max);
    io.At(base + 24), io(c.sliceZoneIdx);
    io.At(base + 28), io(c.sliceZoneSliceIdx);
    io.At(base + 32), io(c.sequencerOnly);
    io.At(base + 36), io(c.cycleClass);
    io.At(base + 40), io(c.nextCriteria);
    io.At(base + 44), io(c.version);
}

template <typename IO, typename T>
void PlaybackModeFields(IO& io, T& p, size_t base)
{
    io.At(base + 0), io(p.type);
    io.At(base + 4), io(p.smooth);
    io.At(base + 8), io(p.speed);
    // The four members SyncFields handles are spelled out here because each has its own offset in
    // this section.
    io.At(base + 12), io(p.noteValue_speed.enabled);
    io.At(base + 16), io(p.noteValue_speed.noteValue);
    io.At(base + 20), io(p.noteValue_speed.roundToInteger);
    io.At(base + 21), io(p.noteValue_speed.keepFraction);
    io.At(base + 24), io(p.hiQuality);
    io.At(base + 25), io(p.dcFilter);
    io.At(base + 28), io(p.formantShift);
    io.At(base + 32), io(p.grainLength);
    io.At(base + 36), io(p.legato);
    io.At(base + 40), io(p.sliceAttack);
    io.At(base + 44), io(p.sliceRelease);
    io.At(base + 48), io(p.sliceAutoPlay);
    io.At(base + 49), io(p.transientCopy);
    io.At(base + 52), io(p.transientSize);
    io.At(base + 56), io(p.analysisGrainSize);
    io.At(base + 60), io(p.version);
}

template <typename IO, typename T>
void ImageFields(IO& io, T& image)
{
    io.At(NameOffset), io.Text(image.name, sizeof image.name);
    io.At(MidiChannelOffset), io(image.midiChannel);
    io.At(OutputChannelOffset), io(image.outputChannel);
    io.At(VoiceGroupOffset);
    io(image.voiceGroup), io(image.volume), io(image.pan), io(image.tune);
    io(image.keyTracking), io(image.reverse), io(image.releaseTrigger), io(image.releaseTriggerNoteMonophonic);
    io(image.rlsTrigCounter);
    for (size_t c = 0; c < StartCriteriaCount; ++c)
        StartCriteriaFields(io, image.startCriteria[c], StartCriteriaOffset + c * StartCriteriaSize);
    io.At(PlayPosOffsetOffset);
    io(image.playPosOffset.snapToZero), io(image.playPosOffset.offset);
    SyncFields(io, image.playPosOffset.noteValue_offset), io(image.playPosOffset.version);
    // Catches a field added to this section that would spill into the next: it has 564 - 540 = 24
    // bytes. The assertion is gone in builds with NDEBUG.
    io.End(LoopOffsetOffset);
    io.At(LoopOffsetOffset);
    auto& l = image.loopOffset;
    io(l.snapToZero), io(l.offsetLoopStart), io(l.offsetLoopLength);
    SyncFields(io, l.noteValue_offsetLoopStart), SyncFields(io, l.noteValue_offsetLoopLength), io(l.version);
    io.End(EffectsOffset);
    // Each slot seeks to its own start, so unused bytes at the end of one do not shift the next.
    // Slot 2 runs from 604 + 2 * 1048 = 2700 to 3748.
    for (size_t s = 0; s < GroupClipImage::InsertCount; ++s) {
        io.At(EffectsOffset + s * EffectSlotSize);
        EffectSlotFields(io, image.effects[s]);
        io.End(EffectsOffset + (s + 1) * EffectSlotSize);
    }
    for (size_t m = 0; m < GroupClipImage::IntModCount; ++m) {
        io.At(IntModsOffset + m * IntModSize);
        IntModFields(io, image.intMods[m]);
        // The fields must stop before the name, not merely before the next record: modulator 3
        // starts at 11988 and its name at 12924.
        io.End(IntModsOffset + m * IntModSize + IntModNameOffset);
        io.At(IntModsOffset + m * IntModSize + IntModNameOffset);
        io.Text(image.intModNames[m], GroupClipImage::ModulatorNameSize);
    }
    for (size_t m = 0; m < GroupClipImage::ExtModCount; ++m) {
        io.At(ExtModsOffset + m * ExtModSize);
        ExtModFields(io, image.extMods[m]);
        io.End(ExtModsOffset + m * ExtModSize + ExtModNameOffset);
        io.At(ExtModsOffset + m * ExtModSize + ExtModNameOffset);
        io.Text(image.extModNames[m], GroupClipImage::ModulatorNameSize);
    }
    PlaybackModeFields(io, image.playbackMode, PlaybackModeOffset);
    // Leaves the stream just past the image wherever the last field ended, so that whatever
    // follows, such as another image, starts at the right place.
    io.At(GroupClipImageSize);
}

// Both ends are included.
bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

bool ValidTargets(int32_t count) { return InRange(count, 0, ModTargetCount); }

// The filter types that name a filter, as the patch reader's names give
// them.
bool IsFilterType(int32_t type)
{
    // Within the span this leaves out 5, 18, 20 and 21; 0, 1 and anything from 25 up are refused
    // too.
    return InRange(type, 2, 4) || InRange(type, 6, 17) || type == 19 || InRange(type, 22, 24);
}

bool ValidEffectSlot(const EffectSlot& s)
{
    // An empty slot passes whatever its other fields hold.
    if (s.IsEmpty())
        return true;
    if (!IsEffectType(s.effectType))
        return false;
    // The filter type counts only when the slot is a filter, unlike the checks below, which apply
    // to every slot in use: a reverb with compressor model 3 is refused.
    if (s.effectType == EffectFilter && !IsFilterType(s.filter.type))
        return false;
    const SurroundPannerParams& p = s.surroundPanner;
    return InRange(p.numSpk, 0, SurroundSpeakerCount) && InRange(p.numSrc, 0, SurroundSpeakerCount) &&
           InRange(p.volumeAlgorithm, 0, 2) && InRange(s.compressor.model, 0, 2) &&
           InRange(s.distortion.type, 0, 1);
}

// The last LFO shape, the mixed one.
constexpr int32_t LfoMulti = 5;

// Moves a value to the nearer limit; low must not exceed high.
void Hold(int32_t& v, int32_t low, int32_t high) { v = std::clamp(v, low, high); }

// Subtypes, step counts and envelope loop stages are values the parameter
// writes and legacy imports store unchecked, so a copy may carry any of
// them; they are held to the ranges the patch reader holds them to. What
// selects or counts records stays checked.
bool HoldIntMod(IntMod& m)
{
    // Loop stages are indices and end one below the stage count, while numSteps is a count and may
    // reach StepCount itself.
    const int32_t lastStage = EnvelopeParams::StageCount - 1;
    Hold(m.lfo.type, 0, LfoMulti);
    Hold(m.envelope.type, EnvelopeAhdsr, EnvelopeDbd);
    Hold(m.envelope.loopStart, 0, lastStage);
    Hold(m.envelope.loopEnd, 0, lastStage);
    Hold(m.envelope.releaseEnd, 0, lastStage);
    // With both limits 0, any stored type becomes 0.
    Hold(m.arpegg.type, 0, 0);
    Hold(m.arpegg.numSteps, 1, StepModParams::StepCount);
    Hold(m.envFollow.type, 0, 1);
    Hold(m.glide.type, 0, 1);
    // By now the values above are already clamped, even if the modulator is refused here. A modIdx
    // of -1 is accepted beside the real indices.
    return ValidTargets(m.targetCount) && InRange(m.kind, IntModFree, IntModGlide) &&
           InRange(m.modIdx, -1, GroupClipImage::IntModCount - 1);
}

// Changes nothing, unlike HoldIntMod: a value out of range refuses the whole image.
bool ValidExtMod(const ExtMod& m)
{
    return ValidTargets(m.targetCount) && InRange(m.active, 0, 1) &&
           m.source <= ExtModSourceRlsTrigCounter && m.source != 5;
}

// Holds the image's held values and answers whether the rest is sound.
bool HoldImage(GroupClipImage& image)
{
    // Outputs from 64 up name aux buses, as note dispatch reads them; the
    // byte holds up to 127 of them. Below -1 no output is named.
    if (image.outputChannel < -1 || !InRange(image.playbackMode.type, 0, PlaybackTimeMachine2))
        return false;
    // Criteria whose mode is StartCriteriaNone are checked too, so a bad nextCriteria refuses the
    // image even there.
    for (const StartCriteria& c : image.startCriteria)
        if (!InRange(c.mode, StartCriteriaNone, StartCriteriaSliceTrigger) || !InRange(c.nextCriteria, 0, 2))
            return false;
    for (const EffectSlot& slot : image.effects)
        if (!ValidEffectSlot(slot))
            return false;
    // Taken by non-const reference because the clamped values must land in the image itself.
    for (IntMod& mod : image.intMods)
        if (!HoldIntMod(mod))
            return false;
    for (const ExtMod& mod : image.extMods)
        if (!ValidExtMod(mod))
            return false;
    return true;
}

} // namespace

void WriteGroupClipImage(ClipWriter& writer, const GroupClipImage& image)
{
    ImageOut out(writer);
    ImageFields(out, image);
}

bool ReadGroupClipImage(ClipReader& reader, GroupClipImage& image)
{
    ImageIn in(reader);
    ImageFields(in, image);
    // The order matters: after a failed read the values are neither clamped nor judged.
    return in.Good() && HoldImage(image);
}
