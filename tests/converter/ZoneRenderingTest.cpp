/*
 * Checks the text a writer makes from zones, mostly by looking for expected fragments in it. A
 * zone from MakeWriterZone is changed in a few fields and passed to AddSample, which either skips
 * it or adds one entry to zoneTexts and one to groupTexts. Dialect 3 is the current form and 2 the
 * first generation, and the two differ in tags, pan scale and slices. MergeDuplicateGroups runs
 * after the zones are added: it drops repeated groups and rewrites the group index inside the zone
 * texts, so the order of these calls matters.
 */
#include "tests/converter/WriterTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Uses a new writer for each call, so the zone is at index 0 whatever was rendered before.
// AddSample returns 2 for a zone it wrote; for a skipped one zoneTexts is empty, and the returned
// word makes the caller's search fail instead of reading past the end.
std::string ZoneText(CVantrelStruct& zone, int dialect = 3)
{
    auto writer = MakeWriter(dialect);
    if (writer->AddSample(zone) != 2)
        return "skipped";
    return TextOf(writer->zoneTexts[0]);
}

TEST(ZoneRendering, SkippedZonesLeaveNoTrace)
{
    // A result of 1 means skipped, 2 written. A zone goes when it has no path or when a range in
    // use runs backwards, such as velocity 90 to 80. A range of one velocity is skipped at 100 but
    // kept at 120. Controller limits of 90 to 80 matter only when a controller is set, and a key
    // switch of 40 to 0 passes while 40 to 30 does not.
    struct Case {
        std::u16string path;
        int lowVelocity, highVelocity, controller, controllerLow, controllerHigh, keySwitchLow, keySwitchHigh;
        int result;
    } cases[] = {
        {u"", 0, 127, 0, 0, 127, 0, 0, 1},          {u"C:\\a.wav", 100, 100, 0, 0, 127, 0, 0, 1},
        {u"C:\\a.wav", 120, 120, 0, 0, 127, 0, 0, 2}, {u"C:\\a.wav", 90, 80, 0, 0, 127, 0, 0, 1},
        {u"C:\\a.wav", 0, 127, 1, 90, 80, 0, 0, 1},   {u"C:\\a.wav", 0, 127, 0, 90, 80, 0, 0, 2},
        {u"C:\\a.wav", 0, 127, 0, 0, 127, 40, 30, 1}, {u"C:\\a.wav", 0, 127, 0, 0, 127, 40, 0, 2},
    };
    for (const Case& c : cases) {
        auto writer = MakeWriter(3);
        auto zone = MakeWriterZone(c.path);
        zone->sample.lowVelocity = c.lowVelocity;
        zone->sample.highVelocity = c.highVelocity;
        zone->startController = c.controller;
        zone->startControllerLow = c.controllerLow;
        zone->startControllerHigh = c.controllerHigh;
        zone->keySwitchLow = c.keySwitchLow;
        zone->keySwitchHigh = c.keySwitchHigh;
        EXPECT_EQ(writer->AddSample(*zone), c.result);
        // Zone and group texts must grow together, since a zone refers to its group by index.
        EXPECT_EQ(writer->zoneTexts.size(), c.result == 2 ? 1u : 0u);
        EXPECT_EQ(writer->groupTexts.size(), writer->zoneTexts.size());
    }
}

TEST(ZoneRendering, ParametersVolumesAndTuning)
{
    auto zone = MakeWriterZone();
    std::string text = ZoneText(*zone);
    // Searching backwards from position 0 can match only at the very start, so this pins the
    // opening lines and their order, not just their presence.
    EXPECT_EQ(text.rfind("<V2_Zone index=\"0\" groupIdx=\"0\" version=\"0.70\">\r\n<Parameters>\r\n" +
                             ValueLine("sampleStart", "0") + ValueLine("sampleEnd", "0") + ValueLine("lowVelocity", "1"),
                         0),
              0u);
    EXPECT_TRUE(Holds(text, ValueLine("zoneVolume", "1.000000") + ValueLine("zonePan", "0.000000") +
                                ValueLine("zoneTune", "1.000000") + ValueLine("rootKey", "60")));
    EXPECT_TRUE(Holds(text, "<Sample>\r\n<V name=\"file\" value=\"C:\\Lib\\a.wav\"/>\r\n\r\n" +
                                ValueLine("purged", "no") + "</Sample>\r\n</V2_Zone>\r\n"));
    std::string old = ZoneText(*MakeWriterZone(), 2);
    EXPECT_TRUE(Holds(old, "<OvSS_Zone index=\"0\" groupIdx=\"0\" version=\"0.60\">"));
    EXPECT_TRUE(Holds(old, ValueLine("mRetriggerInfo.signDenominator", "-1") + "</Parameters>\r\n<Loops/>\r\n"));

    // The current dialect stores the zone's balance, -1 .. 1; the first
    // generation its pan, 0 .. 1.
    struct Pan {
        int pan, dialect;
        std::string value;
    } pans[] = {{127, 3, "1.000000"}, {-127, 3, "-1.000000"}, {127, 2, "1.000000"}, {-127, 2, "0.000000"}};
    for (const Pan& p : pans) {
        zone = MakeWriterZone();
        zone->zonePan = p.pan;
        EXPECT_TRUE(Holds(ZoneText(*zone, p.dialect), ValueLine("zonePan", p.value))) << p.pan << " " << p.dialect;
    }

    zone = MakeWriterZone();
    // A negative start is not written as a number: the whole line is left out.
    zone->sample.sampleStart = -5;
    EXPECT_FALSE(Holds(ZoneText(*zone), "sampleStart"));

    // Six decibels double the factor: 2^(20/6) = 10.079370 and 2^(-6/6) = 0.5. The low end is held
    // at -36, where 2^-6 = 0.015625, so -50 gives the same value.
    struct Volume {
        int decibels;
        std::string value;
    } volumes[] = {{20, "10.079370"}, {-50, "0.015625"}, {-36, "0.015625"}, {-6, "0.500000"}};
    for (const Volume& v : volumes) {
        zone = MakeWriterZone();
        zone->zoneVolume = v.decibels;
        EXPECT_TRUE(Holds(ZoneText(*zone), ValueLine("zoneVolume", v.value))) << v.decibels;
    }

    // The zone takes up to an octave, the group up to another, and whole semitones beyond two
    // octaves move the root key the other way. For 15 the zone takes 12 and the group 3, 2^(3/12)
    // = 1.189207. For 30 the root goes from 60 to 54. For 25 and 50 cents it moves by 2 to 58,
    // leaving 23.5: 12 in the zone and 11.5 in the group, 1.943064. Fine tune is in cents, so 1200
    // is an octave.
    struct Tune {
        int coarse, fine, keyTracking, root;
        std::string zoneTune;
        int wantRoot;
        std::string groupTune;
    } tunes[] = {
        {15, 0, 1, 60, "2.000000", 60, "1.189207"},
        {-13, 0, 1, 60, "0.500000", 60, "0.943874"},
        {30, 0, 1, 60, "2.000000", 54, "2.000000"},
        // Where the root key cannot carry the tune beyond two octaves, the
        // zone and the group carry an octave each, as they do up to two
        // octaves: more tune never plays lower.
        {24, 0, 0, 60, "2.000000", 60, "2.000000"},
        {24, 1, 0, 60, "2.000000", 60, "2.000000"},
        {30, 0, 0, 60, "2.000000", 60, "2.000000"},
        {-30, 0, 0, 60, "0.500000", 60, "0.500000"},
        // The root key moves as far as the keyboard lets it.
        {30, 0, 1, 3, "2.000000", 0, "2.000000"},
        {25, 50, 1, 60, "2.000000", 58, "1.943064"},
        {0, 1200, 1, 60, "2.000000", 60, "1.000000"},
        {-30, 0, 1, 60, "0.500000", 66, "0.500000"},
        {-30, 0, 1, 122, "0.500000", 127, "0.500000"},
        {-30, 0, 1, 127, "0.500000", 127, "0.500000"},
    };
    for (const Tune& t : tunes) {
        auto writer = MakeWriter(3);
        zone = MakeWriterZone();
        zone->sample.coarseTune = t.coarse;
        zone->sample.fineTune = t.fine;
        zone->keyTracking = t.keyTracking;
        zone->sample.rootKey = t.root;
        writer->AddSample(*zone);
        std::string zoneText = TextOf(writer->zoneTexts[0]);
        if (t.zoneTune.empty()) {
            EXPECT_FALSE(Holds(zoneText, "zoneTune")) << t.coarse;
        } else {
            EXPECT_TRUE(Holds(zoneText, ValueLine("zoneTune", t.zoneTune))) << t.coarse;
        }
        EXPECT_TRUE(Holds(zoneText, ValueLine("rootKey", std::to_string(t.wantRoot)))) << t.coarse;
        EXPECT_TRUE(Holds(TextOf(writer->groupTexts[0]), ValueLine("tune", t.groupTune))) << t.coarse;
    }
}

// A loop's end reaches the writer in the form of the zone's sample: handed
// as the loop's last frame through the zone's one rule, or read from the
// sample file, which names it so in a WAV file and as the frame after in
// an AIFF file. Either way the written loop is the same in every form of
// sample, with the clean-up after mapping or without it; the clean-up
// takes a loop of one frame or none (its end before its start) for no
// loop.
TEST(ZoneRendering, ALoopIsWrittenAlikeInEveryFormOfSample)
{
    // The written length counts both ends: last frame - 1000 + 1, so 1999 gives 1000 and 990 gives
    // -9. Without the clean-up even such a length is written as it stands.
    const struct {
        int64_t lastFrame;
        std::string written, cleaned;
    } loops[] = {
        {1999, ValueLine("loopStart", "1000") + ValueLine("loopLength", "1000"),
         ValueLine("loopStart", "1000") + ValueLine("loopLength", "1000")},
        {1001, ValueLine("loopStart", "1000") + ValueLine("loopLength", "2"),
         ValueLine("loopStart", "1000") + ValueLine("loopLength", "2")},
        {1000, ValueLine("loopStart", "1000") + ValueLine("loopLength", "1"), "<Loops/>\r\n"},
        {999, ValueLine("loopStart", "1000") + ValueLine("loopLength", "0"), "<Loops/>\r\n"},
        {990, ValueLine("loopStart", "1000") + ValueLine("loopLength", "-9"), "<Loops/>\r\n"},
    };
    // A WAV file and a slice zone hold the last frame itself in loopEnd. Other paths, with or
    // without an extension, hold the frame after it, so a last frame of 1999 is stored as 2000.
    const struct {
        const char16_t* path;
        int isSlice;
        int fileEndAfterLastFrame;
    } forms[] = {{u"C:\\a.wav", 0, 0}, {u"C:\\a.aif", 0, 1}, {u"C:\\a", 0, 1}, {u"C:\\a.aif", 1, 0}};
    for (const auto& loop : loops) {
        for (const auto& form : forms) {
            for (const bool fromFile : {false, true}) {
                for (const bool cleaned : {false, true}) {
                    auto zone = MakeWriterZone(form.path);
                    zone->isSlice = form.isSlice;
                    zone->sample.sampleEnd = 3000;
                    zone->sample.loopCount = zone->sample.loopOn = 1;
                    zone->sample.loopMode = 2;
                    zone->sample.loopStart = 1000;
                    zone->sample.loopEnd = fromFile
                                               ? static_cast<int32_t>(loop.lastFrame + form.fileEndAfterLastFrame)
                                               : zone->LoopEndFromLastFrame(loop.lastFrame);
                    // The clean-up must judge the loop in the form of the sample. A loopEnd of
                    // 1001 is a loop of two frames in a WAV file and must stay, but in an AIFF
                    // file it is a loop of one frame and must go; comparing start and end alone
                    // would get one of them wrong.
                    if (cleaned)
                        zone->Normalize();
                    const std::string text = ZoneText(*zone);
                    EXPECT_TRUE(Holds(text, cleaned ? loop.cleaned : loop.written))
                        << loop.lastFrame << " " << N(form.path) << " slice " << form.isSlice << " from file "
                        << fromFile << " cleaned " << cleaned << "\n" << text;
                }
            }
        }
    }
}

TEST(ZoneRendering, LoopsSlicesAndIndexReferences)
{
    // The same end of 1999 gives a length of 1000 for a WAV path in either letter case and 999 for
    // an AIFF path. Mode 3 plays until release, mode 6 alternates, and 11 and -3 are written as
    // plain loops until the end. Mode 7, or a loop count of 0, leaves the loop block empty.
    struct Case {
        std::u16string path;
        int loopCount, mode;
        std::string expected;
    } cases[] = {
        {u"C:\\a.wav", 1, 2, ValueLine("loopStart", "1000") + ValueLine("loopLength", "1000") + ValueLine("loopCount", "0") +
                                 ValueLine("mode", "until_end") + ValueLine("alternatingLoop", "no")},
        {u"C:\\a.aif", 1, 3, ValueLine("loopLength", "999") + ValueLine("loopCount", "0") +
                                 ValueLine("mode", "until_release")},
        {u"C:\\a.WAV", 1, 6, ValueLine("loopLength", "1000") + ValueLine("loopCount", "0") +
                                 ValueLine("mode", "until_end") + ValueLine("alternatingLoop", "yes")},
        {u"C:\\a.wav", 1, 11, ValueLine("mode", "until_end") + ValueLine("alternatingLoop", "no")},
        {u"C:\\a.wav", 1, -3, ValueLine("mode", "until_end")},
        {u"C:\\a.wav", 1, 7, "<Loops/>\r\n"},
        {u"C:\\a.wav", 0, 2, "<Loops/>\r\n"},
    };
    for (const Case& c : cases) {
        auto zone = MakeWriterZone(c.path);
        zone->sample.loopCount = c.loopCount;
        zone->sample.loopMode = c.mode;
        zone->sample.loopStart = 1000;
        zone->sample.loopEnd = 1999;
        std::string text = ZoneText(*zone);
        EXPECT_TRUE(Holds(text, c.expected)) << c.mode << "\n" << text;
        if (c.expected != "<Loops/>\r\n") {
            EXPECT_TRUE(Holds(text, "<Loops>\r\n<Loop index=\"0\" version=\"0.60\">\r\n"));
        }
    }

    // The first generation lists the slices among the sample's lines; the
    // current dialect in their own block after the sample, in frames, the
    // sample's end last. A slice-mode zone's loop names its last frame
    // whatever the sample's kind.
    auto zone = MakeWriterZone(u"C:\\100%\\a&b.aif");
    zone->isSlice = 1;
    // The list is split at the bars and the blanks around a position are trimmed. The last entry
    // is no number: the first generation copies it as escaped text, while the current dialect
    // reads it as 0.
    zone->slicePositions = u"0 | 4410|<9>";
    zone->sample.sampleEnd = 9000;
    zone->sample.loopCount = 1;
    zone->sample.loopMode = 2;
    // In an AIFF sample this end would give a length of 8999; the slice mode makes it the last
    // frame, hence 9000 in both dialects.
    zone->sample.loopEnd = 8999;
    std::string text = ZoneText(*zone, 2);
    // The path is changed in two ways: a percent sign is doubled and an ampersand becomes an
    // entity.
    EXPECT_TRUE(Holds(text, "<V name=\"file\" value=\"C:\\100%%\\a&amp;b.aif\"/>\r\n"));
    EXPECT_TRUE(Holds(text, "<V name=\"slice_0000\" value=\"0 0\"/>\r\n<V name=\"slice_0001\" value=\"4410 0\"/>\r\n"
                            "<V name=\"slice_0002\" value=\"&lt;9> 0\"/>\r\n"));
    EXPECT_TRUE(Holds(text, ValueLine("loopLength", "9000")));
    text = ZoneText(*zone);
    EXPECT_FALSE(Holds(text, "slice_"));
    EXPECT_TRUE(Holds(text, ValueLine("loopLength", "9000")));
    const auto slice = [](int k, const char* position) {
        return "<Slice index=\"" + std::to_string(k) + "\">\r\n" + ValueLine("pos", position) + ValueLine("flags", "0") +
               "</Slice>\r\n";
    };
    // Three positions give four slices, because the sample's end of 9000 closes the list. The
    // match runs on to the end of the zone, so nothing may follow the block.
    EXPECT_TRUE(Holds(text, ValueLine("purged", "no") + "</Sample>\r\n<Slices>\r\n" + slice(0, "0") + slice(1, "4410") +
                                slice(2, "0") + slice(3, "9000") + "</Slices>\r\n</V2_Zone>\r\n"));

    auto writer = MakeWriter(2);
    uint8_t flag = 1;
    writer->SetUseSampleIndex(&flag);
    zone = MakeWriterZone();
    // With sample indices in use, a stereo zone names its left and right index on two lines and no
    // file line appears.
    zone->sample.channels = 2;
    zone->sample.containerIndex = 4;
    zone->sample.containerIndexRight = 5;
    zone->voiceMode = 2;
    writer->AddSample(*zone);
    EXPECT_TRUE(Holds(TextOf(writer->zoneTexts[0]), "<Sample>\r\n<V name=\"cso_idx\" value=\"4\"/>\r\n"
                                                    "<V name=\"cso_idx\" value=\"5\"/>\r\n\r\n</Sample>"));
    // The voice mode of the zone also reaches the writer itself, as state outside the zone's text.
    EXPECT_EQ(writer->polyphonyMode, 1);

    // A mono zone names one container index, whatever its right index holds.
    auto mono = MakeWriter(3);
    mono->SetUseSampleIndex(&flag);
    zone = MakeWriterZone();
    zone->sample.containerIndex = 4;
    zone->sample.containerIndexRight = 5;
    mono->AddSample(*zone);
    EXPECT_TRUE(Holds(TextOf(mono->zoneTexts[0]), "<Sample>\r\n<V name=\"cso_idx\" value=\"4\"/>\r\n\r\n"));
    // The match above stops after the first index line, so the count makes sure that 5 is not
    // written further on.
    EXPECT_EQ(CountOf(TextOf(mono->zoneTexts[0]), "cso_idx"), 1);

    // An alternating loop mode needs the sampler's playback: the
    // first-generation group then streams nothing, loop or no loop.
    for (int loopCount : {1, 0}) {
        auto old = MakeWriter(2);
        zone = MakeWriterZone();
        zone->sample.sampleStart = -1;
        zone->sample.loopCount = loopCount;
        zone->sample.loopMode = 6;
        zone->sample.loopStart = 10;
        zone->sample.loopEnd = 20;
        old->AddSample(*zone);
        std::string group = TextOf(old->groupTexts[0]);
        // The match leaves no room between the two tags, so nothing stands in for the missing
        // streaming line either.
        EXPECT_TRUE(Holds(group, "</GroupStart>\r\n<Grain version=\"0.70\"/>\r\n")) << loopCount;
        EXPECT_FALSE(Holds(group, "streaming")) << loopCount;
    }
}

TEST(ZoneRendering, EqualGroupsMergeAndZonesFollow)
{
    auto writer = MakeWriter(3);
    // Before the merge there is a group for each of the five zones. Two velocity ranges take
    // turns, so two different bodies remain: zones 0, 2 and 4 share one, zones 1 and 3 the other.
    int lows[] = {0, 64, 0, 64, 0};
    for (int low : lows) {
        auto zone = MakeWriterZone();
        zone->sample.lowVelocity = low;
        zone->sample.highVelocity = low == 0 ? 63 : 127;
        writer->AddSample(*zone);
    }
    // Groups 1 and 3 share group 0's key but not its body: merging compares
    // whole bodies, so they stay apart from it.
    writer->groupKeys[1] = writer->groupKeys[0];
    writer->groupKeys[3] = writer->groupKeys[0];
    writer->MergeDuplicateGroups();
    ASSERT_EQ(writer->groupTexts.size(), 2u);
    EXPECT_TRUE(Holds(TextOf(writer->groupTexts[0]), "<V2_Group index=\"0\" name=\"VEL: 0-63\""));
    EXPECT_TRUE(Holds(TextOf(writer->groupTexts[1]), "<V2_Group index=\"1\" name=\"VEL: 64-127\""));
    // Both the indices of dropped groups and those of the kept ones must be right after the merge:
    // zone 3 pointed to group 3 and now follows it to group 1.
    std::string expected[] = {"0", "1", "0", "1", "0"};
    for (int j = 0; j < 5; ++j)
        EXPECT_TRUE(Holds(TextOf(writer->zoneTexts[j]), "groupIdx=\"" + expected[j] + "\"")) << j;

    auto plain = MakeWriter(2);
    for (int i = 0; i < 3; ++i) {
        auto zone = MakeWriterZone();
        zone->fadeLowKey = i == 1 ? 5 : 0;
        plain->AddSample(*zone);
    }
    // The third group equals the first and is dropped, so zone 2 goes back to index 0. The second
    // group differs by its fade and keeps both its place and its name.
    plain->MergeDuplicateGroups();
    ASSERT_EQ(plain->groupTexts.size(), 2u);
    EXPECT_TRUE(Holds(TextOf(plain->groupTexts[1]), "<OvSS_Group index=\"1\" name=\"Group 2\""));
    EXPECT_TRUE(Holds(TextOf(plain->zoneTexts[2]), "groupIdx=\"0\""));
    EXPECT_TRUE(Holds(TextOf(plain->zoneTexts[1]), "groupIdx=\"1\""));

    // A group that moves up takes the name of its new place.
    auto moved = MakeWriter(3);
    for (int fade : {0, 0, 5}) {
        auto zone = MakeWriterZone();
        zone->fadeLowKey = fade;
        moved->AddSample(*zone);
    }
    // Names count from one, indices from zero, so the group at index 2 starts out as the third.
    EXPECT_TRUE(Holds(TextOf(moved->groupTexts[2]), "<V2_Group index=\"2\" name=\"Group 3\""));
    moved->MergeDuplicateGroups();
    ASSERT_EQ(moved->groupTexts.size(), 2u);
    EXPECT_TRUE(Holds(TextOf(moved->groupTexts[1]), "<V2_Group index=\"1\" name=\"Group 2\""));
    // The fade shows that the body now at index 1 is that of the third zone: group 1 was dropped
    // and group 2 moved into its place, and zone 2 has to follow.
    EXPECT_TRUE(Holds(TextOf(moved->groupTexts[1]), ValueLine("fadeLowKey", "5")));
    EXPECT_TRUE(Holds(TextOf(moved->zoneTexts[1]), "groupIdx=\"0\""));
    EXPECT_TRUE(Holds(TextOf(moved->zoneTexts[2]), "groupIdx=\"1\""));
}

} // namespace
