/*
 * Checks the XML text the writer produces for a zone's start conditions and for its polyphony
 * settings. SCMap is called with an index and with a buffer, flags and counter that the caller
 * keeps between calls, and adds at most one StartCriteria block each time. The number given to
 * MakeWriter changes the block's version and attributes.
 */
#include "tests/converter/WriterTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(StartCriteria, CriteriaComeInTheirOrderOncePerKind)
{
    auto zone = MakeWriterZone();
    zone->keySwitchLow = 24;
    zone->keySwitchHigh = 35;
    zone->startController = 64;
    zone->cycleMode = 1;

    auto writer = MakeWriter(2);
    TextBuffer buffer;
    std::array<bool, 3> flags{};
    int counter = 0;
    EXPECT_TRUE(writer->SCMap(0, *zone, buffer, flags, counter));
    EXPECT_TRUE(writer->SCMap(1, *zone, buffer, flags, counter));
    EXPECT_TRUE(writer->SCMap(2, *zone, buffer, flags, counter));
    // The zone's three kinds, key range, controller and cycle, are used up, so a fourth call
    // returns false and adds no text. The counter is 1 because one round robin class, number 0,
    // was handed out.
    EXPECT_FALSE(writer->SCMap(3, *zone, buffer, flags, counter));
    EXPECT_EQ(counter, 1);
    std::string and_ = ValueLine("nextCriteria", "and") + "</StartCriteria>\r\n";
    EXPECT_EQ(TextOf(buffer),
              "<StartCriteria index=\"0\" version=\"0.70\">\r\n" + ValueLine("mode", "on_key") + ValueLine("key_min", "24") +
                  ValueLine("key_max", "35") + and_ + "<StartCriteria index=\"1\" version=\"0.70\">\r\n" +
                  ValueLine("mode", "on_controller") + ValueLine("controller", "64") + ValueLine("cc_min", "0") +
                  ValueLine("cc_max", "127") + and_ + "<StartCriteria index=\"2\" version=\"0.70\">\r\n" +
                  ValueLine("mode", "cycle_round_robin") + ValueLine("cycleClass", "0") + and_);

    auto current = MakeWriter(3);
    TextBuffer key;
    // The flags still stand from the calls above and are cleared, so that the key criterion is
    // written again.
    flags = {};
    EXPECT_TRUE(current->SCMap(0, *zone, key, flags, counter));
    EXPECT_EQ(TextOf(key), "<StartCriteria version=\"0.50\">\r\n" + ValueLine("mode", "on_key") +
                               ValueLine("cc_min", "24") + ValueLine("cc_max", "35") + "</StartCriteria>\r\n");

    auto random = MakeWriterZone();
    random->cycleMode = -1;
    TextBuffer cycle;
    flags = {};
    EXPECT_TRUE(current->SCMap(0, *random, cycle, flags, counter));
    EXPECT_TRUE(Holds(TextOf(cycle), ValueLine("mode", "cycle_random")));
    // -1 gives a random cycle, while -2 still gives a block, but one without a mode line.
    random->cycleMode = -2;
    TextBuffer none;
    flags = {};
    EXPECT_TRUE(current->SCMap(0, *random, none, flags, counter));
    EXPECT_FALSE(Holds(TextOf(none), "mode"));
}

TEST(StartCriteria, RoundRobinGroupsOfOneFileCountTheirClasses)
{
    auto writer = MakeWriter(3);
    for (int i = 0; i < 2; ++i) {
        auto zone = MakeWriterZone();
        zone->cycleMode = 1;
        writer->AddSample(*zone);
    }
    // The class number runs on across the groups of one writer, so the second group does not share
    // a cycle with the first.
    EXPECT_TRUE(Holds(TextOf(writer->groupTexts[0]), ValueLine("cycleClass", "0")));
    EXPECT_TRUE(Holds(TextOf(writer->groupTexts[1]), ValueLine("cycleClass", "1")));
}

TEST(StartCriteria, PolyphonyBlock)
{
    // A maxVoicesSeen of 12 is used as it is, 1000 is cut to 256 and -5 is raised to 1. Two values
    // stand apart: -1 gives 32 here and 0 gives 256.
    struct Case {
        int seen, mode;
        std::string voices, kill;
    } cases[] = {
        {-1, 32, "32", "kill_oldest"}, {0, 32, "256", "kill_oldest"}, {1000, 1, "256", "kill_any"},
        {-5, 32, "1", "kill_oldest"},  {12, 32, "12", "kill_oldest"},
    };
    for (const Case& c : cases) {
        auto writer = MakeWriter(3);
        writer->maxVoicesSeen = c.seen;
        writer->polyphonyMode = c.mode;
        writer->voiceGroupText.Append(u"<VG/>\r\n");
        TextBuffer buffer;
        // The second argument decides whether voiceGroupText follows the instrument's own group;
        // it is true just for the case of 12.
        writer->RenderPolyphony(buffer, c.seen == 12);
        std::string expected = "<Polyphony>\r\n<VoiceGroup index=\"0\" version=\"0.60\">\r\n" +
            ValueLine("name", "&lt;instrument>") + ValueLine("mode", c.kill) + ValueLine("preferReleased", "yes") +
            ValueLine("maxNumVoices", c.voices) + ValueLine("msFadeTime", "10") + ValueLine("exclusionGroup", "-1") +
            "</VoiceGroup>\r\n" + (c.seen == 12 ? "<VG/>\r\n" : "") + "</Polyphony>\r\n";
        EXPECT_EQ(TextOf(buffer), expected);
    }
}

} // namespace
