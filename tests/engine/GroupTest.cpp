/*
 * Checks how a group is built, copied and queried: its default values, the routing it works out
 * from its channel count, the names given to copies, and the scans over start criteria, automation
 * and modulators. Each test makes its own group through MakeGroup, writes the public fields
 * directly and then calls the method under test, so no engine or audio runs here. Order matters
 * for routing: the channel count or the panners must be in place before ResetOutputRouting, which
 * works from what it finds at that moment.
 */
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"
#include "tests/support/FieldTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace GroupTestScope {

// A string without text may hand back a null pointer, and building a std::string from null is
// undefined, so null is turned into the empty string before the comparison.
std::string Text(const String& s) { return s.Text() ? s.Text() : ""; }

// Pairs NewModelObject with DeleteModelObject, so that the smart pointer does not fall back on a
// plain delete for memory it did not get from a plain new.
struct GroupDeleter {
    void operator()(Group* g) const { DeleteModelObject(g); }
};
using GroupPtr = std::unique_ptr<Group, GroupDeleter>;

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns one. A failed allocation is therefore reported here, but the caller still receives the
// null pointer.
GroupPtr MakeGroup()
{
    Group* g = NewModelObject<Group>();
    EXPECT_NE(nullptr, g);
    return GroupPtr(g);
}

// Fills the slot's object record by hand, without an insert effect record or a rebuild. The three
// slot fields belong together: the pointer, its size and the flag that makes the slot count. The
// slot should be empty beforehand, because the old pointer is simply overwritten.
void PutPanner(Group& g, int slot, int outputs)
{
    auto* panner = NewModelObject<SurroundPannerDsp>();
    panner->classId = SurroundPannerClassId;
    panner->speakers.count = outputs;
    g.insertObjects[slot].object = panner;
    g.insertObjects[slot].size = int32_t(sizeof(SurroundPannerDsp));
    g.insertObjects[slot].inUse = true;
}

// The address mode has to be set along with the number, since the same number field also serves
// MIDI controllers and is read according to the mode.
AutObj HostAutomation(uint16_t number)
{
    AutObj a;
    a.adressMode = AutObjAddressHostParameter;
    a.adress = number;
    return a;
}

TEST(Group, ConstructionGivesEveryDefault)
{
    GroupPtr g = MakeGroup();
    // Each row holds a name, the value found and the value expected. Integers are widened to
    // double so that one table can take them together with the floats. The float defaults listed,
    // such as 0.5 and 12.5, are exact in binary, so no tolerance is needed for them.
    ExpectFields({
        {"dspMemory", double(g->dspMemory), 0},
        {"activeVoiceCount", double(g->activeVoiceCount), 0},
        {"selectedForEdit", double(g->selectedForEdit), 1},
        {"selectedInGroupEditor", double(g->selectedInGroupEditor), 0},
        {"fxBeingEdited", double(g->fxBeingEdited), 0},
        {"idxFXBeingEdited", double(g->idxFXBeingEdited), 0},
        {"zonesVisibleInMapListView", double(g->zonesVisibleInMapListView), 1},
        {"interpQuality", double(g->interpQuality), 0},
        {"automation count", double(g->automation.GetCount()), 0},
        {"automation capacity", double(g->automation.GetCapacity()), 16},
        {"midiChannel", double(g->midiChannel), -1},
        {"outputMask", double(g->outputMask), -1},
        {"output", double(g->output), 0},
        {"voiceGroup", double(g->voiceGroup), -1},
        {"volume", g->volume, 0.5},
        {"pan", g->pan, 0.0},
        {"tune", g->tune, 1.0},
        {"channelCount", double(g->channelCount), 0},
        {"routingResetSuppressed", double(g->routingResetSuppressed), 0},
        {"keyTracking", double(g->keyTracking), 1},
        {"reverse", double(g->reverse), 0},
        {"releaseTrigger", double(g->releaseTrigger), 0},
        {"releaseTriggerNoteMonophonic", double(g->releaseTriggerNoteMonophonic), 1},
        {"rlsTrigCounter", double(g->rlsTrigCounter), 0},
        {"fxIdxAmpSplitPoint", double(g->fxIdxAmpSplitPoint), 6},
        {"dspRebuildLocked", double(g->dspRebuildLocked), 0},
        {"version", double(g->version), 0x80},
        {"playPosOffset.snapToZero", double(g->playPosOffset.snapToZero), 0},
        {"playPosOffset.offset", g->playPosOffset.offset, 0.0},
        {"playPosOffset.noteValue.enabled", double(g->playPosOffset.noteValue_offset.enabled), 0},
        {"playPosOffset.noteValue.noteValue", g->playPosOffset.noteValue_offset.noteValue, 1.0},
        {"playPosOffset.noteValue.round", double(g->playPosOffset.noteValue_offset.roundToInteger), 1},
        {"playPosOffset.version", double(g->playPosOffset.version), 0x50},
        {"loopOffset.snapToZero", double(g->loopOffset.snapToZero), 0},
        {"loopOffset.offsetLoopStart", g->loopOffset.offsetLoopStart, 0.0},
        {"loopOffset.offsetLoopLength", g->loopOffset.offsetLoopLength, 0.0},
        {"loopOffset.start sync round", double(g->loopOffset.noteValue_offsetLoopStart.roundToInteger), 1},
        {"loopOffset.length sync noteValue", g->loopOffset.noteValue_offsetLoopLength.noteValue, 1.0},
        {"loopOffset.version", double(g->loopOffset.version), 0x50},
        {"sendLevels.version", double(g->sendLevels.version), 0x50},
        {"playbackMode.type", double(g->playbackMode.type), 0},
        {"playbackMode.smooth", g->playbackMode.smooth, 1.0},
        {"playbackMode.speed", g->playbackMode.speed, 1.0},
        {"playbackMode.noteValue_speed.enabled", double(g->playbackMode.noteValue_speed.enabled), 0},
        {"playbackMode.noteValue_speed.noteValue", g->playbackMode.noteValue_speed.noteValue, 1.0},
        {"playbackMode.noteValue_speed.round", double(g->playbackMode.noteValue_speed.roundToInteger), 1},
        {"playbackMode.hiQuality", double(g->playbackMode.hiQuality), 1},
        {"playbackMode.dcFilter", double(g->playbackMode.dcFilter), 0},
        {"playbackMode.formantShift", g->playbackMode.formantShift, 1.0},
        {"playbackMode.grainLength", g->playbackMode.grainLength, 6.0},
        {"playbackMode.legato", double(g->playbackMode.legato), 0},
        {"playbackMode.sliceAttack", g->playbackMode.sliceAttack, 3.0},
        {"playbackMode.sliceRelease", g->playbackMode.sliceRelease, 12.5},
        {"playbackMode.sliceAutoPlay", double(g->playbackMode.sliceAutoPlay), 1},
        {"playbackMode.transientCopy", double(g->playbackMode.transientCopy), 0},
        {"playbackMode.transientSize", double(g->playbackMode.transientSize), 2048},
        {"playbackMode.analysisGrainSize", double(g->playbackMode.analysisGrainSize), 0},
        {"playbackMode.version", double(g->playbackMode.version), 0x90},
    });
    EXPECT_EQ("default group", Text(g->name));
    for (float level : g->sendLevels.level)
        EXPECT_EQ(1.0f, level);
    for (const StartCriteria& c : g->startCriteria)
        ExpectFields({{"mode", double(c.mode), 0},
                      {"key_min", double(c.key_min), 24},
                      {"key_max", double(c.key_max), 24},
                      {"controller", double(c.controller), 1},
                      {"cc_min", double(c.cc_min), 0},
                      {"cc_max", double(c.cc_max), 64},
                      {"sliceZoneIdx", double(c.sliceZoneIdx), -1},
                      {"sliceZoneSliceIdx", double(c.sliceZoneSliceIdx), -1},
                      {"sequencerOnly", double(c.sequencerOnly), 0},
                      {"cycleClass", double(c.cycleClass), 0},
                      {"nextCriteria", double(c.nextCriteria), 0},
                      {"version", double(c.version), 0x70}});
    // The effect settings and the running objects live in separate arrays with the same slot
    // numbers, so both have to start out empty.
    for (int i = 0; i < Group::InsertSlotCount; ++i) {
        EXPECT_EQ(nullptr, g->insertFx[i]);
        EXPECT_FALSE(g->insertObjects[i].HoldsObject());
    }
    for (int i = 0; i < Group::IntModCount; ++i)
        EXPECT_EQ(nullptr, g->intMods[i]);
    for (int i = 0; i < Group::ExtModCount; ++i) {
        EXPECT_EQ(nullptr, g->extMods[i]);
        EXPECT_EQ(nullptr, g->modulationState[i].table);
        EXPECT_EQ(0, g->modulationState[i].changed);
    }
    // The text for k outputs is k rows of 16 digits, one digit for each source level, so an
    // untouched table for 3 outputs reads as 48 zeros.
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(std::string(16 * k, '0'), Text(g->outputRouting.FormatText(k))) << k;
}

// Destination row r takes source r modulo the channel count, at level 4. Source 0 is the rightmost
// digit. With two channels, row 0 ends in 4, row 1 ends in 40 and row 2 wraps round to source 0,
// ending in 4 again.
TEST(Group, DefaultRoutingFollowsTheOutputChannelCount)
{
    GroupPtr g = MakeGroup();
    g->channelCount = 2;
    g->ResetOutputRouting();
    EXPECT_EQ("0000000000000004", Text(g->outputRouting.FormatText(1)));
    EXPECT_EQ("00000000000000040000000000000040", Text(g->outputRouting.FormatText(2)));
    EXPECT_EQ("000000000000000400000000000000400000000000000004", Text(g->outputRouting.FormatText(3)));

    // With one channel, a reset that went through would make the second row end in 4 as well. The
    // 40 that stays there shows that the flag kept the earlier table.
    g->routingResetSuppressed = 1;
    g->channelCount = 1;
    g->ResetOutputRouting();
    EXPECT_EQ("00000000000000040000000000000040", Text(g->outputRouting.FormatText(2))) << "suppressed";

    // With no channels there is no source to wrap round to, so the reset clears the levels set
    // before instead of leaving them standing.
    g->routingResetSuppressed = 0;
    g->channelCount = 0;
    g->ResetOutputRouting();
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(std::string(16 * k, '0'), Text(g->outputRouting.FormatText(k)));

    // The tables are numbered by their output count, from 1 to 16, not from zero. The numbers just
    // outside that range give null, so a caller with an unchecked count has to test the result.
    EXPECT_EQ(nullptr, g->GetOutputRouting(0));
    EXPECT_EQ(nullptr, g->GetOutputRouting(17));
}

// Without a panner the group's own channel count is the answer. With panners, the one in the
// highest used slot decides, because it is the last to shape the signal.
TEST(Group, OutputChannelCountIsTheLastRunningPanners)
{
    GroupPtr g = MakeGroup();
    g->channelCount = 2;
    EXPECT_EQ(2, g->GetOutputChannelCount());
    PutPanner(*g, 3, 5);
    EXPECT_EQ(5, g->GetOutputChannelCount());
    PutPanner(*g, 1, 8);
    PutPanner(*g, 4, 6);
    EXPECT_EQ(6, g->GetOutputChannelCount());
    // Slot 1 was filled after slot 3 and has more outputs, yet the answer falls back to the 5 of
    // slot 3. Slot order decides, not the order of filling or the width.
    g->insertObjects[4].inUse = false;
    EXPECT_EQ(5, g->GetOutputChannelCount()) << "a slot not in use does not count";
    // The reset has to use the panner's 5 channels and not the group's own 2: row 5 takes source 5
    // modulo 5, which is 0, whereas 2 channels would have given source 1.
    g->ResetOutputRouting();
    EXPECT_EQ(4, g->GetOutputRouting(6)->GetLevel(0, 5)) << "six destinations, five sources: row 5 takes source 0";
    EXPECT_EQ(4, g->GetOutputRouting(6)->GetLevel(4, 4));
}

// A channel number indexes the speaker entries of the deciding panner, and the role found there
// selects the name. Channel 0 of the later panner has role 4 and so reads "C".
TEST(Group, ChannelNamesAreTheLastRunningPannersSpeakers)
{
    GroupPtr g = MakeGroup();
    // A channel count alone is not enough for a name, because the names come from speaker roles
    // and those exist only in a panner.
    g->channelCount = 2;
    EXPECT_EQ(nullptr, g->GetChannelName(0)) << "no panner: no names";
    PutPanner(*g, 1, 2);
    auto* first = static_cast<SurroundPannerDsp*>(g->insertObjects[1].object);
    first->speakers.entries[0].role = 2;
    first->speakers.entries[1].role = 3;
    PutPanner(*g, 3, 3);
    auto* last = static_cast<SurroundPannerDsp*>(g->insertObjects[3].object);
    last->speakers.entries[0].role = 4;
    last->speakers.entries[1].role = 1;
    last->speakers.entries[2].role = 6;
    // The panner has 3 speakers, so channel 3 is the first one past the end. Together with -1 it
    // checks both ends of the range.
    struct Case {
        int32_t channel;
        const char* name;
    } cases[] = {{0, "C"}, {1, "LF"}, {2, "LS"}, {3, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        const char* name = g->GetChannelName(c.channel);
        if (c.name == nullptr)
            EXPECT_EQ(nullptr, name) << c.channel;
        else
            EXPECT_STREQ(c.name, name) << c.channel;
    }
    // Slot 1 now decides, with 2 speakers. Channel 1 has role 3 there, and channel 2, which had a
    // name a moment ago, is out of range.
    g->insertObjects[3].inUse = false;
    EXPECT_STREQ("R", g->GetChannelName(1)) << "a slot not in use does not name";
    EXPECT_EQ(nullptr, g->GetChannelName(2));
}

// Digits are counted up only when a number sign stands directly before them; otherwise " #1" is
// added. That is why "Piano 5" keeps its 5, and why a bare number sign gets a 1 without another
// space. The step from 9 to 10 shows that the number is read as a whole and may grow in length.
TEST(Group, CopyNamesCountUp)
{
    struct Case {
        const char* source;
        const char* copy;
    } cases[] = {
        {"Piano", "Piano #1"},   {"Piano #1", "Piano #2"}, {"Strings #9", "Strings #10"},
        {"Bare #", "Bare #1"},   {"Piano 5", "Piano 5 #1"}, {"", " #1"},
        {"123", "123 #1"},       {"#", "#1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.copy, Text(MakeGroupCopyName(String(c.source)))) << c.source;
    // The source name is cut to 63 characters before the suffix is added, so the result is 66
    // characters long here.
    std::string seventy(70, 'x');
    EXPECT_EQ(std::string(63, 'x') + " #1", Text(MakeGroupCopyName(String(seventy.c_str()))));
    // The number sign is character 63, so the cut removes the 45 behind it. The name then counts
    // as one with a bare sign and starts again at 1 instead of going on to 46.
    std::string hashAt63 = std::string(62, 'y') + "#45";
    EXPECT_EQ(std::string(62, 'y') + "#1", Text(MakeGroupCopyName(String(hashAt63.c_str()))))
        << "the cut leaves a bare number sign";
}

// Gives the source a value off its default in each field the copy is checked for, then copies into
// a fresh group. A field that was copied shows the source's value, and one that was left out still
// shows the default from construction.
TEST(Group, CopyTakesSettingsRecordsAndAutomationButNotRouting)
{
    GroupPtr source = MakeGroup();
    source->name = String("Strings #9");
    source->volume = 0.25f;
    source->pan = -0.5f;
    source->tune = 2.0f;
    source->keyTracking = 0;
    // These three are set away from their defaults on purpose: the copy's -1, -1 and 0 further
    // down can then only mean that they were not carried over.
    source->midiChannel = 5;
    source->outputMask = 3;
    source->channelCount = 2;
    source->ResetOutputRouting();
    source->startCriteria[2].mode = StartCriteriaOnKey;
    source->startCriteria[2].key_min = 40;
    source->playPosOffset.offset = 0.3f;
    source->loopOffset.offsetLoopLength = 0.7f;
    source->playbackMode.type = PlaybackTimeMachine;
    // The modulator pointers are null after construction, so a record has to be provided before
    // its fields can be set. The target matters too, since a record without one is not copied.
    ProvideIntMod(source->intMods[3]);
    source->intMods[3]->kind = IntModLfo;
    source->intMods[3]->targetCount = 1;
    source->intMods[3]->targets[0].target = 2;
    source->intMods[3]->frequency = 3.5f;
    source->intMods[3]->name = String("My LFO");
    // This record has a kind but no target, so the copy is expected to keep a null pointer in slot
    // 5.
    ProvideIntMod(source->intMods[5]);
    source->intMods[5]->kind = IntModLfo;
    ProvideExtMod(source->extMods[7]);
    source->extMods[7]->active = 1;
    source->extMods[7]->source = ExtModSourceMidiCC;
    source->extMods[7]->targetCount = 1;
    source->extMods[7]->targets[0].target = 3;
    ProvideEffectSlot(source->insertFx[2]);
    source->insertFx[2]->effectType = EffectDelay;
    source->insertFx[2]->delay.time = 123.0f;
    // Provided but left without an effect type, in contrast to the delay in slot 2.
    ProvideEffectSlot(source->insertFx[4]);
    source->automation.SetCount(2);
    *source->automation.GetElement(1) = HostAutomation(17);

    GroupPtr copy = MakeGroup();
    // The name is not taken over unchanged: it goes through the same counting as
    // MakeGroupCopyName, so "Strings #9" arrives as "Strings #10".
    copy->CopyFrom(*source);
    EXPECT_EQ("Strings #10", Text(copy->name));
    EXPECT_EQ(0.25f, copy->volume);
    EXPECT_EQ(-0.5f, copy->pan);
    EXPECT_EQ(2.0f, copy->tune);
    EXPECT_EQ(0, copy->keyTracking);
    EXPECT_EQ(StartCriteriaOnKey, copy->startCriteria[2].mode);
    EXPECT_EQ(40, copy->startCriteria[2].key_min);
    EXPECT_EQ(0.3f, copy->playPosOffset.offset);
    EXPECT_EQ(0.7f, copy->loopOffset.offsetLoopLength);
    EXPECT_EQ(PlaybackTimeMachine, copy->playbackMode.type);
    EXPECT_EQ(-1, copy->midiChannel);
    EXPECT_EQ(-1, copy->outputMask);
    EXPECT_EQ(0, copy->channelCount);
    // The source's table for 2 outputs has levels after its reset, so zeros here show that the
    // copy's own table was left alone.
    EXPECT_EQ(std::string(32, '0'), Text(copy->outputRouting.FormatText(2)));
    ASSERT_NE(nullptr, copy->intMods[3]);
    EXPECT_EQ(3.5f, copy->intMods[3]->frequency);
    EXPECT_EQ("My LFO", Text(copy->intMods[3]->name));
    EXPECT_EQ(nullptr, copy->intMods[5]) << "a record without targets is not used";
    ASSERT_NE(nullptr, copy->extMods[7]);
    EXPECT_EQ(ExtModSourceMidiCC, copy->extMods[7]->source);
    ASSERT_NE(nullptr, copy->insertFx[2]);
    EXPECT_EQ(123.0f, copy->insertFx[2]->delay.time);
    EXPECT_EQ(nullptr, copy->insertFx[4]) << "an empty effect is not copied";
    ASSERT_EQ(2u, copy->automation.GetCount());
    EXPECT_EQ(17, copy->automation.GetElement(1)->adress);
}

// Criteria with mode 0 are gaps. The used ones move down over them in their old order, from 1 and
// 3 to 0 and 1, and the places they leave go back to mode 0. The key 11 and the controller 33 show
// that whole records move and not just their modes.
TEST(Group, StartCriteriaCompactDownwards)
{
    GroupPtr g = MakeGroup();
    g->startCriteria[1].mode = StartCriteriaOnKey;
    g->startCriteria[1].key_min = 11;
    g->startCriteria[3].mode = StartCriteriaOnController;
    g->startCriteria[3].controller = 33;
    g->CompactStartCriteria();
    EXPECT_EQ(StartCriteriaOnKey, g->startCriteria[0].mode);
    EXPECT_EQ(11, g->startCriteria[0].key_min);
    EXPECT_EQ(StartCriteriaOnController, g->startCriteria[1].mode);
    EXPECT_EQ(33, g->startCriteria[1].controller);
    EXPECT_EQ(0, g->startCriteria[2].mode);
    EXPECT_EQ(0, g->startCriteria[3].mode);
}

// The end is one past the highest host number, so numbers 0 and 40 give 41. Without host
// automation the end is 0 and the start is a huge number, which lets a caller take the minimum
// over several groups without a special case.
TEST(Group, HostAutomationNumbersShiftAndHoldAtTheLimit)
{
    GroupPtr g = MakeGroup();
    EXPECT_EQ(0, g->GetHostAutomationEnd());
    EXPECT_EQ(1000000000, g->GetHostAutomationStart());
    g->automation.SetCount(3);
    *g->automation.GetElement(0) = HostAutomation(0);
    *g->automation.GetElement(1) = HostAutomation(40);
    // If controllers were counted, this 100 would push the end to 101.
    g->automation.GetElement(2)->adressMode = AutObjAddressMidiController;
    g->automation.GetElement(2)->adress = 100;
    EXPECT_EQ(41, g->GetHostAutomationEnd());
    EXPECT_EQ(0, g->GetHostAutomationStart());
    // Number 40 becomes 39, but 0 would drop below the range and is held at 512 instead of
    // wrapping round.
    g->ShiftHostAutomation(-1);
    EXPECT_EQ(512, g->automation.GetElement(0)->adress);
    EXPECT_EQ(39, g->automation.GetElement(1)->adress);
    EXPECT_EQ(100, g->automation.GetElement(2)->adress) << "controllers are not shifted";
}

TEST(Group, TempoSyncAndSendLevelModulation)
{
    GroupPtr g = MakeGroup();
    EXPECT_FALSE(g->UsesTempoSync());
    EXPECT_FALSE(g->ModulatesSendLevels());
    g->loopOffset.noteValue_offsetLoopLength.enabled = 1;
    EXPECT_TRUE(g->UsesTempoSync());
    g->loopOffset.noteValue_offsetLoopLength.enabled = 0;

    // A modulator counts as used only with a target other than 0, so the target is set before the
    // sync settings are tried.
    IntMod* env = ProvideIntMod(g->intMods[0]);
    env->kind = IntModEnvelope;
    env->targetCount = 1;
    env->targets[0].target = 2;
    // Which sync settings count depends on the envelope type: with type 1 the attack's switch is
    // ignored and the grid's is the one that matters.
    env->envelope.type = 1;
    env->envelope.notevalue_attack.enabled = 1;
    EXPECT_FALSE(g->UsesTempoSync()) << "a zf3 envelope ignores the ahdsr settings";
    env->envelope.notevalue_grid.enabled = 1;
    EXPECT_TRUE(g->UsesTempoSync());
    // The target count is still 1 here, so it is the target 0 alone that makes the record unused.
    env->targets[0].target = 0;
    EXPECT_FALSE(g->UsesTempoSync()) << "unused records do not count";

    ExtMod* cc = ProvideExtMod(g->extMods[31]);
    cc->active = 1;
    cc->source = ExtModSourceMidiCC;
    // The first target keeps its default and the second carries the send level, so the search has
    // to go through the whole target list. Target 62 is a send level and 67 is not.
    cc->targetCount = 2;
    cc->targets[1].target = 62;
    EXPECT_TRUE(g->ModulatesSendLevels());
    cc->targets[1].target = 67;
    EXPECT_FALSE(g->ModulatesSendLevels());
}

} // namespace GroupTestScope
} // namespace
