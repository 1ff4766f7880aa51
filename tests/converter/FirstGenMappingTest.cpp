// First-generation zones mapped from hand-written patch texts: the
// program, group and zone laws, start criteria, filters, loops, the
// element lists, and the group's modulators.

#include "converter/files/SessionLog.h"
#include "converter/writer/WriterParts.h"
#include "converter/writer/WriterValues.h"
#include "converter/readers/firstgen/FirstGenDriver.h"
#include "converter/readers/firstgen/FirstGenMarkup.h"
#include "converter/readers/firstgen/FirstGenModulators.h"
#include "converter/readers/firstgen/FirstGenZones.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/FirstGenTestSupport.h"
#include "tests/converter/LfoRunRate.h"
#include "tests/converter/WriterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::string FirstGenLog()
{
    return ReadBytes(ToOsPath(SessionLogPath()));
}

// One zone of one group under a program.
std::unique_ptr<CVantrelStruct> MapOneZone(const FirstGenEntries& program, const std::vector<int>& voiceCounts,
                                           const FirstGenEntries& group, const std::string& groupExtra,
                                           const FirstGenEntries& zone, const std::string& zoneExtra = "")
{
    auto zones = MapFirstGenText(FirstGenProgram(program, voiceCounts, {FirstGenGroup(0, group, groupExtra)},
                                                 {FirstGenZone(0, 0, zone, zoneExtra)}));
    EXPECT_EQ(zones.size(), 1u);
    return zones.empty() ? std::make_unique<CVantrelStruct>() : std::move(zones[0]);
}

TEST(FirstGenMapping, ProgramGroupAndZoneValueLaws)
{
    struct Case {
        const char* what;
        FirstGenEntries program, group, zone;
        double volume;
        int coarse, fine, lowVelocity;
    };
    const Case cases[] = {
        {"master 0.5 is -6 dB", {{"masterVolume", "0.5"}}, {{"volume", "1"}}, {{"zoneVolume", "1"}}, -6, 0, 0, 0},
        {"master 0.7 is 0 dB", {{"masterVolume", "0.7"}}, {{"volume", "1"}}, {{"zoneVolume", "1"}}, 0, 0, 0, 0},
        {"group 0.7 adds -3 dB", {}, {{"volume", "0.7"}}, {{"zoneVolume", "1"}}, -3, 0, 0, 0},
        {"zone 8 is limited to 12 dB", {}, {{"volume", "1"}}, {{"zoneVolume", "8"}}, 12, 0, 0, 0},
        {"a tiny zone volume is -96 dB", {}, {}, {{"zoneVolume", "0.0000000001"}}, -96, 0, 0, 0},
        {"master tune 2 is an octave", {{"masterTune", "2"}}, {}, {{"zoneTune", "1"}}, 0, 12, 0, 0},
        {"group tune 0.97", {}, {{"tune", "0.97"}}, {{"zoneTune", "1"}}, 0, 0, -52, 0},
        {"zone low velocity 2 becomes 0", {}, {}, {{"lowVelocity", "2"}}, 0, 0, 0, 0},
        {"the group's low velocity limits", {}, {{"lowVelocity", "20"}}, {{"lowVelocity", "10"}}, 0, 0, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto zone = MapOneZone(c.program, {}, c.group, "", c.zone);
        EXPECT_EQ(zone->zoneVolume, c.volume);
        EXPECT_EQ(zone->sample.coarseTune, c.coarse);
        EXPECT_EQ(zone->sample.fineTune, c.fine);
        EXPECT_EQ(zone->sample.lowVelocity, c.lowVelocity);
    }
    // Without "zoneVolume" and "zoneTune" the group's values stay.
    auto bare = MapOneZone({{"masterTune", "2"}}, {}, {{"volume", "0.5"}, {"tune", "0.97"}}, "", {});
    EXPECT_EQ(bare->zoneVolume, -6);
    EXPECT_EQ(bare->sample.coarseTune, 0);
    EXPECT_EQ(bare->sample.fineTune, -52);
}

// Gains and ratios of 0 or less and "nan" (read as 0) have no logarithm:
// such a gain is the quietest level, such a ratio tunes nothing.
TEST(FirstGenMapping, GainsAndRatiosWithoutALogarithm)
{
    struct Case {
        const char* key;
        int volume, cents;
    };
    const Case cases[] = {{"masterVolume", -96, 0}, {"volume", -96, 0}, {"zoneVolume", -96, 0},
                          {"masterTune", 0, 0},    {"tune", 0, 0},     {"zoneTune", 0, 0}};
    for (const Case& c : cases)
        for (const char* value : {"0", "-1", "nan"}) {
            SCOPED_TRACE(std::string(c.key) + " " + value);
            FirstGenEntries program = {{"masterVolume", "1"}, {"masterTune", "1"}};
            FirstGenEntries group = {{"volume", "1"}, {"tune", "1"}};
            FirstGenEntries zone = {{"zoneVolume", "1"}, {"zoneTune", "1"}};
            for (FirstGenEntries* entries : {&program, &group, &zone})
                for (auto& [key, v] : *entries)
                    if (key == c.key)
                        v = value;
            auto mapped = MapOneZone(program, {}, group, "", zone);
            EXPECT_EQ(mapped->zoneVolume, c.volume) << "dB";
            EXPECT_EQ(mapped->sample.coarseTune * 100 + mapped->sample.fineTune, c.cents) << "cents";
        }
}

TEST(FirstGenMapping, PansOfProgramGroupAndZoneAddUp)
{
    struct Case {
        const char *master, *group, *zone;
        int pan;
    };
    for (const Case& c : {Case{"0.25", "0.75", "0.75", 63}, Case{"0.75", "0.75", "1", 127}, Case{"0", "0.5", "0", -127},
                          Case{"0.5", "0.5", "0.25", -63}, Case{"0.25", "0.5", nullptr, -63},
                          Case{"0.25", "0.75", nullptr, 0}, Case{"1", "1", nullptr, 127}}) {
        SCOPED_TRACE(std::string(c.master) + " " + c.group + " " + (c.zone ? c.zone : "-"));
        FirstGenEntries zone;
        if (c.zone)
            zone.push_back({"zonePan", c.zone});
        EXPECT_EQ(MapOneZone({{"masterPan", c.master}}, {}, {{"pan", c.group}}, "", zone)->zonePan, c.pan);
    }
}

TEST(FirstGenMapping, VoiceGroupsPickTheProgramsVoiceCounts)
{
    const std::pair<const char*, int> cases[] = {{"-1", 8}, {"0", 8}, {"1", 16}, {"5", 1}, {"-7", 1}};
    for (const auto& [group, voices] : cases) {
        SCOPED_TRACE(group);
        EXPECT_EQ(MapOneZone({}, {8, 16}, {{"voiceGroup", group}}, "", {})->maxVoices, voices);
    }
    EXPECT_EQ(MapOneZone({}, {}, {{"voiceGroup", "-1"}}, "", {})->maxVoices, 0) << "no counts: unset";
}

TEST(FirstGenMapping, FiltersByTypeAndPoles)
{
    struct Case {
        const char* type;
        int filterType, poles, model;
    };
    const Case cases[] = {{"hp2pole", 1, 2, 4}, {"lp1pole", 0, 1, 0}, {"bp2pole", 2, 2, 2}, {"lp2pole", 0, 2, 3},
                          {"lp4pole", 0, 4, 5}, {"hp4pole", 1, 4, 6}, {"bp4pole", 2, 4, 7}, {"br4pole", 3, 4, 8},
                          {"lp6pole", 0, 6, 9}, {"hp1pole", 1, 1, 1}, {"br2pole", 3, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string filter =
            FirstGenBlock("Filter version=\"0.70\"", {{"type", c.type}, {"cutoff", "0.29"}, {"resonance", "0.5"}});
        auto zone = MapOneZone({}, {}, {}, filter, {});
        EXPECT_EQ(zone->filterOn, 1);
        EXPECT_EQ(zone->filterType, c.filterType);
        EXPECT_EQ(zone->filterPoles, c.poles);
        // The engine's cutoff in radians per sample is twice the curve's angle.
        const int cutoff =
            static_cast<int>(double(EngineCutoffToOmega(0.29f, 44100, c.model)) * 44100.0 / std::numbers::pi);
        EXPECT_EQ(zone->filterCutoff, cutoff);
        EXPECT_EQ(zone->filterResonance, 63);
    }
    auto plain =
        MapOneZone({}, {}, {}, FirstGenBlock("Filter version=\"0.70\"", {{"type", "lp"}, {"cutoff", "0"}}), {});
    EXPECT_EQ(plain->filterPoles, 2);
    EXPECT_EQ(plain->filterCutoff, 20000);
    // An empty filter element is no filter.
    EXPECT_EQ(MapOneZone({}, {}, {}, "<Filter version=\"0.70\"/>\r\n", {})->filterOn, 0);
    EXPECT_NE(FirstGenLog().find("Blank chunk: Filter"), std::string::npos);
}

TEST(FirstGenMapping, LoopsAndStartCriteria)
{
    // A WAV sample's loop end is the loop's last frame, any other kind's the
    // frame after it, so that the writer gives the length back as read.
    struct Case {
        FirstGenEntries loop;
        const char* file;
        int count, mode, start, end, oneShot;
    };
    const Case cases[] = {
        {{{"loopStart", "500"}, {"looplength", "1000"}, {"mode", "until_end"}}, "a.wav", 1, 2, 500, 1499, 0},
        {{{"loopStart", "500"}, {"loopLength", "1000"}, {"mode", "until_end"}, {"alternatingLoop", "yes"}},
         "a.WAV",
         1,
         6,
         500,
         1499,
         0},
        {{{"loopStart", "5"}, {"looplength", "10"}, {"mode", "until_release"}}, "a.wav", 1, 3, 5, 14, 0},
        {{{"loopStart", "500"}, {"looplength", "1000"}, {"mode", "until_end"}}, "a.aif", 1, 2, 500, 1500, 0},
        {{{"loopStart", "5"}, {"loopLength", "10"}, {"mode", "until_release"}}, "a.aiff", 1, 3, 5, 15, 0},
        {{{"mode", "oneshot"}}, "a.wav", 0, 1, 0, 0, 1},
        {{{"mode", "no"}}, "a.aif", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto zone = MapOneZone({}, {}, {}, "", {},
                               FirstGenElement("Sample", FirstGenValues({{"file", c.file}})) +
                                   FirstGenElement("Loops", FirstGenBlock("Loop index=\"0\"", c.loop)));
        EXPECT_EQ(zone->sample.loopCount, c.count);
        EXPECT_EQ(zone->sample.loopMode, c.mode);
        EXPECT_EQ(zone->sample.loopStart, c.start);
        EXPECT_EQ(zone->sample.loopEnd, c.end);
        EXPECT_EQ(zone->oneShot, c.oneShot);
    }

    const auto criteria = [](const FirstGenEntries& entries) {
        std::string body = FirstGenBlock("StartCriteria index=\"0\" version=\"0.70\"", entries);
        for (int i = 1; i < 4; ++i)
            body += "<StartCriteria index=\"" + std::to_string(i) + "\" version=\"0.70\"/>\r\n";
        return FirstGenElement("GroupStart", body);
    };
    auto key = MapOneZone({}, {}, {}, criteria({{"mode", "on_key"}, {"cc_min", "36"}, {"cc_max", "48"}}), {});
    EXPECT_EQ(key->keySwitchLow, 36);
    EXPECT_EQ(key->keySwitchHigh, 48);
    auto keys = MapOneZone({}, {}, {},
                           criteria({{"mode", "on_key"}, {"key_min", "20"}, {"key_max", "22"}, {"cc_min", "1"}}), {});
    EXPECT_EQ(keys->keySwitchLow, 20);
    EXPECT_EQ(keys->keySwitchHigh, 22);
    auto controller =
        MapOneZone({}, {}, {},
                   criteria({{"mode", "on_controller"}, {"controller", "64"}, {"cc_min", "10"}, {"cc_max", "90"}}), {});
    EXPECT_EQ(controller->startController, 64);
    EXPECT_EQ(controller->startControllerLow, 10);
    EXPECT_EQ(controller->startControllerHigh, 90);
    EXPECT_EQ(MapOneZone({}, {}, {}, criteria({{"mode", "cycle_random"}, {"cycleClass", "2"}}), {})->cycleMode, 3);
    const std::string older = FirstGenBlock("StartCriteria version=\"0.60\"", {{"mode", "cycle_round_robin"}});
    EXPECT_EQ(MapOneZone({}, {}, {}, older, {})->cycleMode, 1);
}

// Zones whose samples are not where they point take the file located for
// their own reference: same-named samples of other folders stay apart, a
// reference known only by the located name is found, and "file" may hold
// the stored path notation.
TEST(FirstGenMapping, RelocatedSamplesComeFromTheirOwnTableRow)
{
    const ScratchFolder folder;
    folder.Write("A/C3.wav", FirstGenWave(100));
    folder.Write("found/C3.wav", FirstGenWave(200));
    folder.Write("moved/old.wav", FirstGenWave(300));
    folder.Write("Sub/b.wav", FirstGenWave(400));
    const auto zone = [](int i, const std::string& file) {
        return FirstGenZone(i, 0, {{"lowKey", std::to_string(i)}},
                            FirstGenElement("Sample", FirstGenValues({{"file", file}})));
    };
    const std::u16string text = U(FirstGenProgram(
        {}, {}, {FirstGenGroup(0, {})},
        {zone(0, "A\\C3.wav"), zone(1, "B\\C3.wav"), zone(2, "old.wav"), zone(3, "@d003SubF00001005000b.wav")}));
    FileTable table(FileTableRows);
    table[0] = {folder.Path("A/C3.wav"), u"C3", u"0", folder.Path("A/C3.wav")};
    table[1] = {folder.Path("found/C3.wav"), u"C3", u"1", folder.Path("B/C3.wav")};
    table[2] = {folder.Path("moved/old.wav"), u"old", u"2", u""};
    FirstGenRecorder recorder;
    AddVantrel1Zones(recorder, folder.Path("Patch.vqi"), text, ReadVantrel1(text, u"Groups", u"OvSS_Group"),
                     ReadVantrel1(text, u"Zones", u"OvSS_Zone"), table);
    ASSERT_EQ(recorder.zones.size(), 4u);
    const std::vector<std::string> expected = {"A/C3.wav", "found/C3.wav", "moved/old.wav", "Sub/b.wav"};
    const std::vector<int> frames = {100, 200, 300, 400};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(N(recorder.zones[i]->samplePath), N(folder.Path(expected[i])));
        EXPECT_EQ(recorder.zones[i]->sample.sampleEnd, frames[i]);
    }
}

TEST(FirstGenMapping, ElementListsAndSharedGroups)
{
    const std::string zone = FirstGenZone(0, 0, {{"lowKey", "10"}});
    const std::string text =
        FirstGenProgram({}, {}, {FirstGenGroup(0, {{"pan", "0"}}), FirstGenGroup(1, {{"pan", "1"}})},
                        {zone, zone, FirstGenZone(1, 1, {{"lowKey", "11"}}), FirstGenZone(2, 0, {{"lowKey", "12"}})});
    auto zones = MapFirstGenText(text);
    ASSERT_EQ(zones.size(), 3u) << "identical zone elements are one zone";
    EXPECT_EQ(zones[0]->sample.lowKey, 10);
    EXPECT_EQ(zones[1]->zonePan, 127);
    EXPECT_EQ(zones[2]->zonePan, -127);

    // Lists and elements without their closing tags.
    const std::string unclosedZone =
        FirstGenProgram({}, {}, {FirstGenGroup(0, {})}, {FirstGenZone(0, 0, {{"lowKey", "5"}})});
    std::string cut = unclosedZone;
    cut.erase(cut.find("</OvSS_Zone>"), 12);
    const TextList one = ReadVantrel1(U(cut), u"Zones", u"OvSS_Zone");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NE(one[0].find(u"lowKey"), std::u16string::npos);
    EXPECT_NE(FirstGenLog().find("<OvSS_Zone element without its closing tag: read to the end of its list"),
              std::string::npos);
    cut.erase(cut.find("</Zones>"), 8);
    EXPECT_EQ(ReadVantrel1(U(cut), u"Zones", u"OvSS_Zone"), TextList{u""});
    EXPECT_NE(FirstGenLog().find("<Zones> without its closing tag: read as empty"), std::string::npos);

    // An empty zone list is one zone of group 0.
    EXPECT_EQ(ReadVantrel1(U(FirstGenProgram({}, {}, {}, {})), u"Zones", u"OvSS_Zone"), TextList{u""});

    // The group's values are read once, with its first zone.
    Vantrel1Program program;
    Vantrel1Record group;
    CVantrelStruct first, second;
    const std::u16string wide = U(text);
    MapVantrel1Zone(first, u"C:\\x.vqi", wide, U(FirstGenGroup(0, {{"pan", "0"}})), U(zone), {}, program, group);
    MapVantrel1Zone(second, u"C:\\x.vqi", wide, U(FirstGenGroup(0, {{"pan", "1"}})), U(zone), {}, program, group);
    EXPECT_EQ(first.zonePan, -127);
    EXPECT_EQ(second.zonePan, -127);
}

TEST(FirstGenMapping, ZonesNamingNoGroupTakeGroupZero)
{
    const std::vector<std::string> groups = {FirstGenGroup(0, {{"lowKey", "0"}, {"tune", "2"}}),
                                             FirstGenGroup(1, {{"tune", "0.5"}})};
    for (const char* index : {"-1", "1000000000", "2", "x", ""}) {
        SCOPED_TRACE(index);
        std::string zone = FirstGenZone(0, 0, {{"rootKey", "61"}});
        zone.replace(zone.find("groupIdx=\"0\""), 12, "groupIdx=\"" + std::string(index) + "\"");
        auto zones = MapFirstGenText(FirstGenProgram({}, {}, groups, {zone}));
        ASSERT_EQ(zones.size(), 1u);
        EXPECT_EQ(zones[0]->sample.coarseTune, 12);
        EXPECT_NE(FirstGenLog().find("Zone 0 names no group of the patch: mapped with group 0"), std::string::npos);
    }
    std::string bare = FirstGenZone(0, 0, {{"rootKey", "61"}});
    bare.erase(bare.find(" groupIdx=\"0\""), 13);
    EXPECT_EQ(MapFirstGenText(FirstGenProgram({}, {}, groups, {bare}))[0]->sample.coarseTune, 12);
}

// An internal modulator element around its kind's element.
std::string IntMod(int index, const FirstGenEntries& values, const std::string& kind)
{
    return FirstGenElement("OvSS_IntMod index=\"" + std::to_string(index) + "\" version=\"0.50\"",
                           FirstGenValues(values) + kind);
}

std::string ExtMod(int index, const FirstGenEntries& values, const std::string& table = "")
{
    return FirstGenElement("OvSS_ExtMod index=\"" + std::to_string(index) + "\" version=\"0.80\"",
                           FirstGenValues(values) + table);
}

std::string Modulators(const std::vector<std::string>& internal, const std::vector<std::string>& external)
{
    std::string in, ex;
    for (const std::string& m : internal)
        in += m;
    for (const std::string& m : external)
        ex += m;
    return FirstGenElement("IntModulators", in) + FirstGenElement("ExtModulators", ex);
}

std::string Lfo(int index, const char* type, const char* target, const char* intensity)
{
    return IntMod(
        index,
        {{"target", target}, {"intensity", intensity}, {"bypass", "no"}, {"frequency", "4.5"}, {"retrigger", "yes"}},
        FirstGenBlock(std::string("LFO type=\"") + type + "\" version=\"0.50\"", {{"delay", "0.25"}}));
}

// The first slot of a source and destination; null when there is none.
const CMod* SlotOf(const CVantrelStruct& zone, int source, int destination)
{
    for (int i = 0; i < zone.UsedModulations(); ++i)
        if (zone.modulations[i].source == source && zone.modulations[i].destination == destination)
            return &zone.modulations[i];
    return nullptr;
}

// A patch's LFO read and written again keeps the frequency the module
// was told, so that it runs at its rate; a frequency the module holds to
// its range of 0.02 to 210 Hz comes back at the end it ran at.
TEST(FirstGenMapping, LfoFrequenciesComeBackWhenAPatchIsConvertedAgain)
{
    const struct {
        const char* written;
        double back;
    } cases[] = {{"0.5", 0.5}, {"4.5", 4.5}, {"30", 30.0}, {"150", 150.0}, {"0", 0.02}, {"500", 210.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        CVantrelStruct group;
        MapVantrel1Modulators(
            U(Modulators({IntMod(0,
                                 {{"target", "pitch"},
                                  {"intensity", "0.5"},
                                  {"bypass", "no"},
                                  {"frequency", c.written},
                                  {"retrigger", "yes"}},
                                 FirstGenBlock("LFO type=\"sine\" version=\"0.50\"", {{"delay", "0"}}))},
                         {})),
            group);
        ASSERT_NE(SlotOf(group, 7, 4), nullptr);
        for (const int dialect : {2, 3}) {
            auto writer = MakeWriter(dialect);
            TextBuffer internal, external;
            RenderGroupModulators(*writer, group, internal, external);
            const std::string text = TextOf(internal);
            const std::string start = "<V name=\"frequency\" value=\"";
            const std::size_t at = text.find(start);
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_NEAR(std::strtod(text.c_str() + at + start.size(), nullptr), c.back, 1e-5 * c.back) << dialect;
        }
    }
}

// A tempo-synced LFO's frequency and delay are counts of note values, each
// with its note value beside it: at the zone's 120 beats per minute a
// count of n notes of v beats lasts n v / 2 seconds (a count below one
// note counting as one, as the module takes it), the LFO running one
// period in its count at the module's rate law. Without a note value the
// frequency is hertz and the delay milliseconds.
TEST(FirstGenMapping, ATempoSyncedLfoRunsItsPeriodInItsNotes)
{
    const struct {
        const char* name;
        FirstGenEntries lfo, block;
        double hertz, delayMs; // the patch's, before the rate law
    } cases[] = {
        {"four sixteenths", {{"frequency", "4"}, {"noteValue_frequency", "0.25"}}, {{"delay", "0"}}, 2.0, 0.0},
        {"two whole notes", {{"frequency", "2"}, {"noteValue_frequency", "4"}}, {{"delay", "0"}}, 0.25, 0.0},
        {"half a quarter note counts as one", {{"frequency", "0.5"}, {"noteValue_frequency", "1"}}, {{"delay", "0"}},
         2.0, 0.0},
        {"a delay of three eighths", {{"frequency", "4.5"}}, {{"delay", "3"}, {"noteValue_delay", "0.5"}}, 4.5, 750.0},
        {"no note values", {{"frequency", "4.5"}}, {{"delay", "250"}}, 4.5, 250.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirstGenEntries values = {{"target", "pitch"}, {"intensity", "0.5"}, {"bypass", "no"}, {"retrigger", "yes"}};
        values.insert(values.end(), c.lfo.begin(), c.lfo.end());
        CVantrelStruct group;
        MapVantrel1Modulators(
            U(Modulators({IntMod(0, values, FirstGenBlock("LFO type=\"sine\" version=\"0.50\"", c.block))}, {})),
            group);
        EXPECT_NEAR(group.lfos[0].frequency, ModuleLfoRunHertz(c.hertz), 1e-5);
        EXPECT_NEAR(group.lfos[0].delay, c.delayMs, 1e-3);
    }
}

// A tempo-synced envelope time is a count of note values as well, its
// note value beside it: at 120 beats per minute n notes of v beats last
// n v / 2 seconds. An envelope's stage times count whole notes (a count
// below one counting as one), the multi-stage envelope's stage times the
// notes of its grid, fractions kept (and no time below 0); without a note
// value a time is milliseconds.
TEST(FirstGenMapping, TempoSyncedEnvelopeTimesLastTheirNotes)
{
    const auto ahdsr = [](const FirstGenEntries& stages) {
        return Modulators({IntMod(0, {{"target", "volume"}, {"intensity", "1"}, {"bypass", "no"}},
                                  FirstGenBlock("Envelope type=\"ahdsr\" version=\"0.60\"", stages))},
                          {});
    };
    auto synced = MapOneZone({}, {}, {},
                             ahdsr({{"attack", "2"}, {"notevalue_attack", "0.5"}, {"hold", "0.25"},
                                    {"notevalue_hold", "1"}, {"decay", "300"}, {"sustain", "0.5"},
                                    {"release", "3"}, {"notevalue_release", "4"}}),
                             {});
    EXPECT_FLOAT_EQ(synced->ampAttack, 0.5f) << "two eighths";
    EXPECT_FLOAT_EQ(synced->ampHold, 0.5f) << "a quarter of a quarter note counts as one";
    EXPECT_FLOAT_EQ(synced->ampDecay, 0.3f) << "milliseconds without a note value";
    EXPECT_FLOAT_EQ(synced->ampRelease, 6.0f) << "three whole notes";

    FirstGenEntries stages = {{"releaseEnd", "3"}, {"notevalue_grid", "1"}};
    const char* const times[] = {"0.5", "3", "-1", "1"};
    for (int i = 0; i < 4; ++i) {
        stages.push_back({"time" + std::to_string(i), times[i]});
        stages.push_back({"level" + std::to_string(i), i == 0 ? "1" : "0.5"});
    }
    auto grid = MapOneZone({}, {}, {},
                           Modulators({IntMod(0, {{"target", "volume"}, {"intensity", "1"}, {"bypass", "no"}},
                                              FirstGenBlock("Envelope type=\"zf3\" version=\"0.60\"", stages))},
                                      {}),
                           {});
    const CEnv& shape = grid->envelopes[CVantrelStruct::AmpEnvelope];
    ASSERT_EQ(shape.pointCount, 3);
    EXPECT_FLOAT_EQ(shape.times[0], 0.25f) << "half a quarter note, kept";
    EXPECT_FLOAT_EQ(shape.times[1], 1.5f) << "three quarter notes";
    EXPECT_EQ(shape.times[2], 0.0f) << "a count below 0 lasts no time";
}

TEST(FirstGenMapping, InternalModulators)
{
    auto lfos = MapOneZone({}, {}, {},
                           Modulators({Lfo(0, "sine", "pitch", "0.5"), Lfo(1, "random", "volume", "0.5"),
                                       Lfo(2, "sawtooth", "pan", "0.5"), Lfo(3, "rectangle", "pan", "0.5")},
                                      {}),
                           {});
    // Half an octave: 600 cents, in tenths of a cent.
    const CMod* pitch = SlotOf(*lfos, 7, 4);
    ASSERT_NE(pitch, nullptr);
    EXPECT_EQ(pitch->amount, 6000);
    EXPECT_EQ(pitch->amountMin, -24000);
    EXPECT_EQ(pitch->amountRange, 48001);
    // Half the gain at the LFO's full excursion, in millionths.
    const CMod* tremolo = SlotOf(*lfos, 8, 2);
    ASSERT_NE(tremolo, nullptr);
    EXPECT_EQ(tremolo->amount, 500000);
    EXPECT_EQ(tremolo->amountMin, -1000000);
    EXPECT_EQ(tremolo->amountRange, 2000001);
    EXPECT_EQ(lfos->UsedModulations(), 2) << "the third and fourth LFOs add nothing";
    EXPECT_EQ(lfos->lfos[0].waveform, 0);
    EXPECT_EQ(lfos->lfos[1].waveform, 6);
    // The patch's 4.5 Hz run slower by the module's rate law.
    EXPECT_NEAR(lfos->lfos[1].frequency, ModuleLfoRunHertz(4.5), 1e-5);
    EXPECT_EQ(lfos->lfos[1].delay, 0.25f);
    EXPECT_EQ(lfos->lfos[2].on, 0);

    const auto ahdsr = [](const char* target) {
        return IntMod(
            0, {{"target", target}, {"intensity", "0.5"}, {"bypass", "no"}},
            FirstGenBlock(
                "Envelope type=\"ahdsr\" version=\"0.60\"",
                {{"attack", "10"}, {"hold", "20"}, {"decay", "300"}, {"sustain", "0.5"}, {"release", "400"}}));
    };
    auto volume = MapOneZone({}, {}, {}, Modulators({ahdsr("volume")}, {}), {});
    EXPECT_FLOAT_EQ(volume->ampAttack, 0.01f);
    EXPECT_FLOAT_EQ(volume->ampHold, 0.02f);
    EXPECT_FLOAT_EQ(volume->ampDecay, 0.3f);
    EXPECT_EQ(volume->ampSustain, 63);
    EXPECT_FLOAT_EQ(volume->ampRelease, 0.4f);
    EXPECT_EQ(volume->ampEnvIntensity, 63);
    auto filter = MapOneZone({}, {}, {}, Modulators({ahdsr("filterCutoff")}, {}), {});
    EXPECT_EQ(filter->filterEnvOn, 1);
    EXPECT_FLOAT_EQ(filter->filterRelease, 0.4f);
    auto pan = MapOneZone({}, {}, {}, Modulators({ahdsr("pan")}, {}), {});
    EXPECT_EQ(pan->pitchEnvOn, 1);
    ASSERT_NE(SlotOf(*pan, 11, 3), nullptr);
    EXPECT_EQ(SlotOf(*pan, 11, 3)->amount, 63);

    FirstGenEntries stages = {{"releaseEnd", "3"}};
    for (int i = 0; i <= 3; ++i) {
        stages.push_back({"time" + std::to_string(i), std::to_string(10 * (i + 1))});
        stages.push_back({"level" + std::to_string(i), i == 1 ? "1" : "0.5"});
    }
    const std::string shape = IntMod(0, {{"target", "pitch"}, {"intensity", "1"}, {"bypass", "no"}},
                                     FirstGenBlock("Envelope type=\"zf3\" version=\"0.60\"", stages));
    auto staged = MapOneZone({}, {}, {}, Modulators({shape}, {}), {});
    EXPECT_EQ(staged->pitchEnvUseShape, 1);
    const CEnv& envelope = staged->envelopes[CVantrelStruct::PitchEnvelope];
    EXPECT_EQ(envelope.pointCount, 3);
    EXPECT_EQ(envelope.lastPoint, 2);
    EXPECT_EQ(envelope.levels[1], 127);
    EXPECT_FLOAT_EQ(envelope.times[2], 0.03f);
    EXPECT_EQ(envelope.times[3], 0.0f) << "the release-end pair itself is not stored";

    // Either spelling of the glide key, by time or by speed: the glide time
    // is milliseconds, or a count of note values where sync is on (at 120
    // beats per minute n notes of v beats last n v / 2 seconds, a count
    // below one note counting as one).
    struct GlideCase {
        const char* key;
        const char* type;
        const char* coefficient;
        const char* noteValue; // none when empty
        float seconds;
    };
    for (const GlideCase& c : {GlideCase{"coeff", "time", "300", "", 0.3f}, GlideCase{"coef", "time", "300", "", 0.3f},
                               GlideCase{"coef", "speed", "40", "", 0.04f},
                               GlideCase{"coef", "time", "3", "0.25", 0.375f},
                               GlideCase{"coef", "time", "0.5", "1", 0.5f}}) {
        FirstGenEntries entries = {{"target", "pitch"}, {"intensity", "1"}, {"bypass", "no"}, {c.key, c.coefficient}};
        if (*c.noteValue)
            entries.push_back({"notevalue_coef", c.noteValue});
        const std::string glide =
            IntMod(0, entries, "<Glide type=\"" + std::string(c.type) + "\" version=\"0.50\">\r\n</Glide>\r\n");
        auto glided = MapOneZone({}, {}, {}, Modulators({glide}, {}), {});
        EXPECT_EQ(glided->glideOn, 1) << c.key << c.type << c.noteValue;
        EXPECT_FLOAT_EQ(glided->glideTime, c.seconds) << c.key << c.type << c.noteValue;
    }
    // Bypassed, without "bypass" or of intensity 0: nothing.
    for (const FirstGenEntries& off : {FirstGenEntries{{"target", "pitch"}, {"intensity", "1"}, {"bypass", "yes"}},
                                       FirstGenEntries{{"target", "pitch"}, {"intensity", "1"}},
                                       FirstGenEntries{{"target", "pitch"}, {"intensity", "0"}, {"bypass", "no"}}}) {
        auto none =
            MapOneZone({}, {}, {}, Modulators({IntMod(0, off, FirstGenBlock("LFO type=\"sine\"", {}))}, {}), {});
        EXPECT_EQ(none->UsedModulations(), 0);
        EXPECT_EQ(none->lfos[0].on, 0);
    }
}

// A multi-stage envelope of the release end, stage times in milliseconds,
// and the stored sustain stage when given.
std::string StageEnvelope(const char* target, const std::string& releaseEnd, const char* loopEnd, int stages = 9)
{
    FirstGenEntries values = {{"releaseEnd", releaseEnd}};
    if (loopEnd)
        values.push_back({"loopEnd", loopEnd});
    for (int i = 0; i < stages; ++i) {
        values.push_back({"time" + std::to_string(i), std::to_string(250 * (i + 1))});
        values.push_back({"level" + std::to_string(i), "1"});
    }
    return IntMod(0, {{"target", target}, {"intensity", "0.5"}, {"bypass", "no"}},
                  FirstGenBlock("Envelope type=\"zf3\" version=\"0.60\"", values));
}

TEST(FirstGenMapping, MultiStageEnvelopes)
{
    // Stage times are milliseconds, as the format's other envelope times.
    auto volume = MapOneZone({}, {}, {}, Modulators({StageEnvelope("volume", "3", nullptr)}, {}), {});
    const CEnv& amp = volume->envelopes[CVantrelStruct::AmpEnvelope];
    EXPECT_FLOAT_EQ(amp.times[0], 0.25f);
    EXPECT_FLOAT_EQ(amp.times[2], 0.75f);

    // Release end, stored sustain stage -> stages kept, sustain stage.
    struct Case {
        const char* releaseEnd;
        const char* loopEnd;
        int pointCount;
        int lastPoint;
    };
    for (const Case& c : {Case{"3", nullptr, 3, 2}, Case{"3", "0", 3, 0}, Case{"3", "1", 3, 1}, Case{"3", "5", 3, 2},
                          Case{"3", "-4", 3, 0}, Case{"-1", nullptr, 0, 0}, Case{"0", nullptr, 0, 0},
                          Case{"8", nullptr, 8, 7}, Case{"9", nullptr, 8, 7}, Case{"31", "6", 8, 6},
                          Case{"31", "20", 8, 7}, Case{"1000000000", nullptr, 8, 7}}) {
        SCOPED_TRACE(std::string(c.releaseEnd) + "/" + (c.loopEnd ? c.loopEnd : "-"));
        auto zone = MapOneZone({}, {}, {}, Modulators({StageEnvelope("filterCutoff", c.releaseEnd, c.loopEnd)}, {}),
                               {});
        const CEnv& shape = zone->envelopes[CVantrelStruct::FilterEnvelope];
        EXPECT_EQ(shape.pointCount, c.pointCount);
        EXPECT_EQ(shape.lastPoint, c.lastPoint);
        for (int i = c.pointCount; i < 32; ++i)
            EXPECT_EQ(shape.levels[static_cast<std::size_t>(i)], 0) << i;
    }

    // Envelopes aimed at pitch move it in cents through the third envelope's
    // assignment, whichever their type.
    const std::string ahdsr = IntMod(0, {{"target", "pitch"}, {"intensity", "0.5"}, {"bypass", "no"}},
                                     FirstGenBlock("Envelope type=\"ahdsr\" version=\"0.60\"", {{"attack", "10"}}));
    for (const std::string& envelope : {ahdsr, StageEnvelope("pitch", "3", nullptr)}) {
        auto zone = MapOneZone({}, {}, {}, Modulators({envelope}, {}), {});
        EXPECT_EQ(zone->pitchEnvOn, 1);
        const CMod* slot = SlotOf(*zone, 11, 4);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->amount, 600);
        EXPECT_EQ(slot->amountMin, -2400);
        EXPECT_EQ(slot->amountRange, 4801);
    }
}

// A transfer table of the values given (others missing).
std::string Table(const std::vector<std::pair<int, double>>& values)
{
    FirstGenEntries entries;
    for (const auto& [k, v] : values)
        entries.push_back({"t" + std::to_string(k), std::to_string(v)});
    return FirstGenBlock("ModTable version=\"0.0\"", entries);
}

TEST(FirstGenMapping, ExternalModulatorsAndTheirTables)
{
    const auto external = [](const char* source, const char* target, const std::string& table,
                             const FirstGenEntries& more = {}) {
        FirstGenEntries values = {{"target", target}, {"intensity", "0.5"}, {"bypass", "no"}, {"source", source}};
        values.insert(values.end(), more.begin(), more.end());
        return MapOneZone({}, {}, {}, Modulators({}, {ExtMod(0, values, table)}), {});
    };
    std::vector<std::pair<int, double>> rising, falling;
    for (int k = 0; k < 128; ++k) {
        rising.push_back({k, k / 127.0});
        falling.push_back({k, 1.0 - k / 127.0});
    }
    auto plain = external("velocity", "pan", "");
    ASSERT_NE(SlotOf(*plain, 1, 3), nullptr);
    EXPECT_EQ(SlotOf(*plain, 1, 3)->amount, 63);
    auto up = external("velocity", "pan", Table(rising));
    ASSERT_NE(SlotOf(*up, 1, 3), nullptr);
    EXPECT_EQ(SlotOf(*up, 1, 3)->amount, 63);
    EXPECT_EQ(SlotOf(*up, 1, 3)->useTable, 0);
    auto down = external("velocity", "pan", Table(falling));
    ASSERT_NE(SlotOf(*down, 1, 3), nullptr);
    EXPECT_EQ(SlotOf(*down, 1, 3)->amount, -63);
    auto hump = external("velocity", "pan", Table({{0, 0}, {64, 1}, {127, 0}}));
    const CMod* curve = SlotOf(*hump, 1, 3);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->useTable, 1);
    EXPECT_EQ(curve->pointX[2], 64);
    EXPECT_EQ(curve->pointY[2], 127);
    // Without "t0" the ramp starts from 0 and climbs by 1/64 a step: 2 in
    // 127ths, to the nearest.
    auto late = external("velocity", "pan", Table({{64, 1}, {127, 0}}));
    const CMod* ramp = SlotOf(*late, 1, 3);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(std::vector<int>(ramp->pointX.begin(), ramp->pointX.begin() + 3), (std::vector<int>{0, 1, 64}));
    EXPECT_EQ(std::vector<int>(ramp->pointY.begin(), ramp->pointY.begin() + 3), (std::vector<int>{0, 2, 127}));

    // Tables with no value between the ends: a constant one stays at its
    // value, a step rises or falls where it steps.
    std::vector<std::pair<int, double>> ones, zeros, stepUp, stepDown;
    for (int k = 0; k < 128; ++k) {
        ones.push_back({k, 1.0});
        zeros.push_back({k, 0.0});
        stepUp.push_back({k, k < 64 ? 0.0 : 1.0});
        stepDown.push_back({k, k < 64 ? 1.0 : 0.0});
    }
    using Row = std::array<int, 6>;
    const std::tuple<const std::vector<std::pair<int, double>>*, Row, Row> shapes[] = {
        {&ones, {0, 0, 0, 127, 127, 127}, {127, 127, 127, 127, 127, 127}},
        {&zeros, {0, 0, 0, 127, 127, 127}, {0, 0, 0, 0, 0, 0}},
        {&stepUp, {0, 63, 64, 127, 127, 127}, {0, 0, 127, 127, 127, 127}},
        {&stepDown, {0, 63, 64, 127, 127, 127}, {127, 127, 0, 0, 0, 0}},
    };
    for (const auto& [table, x, y] : shapes) {
        auto flat = external("velocity", "pan", Table(*table));
        const CMod* slot = SlotOf(*flat, 1, 3);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->useTable, 1);
        EXPECT_EQ(slot->amount, 63);
        Row px{}, py{};
        std::copy_n(slot->pointX.begin(), 6, px.begin());
        std::copy_n(slot->pointY.begin(), 6, py.begin());
        EXPECT_EQ(px, x);
        EXPECT_EQ(py, y);
    }

    EXPECT_NE(SlotOf(*external("midiCC", "pan", "", {{"ccNumber", "64"}}), 320, 3), nullptr);
    EXPECT_NE(SlotOf(*external("midiCC", "pan", "", {{"ccNumber", "1"}}), 2, 3), nullptr);
    EXPECT_NE(SlotOf(*external("midiCC", "pan", "", {{"ccNumber", "2"}}), 15, 3), nullptr);
    auto bend = external("keyPos", "pitch", "");
    ASSERT_NE(SlotOf(*bend, 6, 4), nullptr);
    EXPECT_EQ(SlotOf(*bend, 6, 4)->amount, 600);
    // A straight table onto pitch keeps the amount in cents.
    for (const auto& [table, amount] : {std::pair{&rising, 600}, std::pair{&falling, -600}}) {
        auto bent = external("keyPos", "pitch", Table(*table));
        const CMod* slot = SlotOf(*bent, 6, 4);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->amount, amount);
        EXPECT_EQ(slot->amountMin, -2400);
        EXPECT_EQ(slot->amountRange, 4801);
    }
    // Half a full bend through a rising table bends by 6 semitones, not the 24 of the plain scale.
    EXPECT_NEAR(external("pitchBend", "pitch", Table(rising))->pitchBendUp, 6.0f, 0.01f);

    // A full amount onto the attack time takes all of it; 100 of 127 leaves it.
    const std::string envelope = IntMod(0, {{"target", "volume"}, {"intensity", "1"}, {"bypass", "no"}},
                                        FirstGenBlock("Envelope type=\"ahdsr\" version=\"0.60\"", {{"attack", "10"}}));
    // Two full amounts take no more than the whole time.
    for (const auto& [intensity, attack] : {std::pair{"1", 0.0f}, std::pair{"0.7874", 0.01f}, std::pair{"2", 0.0f}}) {
        auto zone = MapOneZone(
            {}, {}, {},
            Modulators(
                {envelope},
                {ExtMod(
                    0,
                    {{"target", "ahdsr_attack"}, {"intensity", intensity}, {"bypass", "no"}, {"source", "velocity"}})}),
            {});
        EXPECT_FLOAT_EQ(zone->ampAttack, attack) << intensity;
    }

    // A modulator of an internal modulator's intensity scales that
    // modulator's assignment: from the internal modulator (LFOs by their
    // order, envelopes by what they shape) to its target, controlled by the
    // external source.
    const std::string lfo = IntMod(0, {}, FirstGenBlock("LFO type=\"sine\"", {}) +
                                              FirstGenValues({{"target", "pan"}, {"intensity", "0.5"}, {"bypass", "no"}}));
    const auto shaped = [](int index, const char* target) {
        return IntMod(index, {},
                      FirstGenBlock("Envelope type=\"ahdsr\" version=\"0.60\"", {{"attack", "5"}}) +
                          FirstGenValues({{"target", target}, {"intensity", "0.5"}, {"bypass", "no"}}));
    };
    const std::string secondLfo =
        IntMod(2, {}, FirstGenBlock("LFO type=\"sine\"", {}) +
                          FirstGenValues({{"target", "volume"}, {"intensity", "0"}, {"bypass", "no"}}));
    const auto control = [](int index, const FirstGenEntries& source) {
        FirstGenEntries values = {{"target", "intensity"},
                                  {"targetModIdx", std::to_string(index)},
                                  {"intensity", "0.5"},
                                  {"bypass", "no"}};
        values.insert(values.end(), source.begin(), source.end());
        return ExtMod(index, values);
    };
    const std::string controlled =
        Modulators({lfo, shaped(1, "pan"), secondLfo, shaped(3, "volume")},
                   {control(1, {{"source", "velocity"}}), control(2, {{"source", "midiCC"}, {"ccNumber", "64"}}),
                    control(3, {{"source", "keyPos"}}), control(7, {{"source", "velocity"}})});
    // The group's own record: a zone's copy leaves the control depth behind.
    CVantrelStruct group;
    MapVantrel1Modulators(U(controlled), group);
    // An envelope's depth in 127ths, an LFO's on the volume in millionths.
    struct Expected {
        int source, destination, controlSource, amount, range;
    };
    for (const Expected& e : {Expected{11, 3, 1, 63, 255}, Expected{8, 2, 320, 500000, 2000001},
                              Expected{9, 2, 6, 63, 255}}) {
        SCOPED_TRACE(e.source);
        const CMod* slot = nullptr;
        for (int i = 0; i < group.UsedModulations(); ++i)
            if (group.modulations[i].source == e.source && group.modulations[i].destination == e.destination &&
                group.modulations[i].controlSource == e.controlSource)
                slot = &group.modulations[i];
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->amount, e.amount);
        EXPECT_EQ(slot->controlAmount, e.amount);
        EXPECT_EQ(slot->controlAmountRange, e.range);
    }
    // The LFO and the pan envelope add their own slots; a controller of an
    // internal modulator that is not there adds nothing.
    EXPECT_EQ(group.UsedModulations(), 5);
}

// A modulator whose depth a source drives is written with intensity 0: its
// LFO or envelope settings are read all the same, its own assignment and
// its envelope's switch and depth are not. A driver without a source of
// its own, bypassed or of intensity 0 drives nothing, and adds nothing.
TEST(FirstGenMapping, DrivenModulatorsKeepTheirSettings)
{
    const std::string lfo = Lfo(0, "random", "pitch", "0");
    const auto envelope = [](const char* target, const char* intensity) {
        return IntMod(0, {{"target", target}, {"intensity", intensity}, {"bypass", "no"}},
                      FirstGenBlock("Envelope type=\"ahdsr\" version=\"0.60\"",
                                    {{"attack", "10"}, {"hold", "20"}, {"decay", "300"}, {"sustain", "0.5"},
                                     {"release", "400"}}));
    };
    const auto driver = [](const FirstGenEntries& more) {
        FirstGenEntries values = {{"target", "intensity"}, {"targetModIdx", "0"}, {"intensity", "0.5"}};
        values.insert(values.end(), more.begin(), more.end());
        return ExtMod(0, values);
    };
    const FirstGenEntries velocity = {{"bypass", "no"}, {"source", "velocity"}};
    struct Case {
        const char* name;
        std::string internal;
        FirstGenEntries driver;
        bool driven;
    };
    const Case cases[] = {
        {"LFO by velocity", lfo, velocity, true},
        {"LFO by a controller", lfo, {{"bypass", "no"}, {"source", "midiCC"}, {"ccNumber", "64"}}, true},
        {"LFO by no source", lfo, {{"bypass", "no"}, {"source", ""}}, false},
        {"LFO by an unknown source", lfo, {{"bypass", "no"}, {"source", "glide"}}, false},
        {"LFO by a bypassed driver", lfo, {{"bypass", "yes"}, {"source", "velocity"}}, false},
        {"envelope on pan", envelope("pan", "0"), velocity, true},
        {"envelope on volume", envelope("volume", "0"), velocity, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVantrelStruct group;
        const CVantrelStruct fresh;
        MapVantrel1Modulators(U(Modulators({c.internal}, {driver(c.driver)})), group);
        if (c.internal == lfo) {
            EXPECT_EQ(group.lfos[0].on, c.driven ? 1 : 0);
            EXPECT_NEAR(group.lfos[0].frequency, c.driven ? ModuleLfoRunHertz(4.5) : fresh.lfos[0].frequency, 1e-5);
            EXPECT_EQ(group.lfos[0].delay, c.driven ? 0.25f : fresh.lfos[0].delay);
            EXPECT_EQ(group.lfos[0].waveform, c.driven ? 6 : fresh.lfos[0].waveform);
        } else {
            const bool volume = c.internal == envelope("volume", "0");
            const float attack = volume ? group.ampAttack : group.pitchAttack;
            const float release = volume ? group.ampRelease : group.pitchRelease;
            const int sustain = volume ? group.ampSustain : group.pitchSustain;
            EXPECT_FLOAT_EQ(attack, 0.01f);
            EXPECT_FLOAT_EQ(release, 0.4f);
            EXPECT_EQ(sustain, 63);
            // The envelope's switch and depth stay as they were.
            EXPECT_EQ(group.ampEnvOn, fresh.ampEnvOn);
            EXPECT_EQ(group.ampEnvIntensity, fresh.ampEnvIntensity);
            EXPECT_EQ(group.pitchEnvOn, fresh.pitchEnvOn);
        }
        // The only slot is the driven one, with the driver as its control.
        ASSERT_EQ(group.UsedModulations(), c.driven ? 1 : 0);
        if (c.driven) {
            EXPECT_NE(group.modulations[0].controlSource, 0);
        }
    }

    // A source-less driver of an envelope of its own depth leaves the
    // envelope's assignment as it is.
    CVantrelStruct group;
    MapVantrel1Modulators(U(Modulators({envelope("pan", "0.5")}, {driver({{"bypass", "no"}, {"source", ""}})})),
                          group);
    ASSERT_EQ(group.UsedModulations(), 1);
    EXPECT_EQ(group.modulations[0].source, 11);
    EXPECT_EQ(group.modulations[0].amount, 63);
}

// A source on an LFO's upper intensity scales that LFO's depth by its share
// of the source's value: it maps to a share of the depth of the group's
// last LFO assignment, the one the writer binds such a share to, when the
// LFO it drives is that one, counted after every other modulator; on any
// other modulator it adds nothing, as it would scale the wrong one.
TEST(FirstGenMapping, SharesOfAnLfosDepth)
{
    const auto share = [](int index, int lfo, const char* intensity, const char* source = "midiCC") {
        return ExtMod(index, {{"target", "intensity_upper"}, {"targetModIdx", std::to_string(lfo)},
                              {"intensity", intensity}, {"bypass", "no"}, {"source", source}, {"ccNumber", "1"}});
    };
    const std::string envelope =
        IntMod(0, {{"target", "pan"}, {"intensity", "0.5"}, {"bypass", "no"}},
               FirstGenBlock("Envelope type=\"ahdsr\" version=\"0.60\"", {{"attack", "10"}}));
    const std::string controlledLfo = ExtMod(1, {{"target", "intensity"}, {"targetModIdx", "1"},
                                                 {"intensity", "0.5"}, {"bypass", "no"}, {"source", "velocity"}});
    struct Case {
        const char* name;
        std::vector<std::string> internal, external;
        int source, amount; // amount 0: no share
    };
    const Case cases[] = {
        {"the only LFO", {Lfo(0, "sine", "pitch", "0.041667")}, {share(0, 0, "0.75")}, 2, 95},
        {"a share below 0", {Lfo(0, "sine", "pitch", "0.083333")}, {share(0, 0, "-0.5")}, 2, -63},
        {"by aftertouch", {Lfo(0, "sine", "pitch", "0.5")}, {share(0, 0, "0.625", "monoAfterTouch")}, 3, 79},
        {"the last of two", {Lfo(0, "sine", "volume", "0.5"), Lfo(1, "sine", "pitch", "0.5")},
         {share(0, 1, "0.75")}, 2, 95},
        {"an LFO before the last", {Lfo(0, "sine", "pitch", "0.5"), Lfo(1, "sine", "volume", "0.5")},
         {share(0, 0, "1")}, 2, 0},
        // The other LFO's controlled assignment, read after the share, is
        // the last.
        {"an LFO before a controlled one", {Lfo(0, "sine", "pitch", "0.5"), Lfo(1, "sine", "pitch", "0")},
         {share(0, 0, "1"), controlledLfo}, 2, 0},
        {"an LFO of no assignment", {Lfo(0, "sine", "pitch", "0.001")}, {share(0, 0, "1")}, 2, 0},
        {"an envelope", {envelope}, {share(0, 0, "1")}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVantrelStruct group;
        MapVantrel1Modulators(U(Modulators(c.internal, c.external)), group);
        const CMod* slot = SlotOf(group, c.source, ModDestinationLfoDepthShare);
        if (c.amount == 0) {
            EXPECT_EQ(slot, nullptr);
            continue;
        }
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->amount, c.amount);
        EXPECT_EQ(slot->amountMin, -127);
        EXPECT_EQ(slot->amountRange, 255);
    }
}

// A whole share of an LFO's upper intensity takes the LFO from still at the
// source's bottom to its own depth at the top: the LFO's assignment comes
// back controlled by the source at that depth, whichever LFO it is, and the
// LFO adds no assignment of its own.
// The group's modulators as the first-generation writer writes them, and
// the depth of each of them on the pitch, in the order written.
struct WrittenVibratos {
    std::string groupText;
    std::vector<std::string> depths;
};

WrittenVibratos WriteVibratos(CVantrelStruct& zone)
{
    auto writer = MakeWriter(FirstGenerationDialect);
    TextBuffer internal, external;
    RenderGroupModulators(*writer, zone, internal, external);
    const std::string text = TextOf(internal), start = ValueLine("target", "pitch") + "<V name=\"intensity\" value=\"";
    WrittenVibratos written{FirstGenElement("IntModulators", text) + FirstGenElement("ExtModulators", TextOf(external)),
                            {}};
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        const std::size_t from = at + start.size();
        written.depths.push_back(text.substr(from, text.find('"', from) - from));
    }
    return written;
}

// A pitch depth of any whole number of cents that the writer writes, read
// and written again, moves the pitch as far: the six decimals of its depth
// in octaves bring back its amount. So for a vibrato, whether it is the
// first or the second of the group's LFOs, the last or not, and with or
// without a controller, and for the third envelope on the pitch.
TEST(FirstGenMapping, PitchDepthsKeepTheirCentsWhenWrittenAgain)
{
    constexpr int Wheel = 2, ThirdEnvelope = 11;
    enum Form { Plain, Controlled, Envelope };
    struct Modulator {
        const char* name;
        int source;
        Form form;
    };
    const Modulator modulators[] = {{"LFO 1", 7, Plain},
                                    {"LFO 2", 8, Plain},
                                    {"LFO 1 by the wheel", 7, Controlled},
                                    {"LFO 2 by the wheel", 8, Controlled},
                                    {"the third envelope", ThirdEnvelope, Envelope}};
    for (const int cents : {0, 5, -5, 7, 100, -100, 1200, -1200}) {
        for (const Modulator& m : modulators) {
            SCOPED_TRACE(std::to_string(cents) + " cents, " + m.name);
            auto zone = MakeWriterZone();
            CMod pitch;
            pitch.source = m.source;
            pitch.destination = ModDestinationPitch;
            // An LFO's own depth is in tenths of a cent, any other in cents.
            const int perCent = m.form == Plain ? WriterLfoPitchAmountPerCent : 1;
            pitch.amountMin = -2400 * perCent;
            pitch.amountRange = 4800 * perCent + 1;
            pitch.amount = cents * perCent;
            if (m.form == Controlled) {
                pitch.controlSource = Wheel;
                pitch.controlAmountMin = pitch.amountMin;
                pitch.controlAmountRange = pitch.amountRange;
                pitch.controlAmount = pitch.amount;
            }
            zone->AddModulation(pitch);
            // A tremolo of another LFO after it: a vibrato is not the
            // group's last LFO.
            CMod tremolo;
            tremolo.source = m.source == 7 ? 8 : 7;
            tremolo.destination = ModDestinationVolume;
            tremolo.amountMin = -127;
            tremolo.amountRange = 255;
            tremolo.amount = 64;
            zone->AddModulation(tremolo);
            const WrittenVibratos first = WriteVibratos(*zone);
            ASSERT_EQ(first.depths.size(), cents == 0 ? 0u : 1u) << first.groupText;
            CVantrelStruct group;
            MapVantrel1Modulators(U(first.groupText), group);
            EXPECT_EQ(WriteVibratos(group).depths, first.depths) << first.groupText;
        }
    }
}

// An LFO's depth on the cutoff, the pan, the resonance or the volume of a
// patch, read and written again, swings its target as far: without a
// controller, with a controller taking a whole share of it, and with a
// controller driving the depth of an LFO of intensity 0. The controlled
// forms come back as an LFO at that depth that the controller takes a whole
// share of; a depth written again is read back as it was.
TEST(FirstGenMapping, LfoDepthsOnEveryTargetComeBackWhenWrittenAgain)
{
    enum Form { Plain, Shared, Driven };
    const char* const formNames[] = {"plain", "shared", "driven"};
    const auto control = [](const char* target, const char* intensity) {
        return ExtMod(0, {{"target", target}, {"targetModIdx", "0"}, {"intensity", intensity}, {"bypass", "no"},
                          {"source", "midiCC"}, {"ccNumber", "1"}});
    };
    for (const char* target : {"filterCutoff", "pan", "filterQ", "volume"}) {
        for (const char* depth : {"0.300000", "0.050000", "0.012345", "-0.200000", "1.000000"}) {
            for (const Form form : {Plain, Shared, Driven}) {
                SCOPED_TRACE(std::string(target) + " at " + depth + ", " + formNames[form]);
                const std::string lfo = Lfo(0, "sine", target, form == Driven ? "0" : depth);
                const std::vector<std::string> external = form == Plain ? std::vector<std::string>{}
                    : form == Shared ? std::vector<std::string>{control("intensity_upper", "1")}
                                     : std::vector<std::string>{control("intensity", depth)};
                const auto expectLfo = [&](const std::string& written) {
                    EXPECT_EQ(CountOf(written, "<LFO type="), 1) << written;
                    EXPECT_TRUE(Holds(written, ValueLine("target", target) + ValueLine("intensity", depth)))
                        << written;
                    EXPECT_EQ(CountOf(written, ValueLine("target", "intensity_upper") +
                                                   ValueLine("intensity", "1.000000")),
                              form == Plain ? 0 : 1)
                        << written;
                };
                CVantrelStruct group;
                MapVantrel1Modulators(U(Modulators({lfo}, external)), group);
                const std::string written = WriteVibratos(group).groupText;
                expectLfo(written);
                CVantrelStruct again;
                MapVantrel1Modulators(U(written), again);
                expectLfo(WriteVibratos(again).groupText);
            }
        }
    }
}

// Levels and depths in 127ths, written as fractions of six decimals that
// lie either side of them, come back as they were: the sustain levels and
// depths of the amplitude and filter envelopes, and an envelope's depth on
// a target of its own, over every step of their scales.
TEST(FirstGenMapping, LevelsIn127thsComeBackWhenWrittenAgain)
{
    constexpr int ThirdEnvelope = 11, Pan = 3;
    for (int level = -127; level <= 127; ++level) {
        SCOPED_TRACE(level);
        auto zone = MakeWriterZone();
        const int positive = level < 0 ? -level : level;
        zone->ampSustain = positive;
        zone->filterEnvOn = 1;
        zone->filterAttack = 0.1f;
        zone->filterSustain = positive;
        zone->filterEnvIntensity = level;
        CMod envelope;
        envelope.source = ThirdEnvelope;
        envelope.destination = Pan;
        envelope.amountMin = -127;
        envelope.amountRange = 255;
        envelope.amount = level;
        zone->AddModulation(envelope);
        CVantrelStruct group;
        MapVantrel1Modulators(U(WriteVibratos(*zone).groupText), group);
        EXPECT_EQ(group.ampSustain, positive);
        // A filter envelope of depth 0 is not read.
        if (level != 0) {
            EXPECT_EQ(group.filterSustain, positive);
            EXPECT_EQ(group.filterEnvIntensity, level);
        }
        const CMod* slot = SlotOf(group, ThirdEnvelope, Pan);
        ASSERT_EQ(slot != nullptr, level != 0);
        if (slot != nullptr)
            EXPECT_EQ(slot->amount, level);
    }
}

TEST(FirstGenMapping, AWholeShareOfAnLfoGivesItsAssignmentTheController)
{
    const auto share = [](int lfo, const char* source = "midiCC") {
        return ExtMod(0, {{"target", "intensity_upper"}, {"targetModIdx", std::to_string(lfo)},
                          {"intensity", "1"}, {"bypass", "no"}, {"source", source}, {"ccNumber", "1"}});
    };
    const std::string bypassed =
        IntMod(0, {{"target", "pitch"}, {"intensity", "0.5"}, {"bypass", "yes"}, {"frequency", "4.5"}},
               FirstGenBlock("LFO type=\"sine\" version=\"0.50\"", {{"delay", "0"}}));
    struct Case {
        const char* name;
        std::vector<std::string> internal;
        std::string external;
        int source, destination, control, amount, slots; // amount 0: no controlled assignment
    };
    const Case cases[] = {
        {"a vibrato of 50 cents", {Lfo(0, "sine", "pitch", "0.041667")}, share(0), 7, 4, 2, 50, 1},
        {"the first of two LFOs, by aftertouch",
         {Lfo(0, "sine", "volume", "0.5"), Lfo(1, "sine", "pitch", "0.083333")}, share(0, "monoAfterTouch"), 7, 2,
         3, 500000, 2},
        {"the second of two LFOs", {Lfo(0, "sine", "volume", "0.5"), Lfo(1, "sine", "pitch", "0.083333")}, share(1),
         8, 4, 2, 100, 2},
        {"a bypassed LFO", {bypassed}, share(0), 7, 4, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVantrelStruct group;
        MapVantrel1Modulators(U(Modulators(c.internal, {c.external})), group);
        EXPECT_EQ(group.UsedModulations(), c.slots);
        EXPECT_EQ(SlotOf(group, c.control, ModDestinationLfoDepthShare), nullptr);
        const CMod* slot = SlotOf(group, c.source, c.destination);
        if (c.amount == 0) {
            EXPECT_EQ(slot, nullptr);
            continue;
        }
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->controlSource, c.control);
        EXPECT_EQ(slot->amount, c.amount);
        EXPECT_EQ(slot->controlAmount, c.amount);
        // A pitch depth in cents, a volume depth in millionths.
        EXPECT_EQ(slot->amountRange, c.destination == 4 ? 4801 : 2000001);
        EXPECT_EQ(slot->controlAmountRange, slot->amountRange);
    }
}

TEST(FirstGenMarkupText, QuotedValuesAndElements)
{
    const std::u16string text = u"<Sample>\r\n<V name=\"file\" value=\"a &amp; b&quot;.wav\"/>\r\n"
                                u"<V name=\"file_ex\" value=\"x\"/>\r\n</Sample>";
    EXPECT_EQ(GetQuotedValue(text, 0, u"file", true), u"a & b\".wav");
    EXPECT_EQ(GetQuotedValue(text, 0, u"file_ex", true), u"x");
    EXPECT_EQ(GetQuotedValue(text, 40, u"file", true), u"");
    EXPECT_EQ(GetAttributeValue(u"<a b=\"1\" c=\"2\">", 0, u"c"), u"2");
    EXPECT_EQ(GetAttributeValue(u"<a b=\"1\" c=\"2\">", 0, u"c="), u"2");
    EXPECT_EQ(GetAttributeValue(u"<a b=\"1\" c=\"2", 0, u"c"), u"");
    EXPECT_EQ(ExtractElementText(text, 0), text.substr(0, text.find(u"</Sample>")));
    EXPECT_EQ(ExtractElementText(u"<Open x=\"1\">never closed", 0), u"");
    EXPECT_NE(FirstGenLog().find("Blank chunk: Open"), std::string::npos);

    const CCollection block =
        ParseParameterBlock(u"<P>\r\n<V name=\"a\" value=\"1\"/>\r\n<Q x=\"2\">\r\n</Q>\r\n</P>", 0);
    EXPECT_EQ(block.Keys(), (TextList{u"a", u"Q x=\"2\"", u"/Q"}));
    EXPECT_EQ(block.Values(), (TextList{u"1", u"", u""}));
    EXPECT_TRUE(ParseParameterBlock(u"<P><V name=\"a\" value=\"1\"/>", 0).Keys().empty());
    EXPECT_EQ(TruncateValue(std::nan("")), 0);
    EXPECT_EQ(TruncateValue(-1e300), -1000000000);
    EXPECT_EQ(TruncateValue(-2.7), -2);
}

} // namespace
