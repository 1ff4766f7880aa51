/*
 * Pins the values that model records hold when created, when reset to defaults and after a copy:
 * effect slots, zones with their loops, voice groups and output channels. The Expect helpers each
 * compare one record against a table of names, actual values and expected values, so one helper
 * serves a lone slot, a slot reset after edits and the slots embedded in an output channel. The
 * effect slot tests go on to the rules that depend on the slot's kind: class ids, tempo sync and
 * accepted modulation targets. Each test builds its own records, so the tests can run in any
 * order.
 */
#include "engine/modules/EffectSlot.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/kernels/ModelAllocation.h"
#include "samples/core/SampleLoop.h"
#include "engine/model/VoiceGroup.h"
#include "engine/model/Zone.h"
#include "tests/support/FieldTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Maps a null text pointer to "", because building a std::string from null is undefined. A
// comparison with "" therefore passes both for a string without text and for one holding an empty
// text.
std::string Text(const String& s) { return s.Text() ? s.Text() : ""; }

// Checks one tempo setting against its defaults: sync off, note value 1, rounding on. The caller's
// name is put before each field, since four such settings sit in one effect slot and a failure has
// to tell which one differs.
void ExpectSync(const std::string& name, const TempoSync& t)
{
    ExpectFields({{name + ".enabled", double(t.enabled), 0},
                  {name + ".noteValue", t.noteValue, 1.0},
                  {name + ".round", double(t.roundToInteger), 1}});
}

// Serves the loops of a zone and the loops of its slices alike, which share one set of defaults.
// The name carries the loop's index into the failure message.
void ExpectDefaultLoop(const SampleLoop& l, const std::string& name)
{
    ExpectFields({{name + ".loopStart", double(l.loopStart), 0},
                  {name + ".loopLength", double(l.loopLength), 0},
                  {name + ".loopCount", double(l.loopCount), 0},
                  {name + ".alternatingLoop", double(l.alternatingLoop), 0},
                  {name + ".mode", double(l.mode), 0},
                  {name + ".changed", double(l.changed), 0},
                  {name + ".loopTuning", l.loopTuning, 1.0},
                  {name + ".xfadeLength", double(l.xfadeLength), 0},
                  {name + ".version", double(l.version), 96}});
}

// Compares a whole slot with its defaults and changes nothing, so it can run again after a reset.
// classID and the two impulse response paths are not compared here: the defaults leave classID and
// irFileForSave alone, so their value depends on what the caller did before.
void ExpectDefaultEffectSlot(const EffectSlot& s)
{
    // Each row is name, actual value, expected value, all as double. Where a default has no exact
    // binary form the expected value is widened from float too: 0.4f becomes about 0.400000006,
    // which is not the double 0.4. Defaults such as 0.75 or 500.0 are exact in both types and need
    // no cast.
    ExpectFields({
        {"effectType", double(s.effectType), 0},
        {"outLevel", s.outLevel, 1.0},
        {"outLevelDry", s.outLevelDry, 1.0},
        {"bypass", double(s.bypass), 0},
        {"sendFXOutPartition", double(s.sendFXOutPartition), -1},
        {"routersOpen", double(s.routersOpen), 0},
        {"version", double(s.version), 0x50},
        {"delay.time", s.delay.time, 500.0},
        {"delay.feedback", s.delay.feedback, double(0.4f)},
        {"delay.damping", s.delay.damping, double(0.2f)},
        {"delay.panning", s.delay.panning, double(0.2f)},
        {"delay.version", double(s.delay.version), 0x50},
        {"chorus.unstoredDelay", s.chorus.unstoredDelay, 20.0},
        {"chorus.depth", s.chorus.depth, 0.75},
        {"chorus.speed", s.chorus.speed, double(0.85f)},
        {"chorus.phase", s.chorus.phase, double(0.85f)},
        {"chorus.version", double(s.chorus.version), 0x50},
        {"flanger.color", s.flanger.color, 1.5},
        {"flanger.depth", s.flanger.depth, 0.5},
        {"flanger.speed", s.flanger.speed, 0.5},
        {"flanger.phase", s.flanger.phase, 0.25},
        {"flanger.feedback", s.flanger.feedback, 0.5},
        {"flanger.version", double(s.flanger.version), 0x50},
        {"phaser.depth", s.phaser.depth, 0.5},
        {"phaser.speed", s.phaser.speed, double(0.6f)},
        {"phaser.phase", s.phaser.phase, 0.5},
        {"phaser.feedback", s.phaser.feedback, 0.25},
        {"phaser.version", double(s.phaser.version), 0x50},
        {"gainer.gain", s.gainer.gain, 1.0},
        {"gainer.version", double(s.gainer.version), 0x50},
        {"reverb.preDelay", s.reverb.preDelay, 25.0},
        {"reverb.roomsize", s.reverb.roomsize, 0.75},
        {"reverb.color", s.reverb.color, 0.5},
        {"reverb.stereo", s.reverb.stereo, double(0.8f)},
        {"reverb.filter", s.reverb.filter, 0.5},
        {"reverb.version", double(s.reverb.version), 0x50},
        {"irc.sampleRateDecFactor", s.irc.sampleRateDecFactor, -1.0},
        {"irc.convolutionBlockSize", double(s.irc.convolutionBlockSize), 256},
        {"irc.preDelay", s.irc.preDelay, 0.0},
        {"irc.lengthRatio_ER", s.irc.lengthRatio_ER, 1.0},
        {"irc.freqHighPass_ER", s.irc.freqHighPass_ER, 20.0},
        {"irc.freqLowPass_ER", s.irc.freqLowPass_ER, 20000.0},
        {"irc.lengthRatio_LR", s.irc.lengthRatio_LR, 1.0},
        {"irc.freqHighPass_LR", s.irc.freqHighPass_LR, 20.0},
        {"irc.freqLowPass_LR", s.irc.freqLowPass_LR, 20000.0},
        {"irc.er_lr_XPoint", s.irc.er_lr_XPoint, -1.0},
        {"irc.reverse", double(s.irc.reverse), 0},
        {"irc.autoGain", double(s.irc.autoGain), 1},
        {"irc.preserveLengthIR", double(s.irc.preserveLengthIR), 1},
        {"irc.bypassLatencyCompensation", double(s.irc.bypassLatencyCompensation), 0},
        {"irc.envActive", double(s.irc.envActive), 0},
        {"irc.version", double(s.irc.version), 0x50},
        {"limiter.inGain", s.limiter.inGain, 1.0},
        {"limiter.rlsTime", s.limiter.rlsTime, 200.0},
        {"limiter.version", double(s.limiter.version), 0x50},
        {"compressor.threshold", s.compressor.threshold, 0.125},
        {"compressor.ratio", s.compressor.ratio, 0.25},
        {"compressor.attack", s.compressor.attack, 50.0},
        {"compressor.release", s.compressor.release, 300.0},
        {"compressor.stereoLink", double(s.compressor.stereoLink), 1},
        {"compressor.model", double(s.compressor.model), 0},
        {"compressor.version", double(s.compressor.version), 0x60},
        {"inverter.phase", double(s.inverter.phase), 0},
        {"inverter.panorama", double(s.inverter.panorama), 0},
        {"inverter.version", double(s.inverter.version), 0x60},
        {"panner.numSpk", double(s.surroundPanner.numSpk), 6},
        {"panner.numSrc", double(s.surroundPanner.numSrc), 0},
        {"panner.sourcesChanged", double(s.surroundPanner.sourcesChanged), 0},
        {"panner.lfeXOverFreq", s.surroundPanner.lfeXOverFreq, 250.0},
        {"panner.lfeVolume", s.surroundPanner.lfeVolume, 1.0},
        {"panner.size", s.surroundPanner.size, 1.0},
        {"panner.divergence", s.surroundPanner.divergence, 0.75},
        {"panner.useSpeakerDelays", double(s.surroundPanner.useSpeakerDelays), 0},
        {"panner.useAirAbsorption", double(s.surroundPanner.useAirAbsorption), 1},
        {"panner.useDopplerEffect", double(s.surroundPanner.useDopplerEffect), 0},
        {"panner.offsetDistance", s.surroundPanner.offsetDistance, 0.0},
        {"panner.offsetAzimuth", s.surroundPanner.offsetAzimuth, 0.0},
        {"panner.offsetX", s.surroundPanner.offsetX, 0.0},
        {"panner.offsetY", s.surroundPanner.offsetY, 0.0},
        {"panner.amountDelay", s.surroundPanner.amountDelay, 0.5},
        {"panner.amountAir", s.surroundPanner.amountAir, 0.5},
        {"panner.amountDoppler", s.surroundPanner.amountDoppler, 0.5},
        {"panner.volumeAlgorithm", double(s.surroundPanner.volumeAlgorithm), 1},
        {"panner.presetSpeakerSetup", double(s.surroundPanner.presetSpeakerSetup), 16},
        {"panner.version", double(s.surroundPanner.version), 0x60},
        {"loFi.bits", s.loFi.bits, 0.5},
        {"loFi.downSample", s.loFi.downSample, double(0.1f)},
        {"loFi.noiseLevel", s.loFi.noiseLevel, 0.0},
        {"loFi.noiseColor", s.loFi.noiseColor, double(0.2f)},
        {"loFi.shIsInteger", double(s.loFi.shIsInteger), 0},
        {"loFi.version", double(s.loFi.version), 0x70},
        {"shaper.shape", s.shaper.shape, 0.0},
        {"shaper.version", double(s.shaper.version), 0x60},
        {"stereo.spread", s.stereo.spread, 0.0},
        {"stereo.pan", s.stereo.pan, 0.0},
        {"stereo.pseudo", double(s.stereo.pseudo), 0},
        {"stereo.version", double(s.stereo.version), 0x70},
        {"distortion.drive", s.distortion.drive, 0.25},
        {"distortion.damping", s.distortion.damping, 0.0},
        {"distortion.type", double(s.distortion.type), 0},
        {"distortion.version", double(s.distortion.version), 0x60},
        {"filter.type", double(s.filter.type), 0},
        {"filter.cutoff", s.filter.cutoff, double(0.4f)},
        {"filter.resonance", s.filter.resonance, 0.0},
        {"filter.shiftB", s.filter.shiftB, 0.0},
        {"filter.shiftC", s.filter.shiftC, 0.0},
        {"filter.resB", s.filter.resB, 0.0},
        {"filter.resC", s.filter.resC, 0.0},
        {"filter.typeA", s.filter.typeA, 0.0},
        {"filter.typeB", s.filter.typeB, 0.0},
        {"filter.typeC", s.filter.typeC, 0.0},
        {"filter.bypA", s.filter.bypA, 0.0},
        {"filter.bypB", s.filter.bypB, 0.0},
        {"filter.bypC", s.filter.bypC, 0.0},
        {"filter.gain", s.filter.gain, 0.5},
        {"filter.freq_1", s.filter.freq_1, 250.0},
        {"filter.bandWidth_1", s.filter.bandWidth_1, 0.5},
        {"filter.gain_1", s.filter.gain_1, 1.0},
        {"filter.freq_2", s.filter.freq_2, 1450.0},
        {"filter.bandWidth_2", s.filter.bandWidth_2, 0.5},
        {"filter.gain_2", s.filter.gain_2, 1.0},
        {"filter.freq_3", s.filter.freq_3, 7500.0},
        {"filter.bandWidth_3", s.filter.bandWidth_3, 0.5},
        {"filter.gain_3", s.filter.gain_3, 1.0},
        {"filter.version", double(s.filter.version), 0x70},
        {"sendLevels.version", double(s.sendLevels.version), 0x50},
    });
    // The tempo settings are nested records within four of the kinds, so they are checked apart
    // from the flat table.
    ExpectSync("delay.noteValue_time", s.delay.noteValue_time);
    ExpectSync("chorus.noteValue_speed", s.chorus.noteValue_speed);
    ExpectSync("flanger.noteValue_speed", s.flanger.noteValue_speed);
    ExpectSync("phaser.noteValue_speed", s.phaser.noteValue_speed);
    for (float level : s.sendLevels.level)
        EXPECT_EQ(1.0f, level);
    // The default envelope halves its distance to -80 with each point: level k is -80 + 80 / 2^k,
    // so k = 1 gives -40, k = 2 gives -60 and k = 7 gives -80 + 0.625 = -79.375. It approaches -80
    // without reaching it.
    const float levels[8] = {0.0f, -40.0f, -60.0f, -70.0f, -75.0f, -77.5f, -78.75f, -79.375f};
    for (int k = 0; k < 8; ++k) {
        // Eight points spread evenly from 0 to 1, point 7 landing on 1. Sevenths have no exact
        // float form, hence the comparison with a tolerance; the levels below are exact and are
        // compared for equality.
        EXPECT_FLOAT_EQ(float(k) / 7.0f, s.irc.envTime[k]) << k;
        EXPECT_EQ(levels[k], s.irc.envLevel[k]) << k;
    }
    // Six entries, matching the default numSpk of 6. The first and the last share the position (0,
    // 0) and differ only in role, 2 against 1, so comparing positions alone would not notice the
    // two being swapped.
    const SpeakerEntry speakers[6] = {{0, 0, 2}, {1, 0, 3}, {0, 1, 6}, {1, 1, 7}, {0.5f, 0, 4}, {0, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(speakers[i].x, s.surroundPanner.speakers[i].x) << i;
        EXPECT_EQ(speakers[i].y, s.surroundPanner.speakers[i].y) << i;
        EXPECT_EQ(speakers[i].role, s.surroundPanner.speakers[i].role) << i;
    }
}

// Checks the defaults twice: on a slot just provided, then on one that was changed and reset. The
// second pass shows that SetDefaults itself writes the values, rather than their being left over
// from creation.
TEST(ModelRecords, EffectSlotDefaults)
{
    EffectSlot* slot = nullptr;
    // The provider fills the null pointer passed to it. The assertion ends the test on failure,
    // because the next line dereferences the slot.
    ASSERT_NE(nullptr, ProvideEffectSlot(slot));
    ExpectDefaultEffectSlot(*slot);
    // These edits move fields away from their defaults so that the reset has something to undo.
    // The latency-compensation flag is one that CopyFrom leaves alone in its target, yet the reset
    // has to clear it.
    slot->effectType = EffectChorus;
    slot->irc.bypassLatencyCompensation = true;
    slot->classID = 77;
    slot->SetDefaults();
    EXPECT_EQ(77, slot->classID) << "the defaults leave the stored class id";
    ExpectDefaultEffectSlot(*slot);
    DeleteModelObject(slot);
}

// Walks through the rules that depend on the kind of effect, mostly on the one slot b, whose state
// carries on from check to check. The filter subtype copied from a, 19, stays in b until it is set
// to 22 further down, and the order of the checks relies on that.
TEST(ModelRecords, EffectSlotCopiesAndClassIds)
{
    // Both slots start from the same defaults, so a value of a found in b afterwards must have
    // come through the copy, and the flag still false in b shows that it was left out.
    EffectSlot a, b;
    a.SetDefaults();
    b.SetDefaults();
    a.effectType = EffectFilter;
    a.filter.type = 19;
    a.filter.shiftB = 0.3f;
    a.irc.bypassLatencyCompensation = true;
    a.irc.preDelay = 12.0f;
    b.CopyFrom(a);
    EXPECT_EQ(EffectFilter, b.effectType);
    EXPECT_EQ(0.3f, b.filter.shiftB);
    EXPECT_EQ(12.0f, b.irc.preDelay);
    EXPECT_FALSE(b.irc.bypassLatencyCompensation) << "the target keeps its latency-compensation flag";
    // The id is 0x40000 plus the effect type in the second byte and the filter subtype in the
    // lowest: type 7 and subtype 19, which is 0x13, give 0x40713.
    EXPECT_EQ(0x40713, b.GetModuleClassId());
    b.effectType = EffectDelay;
    // b still holds filter subtype 19, yet the delay's id ends in 00: the subtype counts only
    // while the slot is a filter. The delay's type 18 is 0x12, hence 0x41200.
    EXPECT_EQ(0x41200, b.GetModuleClassId());
    // Each value owns its byte: one beyond it names no class rather than a
    // neighbour's.
    struct ClassCase {
        // Fits its byte from 0 to 0xff. Type 12 yields 0x40c00 although IsEffectType refuses 12
        // below, so a class id does not prove that the type is an effect.
        int32_t type;
        int32_t subtype;
        // -1 stands for no class. Plain addition would turn filter subtype 256 into 0x40700 +
        // 0x100 = 0x40800, an id of type 8, and subtype -256 into 0x40600, an id of type 6. The
        // extreme integers check that the range test holds before any shifting could lose bits.
        int32_t classId;
    } classCases[] = {
        {EffectFilter, 24, 0x40718}, {EffectFilter, 255, 0x407ff}, {12, 0, 0x40c00}, {0xff, 0, 0x4ff00},
        {EffectFilter, 256, -1},     {EffectFilter, -256, -1},     {EffectFilter, -1, -1},
        {0x100, 0, -1},              {-1, 0, -1},                  {INT32_MAX, 0, -1},
        {INT32_MIN, 0, -1},
    };
    for (const ClassCase& c : classCases) {
        EffectSlot slot;
        slot.SetDefaults();
        slot.effectType = c.type;
        slot.filter.type = c.subtype;
        EXPECT_EQ(c.classId, slot.GetModuleClassId()) << c.type << "/" << c.subtype;
    }
    // Each tempo-synchronised kind answers by its own setting only.
    for (int32_t type : {int32_t(EffectDelay), int32_t(EffectChorus), int32_t(EffectFlanger), int32_t(EffectPhaser),
                         int32_t(EffectReverb), int32_t(EffectFilter), int32_t(EffectEmpty)}) {
        // Runs parallel to owners: settings[k] belongs to the kind owners[k], so both lists must
        // keep the same order.
        TempoSync* settings[] = {&b.delay.noteValue_time, &b.chorus.noteValue_speed, &b.flanger.noteValue_speed,
                                 &b.phaser.noteValue_speed};
        const int32_t owners[] = {EffectDelay, EffectChorus, EffectFlanger, EffectPhaser};
        b.effectType = type;
        for (int32_t k = 0; k < 4; ++k) {
            // All four are cleared before one is switched on, so exactly one setting is enabled
            // when the answer is checked. Reverb, filter and empty own none of them and must
            // answer false in all four rounds.
            for (TempoSync* s : settings)
                s->enabled = 0;
            EXPECT_FALSE(b.IsTempoSynced()) << type;
            settings[k]->enabled = 1;
            EXPECT_EQ(owners[k] == type, b.IsTempoSynced()) << type << " with the setting of " << owners[k];
        }
        // The last round leaves the fourth setting on; clearing it hands the checks after the loop
        // a slot with all four off.
        settings[3]->enabled = 0;
    }
    b.effectType = EffectDelay;
    EXPECT_FALSE(b.UsesTempoSync());
    b.delay.noteValue_time.enabled = 1;
    EXPECT_TRUE(b.UsesTempoSync());
    EXPECT_FALSE(b.AcceptsModTarget(23));
    b.effectType = EffectFilter;
    EXPECT_TRUE(b.AcceptsModTarget(34)) << "the versatile filter's shift";
    // The accepted targets depend on the filter's subtype as well as on the kind: going from 19 to
    // 22 turns tag 34 from accepted to refused, with effectType unchanged.
    b.filter.type = 22;
    EXPECT_FALSE(b.AcceptsModTarget(34));
    EXPECT_TRUE(b.AcceptsModTarget(25)) << "an equaliser's first band";
    b.effectType = EffectSaturation;
    EXPECT_TRUE(b.AcceptsModTarget(45));
    // The refused values lie just outside the accepted ones tested next: 1 before 2, 12 and 13
    // between 11 and 14, and 21 after 20. A single range check from 2 to 20 would wrongly let 12
    // and 13 through.
    for (int type : {1, 12, 13, 21, -1})
        EXPECT_FALSE(IsEffectType(type)) << type;
    for (int type : {2, 11, 14, 20})
        EXPECT_TRUE(IsEffectType(type)) << type;
}

// A copy (the move of an effect along its chain, a duplicated or pasted
// slot) carries the common fields and every kind's block, each marked here
// by a version of its own.
TEST(ModelRecords, EffectSlotCopyCarriesEveryBlock)
{
    using Version = uint16_t& (*)(EffectSlot&);
    // Each accessor returns a reference, so the same table writes the marks into the source and
    // reads them from the target. The return type is spelled out because a lambda would otherwise
    // return a copy of the version. A block added to the slot needs a row here to be covered.
    const std::pair<const char*, Version> blocks[] = {
        {"delay", [](EffectSlot& s) -> uint16_t& { return s.delay.version; }},
        {"chorus", [](EffectSlot& s) -> uint16_t& { return s.chorus.version; }},
        {"flanger", [](EffectSlot& s) -> uint16_t& { return s.flanger.version; }},
        {"phaser", [](EffectSlot& s) -> uint16_t& { return s.phaser.version; }},
        {"gainer", [](EffectSlot& s) -> uint16_t& { return s.gainer.version; }},
        {"reverb", [](EffectSlot& s) -> uint16_t& { return s.reverb.version; }},
        {"irc", [](EffectSlot& s) -> uint16_t& { return s.irc.version; }},
        {"limiter", [](EffectSlot& s) -> uint16_t& { return s.limiter.version; }},
        {"compressor", [](EffectSlot& s) -> uint16_t& { return s.compressor.version; }},
        {"inverter", [](EffectSlot& s) -> uint16_t& { return s.inverter.version; }},
        {"surroundPanner", [](EffectSlot& s) -> uint16_t& { return s.surroundPanner.version; }},
        {"loFi", [](EffectSlot& s) -> uint16_t& { return s.loFi.version; }},
        {"shaper", [](EffectSlot& s) -> uint16_t& { return s.shaper.version; }},
        {"stereo", [](EffectSlot& s) -> uint16_t& { return s.stereo.version; }},
        {"distortion", [](EffectSlot& s) -> uint16_t& { return s.distortion.version; }},
        {"filter", [](EffectSlot& s) -> uint16_t& { return s.filter.version; }},
        {"sendLevels", [](EffectSlot& s) -> uint16_t& { return s.sendLevels.version; }},
        {"record", [](EffectSlot& s) -> uint16_t& { return s.version; }},
    };
    EffectSlot source, target;
    source.SetDefaults();
    target.SetDefaults();
    // The marks start above every default version, the highest being 0x70, and rise by one per row
    // from 0x100 for the delay to 0x111 for the record. A block that was not copied shows its
    // default, and one copied from the wrong block shows another row's mark.
    uint16_t mark = 0x100;
    for (const auto& [name, version] : blocks)
        version(source) = mark++;
    // Every value from here on differs from the default already in the target, so a field the copy
    // skips is noticed.
    source.effectType = EffectReverb;
    source.classID = 77;
    source.outLevel = 0.3f;
    source.outLevelDry = 0.2f;
    source.bypass = true;
    source.sendFXOutPartition = 2;
    source.routersOpen = true;
    source.irc.convolutionBlockSize = 1024;
    source.irc.er_lr_XPoint = 0.5f;
    source.irc.envActive = true;
    // The last elements of the arrays are marked, here and for sources and send levels, so that a
    // copy stopping short of the end fails.
    source.irc.envLevel[7] = -3.0f;
    source.surroundPanner.numSrc = 16;
    source.surroundPanner.sources[15].x = 0.25f;
    source.sendLevels.level[7] = 0.125f;
    target.CopyValues(source);
    // Starts again at the same mark and walks the table in the same order, which pairs each block
    // with the number it was given. The macro evaluates its arguments once, so the increment
    // inside it is sound.
    mark = 0x100;
    for (const auto& [name, version] : blocks)
        EXPECT_EQ(mark++, version(target)) << name;
    ExpectFields({{"effectType", double(target.effectType), EffectReverb},
                  {"classID", double(target.classID), 77},
                  {"outLevel", target.outLevel, double(0.3f)},
                  {"outLevelDry", target.outLevelDry, double(0.2f)},
                  {"bypass", double(target.bypass), 1},
                  {"sendFXOutPartition", double(target.sendFXOutPartition), 2},
                  {"routersOpen", double(target.routersOpen), 1},
                  {"irc.convolutionBlockSize", double(target.irc.convolutionBlockSize), 1024},
                  {"irc.er_lr_XPoint", target.irc.er_lr_XPoint, 0.5},
                  {"irc.envActive", double(target.irc.envActive), 1},
                  {"irc.envLevel[7]", target.irc.envLevel[7], -3.0},
                  {"surroundPanner.numSrc", double(target.surroundPanner.numSrc), 16},
                  {"surroundPanner.sources[15].x", target.surroundPanner.sources[15].x, 0.25},
                  {"sendLevels.level[7]", target.sendLevels.level[7], 0.125}});
}

// The two paths obey different rules. irFile travels with CopyFrom but not with CopyValues, and
// the defaults clear it. irFileForSave travels with neither copy and survives the defaults.
TEST(ModelRecords, EffectSlotPathsFollowTheirOwnRules)
{
    Path ir = Path::ConstructFromText(String("hall.wav"), false);
    Path gathered = Path::ConstructFromText(String("copy.wav"), false);
    EffectSlot a, b;
    // Checked before SetDefaults, so it is the constructor that leaves both paths empty. The later
    // check that the defaults keep irFileForSave needs this known start.
    EXPECT_TRUE(a.irc.irFile.IsEmpty());
    EXPECT_TRUE(a.irc.irFileForSave.IsEmpty());
    a.SetDefaults();
    b.SetDefaults();
    a.irc.irFile = ir;
    a.irc.irFileForSave = gathered;
    // CopyValues comes first, while b's path is still empty; after CopyFrom has filled it, the
    // check could not tell a path left alone from one copied.
    b.CopyValues(a);
    EXPECT_TRUE(b.irc.irFile.IsEmpty());
    b.CopyFrom(a);
    EXPECT_TRUE(b.irc.irFile.Equals(ir));
    EXPECT_TRUE(b.irc.irFileForSave.IsEmpty()) << "never copied";
    a.SetDefaults();
    EXPECT_TRUE(a.irc.irFile.IsEmpty());
    EXPECT_TRUE(a.irc.irFileForSave.Equals(gathered)) << "the defaults leave it";
}

TEST(ModelRecords, ZoneLoopAndVoiceGroupDefaults)
{
    Zone* z = NewModelObject<Zone>();
    ASSERT_NE(nullptr, z);
    // No SetDefaults is called: creating the zone is enough to set these values. Its key and
    // velocity ranges run from 0 to 0, so a zone meant to cover the whole keyboard has to have
    // them widened. An index of -1 means none, for the group, the selected loop and the slices.
    ExpectFields({
        {"selected", double(z->selected), 0},
        {"zoomScaleX", double(z->zoomScaleX), 1},
        {"selectedLoopIdx", double(z->selectedLoopIdx), -1},
        {"zoomScaleY", z->zoomScaleY, 1.0},
        {"slices.allocated", double(z->slices.markers.IsAllocated()), 0},
        {"slices.rate", z->slices.rate, 44100.0},
        {"slices.startSlice", double(z->slices.startSlice), -1},
        {"slices.endSlice", double(z->slices.endSlice), -1},
        {"slices.resolution", double(z->slices.resolution), -1},
        {"slicerSens", z->slicerSens, double(0.4f)},
        {"isReferenceZone", double(z->isReferenceZone), 0},
        {"sampleStart", double(z->sampleStart), 0},
        {"sampleEnd", double(z->sampleEnd), 0},
        {"lowVelocity", double(z->lowVelocity), 0},
        {"highVelocity", double(z->highVelocity), 0},
        {"lowKey", double(z->lowKey), 0},
        {"highKey", double(z->highKey), 0},
        {"fadeLowVelo", double(z->fadeLowVelo), 0},
        {"fadeHighVelo", double(z->fadeHighVelo), 0},
        {"fadeLowKey", double(z->fadeLowKey), 0},
        {"fadeHighKey", double(z->fadeHighKey), 0},
        {"rootKey", double(z->rootKey), 36},
        {"zoneVolume", z->zoneVolume, 1.0},
        {"zonePan", z->zonePan, 0.0},
        {"zoneTune", z->zoneTune, 1.0},
        {"groupIndex", double(z->groupIndex), -1},
        {"version", double(z->version), 112},
    });
    EXPECT_EQ(nullptr, z->sample);
    // Both arrays hold nine records, and the ninth gets the same defaults even though GetLoop does
    // not hand it out.
    for (int i = 0; i < 9; ++i) {
        ExpectDefaultLoop(z->loops[i], "loop" + std::to_string(i));
        ExpectDefaultLoop(z->slices.loops[i], "sliceLoop" + std::to_string(i));
    }
    // Comparing addresses shows that GetLoop returns the zone's own record, so edits through the
    // pointer reach the zone. Index 7 is the last one accepted; 8 and -1 give null.
    EXPECT_EQ(&z->loops[7], z->GetLoop(7));
    EXPECT_EQ(nullptr, z->GetLoop(8)) << "the spare record is no loop";
    EXPECT_EQ(nullptr, z->GetLoop(-1));
    DeleteModelObject(z);

    VoiceGroup v;
    // A name is set first so that the check below proves the defaults clear it.
    v.name = String("x");
    v.SetDefaults();
    ExpectFields({{"maxNumVoices", double(v.maxNumVoices), 1},
                  {"mode", double(v.mode), 1},
                  {"preferReleased", double(v.preferReleased), 1},
                  {"msFadeTime", double(v.msFadeTime), 10},
                  {"exclusionGroup", double(v.exclusionGroup), -1},
                  {"version", double(v.version), 96}});
    EXPECT_EQ("", Text(v.name));
    // Called on top of the plain defaults; it raises the voice limit from 1 to 32 and gives the
    // group its reserved name.
    v.SetInstrumentDefaults();
    EXPECT_EQ(32, v.maxNumVoices);
    EXPECT_EQ("<instrument>", Text(v.name));

    SampleLoop l;
    l.SetDefaults();
    // The comma expression sets the mode and then asks within a single assertion. Whether a loop
    // is saved does not follow from the order of the modes: 0 and 2 are not saved, while 1, 3 and
    // 4 are.
    for (uint8_t mode : {0, 2})
        EXPECT_FALSE((l.mode = mode, l.IsSaved())) << int(mode);
    for (uint8_t mode : {1, 3, 4})
        EXPECT_TRUE((l.mode = mode, l.IsSaved())) << int(mode);
}

// The channel is only constructed, never reset, so its constructor alone must bring the fields,
// each embedded effect slot and each module slot to their starting state.
TEST(ModelRecords, OutputChannelDefaults)
{
    EngineOutputChannel o;
    ExpectFields({{"numChannels", double(o.numChannels), 0},
                  {"auxIdx", double(o.auxIdx), -1},
                  {"volume", o.volume, 1.0},
                  {"secondLevel", o.secondLevel, 1.0},
                  {"latency", double(o.latency), 0},
                  {"version", double(o.version), 96}});
    EXPECT_EQ("", Text(o.name));
    for (const EffectSlot& slot : o.effects)
        ExpectDefaultEffectSlot(slot);
    // The effect records exist from the start, but no module slot holds an object yet:
    // constructing a channel creates no processing modules.
    for (const DspSlot& module : o.modules)
        EXPECT_FALSE(module.HoldsObject());
}

} // namespace
