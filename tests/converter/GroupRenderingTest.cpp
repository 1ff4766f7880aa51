/*
 * Feeds zones to the group writer and checks the XML it renders: voice group numbers, the group
 * name built from a zone's start conditions, the parameter block and the playback settings of
 * slices. Tests take a zone from MakeWriterZone, change a few fields, pass it to AddSample and
 * read the result from groupTexts or voiceGroupText. A writer carries state from one sample to the
 * next, so independent cases get a writer of their own, while the voice group test depends on that
 * state. The argument of MakeWriter is the dialect, and the expected text differs between 2 and 3.
 */
#include "tests/converter/WriterTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Cuts out the value of the first attribute of that name. The search includes the leading space,
// so a longer attribute name that merely ends in the same letters does not match. A missing
// attribute gives "?", which stays distinct from an empty value.
std::string GroupAttribute(const std::string& text, const std::string& name)
{
    std::size_t at = text.find(" " + name + "=\"");
    if (at == std::string::npos)
        return "?";
    // Besides the name, the match holds a space, an equals sign and an opening quote. For "name"
    // that makes 4 + 3 = 7 characters to step over before the value begins.
    at += name.size() + 3;
    return text.substr(at, text.find('"', at) - at);
}

// Runs seven zones through one writer, so the order of the steps matters: an expected number
// depends on the groups opened before it. Number -1 gets group 1, then 5, 7 and 9 open groups 2, 3
// and 4, and the second 5 finds group 2 again. The 500 falls back to group 1 and leaves the count
// at 4.
TEST(GroupRendering, VoiceGroupsAreMadeOnFirstUse)
{
    auto writer = MakeWriter(3);
    struct Step {
        int voiceGroup, maxVoices, expectedGroup, expectedCount;
    } steps[] = {
        {-1, 0, 1, 1}, {-1, 0, 1, 1}, {5, 0, 2, 2}, {5, 4, 2, 2}, {7, 1, 3, 3}, {9, 0, 4, 4}, {500, 0, 1, 4},
    };
    for (const Step& step : steps) {
        auto zone = MakeWriterZone();
        zone->voiceGroup = step.voiceGroup;
        zone->maxVoices = step.maxVoices;
        writer->AddSample(*zone);
        EXPECT_TRUE(Holds(TextOf(writer->groupTexts.back()),
                          ValueLine("voiceGroup", std::to_string(step.expectedGroup))));
        EXPECT_EQ(writer->voiceGroupCount, step.expectedCount);
    }
    // A new voice group without a polyphony of its own takes the largest
    // seen so far, not the last.
    auto largest = MakeWriter(3);
    // One number serves as both voice group and polyphony, so 8, 4 and 0 open groups 1, 2 and 3.
    // Group 3 is the one that has to borrow, and it gets 8 although the zone just before it named
    // 4.
    for (int voices : {8, 4, 0}) {
        auto zone = MakeWriterZone();
        zone->voiceGroup = voices;
        zone->maxVoices = voices;
        largest->AddSample(*zone);
    }
    EXPECT_EQ(largest->maxVoicesSeen, 8);
    EXPECT_TRUE(Holds(TextOf(largest->voiceGroupText),
                      ValueLine("name", "Voice Group #3") + ValueLine("mode", "kill_oldest") +
                          ValueLine("preferReleased", "yes") + ValueLine("maxNumVoices", "8")));

    std::string groups = TextOf(writer->voiceGroupText);
    // Seven samples leave four elements: a zone that joins an existing voice group must not write
    // it a second time.
    EXPECT_EQ(CountOf(groups, "<VoiceGroup "), 4);
    EXPECT_TRUE(Holds(groups, "<VoiceGroup index=\"1\" version=\"0.60\">\r\n" + ValueLine("name", "Voice Group #1") +
                                  ValueLine("mode", "kill_oldest") + ValueLine("preferReleased", "yes") +
                                  ValueLine("maxNumVoices", "32")));
    // Opened before any zone named a polyphony: the least, 1.
    EXPECT_TRUE(Holds(groups, ValueLine("name", "Voice Group #2") + ValueLine("mode", "kill_oldest") +
                                  ValueLine("preferReleased", "yes") + ValueLine("maxNumVoices", "1")));
    // This group was opened by the zone that itself named a polyphony of 1, which is what turns
    // the mode to kill_any.
    EXPECT_TRUE(Holds(groups, ValueLine("name", "Voice Group #3") + ValueLine("mode", "kill_any") +
                                  ValueLine("preferReleased", "yes") + ValueLine("maxNumVoices", "1")));
    // Group 4 ends up with one voice too, but its zone named none, so the mode stays kill_oldest.
    // The 4 named by the second zone of group 2 does not show up here, because that zone joined a
    // group already open and did not raise the value handed on.
    EXPECT_TRUE(Holds(groups, ValueLine("name", "Voice Group #4") + ValueLine("mode", "kill_oldest") +
                                  ValueLine("preferReleased", "yes") + ValueLine("maxNumVoices", "1")));
}

// Renders one zone per case and compares the name in the group's opening tag. A velocity range
// starting at 0 or 1 and ending at 127 counts as full and leaves no VEL part; from 2 on it is
// named. A release trigger appends RT and a cycle mode of 1 appends RR.
TEST(GroupRendering, NamesTellWhatStartsTheGroup)
{
    struct Case {
        int lowVelocity, highVelocity, keySwitchHigh, controller, cycle;
        bool release, crossfade;
        std::string name;
        // The destination of the crossfade's table.
        int destination = ModDestinationVolume;
        // The table is given whole (a controller's gain curve), not by
        // breakpoints.
        bool whole = false;
    } cases[] = {
        {0, 127, 0, 0, 0, false, false, "Group 1"},
        {1, 127, 0, 0, 0, false, false, "Group 1"},
        {2, 127, 0, 0, 0, false, false, "VEL: 2-127"},
        {1, 64, 0, 0, 0, true, false, "VEL: 1-64 RT"},
        {0, 127, 5, 0, 0, false, false, "KSW:C-2"},
        {0, 127, 72, 0, 0, false, false, "KSW:C3"},
        {0, 127, 0, 11, 1, false, false, "CTL:11 0-127 RR"},
        {0, 127, 0, 0, 0, false, true, "XFADE: 0>-20-40-60-80<127"},
        // A table on anything but the volume fades nothing in or out: the
        // wheel's switch of a vibrato's depth share, a curve of the cutoff.
        {0, 127, 0, 0, 0, false, true, "Group 1", ModDestinationLfoDepthShare},
        {2, 127, 0, 0, 0, false, true, "VEL: 2-127", ModDestinationCutoff},
        // A gain curve on the volume fades nothing in or out either.
        {0, 127, 0, 0, 0, false, true, "Group 1", ModDestinationVolume, true},
        {2, 127, 0, 0, 0, false, true, "VEL: 2-127", ModDestinationVolume, true},
        // Random cycling is no round robin.
        {0, 127, 0, 0, -1, false, false, "Group 1"},
    };
    for (const Case& c : cases) {
        auto writer = MakeWriter(2);
        auto zone = MakeWriterZone();
        zone->sample.lowVelocity = c.lowVelocity;
        zone->sample.highVelocity = c.highVelocity;
        zone->keySwitchHigh = c.keySwitchHigh;
        zone->startController = c.controller;
        zone->cycleMode = c.cycle;
        zone->releaseTrigger = c.release;
        if (c.crossfade) {
            if (c.whole) {
                // A straight line from 0 at v = 0 to 1 at v = 127, handed over as a complete table
                // instead of points.
                std::array<double, CMod::TableSize> gain{};
                for (int v = 0; v < CMod::TableSize; ++v)
                    gain[v] = v / 127.0;
                zone->modulations[0].SetResponse(gain);
            } else {
                // Rises from 0 to 127 between positions 0 and 20, stays level up to 80 and falls
                // back to 0 at 127. The inner positions supply 20-40-60-80 in the name, and the
                // sloping ends add "0>" and "<127".
                zone->modulations[0].SetPoints({0, 20, 40, 60, 80, 127}, {0, 127, 127, 127, 127, 0}, {});
            }
            zone->modulations[0].destination = c.destination;
            zone->modulationCount = 1;
        }
        // Stops the test if the sample was not taken, before groupTexts[0] is read.
        ASSERT_EQ(writer->AddSample(*zone), 2);
        std::string group = TextOf(writer->groupTexts[0]);
        // Crossfade names contain < and >, so the expected name has to be escaped as the writer's
        // attribute is; the plain text would not match.
        std::string escaped = N(EscapeXmlValue(U(c.name)));
        EXPECT_EQ(GroupAttribute(group, "name"), escaped);
        // Searching backwards from position 0 can match nowhere but at the very start, so this
        // checks that the group text begins with the tag.
        EXPECT_EQ(group.rfind("<OvSS_Group index=\"0\" name=\"" + escaped + "\" version=\"0.60\">\r\n", 0), 0u);
    }
    auto plain = MakeWriterZone();
    // A level table slopes at neither end. It is still named as a crossfade, but with the four
    // inner positions alone.
    plain->modulations[0].SetPoints({0, 20, 40, 60, 80, 127}, {5, 5, 5, 5, 5, 5}, {});
    plain->modulations[0].destination = ModDestinationVolume;
    plain->modulationCount = 1;
    auto writer = MakeWriter(3);
    writer->AddSample(*plain);
    EXPECT_EQ(GroupAttribute(TextOf(writer->groupTexts[0]), "name"), "XFADE: 20-40-60-80");

    // The long form names both ends when either end fades: a step at the
    // low end inside the range, or one at the high end inside it.
    struct Fade {
        // An end is named when the level changes across a stretch of some width. In the third case
        // the level jumps from 0 to 127, but both points lie at position 0, so the short form
        // results; the fourth does the same at 127.
        std::array<int, 6> x, y;
        std::string name;
    } fades[] = {
        {{0, 20, 40, 60, 80, 127}, {0, 127, 127, 127, 127, 127}, "XFADE: 0>-20-40-60-80<127"},
        {{0, 20, 40, 60, 80, 127}, {127, 127, 127, 127, 127, 0}, "XFADE: 0>-20-40-60-80<127"},
        {{0, 0, 40, 60, 80, 127}, {0, 127, 127, 127, 127, 127}, "XFADE: 0-40-60-80"},
        {{0, 20, 40, 60, 127, 127}, {127, 127, 127, 127, 127, 0}, "XFADE: 20-40-60-127"},
    };
    for (const Fade& f : fades) {
        auto zone = MakeWriterZone();
        zone->modulations[0].SetPoints(f.x, f.y, {});
        zone->modulations[0].destination = ModDestinationVolume;
        zone->modulationCount = 1;
        auto named = MakeWriter(3);
        named->AddSample(*zone);
        EXPECT_EQ(GroupAttribute(TextOf(named->groupTexts[0]), "name"), N(EscapeXmlValue(U(f.name)))) << f.name;
    }
}

// Pins the rendered parameters in both dialects. Tune is a ratio with 1 as neutral, so coarse
// tunes of 36 and -36 give the reciprocals 2 and 0.5. Volume and pan differ by dialect for a
// default zone: 0.5 and 0 in dialect 3, 1 and 0.5 in dialect 2.
TEST(GroupRendering, ParametersTuneAndDialectForms)
{
    struct Case {
        int coarse;
        std::string tune;
    } cases[] = {{0, "1.000000"}, {36, "2.000000"}, {-36, "0.500000"}};
    for (const Case& c : cases) {
        auto writer = MakeWriter(3);
        auto zone = MakeWriterZone();
        zone->sample.coarseTune = c.coarse;
        zone->keyTracking = 0;
        writer->AddSample(*zone);
        std::string group = TextOf(writer->groupTexts[0]);
        EXPECT_TRUE(Holds(group, ValueLine("volume", "0.500000") + ValueLine("pan", "0") + ValueLine("tune", c.tune)));
    }
    auto writer = MakeWriter(3);
    auto zone = MakeWriterZone();
    writer->AddSample(*zone);
    std::string current = TextOf(writer->groupTexts[0]);
    EXPECT_EQ(CountOf(current, "0000000000000004"), 16);
    // In dialect 3 these sections are empty elements in a fixed order between the parameters and
    // the modulators.
    EXPECT_TRUE(Holds(current, "</Parameters>\r\n<Automation />\r\n<PlayPosOffset version=\"0.50\"/>\r\n"
                               "<LoopOffset version=\"0.50\"/>\r\n<StartCriteria version=\"0.50\"/>\r\n"
                               "<PlaybackMode version=\"0.80\"/>\r\n<GroupInsertFX />\r\n<IntModulators>\r\n"));
    EXPECT_TRUE(Holds(current, "</ExtModulators>\r\n</V2_Group>\r\n\r\n"));

    auto first = MakeWriter(2);
    auto old = MakeWriterZone();
    first->AddSample(*old);
    std::string text = TextOf(first->groupTexts[0]);
    EXPECT_TRUE(Holds(text, ValueLine("volume", "1") + ValueLine("pan", "0.500000")));
    EXPECT_TRUE(Holds(text, ValueLine("m_bMuted", "no") + ValueLine("m_iRow", "-1")));
    EXPECT_TRUE(Holds(text, "<SendLevels version=\"0.50\"/>\r\n<GroupStart>\r\n"));
    // Dialect 2 writes four indexed start criteria inside GroupStart, where dialect 3 has a single
    // empty element.
    EXPECT_EQ(CountOf(text, "<StartCriteria index="), 4);
    EXPECT_TRUE(Holds(text, "</GroupStart>\r\n<Grain version=\"0.70\">\r\n" + ValueLine("type", "streaming")));
    EXPECT_TRUE(Holds(text, "<FXCompressor version=\"0.60\"/>"));
    EXPECT_FALSE(Holds(text, "outRouting"));
}

// At beat unit 4 a step is 22050 frames here: 88200 frames are 4 steps, written as speed 1 and
// note value 4. At unit 8 the product halves, so 66150 frames, 3 steps, become 3 times 0.5. A
// small deviation is tolerated: 100 frames over 3 steps still count as 3, while 600 over, about
// 3.03 steps, fall back to 1 and 4.
TEST(GroupRendering, SliceSpeedFollowsTheLoopLength)
{
    struct Case {
        int sampleEnd, beatUnit, beatsPerBar;
        std::string speed, noteValue;
    } cases[] = {
        {88200, 4, 4, "1", "4"},          {44100, 4, 4, "1", "2"},          {22050, 4, 4, "1", "1"},
        {88200, 8, 4, "1", "2"},          {44100, 8, 4, "1", "1"},          {66150, 8, 4, "3", "0.500000"},
        {88200, 16, 3, "12", "8"},        {22050 * 3 + 100, 4, 4, "3", "1"}, {22050 * 3 + 600, 4, 4, "1", "4"},
    };
    for (const Case& c : cases) {
        auto writer = MakeWriter(2);
        auto zone = MakeWriterZone();
        zone->isSlice = 1;
        zone->sample.sampleEnd = c.sampleEnd;
        zone->beatUnit = c.beatUnit;
        zone->beatsPerBar = c.beatsPerBar;
        writer->AddSample(*zone);
        std::string group = TextOf(writer->groupTexts[0]);
        EXPECT_TRUE(Holds(group, ValueLine("type", "slice_machine") + ValueLine("speed", c.speed) +
                                     ValueLine("noteValue_speed", c.noteValue)))
            << c.sampleEnd << " " << c.beatUnit;
    }
    auto writer = MakeWriter(2);
    auto started = MakeWriterZone();
    // A zone that is no slice but starts inside its sample gets an empty Grain element, not the
    // streaming type that a default zone gets.
    started->sample.sampleStart = 10;
    writer->AddSample(*started);
    EXPECT_TRUE(Holds(TextOf(writer->groupTexts[0]), "<Grain version=\"0.70\"/>\r\n"));
}

} // namespace
