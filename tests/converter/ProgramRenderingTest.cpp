/*
 * Checks the text of single programs before it goes into a file. Zones are added to a writer,
 * AddProgram renders them together with the instrument values they carry, and the newest body is
 * compared piece by piece. Volumes, pan and tuning come out as ratios or fractions, in an order
 * and under names that depend on the dialect. Other checks cover what must not leak from one
 * program or file into the next: groups, zones, voice group numbers and indexes.
 */
#include "tests/converter/WriterTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Closes the zones added so far into a program and returns its text. The program stays in the
// writer, so a second call gives the newer one, taken from the back of the list. The empty check
// guards back(), since a program without zones adds no text.
std::string ProgramBody(CVantrel& writer, std::u16string_view name = u"P")
{
    TextList none;
    writer.AddProgram(u"C:\\Out", name, false, none);
    if (writer.programTexts.empty())
        return "";
    TextBuffer body;
    writer.programTexts.back().AppendTo(body);
    return TextOf(body);
}

TEST(ProgramRendering, DefaultsInBothDialects)
{
    auto writer = MakeWriter(3);
    writer->AddSample(*MakeWriterZone());
    std::string body = ProgramBody(*writer);
    EXPECT_EQ(body.rfind("<Parameters>\r\n" + ValueLine("numBytesSamplesTotal", "0") + ValueLine("transpose", "0") +
                             ValueLine("volume", "0.500000") + ValueLine("pan", "0.000000") +
                             ValueLine("tune", "1.000000") + ValueLine("lowVelocity", "1") +
                             ValueLine("highVelocity", "127") + ValueLine("lowKey", "0") + ValueLine("highKey", "127") +
                             ValueLine("defaultkeyKeySwitch", "-1"),
                         0),
              0u);
    EXPECT_TRUE(Holds(body, ValueLine("instrumentCat3", "0") + "</Parameters>\r\n<Scripts />\r\n<Automation />\r\n"
                                                                "<Polyphony>\r\n"));
    EXPECT_TRUE(Holds(body, "</Polyphony>\r\n<ProgramInsertFX>\r\n"));
    EXPECT_TRUE(Holds(body, "<ProgramSendFX />\r\n<Groups>\r\n<V2_Group index=\"0\""));
    EXPECT_TRUE(Holds(body, "</Groups>\r\n<Zones>\r\n<V2_Zone index=\"0\""));
    EXPECT_TRUE(body.ends_with("</V2_Zone>\r\n</Zones>\r\n"));
    // The group and zone texts are part of the program now. If they stayed behind, the next
    // program would contain them again.
    EXPECT_TRUE(writer->groupTexts.empty());
    EXPECT_TRUE(writer->zoneTexts.empty());
    EXPECT_EQ(writer->lastProgramIndex, 0);

    // Six steps of volume halve or double the value, so -6 gives 0.5. Dialect 2 halves once more:
    // 0 and 0 give 0.5 there but 1.0 in dialect 3. The last two cases hit the limits: -106 in
    // total stops at 0.000015, which is 2 to the power -16, and +30 stops at 4.0.
    struct Case {
        int dialect, offset, volume;
        std::string value;
    } cases[] = {{2, 0, 0, "0.500000"}, {3, 0, 0, "1.000000"}, {3, -6, -100, "0.000015"}, {2, -6, 30, "4.000000"}};
    for (const Case& c : cases) {
        auto w = MakeWriter(c.dialect);
        w->AddSample(*MakeWriterZone());
        w->programVolumeOffset = c.offset;
        w->programVolume = c.volume;
        EXPECT_TRUE(Holds(ProgramBody(*w), ValueLine(c.dialect == 3 ? "volume" : "masterVolume", c.value)))
            << c.offset << " " << c.volume;
    }
}

TEST(ProgramRendering, ZonesCarryTheProgramValues)
{
    auto writer = MakeWriter(2);
    for (int channel : {3, 5}) {
        auto zone = MakeWriterZone();
        zone->instrumentMidiChannel = channel;
        zone->instrumentPan = 127;
        zone->instrumentTune = -1200;
        zone->instrumentLowVelocity = 0;
        zone->instrumentHighKey = 100;
        zone->instrumentOutput = 2;
        zone->instrumentVolume = -12;
        writer->AddSample(*zone);
    }
    std::string body = ProgramBody(*writer);
    // The instrument values are converted on the way: pan 127 becomes 1.0, and tune -1200, an
    // octave down, becomes the ratio 0.5. Volume -12 gives 0.25, halved once more in this dialect
    // to 0.125. The low velocity 0 is raised to 1.
    EXPECT_EQ(body.rfind("<Parameters>\r\n" + ValueLine("midiChannel", "4") + ValueLine("output", "2") +
                             ValueLine("transpose", "0") + ValueLine("masterVolume", "0.125000") +
                             ValueLine("masterPan", "1.000000") + ValueLine("masterTune", "0.500000") +
                             ValueLine("lowVelocity", "1") + ValueLine("highVelocity", "127") +
                             ValueLine("lowKey", "0") + ValueLine("highKey", "100") + ValueLine("fingerPrint", "256"),
                         0),
              0u);
    EXPECT_TRUE(Holds(body, ValueLine("songTempo", "0") + "</Parameters>\r\n<Polyphony>"));
    EXPECT_TRUE(Holds(body, "<FXDistortion version=\"0.60\"/>\r\n<Groups>"));

    // The current dialect stores the instrument's balance, -1 .. 1.
    for (int pan : {127, -127, 0}) {
        // A new writer for each pan, so that no value of an earlier instrument can remain.
        auto current = MakeWriter(3);
        auto panned = MakeWriterZone();
        panned->instrumentPan = pan;
        current->AddSample(*panned);
        EXPECT_TRUE(Holds(ProgramBody(*current), ValueLine("pan", pan > 0 ? "1.000000" : pan < 0 ? "-1.000000"
                                                                                              : "0.000000")))
            << pan;
    }

    auto instrument = MakeWriter(3);
    auto zone = MakeWriterZone();
    zone->hasInstrumentVolume = 1;
    zone->instrumentVolume = 0;
    instrument->AddSample(*zone);
    // A zone with its own instrument volume sets the offset to 0. The usual -6 would turn the
    // expected 1.0 into 0.5.
    EXPECT_EQ(instrument->programVolumeOffset, 0);
    EXPECT_TRUE(Holds(ProgramBody(*instrument), ValueLine("volume", "1.000000")));
}

TEST(ProgramRendering, EmptyProgramsNamesAndVoiceGroups)
{
    ScratchFolder folder;
    auto writer = MakeWriter(2);
    TextList written;
    // The call answers 2 although nothing is written, so the result does not tell whether a file
    // was made; the list does.
    EXPECT_EQ(writer->AddProgram(folder.Path(), u"Empty", true, written), 2);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(writer->lastProgramIndex, -1);

    // Separators and "é" become underscores, yet U+0100 is kept, so the replacement does not cover
    // everything beyond ASCII.
    struct Case {
        std::u16string name;
        std::string stored;
    } cases[] = {{u"Pads: Soft", "Pads_ Soft"}, {u"Caf\u00e9", "Caf_"}, {u"Ma\u0100", "Ma\u0100"}, {u"a/b", "a_b"}};
    // Programs pile up in this writer because no file is written, so the name to check is the last
    // one.
    for (const Case& c : cases) {
        writer->AddSample(*MakeWriterZone());
        ProgramBody(*writer, c.name);
        EXPECT_EQ(N(writer->programNames.back()), c.stored);
    }

    // Every group of a program with one voice group is written without it.
    auto single = MakeWriter(3);
    // The differing fades keep the zones in three groups; equal ones would merge and the count of
    // 3 below would fail.
    for (int fade : {0, 1, 2}) {
        auto zone = MakeWriterZone();
        zone->fadeLowKey = fade;
        single->AddSample(*zone);
    }
    std::string one = ProgramBody(*single);
    EXPECT_EQ(CountOf(one, ValueLine("voiceGroup", "-1")), 3);
    EXPECT_EQ(CountOf(one, ValueLine("voiceGroup", "1")), 0);
    EXPECT_EQ(CountOf(one, "<VoiceGroup "), 1);

    auto two = MakeWriter(3);
    auto first = MakeWriterZone();
    auto second = MakeWriterZone();
    // Written numbers follow the voice groups in use, not the zone's value: this 3 comes out as 2.
    // The count of 3 below is made up of these two and the instrument's own entry.
    second->voiceGroup = 3;
    second->fadeLowKey = 1;
    two->AddSample(*first);
    two->AddSample(*second);
    std::string both = ProgramBody(*two);
    EXPECT_TRUE(Holds(both, ValueLine("voiceGroup", "1")));
    EXPECT_TRUE(Holds(both, ValueLine("voiceGroup", "2")));
    EXPECT_EQ(CountOf(both, "<VoiceGroup "), 3);
    // The next file numbers its voice groups afresh and carries only its own.
    ScratchFolder out;
    TextList files;
    // Writing the file must also clear the voice groups. If they carried over, the next program
    // would list more than 3.
    two->WriteFile(out.Path(), u"First", files);
    two->dialect = 3;
    two->AddSample(*MakeWriterZone());
    two->AddSample(*second);
    EXPECT_EQ(CountOf(ProgramBody(*two), "<VoiceGroup "), 3);

    // Written at once: the file carries the stored name.
    auto now = MakeWriter(2);
    now->AddSample(*MakeWriterZone());
    // With true the file is written by AddProgram itself, without a WriteFile call, and named
    // after the stored name, where ':' is already '_'.
    EXPECT_EQ(now->AddProgram(folder.Path(), u"Now: 1", true, written), 2);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(N(written[0]), N(folder.Path("Now_ 1.vqi")));
}

TEST(ProgramRendering, InstrumentVolumeVoiceModeAndMergingFollowTheLastZones)
{
    // A zone with its own instrument volume replaces the offset and leaves
    // the program volume as it was; one without sets the program volume.
    struct Volume {
        // Both -10 cases differ by the offset alone. With its own volume the offset becomes -10
        // and 2 to the power -10/6 is 0.314980; without it the offset stays -6, and -16 in total
        // gives 0.157490, half as much.
        bool has;
        int volume;
        std::string value;
    } volumes[] = {{true, -10, "0.314980"}, {false, -10, "0.157490"}, {true, 0, "1.000000"}};
    for (const Volume& v : volumes) {
        auto writer = MakeWriter(3);
        auto zone = MakeWriterZone();
        zone->hasInstrumentVolume = v.has;
        zone->instrumentVolume = v.volume;
        writer->AddSample(*zone);
        EXPECT_TRUE(Holds(ProgramBody(*writer), ValueLine("volume", v.value))) << v.has << " " << v.volume;
    }

    // The polyphony mode is the last zone's: kill_any after a polyphonic or
    // monophonic zone, kill_oldest after one that sets nothing.
    struct Modes {
        int first, last;
        std::string kill;
    } modes[] = {{1, 0, "kill_oldest"}, {0, 1, "kill_any"}, {0, 2, "kill_any"}, {2, 0, "kill_oldest"}};
    // Each pair is tried in both orders, so a mode that stuck from the first zone would show up.
    for (const Modes& m : modes) {
        auto writer = MakeWriter(3);
        for (int mode : {m.first, m.last}) {
            auto zone = MakeWriterZone();
            zone->voiceMode = mode;
            writer->AddSample(*zone);
        }
        std::string body = ProgramBody(*writer);
        EXPECT_TRUE(Holds(body, "<Polyphony>\r\n<VoiceGroup index=\"0\" version=\"0.60\">\r\n" +
                                    ValueLine("name", "&lt;instrument>") + ValueLine("mode", m.kill)))
            << m.first << " " << m.last;
    }

    // Equal groups merge in every program of a file, not only the first.
    auto writer = MakeWriter(3);
    // Each program gets three zones, the third with the velocities of the first, so two groups
    // remain and two zones point to group 0. The low velocities shift with the program, 0 and 64
    // and then 1 and 65, so the second program has to build and number groups of its own.
    for (int program = 0; program < 2; ++program) {
        for (int low : {program, 64 + program}) {
            auto zone = MakeWriterZone();
            zone->sample.lowVelocity = low;
            zone->sample.highVelocity = low < 64 ? 63 : 127;
            writer->AddSample(*zone);
        }
        auto again = MakeWriterZone();
        again->sample.lowVelocity = program;
        again->sample.highVelocity = 63;
        writer->AddSample(*again);
        std::string body = ProgramBody(*writer);
        EXPECT_EQ(CountOf(body, "<V2_Group "), 2) << program;
        EXPECT_EQ(CountOf(body, "groupIdx=\"0\""), 2) << program;
    }
}

} // namespace
