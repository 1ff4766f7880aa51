#include "converter/writer/WriterParts.h"

#include "converter/files/OsPath.h"
#include "converter/files/SessionLog.h"

#include "tests/converter/LfoRunRate.h"
#include "tests/converter/WriterTestSupport.h"

#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ModulatorBlocks {
    std::string internal, external;
};

ModulatorBlocks Modulators(int dialect, CVantrelStruct& zone)
{
    auto writer = MakeWriter(dialect);
    TextBuffer internal;
    TextBuffer external;
    RenderGroupModulators(*writer, zone, internal, external);
    return {TextOf(internal), TextOf(external)};
}

// The first LFO frequency line of the text, once its frequency is found to
// run at the hertz given by the module's rate law.
std::string FrequencyLineRunningAt(const std::string& text, double hertz)
{
    const std::string start = "<V name=\"frequency\" value=\"";
    const std::size_t at = text.find(start);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no frequency in " << text;
        return "no frequency";
    }
    const std::size_t from = at + start.size();
    const std::string value = text.substr(from, text.find('"', from) - from);
    EXPECT_NEAR(ModuleLfoRunHertz(std::strtod(value.c_str(), nullptr)), hertz, 1e-5 * hertz) << value;
    return ValueLine("frequency", value);
}

CMod ModulatorSlot(int source, int destination, int amount, int amountMin, int amountRange)
{
    CMod slot;
    slot.source = source;
    slot.destination = destination;
    slot.amount = amount;
    slot.amountMin = amountMin;
    slot.amountRange = amountRange;
    return slot;
}

TEST(GroupModulators, DefaultZoneGetsItsEnvelopeVelocityAndBend)
{
    auto zone = MakeWriterZone();
    ModulatorBlocks blocks = Modulators(3, *zone);
    EXPECT_EQ(CountOf(blocks.internal, "<V2_IntMod "), 1);
    EXPECT_EQ(blocks.internal.rfind("<V2_IntMod index=\"0\" version=\"0.60\">\r\n<Targets>\r\n<Target index=\"0\">\r\n" +
                                        ValueLine("target", "volume") + ValueLine("intensity", "1.000000") +
                                        "</Target>\r\n</Targets>\r\n" + ValueLine("routersOpen", "no"),
                                    0),
              0u);
    EXPECT_TRUE(Holds(blocks.internal,
                      ValueLine("name", "envelope (ahdsr)") + "<Envelope type=\"ahdsr\" version=\"0.60\">\r\n" +
                          ValueLine("atkCurving", "-0.33199998736381531") + ValueLine("attack", "0.000000") +
                          ValueLine("decay", "500.000000") + ValueLine("hold", "0.000000") +
                          ValueLine("sustain", "1.000000") + ValueLine("release", "300.000000") + "</Envelope>\r\n"));
    EXPECT_EQ(CountOf(blocks.external, "<V2_ExtMod "), 2);
    EXPECT_TRUE(Holds(blocks.external, "<V2_ExtMod index=\"0\" version=\"0.90\">"));
    EXPECT_TRUE(Holds(blocks.external, ValueLine("target", "volume") + ValueLine("intensity", "-0.393701")));
    EXPECT_TRUE(Holds(blocks.external, "<V2_ExtMod index=\"1\" version=\"0.90\">"));
    EXPECT_TRUE(Holds(blocks.external, ValueLine("target", "pitch") + ValueLine("intensity", "0.166667")));
    EXPECT_TRUE(Holds(blocks.external, ValueLine("delay", "250")));
    EXPECT_TRUE(Holds(blocks.external, ValueLine("initialValue", "-1")));
}

// The module scales the volume by (1 + k t) cubed for an intensity k on a
// velocity table t, and by (1 - (1 - k) v) cubed without a table, which
// falls with the velocity v whatever k is: a plain depth goes with a table
// that makes the level follow the depth's sign; a mapper's own curve stays.
TEST(GroupModulators, VelocityDepthOnTheVolumeFollowsItsSign)
{
    struct Case {
        const char* what;
        int depth;
        bool curve;
        const char* intensity;
        std::string table;
    } cases[] = {
        {"louder with velocity", 50, false, "-0.393701", ValueLine("t0", "1") + ValueLine("t127", "0")},
        {"softer with velocity", -50, false, "-0.393701", ValueLine("t0", "0") + ValueLine("t127", "1")},
        {"full depth", 127, false, "-1.000000", ValueLine("t0", "1") + ValueLine("t127", "0")},
        {"a mapper's curve as it is", -127, true, "-1.000000", "<V name=\"t0\" value=\"1.000000\" />"},
    };
    for (const int dialect : {2, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", dialect " + std::to_string(dialect));
            auto zone = MakeWriterZone();
            zone->velocityToVolume = c.depth;
            zone->velocityToVolumeUseCurve = c.curve ? 1 : 0;
            zone->velocityVolumeCurve.fill(0.0);
            zone->velocityVolumeCurve[0] = 1.0;
            const std::string external = Modulators(dialect, *zone).external;
            const std::size_t at = external.find(ValueLine("target", "volume") + ValueLine("intensity", c.intensity));
            ASSERT_NE(at, std::string::npos) << external;
            const std::size_t table = external.find("<ModTable", at);
            ASSERT_NE(table, std::string::npos) << external;
            EXPECT_EQ(external.compare(external.find('\n', table) + 1, c.table.size(), c.table), 0) << external;
        }
    }
    // The cutoff's depth keeps its plain form.
    auto zone = MakeWriterZone();
    zone->filterOn = 1;
    zone->velocityToCutoff = 50;
    const std::string external = Modulators(3, *zone).external;
    const std::size_t at = external.find(ValueLine("target", "filterCutoff") + ValueLine("intensity", "0.393701"));
    ASSERT_NE(at, std::string::npos) << external;
    EXPECT_EQ(external.find("<ModTable", at), std::string::npos);
}

TEST(GroupModulators, EnvelopeConditionsAndLengths)
{
    auto zone = MakeWriterZone();
    zone->filterEnvOn = 1;
    zone->filterRelease = 2.0f;
    EXPECT_FALSE(Holds(Modulators(3, *zone).internal, "filterCutoff"));
    zone->filterRelease = 0.0f;
    // Without a filter to drive, the current dialect leaves the envelope out
    // and its index free, as the first generation's load drops it.
    ModulatorBlocks unbound = Modulators(3, *zone);
    EXPECT_FALSE(Holds(unbound.internal, "filterCutoff")) << unbound.internal;
    EXPECT_FALSE(Holds(unbound.internal, "<V2_IntMod index=\"0\""));
    EXPECT_TRUE(Holds(unbound.internal, "<V2_IntMod index=\"1\""));
    EXPECT_TRUE(Holds(Modulators(2, *zone).internal, ValueLine("target", "filterCutoff")));
    zone->filterOn = 1;
    zone->filterType = 0;
    ModulatorBlocks filter = Modulators(3, *zone);
    EXPECT_TRUE(Holds(filter.internal, ValueLine("target", "filterCutoff")));
    // The envelope names the group's filter so that the current reader binds
    // it; the first generation's reader binds it itself.
    zone->velocityToCutoff = 30;
    ModulatorBlocks bound = Modulators(3, *zone);
    EXPECT_TRUE(Holds(bound.internal, ValueLine("target", "filterCutoff") + ValueLine("intensity", "1.000000") +
                                          ValueLine("targetObjIdx", "0") + "</Target>"))
        << bound.internal;
    EXPECT_TRUE(Holds(bound.external, ValueLine("target", "filterCutoff") + ValueLine("intensity", "0.236220") +
                                          ValueLine("targetObjIdx", "0") + "</Target>"))
        << bound.external;
    EXPECT_FALSE(Holds(Modulators(2, *zone).internal, "targetObjIdx"));
    zone->filterType = 7;
    EXPECT_FALSE(Holds(Modulators(3, *zone).external, "filterCutoff"));
    zone->filterType = 0;
    EXPECT_TRUE(Holds(filter.internal, ValueLine("release", "4.000000")));
    EXPECT_TRUE(Holds(filter.internal, "<V2_IntMod index=\"1\""));

    auto amp = MakeWriterZone();
    amp->ampEnvOn = 0;
    amp->ampRelease = 0.0f;
    amp->ampEnvIntensity = 100;
    ModulatorBlocks off = Modulators(2, *amp);
    EXPECT_TRUE(Holds(off.internal, ValueLine("bypass", "yes")));
    // The intensity below full stays a fraction: as a whole number it
    // would be 0, and a modulator of intensity 0 is skipped when read.
    EXPECT_TRUE(Holds(off.internal, ValueLine("intensity", "0.787402")));
    EXPECT_TRUE(Holds(off.internal, ValueLine("release", "4.000000")));
    EXPECT_TRUE(Holds(off.internal, "<OvSS_IntMod index=\"0\" version=\"0.50\">\r\n" + ValueLine("target", "volume")));

    auto oneShot = MakeWriterZone();
    oneShot->oneShot = 1;
    EXPECT_TRUE(Holds(Modulators(3, *oneShot).internal, ValueLine("release", "10300.000000")));
    EXPECT_FLOAT_EQ(oneShot->ampRelease, 10.3f);

    auto shaped = MakeWriterZone();
    shaped->oneShot = 1;
    shaped->ampEnvUseShape = 1;
    CEnv& shape = shaped->envelopes[CVantrelStruct::AmpEnvelope];
    shape.pointCount = 2;
    shape.lastPoint = 1;
    shape.levels = {127, 64};
    shape.times = {0.1f, 0.5f};
    std::string flex = Modulators(3, *shaped).internal;
    EXPECT_TRUE(Holds(flex, "<Envelope type=\"zf3\" version=\"0.70\">"));
    EXPECT_TRUE(Holds(flex, ValueLine("time2", "10500.000000")));

    // Internal envelope slots take the stage times as they are.
    auto slot = MakeWriterZone();
    slot->filterRelease = 0.001f;
    slot->modulations[0] = ModulatorSlot(10, 3, 64, 0, 128);
    slot->modulationCount = 1;
    ModulatorBlocks env = Modulators(3, *slot);
    EXPECT_TRUE(Holds(env.internal, ValueLine("release", "1.000000")));
    EXPECT_TRUE(Holds(env.internal, "<V2_IntMod index=\"1\" version=\"0.60\">\r\n<Targets>\r\n<Target index=\"0\">\r\n" +
                                        ValueLine("target", "pan") + ValueLine("intensity", "2.000000")));
    // The control modulator of the slot carries its whole depth and names
    // the envelope it drives: the
    // current dialect inside its target block, the first generation among
    // its own values.
    EXPECT_TRUE(Holds(env.external,
                      "<V2_ExtMod index=\"0\" version=\"0.80\">\r\n<Targets>\r\n<Target index=\"0\">\r\n" +
                          ValueLine("target", "intensity") + ValueLine("intensity", "2.000000") +
                          ValueLine("targetObjIdx", "1") + "</Target>\r\n</Targets>\r\n" +
                          ValueLine("bypass", "no") + ValueLine("delay", "0")))
        << env.external;
    EXPECT_TRUE(Holds(Modulators(2, *slot).external,
                      "<OvSS_ExtMod index=\"0\" version=\"0.80\">\r\n" + ValueLine("target", "intensity") +
                          ValueLine("intensity", "2.000000") + ValueLine("bypass", "no") +
                          ValueLine("targetModIdx", "1") + ValueLine("delay", "0")));
}

// A pitch envelope slot is a flexible envelope where the zone's reader drew
// the pitch envelope's segments itself, in both dialects; a pitch shape of
// levels alone keeps the stage times, as before.
TEST(GroupModulators, APitchEnvelopeSlotTakesTheSegmentsItsReaderDrew)
{
    for (const int dialect : {2, 3}) {
        auto zone = MakeWriterZone();
        zone->pitchAttack = 0.25f;
        zone->pitchEnvUseShape = 1;
        zone->modulations[0] = ModulatorSlot(11, 4, 600, -127, 255);
        zone->modulationCount = 1;
        CEnv& shape = zone->envelopes[CVantrelStruct::PitchEnvelope];
        shape.pointCount = 3;
        shape.lastPoint = 2;
        shape.levels = {0, 127, 64, 0};
        shape.times = {0.01f, 0.5f, 0.2f};
        const std::string levels = Modulators(dialect, *zone).internal;
        EXPECT_TRUE(Holds(levels, ValueLine("attack", "250.000000"))) << levels;
        EXPECT_FALSE(Holds(levels, "zf3")) << levels;

        shape.ownSegments = true;
        shape.targets = {1.0, 0.5, 0.0};
        shape.curves = {1.0, 1.0, 1.0};
        const std::string own = Modulators(dialect, *zone).internal;
        EXPECT_TRUE(Holds(own, ValueLine("target", "pitch") + ValueLine("intensity", "0.500000"))) << own;
        EXPECT_TRUE(Holds(own, "<Envelope type=\"zf3\"")) << own;
        EXPECT_TRUE(Holds(own, ValueLine("time1", "500.000000") + "<V name=\"level1\" value=\"0.5")) << own;
        EXPECT_FALSE(Holds(own, ValueLine("attack", "250.000000"))) << own;
    }
}

TEST(GroupModulators, SlotsLfosGlideAndAmounts)
{
    auto lfo = MakeWriterZone();
    lfo->modulations[0] = ModulatorSlot(7, 4, 1200, 0, 0);
    lfo->modulationCount = 1;
    ModulatorBlocks pitch = Modulators(3, *lfo);
    EXPECT_TRUE(Holds(pitch.internal, ValueLine("target", "pitch") + ValueLine("intensity", "0.100000")));
    // The zone's first LFO runs at 5 Hz.
    EXPECT_TRUE(Holds(pitch.internal, FrequencyLineRunningAt(pitch.internal, 5.0) + ValueLine("pulseWidth", "0.5") +
                                          ValueLine("retrigger", "yes") +
                                          "<LFO type=\"triangle\" version=\"0.50\">\r\n" +
                                          ValueLine("delay", "0.000000") + "</LFO>\r\n"));

    auto controlled = MakeWriterZone();
    controlled->lfos[1].waveform = 42;
    CMod slot = ModulatorSlot(8, 4, 600, 0, 0);
    slot.controlSource = 257;
    slot.SetPoints({0, 10, 20, 30, 40, 127}, {127, 127, 127, 127, 127, 127}, {});
    controlled->modulations[0] = slot;
    controlled->modulationCount = 1;
    ModulatorBlocks control = Modulators(2, *controlled);
    // A controlled LFO is written at its whole depth (600 cents, half an
    // octave), the controller taking all of it as its share.
    EXPECT_TRUE(Holds(control.internal, ValueLine("intensity", "0.500000") + ValueLine("bypass", "no")));
    EXPECT_TRUE(Holds(control.internal, "<LFO type=\"sine\" version=\"0.50\">"));
    EXPECT_TRUE(Holds(control.internal, ValueLine("pulseWidth", ".5")));
    EXPECT_TRUE(Holds(control.external, "<OvSS_ExtMod index=\"0\" version=\"0.80\">\r\n" +
                                            ValueLine("target", "intensity_upper") +
                                            ValueLine("intensity", "1.000000")));
    EXPECT_TRUE(Holds(control.external, ValueLine("source", "midiCC") + ValueLine("ccNumber", "1") +
                                            "<ModTable version=\"0.0\">\r\n"));

    auto velocity = MakeWriterZone();
    velocity->velocityToVolume = 0;
    velocity->pitchBendUp = velocity->pitchBendDown = 0.0f;
    velocity->modulations[0] = ModulatorSlot(1, 2, 100, 0, 128);
    velocity->modulationCount = 1;
    EXPECT_EQ(Modulators(3, *velocity).external, "");

    struct Amount {
        int amount;
        std::vector<std::string> intensities;
    } amounts[] = {
        {5, {"2.500000", "1.500000", "0.500000"}},
        {-1, {"-0.500000"}},
        {0, {}},
    };
    for (const Amount& a : amounts) {
        auto zone = MakeWriterZone();
        zone->velocityToVolume = 0;
        zone->pitchBendUp = zone->pitchBendDown = 0.0f;
        // A scale of 5 steps from -2: the amount a gives a / 2.
        zone->modulations[0] = ModulatorSlot(258, 3, a.amount, -2, 5);
        zone->modulationCount = 1;
        std::string text = Modulators(3, *zone).external;
        EXPECT_EQ(CountOf(text, "<V2_ExtMod "), static_cast<int>(a.intensities.size())) << a.amount;
        for (const std::string& intensity : a.intensities)
            EXPECT_TRUE(Holds(text, ValueLine("intensity", intensity))) << intensity;
        if (!a.intensities.empty()) {
            EXPECT_TRUE(Holds(text, ValueLine("tableOpen", "yes") + ValueLine("source", "midiCC") +
                                        ValueLine("ccNumber", "2")));
        }
    }

    // The glide's seconds go out as the module's milliseconds, at most 12 s.
    for (const auto& [seconds, coefficient] : {std::pair{0.25f, "250.000000"}, std::pair{3.0f, "3000.000000"},
                                               std::pair{20.0f, "12000.000000"}}) {
        auto glide = MakeWriterZone();
        glide->glideOn = 1;
        glide->glideTime = seconds;
        const std::string glideText = Modulators(3, *glide).internal;
        EXPECT_TRUE(Holds(glideText, std::string("<Glide type=\"time\" version=\"0.50\">\r\n<V name=\"coef\" value=\"") +
                                         coefficient + "\" />"))
            << seconds;
        EXPECT_TRUE(Holds(glideText, "<V2_IntMod index=\"1\""));
    }
    // No time, or one that is not a number, writes no glide at all.
    for (const float seconds : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        auto still = MakeWriterZone();
        still->glideOn = 1;
        still->glideTime = seconds;
        for (const int dialect : {2, 3})
            EXPECT_FALSE(Holds(Modulators(dialect, *still).internal, "<Glide")) << seconds << " " << dialect;
    }

    auto bend = MakeWriterZone();
    bend->pitchBendUp = 14.0f;
    std::string bendText = Modulators(2, *bend).external;
    EXPECT_TRUE(Holds(bendText, ValueLine("intensity", "1.000000")));
    EXPECT_TRUE(Holds(bendText, ValueLine("intensity", "0.166667")));
    EXPECT_EQ(CountOf(bendText, ValueLine("source", "pitchBend")), 2);
    // An absurd range is bounded, not looped through.
    auto wide = MakeWriterZone();
    wide->pitchBendUp = 1e9f;
    EXPECT_EQ(CountOf(Modulators(3, *wide).external, "<V2_ExtMod "), 33);
}

// An external modulator of an LFO's intensity drives the last LFO written;
// without one each routing gets a pitch LFO of the first LFO's settings at
// its own depth and takes all of it as its share.
TEST(GroupModulators, LfoIntensityTargetsTheLastLfo)
{
    // A scale of 5 steps from -2: amount 1 gives 0.5, amount 2 gives 1.
    const CMod depth = ModulatorSlot(258, 15, 1, -2, 5);
    auto alone = MakeWriterZone();
    alone->modulations[0] = ModulatorSlot(259, 15, 2, -2, 5);
    alone->modulations[1] = depth;
    alone->modulationCount = 2;
    ModulatorBlocks made = Modulators(3, *alone);
    EXPECT_EQ(CountOf(made.internal, "<V2_IntMod "), 3);
    for (const auto& [index, intensity] : {std::pair{"1", "1.000000"}, std::pair{"2", "0.500000"}}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(Holds(made.internal, std::string("<V2_IntMod index=\"") + index +
                                             "\" version=\"0.50\">\r\n<Targets>\r\n<Target index=\"0\">\r\n" +
                                             ValueLine("target", "pitch") + ValueLine("intensity", intensity) +
                                             "</Target>\r\n</Targets>\r\n" + ValueLine("routersOpen", "no") +
                                             ValueLine("bypass", "no") + FrequencyLineRunningAt(made.internal, 5.0) +
                                             ValueLine("pulseWidth", ".5")))
            << made.internal;
        EXPECT_EQ(CountOf(made.external, ValueLine("target", "intensity_upper") + ValueLine("intensity", "1.000000") +
                                             ValueLine("targetObjIdx", index) + "</Target>\r\n</Targets>\r\n"),
                  1)
            << made.external;
    }
    made = Modulators(2, *alone);
    EXPECT_EQ(CountOf(made.internal, "<OvSS_IntMod "), 3);
    for (const auto& [index, intensity] : {std::pair{"1", "1.000000"}, std::pair{"2", "0.500000"}}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(Holds(made.internal, std::string("<OvSS_IntMod index=\"") + index + "\" version=\"0.50\">\r\n" +
                                             ValueLine("target", "pitch") + ValueLine("intensity", intensity) +
                                             ValueLine("bypass", "no") + FrequencyLineRunningAt(made.internal, 5.0) +
                                             ValueLine("pulseWidth", ".5")))
            << made.internal;
        EXPECT_EQ(CountOf(made.external, ValueLine("target", "intensity_upper") + ValueLine("intensity", "1.000000") +
                                             ValueLine("targetModIdx", index)),
                  1)
            << made.external;
    }

    auto withLfo = MakeWriterZone();
    withLfo->modulations[0] = ModulatorSlot(7, 4, 1200, 0, 0);
    withLfo->modulations[1] = ModulatorSlot(8, 4, 1200, 0, 0);
    withLfo->modulations[2] = depth;
    withLfo->modulationCount = 3;
    made = Modulators(2, *withLfo);
    EXPECT_EQ(CountOf(made.internal, "<OvSS_IntMod "), 3);
    EXPECT_TRUE(Holds(made.external, ValueLine("intensity", "0.500000") + ValueLine("targetModIdx", "2")))
        << made.external;
}

// A zone with a low pass, and with or without a filter envelope, which
// its release of 0 keeps written.
std::unique_ptr<CVantrelStruct> LowPassZone(bool filterEnvelope)
{
    auto zone = MakeWriterZone();
    zone->filterOn = 1;
    zone->filterType = 0;
    zone->filterEnvOn = filterEnvelope ? 1 : 0;
    zone->filterRelease = 0.0f;
    return zone;
}

// An LFO that a controller takes to its depth at the controller's top swings
// its target as far there as the same amount swings it without one: on the
// volume by the amount's share, on the pitch by its cents (handed over in
// cents with a controller, in tenths of a cent without), on any other
// target by a tenth of the share. The controller's amount gives the depth
// where it has one, the slot's own where not.
TEST(GroupModulators, AControlledLfoAtItsTopSwingsAsFarAsAnUncontrolledOne)
{
    constexpr int Wheel = 2;
    struct Case {
        const char* target;
        int destination, amount, amountMin, amountRange, perCentUncontrolled;
        const char* depth;
    };
    const Case cases[] = {
        {"filterCutoff", 1, 64, -127, 255, 1, "0.050394"},
        {"filterCutoff", 1, -1000, -1000, 2001, 1, "-0.100000"},
        {"pan", 3, 127, -127, 255, 1, "0.100000"},
        {"pan", 3, 250, -1000, 2001, 1, "0.025000"},
        {"filterQ", 24, 500, -1000, 2001, 1, "0.050000"},
        {"volume", 2, 64, -127, 255, 1, "0.503937"},
        {"pitch", 4, 600, -2400, 4801, WriterLfoPitchAmountPerCent, "0.500000"},
    };
    for (const int dialect : {FirstGenerationDialect, CurrentDialect}) {
        for (const Case& c : cases) {
            for (const bool controlAmount : {true, false}) {
                SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.amount) + ", dialect " +
                             std::to_string(dialect) + (controlAmount ? ", control amount" : ", own amount"));
                const std::string written = ValueLine("target", c.target) + ValueLine("intensity", c.depth);
                auto plain = LowPassZone(false);
                plain->modulations[0] = ModulatorSlot(7, c.destination, c.amount * c.perCentUncontrolled,
                                                      c.amountMin * c.perCentUncontrolled,
                                                      (c.amountRange - 1) * c.perCentUncontrolled + 1);
                plain->modulationCount = 1;
                EXPECT_TRUE(Holds(Modulators(dialect, *plain).internal, written)) << Modulators(dialect, *plain).internal;
                auto controlled = LowPassZone(false);
                CMod slot = ModulatorSlot(7, c.destination, controlAmount ? 0 : c.amount, c.amountMin, c.amountRange);
                slot.controlSource = Wheel;
                if (controlAmount) {
                    slot.controlAmountMin = c.amountMin;
                    slot.controlAmountRange = c.amountRange;
                    slot.controlAmount = c.amount;
                }
                controlled->modulations[0] = slot;
                controlled->modulationCount = 1;
                const ModulatorBlocks made = Modulators(dialect, *controlled);
                EXPECT_TRUE(Holds(made.internal, written)) << made.internal;
                EXPECT_EQ(CountOf(made.external, ValueLine("target", "intensity_upper") +
                                                     ValueLine("intensity", "1.000000")),
                          1)
                    << made.external;
            }
        }
    }
}

// The stage times of destinations 8 to 10 drive the filter envelope, those
// of 5 to 7 the amplitude envelope, those of 11 to 13 the third envelope:
// each envelope's own modulator and every copy of it a slot gets, each of
// them alike, else nothing.
TEST(GroupModulators, StageTimesDriveEveryModulatorOfTheirEnvelope)
{
    constexpr int FilterEnvelope = 10, AmpEnvelope = 9, ThirdEnvelope = 11;
    struct Case {
        const char* what;
        bool filterEnvelope;
        int copies;
        int destination;
        std::vector<std::string> objects; // empty: no modulator for the slot
        int copySource = FilterEnvelope;
        bool ampEnvelope = true;
    };
    const Case cases[] = {
        {"own envelope, attack", true, 0, 8, {"0"}},
        {"own envelope and a copy, release", true, 1, 10, {"0", "2"}},
        {"own envelope, amplitude decay", true, 0, 6, {"1"}},
        {"copy, decay", false, 1, 9, {"1"}},
        {"two copies, attack", false, 2, 8, {"1", "2"}},
        {"own envelope and a copy, amplitude attack", true, 1, 5, {"1"}},
        {"none, attack", false, 0, 8, {}},
        {"amplitude envelope and a copy, attack", true, 1, 5, {"1", "2"}, AmpEnvelope},
        {"amplitude envelope and two copies, release", false, 2, 7, {"0", "1", "2"}, AmpEnvelope},
        {"amplitude copies, the filter's attack", true, 2, 8, {"0"}, AmpEnvelope},
        // The first modulator is then the filter envelope's, not the
        // amplitude envelope's.
        {"no amplitude envelope, decay", true, 0, 6, {}, FilterEnvelope, false},
        {"no amplitude envelope but a copy, decay", true, 1, 6, {"1"}, AmpEnvelope, false},
        // The third envelope has no modulator of its own: only its copies
        // play it, and without one the level's envelope (modulator 1)
        // must keep its times.
        {"third envelope copy, attack", true, 1, 11, {"2"}, ThirdEnvelope},
        {"third envelope copies, decay", true, 2, 12, {"2", "3"}, ThirdEnvelope},
        {"third envelope copy, no amplitude envelope, release", false, 1, 13, {"0"}, ThirdEnvelope, false},
        {"no third envelope, attack", true, 0, 11, {}},
        {"filter envelope copies, the third's release", true, 2, 13, {}},
        {"third envelope copies, the level's attack", true, 2, 5, {"1"}, ThirdEnvelope},
    };
    for (const Case& c : cases) {
        for (int dialect : {2, 3}) {
            SCOPED_TRACE(std::string(c.what) + ", dialect " + std::to_string(dialect));
            auto zone = LowPassZone(c.filterEnvelope);
            if (!c.ampEnvelope) {
                zone->ampEnvOn = 0;
                zone->ampAttack = 0.1f;
            }
            int used = 0;
            for (int copy = 0; copy < c.copies; ++copy)
                zone->modulations[used++] = ModulatorSlot(c.copySource, 4, 1200, 0, 0);
            // A scale of 5 steps from -2: amount 1 gives one modulator.
            zone->modulations[used++] = ModulatorSlot(1, c.destination, 1, -2, 5);
            zone->modulationCount = used;
            const ModulatorBlocks made = Modulators(dialect, *zone);
            const std::string stage = c.destination % 3 == 2 ? "ahdsr_attack"
                : c.destination % 3 == 0                     ? "ahdsr_decay"
                                                             : "ahdsr_release";
            const std::string key = dialect == 3 ? "targetObjIdx" : "targetModIdx";
            EXPECT_EQ(CountOf(made.external, ValueLine("target", stage)), int(c.objects.size())) << made.external;
            for (const std::string& object : c.objects)
                EXPECT_TRUE(Holds(made.external, ValueLine("target", stage) + ValueLine(key, object)))
                    << made.external;
        }
    }
}

// A stage time of an envelope written as a flexible shape whose reader
// named its stages scales the times of that stage's points (the module
// takes no attack, decay or release from such a shape); a shape written
// behind a first point of its start level has its times one point later.
// An envelope's copies are simple envelopes and keep their stage targets,
// as does a shape whose reader named no stages.
TEST(GroupModulators, StageTimesOfAFlexibleShapeDriveThePointsOfTheirStage)
{
    constexpr uint8_t A = CEnv::AttackStage, D = CEnv::DecayStage, R = CEnv::ReleaseStage, N = CEnv::NoStage;
    using Targets = std::vector<std::pair<std::string, std::string>>; // target, modulator
    struct Case {
        const char* what;
        bool filterShape; // else the amplitude envelope's
        int startLevel;
        std::vector<uint8_t> stages;
        int destination;
        Targets targets;
        bool copy = false;
    };
    const std::vector<uint8_t> sixStages = {A, A, D, D, R, N};
    const std::vector<uint8_t> fourStages = {A, N, D, R};
    const Case cases[] = {
        {"amplitude attack", false, 0, sixStages, 5, {{"zf3_time1", "0"}, {"zf3_time2", "0"}}},
        {"amplitude decay", false, 0, sixStages, 6, {{"zf3_time3", "0"}, {"zf3_time4", "0"}}},
        {"amplitude release", false, 0, sixStages, 7, {{"zf3_time5", "0"}}},
        {"amplitude attack from a start level", false, 40, sixStages, 5, {{"zf3_time2", "0"}, {"zf3_time3", "0"}}},
        {"amplitude release from a start level", false, 40, sixStages, 7, {{"zf3_time6", "0"}}},
        {"filter attack", true, 0, fourStages, 8, {{"zf3_time1", "0"}}},
        {"filter decay", true, 0, fourStages, 9, {{"zf3_time3", "0"}}},
        {"filter release", true, 0, fourStages, 10, {{"zf3_time4", "0"}}},
        {"filter attack beside a copy", true, 0, fourStages, 8, {{"zf3_time1", "0"}, {"ahdsr_attack", "2"}}, true},
        {"a shape of no stages", false, 0, {}, 6, {{"ahdsr_decay", "0"}}},
    };
    for (const Case& c : cases) {
        for (int dialect : {2, 3}) {
            SCOPED_TRACE(std::string(c.what) + ", dialect " + std::to_string(dialect));
            auto zone = LowPassZone(c.filterShape);
            CEnv& shape = zone->envelopes[c.filterShape ? CVantrelStruct::FilterEnvelope : CVantrelStruct::AmpEnvelope];
            shape.pointCount = static_cast<int>(c.filterShape ? fourStages.size() : sixStages.size());
            shape.lastPoint = shape.pointCount - 2;
            shape.levels[0] = c.startLevel;
            for (int k = 0; k < shape.pointCount; ++k) {
                shape.levels[static_cast<std::size_t>(k) + 1] = k < shape.lastPoint ? 100 - 10 * k : 0;
                shape.times[static_cast<std::size_t>(k)] = 0.1f * static_cast<float>(k + 1);
            }
            std::copy(c.stages.begin(), c.stages.end(), shape.stages.begin());
            (c.filterShape ? zone->filterEnvUseShape : zone->ampEnvUseShape) = 1;
            int used = 0;
            if (c.copy)
                zone->modulations[used++] = ModulatorSlot(10, 4, 1200, 0, 0);
            zone->modulations[used++] = ModulatorSlot(1, c.destination, 1, -2, 5);
            zone->modulationCount = used;
            const ModulatorBlocks made = Modulators(dialect, *zone);
            const std::string key = dialect == 3 ? "targetObjIdx" : "targetModIdx";
            EXPECT_EQ(CountOf(made.external, "<V name=\"target\" value=\"zf3_time") +
                          CountOf(made.external, "<V name=\"target\" value=\"ahdsr_"),
                      int(c.targets.size()))
                << made.external;
            for (const auto& [target, object] : c.targets)
                EXPECT_TRUE(Holds(made.external, ValueLine("target", target) + ValueLine(key, object)))
                    << made.external;
        }
    }
}

// The intensities of the external modulators on the target, in order.
std::vector<std::string> TargetIntensities(const std::string& external, const std::string& target)
{
    std::vector<std::string> found;
    const std::string line = "<V name=\"intensity\" value=\"";
    for (std::size_t at = external.find("ExtMod index="); at != std::string::npos;) {
        const std::size_t next = external.find("ExtMod index=", at + 1);
        const std::string modulator = external.substr(at, next == std::string::npos ? next : next - at);
        if (Holds(modulator, ValueLine("target", target))) {
            const std::size_t from = modulator.find(line);
            found.push_back(from == std::string::npos
                                ? "none"
                                : modulator.substr(from + line.size(),
                                                   modulator.find('"', from + line.size()) - from - line.size()));
        }
        at = next;
    }
    return found;
}

// A stage time plays the sign and depth of its routing: the module scales
// the stage by a factor that falls from 1 where the source leaves it alone
// to 1 - |depth| at the other end, the sign saying which end that is. Each
// pass takes at most 0.8 of what is left of the amount, of the amount's
// sign; a controller's passes are negated, its table falling. Without its
// line the module took a depth of 1, so a stage time without a controller
// played at full depth the one way round whatever its routing said.
TEST(GroupModulators, AStageTimePlaysItsRoutingsSignAndDepthOnEveryPass)
{
    struct Case {
        const char* what;
        int source;
        int destination;
        int amount; // on a scale of 5 steps from -2: half the amount
        bool shape; // the amplitude envelope a flexible shape of named stages
        std::string target;
        std::vector<std::string> intensities;
    };
    const Case cases[] = {
        {"velocity lengthening the attack", 1, 5, 1, false, "ahdsr_attack", {"0.500000"}},
        {"velocity shortening the attack", 1, 5, -1, false, "ahdsr_attack", {"-0.500000"}},
        {"velocity past the deepest pass", 1, 7, -2, false, "ahdsr_release", {"-0.800000"}},
        {"two passes of velocity", 1, 6, 3, false, "ahdsr_decay", {"0.800000", "0.500000"}},
        {"velocity onto a shape's attack", 1, 5, -1, true, "zf3_time1", {"-0.500000"}},
        {"three passes of a controller", 300, 5, 5, false, "ahdsr_attack", {"-0.800000", "-0.800000", "-0.500000"}},
    };
    for (const Case& c : cases) {
        for (int dialect : {2, 3}) {
            SCOPED_TRACE(std::string(c.what) + ", dialect " + std::to_string(dialect));
            auto zone = MakeWriterZone();
            if (c.shape) {
                CEnv& shape = zone->envelopes[CVantrelStruct::AmpEnvelope];
                shape.pointCount = 3;
                shape.lastPoint = 2;
                shape.levels = {0, 127, 127, 0};
                shape.times = {0.5f, 0.1f, 0.3f};
                shape.stages = {CEnv::AttackStage, CEnv::DecayStage, CEnv::ReleaseStage};
                zone->ampEnvUseShape = 1;
            }
            zone->modulations[0] = ModulatorSlot(c.source, c.destination, c.amount, -2, 5);
            zone->modulationCount = 1;
            const ModulatorBlocks made = Modulators(dialect, *zone);
            EXPECT_EQ(TargetIntensities(made.external, c.target), c.intensities) << made.external;
        }
    }
}

// A filter envelope at the top at once and held there moves nothing and
// is left out, by its simple values; a flexible shape is left out only
// where it does not move in between either (a dip of no time moves
// nothing).
TEST(GroupModulators, AFilterShapeIsLeftOutOnlyWhereItHoldsTheTop)
{
    struct Case {
        const char* what;
        std::array<int, 5> levels; // the start and the four up to the held one
        std::array<float, 4> times;
        bool written;
    };
    const Case cases[] = {
        {"held at the top", {127, 127, 127, 127, 127}, {0.2f, 0.2f, 0.2f, 0.2f}, false},
        {"at the top at once", {0, 127, 127, 127, 127}, {0.0f, 0.2f, 0.2f, 0.2f}, false},
        {"a dip of no time", {127, 127, 0, 127, 127}, {0.2f, 0.0f, 0.0f, 0.2f}, false},
        {"a dip between", {127, 127, 0, 127, 127}, {0.0f, 0.3f, 0.3f, 0.0f}, true},
        {"a fall to the held top", {0, 127, 40, 40, 127}, {0.0f, 0.2f, 0.2f, 0.2f}, true},
    };
    for (const Case& c : cases) {
        for (int dialect : {2, 3}) {
            SCOPED_TRACE(std::string(c.what) + ", dialect " + std::to_string(dialect));
            auto zone = LowPassZone(true);
            zone->filterAttack = 0.0f;
            zone->filterSustain = 127;
            zone->filterRelease = 0.5f;
            zone->filterEnvUseShape = 1;
            CEnv& shape = zone->envelopes[CVantrelStruct::FilterEnvelope];
            shape.pointCount = 6;
            shape.lastPoint = 4;
            std::copy(c.levels.begin(), c.levels.end(), shape.levels.begin());
            std::copy(c.times.begin(), c.times.end(), shape.times.begin());
            shape.times[4] = 0.5f;
            const ModulatorBlocks made = Modulators(dialect, *zone);
            EXPECT_EQ(Holds(made.internal, ValueLine("target", "filterCutoff")), c.written) << made.internal;
        }
    }
}

// A shape the reader shaped segment by segment may have more segments than
// the module names point times for; a stage that lies wholly past them has
// nothing to drive, and no stage target either, which the module applies to
// simple envelopes only.
TEST(GroupModulators, AStagePastThePointsTheModuleTimesWritesNothing)
{
    for (int dialect : {2, 3}) {
        SCOPED_TRACE(dialect);
        auto zone = MakeWriterZone();
        CEnv& shape = zone->envelopes[CVantrelStruct::AmpEnvelope];
        shape.ownSegments = true;
        shape.pointCount = 10;
        shape.lastPoint = 9;
        for (std::size_t k = 0; k < 10; ++k) {
            shape.times[k] = 0.1f;
            shape.targets[k] = k < 9 ? 1.0 : 0.0;
            shape.curves[k] = 1.0;
            shape.stages[k] = k < 2 ? CEnv::AttackStage : k < 9 ? CEnv::DecayStage : CEnv::ReleaseStage;
        }
        zone->ampEnvUseShape = 1;
        zone->modulations[0] = ModulatorSlot(1, 7, 1, -2, 5);
        zone->modulations[1] = ModulatorSlot(1, 5, 1, -2, 5);
        zone->modulationCount = 2;
        const std::string log = ToOsPath(SessionLogPath());
        FlushSessionLog();
        const std::size_t logged = log.empty() ? 0 : ReadBytes(log).size();
        const ModulatorBlocks made = Modulators(dialect, *zone);
        FlushSessionLog();
        EXPECT_EQ(CountOf(made.external, "<V name=\"target\" value=\"ahdsr_"), 0) << made.external;
        // The attack, within the first eight points, still drives them.
        EXPECT_EQ(CountOf(made.external, "<V name=\"target\" value=\"zf3_time"), 2) << made.external;
        // The dropped release says so in the session log; the attack does not.
        const std::string written = ReadBytes(ToOsPath(SessionLogPath())).substr(logged);
        EXPECT_NE(written.find("Modulation of destination 7 dropped: its envelope's shape has no point of that stage "
                               "whose time the module scales"),
                  std::string::npos)
            << written;
        EXPECT_EQ(written.find("Modulation of destination 5 dropped"), std::string::npos) << written;
    }
}

// The third envelope's stage times as each format's mapper routes them,
// beside the routings that give the envelope its copies (where the format
// has any): S5000 (its velocity row, the envelope on the cutoff by a "mods"
// byte), Ensoniq (its velocity row, the envelope on the pitch), E4 (cords
// onto each stage, the envelope on the cutoff), MachFive, NN-XT and drum
// kits (stage rows, but nothing that plays the envelope). Every copy takes
// the routing; without a copy it is dropped with its log line, and never
// does it move the level's envelope (modulator 1).
TEST(GroupModulators, ThirdEnvelopeStageTimesOfEachFormatDriveItsCopies)
{
    constexpr int Third = 11, Velocity = 1, Wheel = 2, Key = 6, Cutoff = 1, Pitch = 4;
    struct Case {
        const char* format;
        std::vector<CMod> copies;
        CMod stage;
        std::vector<std::string> objects; // empty: dropped
    };
    const Case cases[] = {
        {"S5000, attack", {ModulatorSlot(Third, Cutoff, 50, -100, 201)}, ModulatorSlot(Velocity, 11, 40, -100, 201),
         {"2"}},
        {"S5000 without a copy, attack", {}, ModulatorSlot(Velocity, 11, -60, -100, 201), {}},
        {"Ensoniq, attack", {ModulatorSlot(Third, Pitch, 90, -127, 255)}, ModulatorSlot(Velocity, 11, -40, -127, 255),
         {"2"}},
        {"E4, attack", {ModulatorSlot(Third, Cutoff, 64, -127, 255)}, ModulatorSlot(Velocity, 11, 64, -127, 255),
         {"2"}},
        {"E4, two copies, decay",
         {ModulatorSlot(Third, Cutoff, 64, -127, 255), ModulatorSlot(Third, Pitch, 30, -127, 255)},
         ModulatorSlot(Wheel, 12, 64, -127, 255),
         {"2", "3"}},
        {"E4, release", {ModulatorSlot(Third, Pitch, 30, -127, 255)}, ModulatorSlot(Velocity, 13, -64, -127, 255),
         {"2"}},
        {"MachFive, attack", {}, ModulatorSlot(Velocity, 11, 64, -127, 255), {}},
        {"MachFive, release by the key", {}, ModulatorSlot(Key, 13, 40, -127, 255), {}},
        {"NN-XT, decay", {}, ModulatorSlot(Velocity, 12, 50, -100, 201), {}},
        {"drum kit, release", {}, ModulatorSlot(Wheel, 13, 50, -100, 201), {}},
    };
    for (const Case& c : cases) {
        for (int dialect : {2, 3}) {
            SCOPED_TRACE(std::string(c.format) + ", dialect " + std::to_string(dialect));
            auto zone = LowPassZone(true);
            int used = 0;
            for (const CMod& copy : c.copies)
                zone->modulations[used++] = copy;
            zone->modulations[used++] = c.stage;
            zone->modulationCount = used;
            const std::string log = ToOsPath(SessionLogPath());
            FlushSessionLog();
            const std::size_t logged = log.empty() ? 0 : ReadBytes(log).size();
            const ModulatorBlocks made = Modulators(dialect, *zone);
            FlushSessionLog();
            const std::string stage = c.stage.destination == 11 ? "ahdsr_attack"
                : c.stage.destination == 12                     ? "ahdsr_decay"
                                                                : "ahdsr_release";
            const std::string key = dialect == 3 ? "targetObjIdx" : "targetModIdx";
            EXPECT_EQ(CountOf(made.external, ValueLine("target", stage)), int(c.objects.size())) << made.external;
            for (const std::string& object : c.objects)
                EXPECT_TRUE(Holds(made.external, ValueLine("target", stage) + ValueLine(key, object)))
                    << made.external;
            const bool dropLogged =
                ReadBytes(ToOsPath(SessionLogPath())).find("Third envelope stage modulation dropped: the group has "
                                                           "no third envelope",
                                                           logged) != std::string::npos;
            EXPECT_EQ(dropLogged, c.objects.empty());
        }
    }
}

// The sources of a block's external modulators, by their index attribute.
std::vector<std::pair<int, std::string>> ExternalSources(const std::string& block, int dialect)
{
    const std::string open = dialect == 3 ? "<V2_ExtMod index=\"" : "<OvSS_ExtMod index=\"";
    const std::string source = "<V name=\"source\" value=\"";
    std::vector<std::pair<int, std::string>> found;
    for (std::size_t at = block.find(open); at != std::string::npos;) {
        const std::size_t next = block.find(open, at + 1);
        const std::string element = block.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const std::size_t named = element.find(source);
        const std::size_t from = named + source.size();
        found.emplace_back(std::atoi(element.c_str() + open.size()),
                           named == std::string::npos ? "" : element.substr(from, element.find('"', from) - from));
        at = next;
    }
    return found;
}

// The sources of the velocity's modulator and of the bend's ranges after it.
std::vector<std::string> VelocityAndBends(int ranges)
{
    std::vector<std::string> sources(std::size_t(ranges) + 1, "pitchBend");
    sources.front() = "velocity";
    return sources;
}

// A group loads 32 external modulators and leaves out any past them. The
// slots' modulators leave room for those every note plays by, written
// after them (the velocity's, each bend range's share, the key tracking's):
// a slot whose modulators do not fit whole is dropped with a log line.
TEST(GroupModulators, SlotsLeaveTheVelocityBendAndKeyTrackingTheirModulators)
{
    constexpr int AfterTouch = 3, Pan = 3, AmpEnvelope = 9, Wheel = 2;
    struct Case {
        const char* what;
        int panSlots;
        float bend;
        bool keyTracking;
        int ampCopies;      // slots of the amplitude envelope, each with its control modulator
        bool attackRouting; // a velocity routing onto the attack, one modulator for each of its envelopes
        int keptPanSlots;
        std::vector<std::string> last; // the sources of the modulators written last
        bool velocityToCutoff = false;  // a filter and velocity onto its cutoff
        int lfoDepthRoutings = 0;       // wheel routings onto the LFO's depth, after the pan slots
        int droppedOthers = 0;          // slots other than the pan slots and the attack dropped
    };
    const Case cases[] = {
        {"velocity and one bend", 40, 2.0f, false, 0, false, 30, {"velocity", "pitchBend"}},
        {"velocity, two bends and the key tracking", 40, 24.0f, true, 0, false, 28,
         {"velocity", "pitchBend", "pitchBend", "keyPos"}},
        {"room to spare", 10, 2.0f, false, 0, false, 10, {"velocity", "pitchBend"}},
        {"just fitting", 30, 2.0f, false, 0, false, 30, {"velocity", "pitchBend"}},
        // Two controls and 27 slots leave one modulator for the attack's
        // three: it is dropped whole, and a later slot that fits is kept.
        {"an attack routing that does not fit whole", 28, 2.0f, false, 2, true, 28, {"velocity", "pitchBend"}},
        {"velocity onto the cutoff as well", 40, 2.0f, false, 0, false, 29, {"velocity", "velocity", "pitchBend"},
         true},
        // Each envelope copy comes with its control modulator: the copy
        // past the room is not written. Seventeen bend ranges and the
        // velocity leave fourteen for the fifteen copies the internal
        // modulators hold beside the amplitude envelope.
        {"envelope copies past the room", 0, 204.0f, false, 15, false, 0, VelocityAndBends(17), false, 0, 1},
        // A routing onto the depth of the LFO the writer makes takes one.
        {"LFO depth routings past the room", 29, 2.0f, false, 0, false, 29, {"velocity", "pitchBend"}, false, 2, 1},
    };
    for (const Case& c : cases) {
        for (int dialect : {2, 3}) {
            SCOPED_TRACE(std::string(c.what) + ", dialect " + std::to_string(dialect));
            auto zone = c.velocityToCutoff ? LowPassZone(false) : MakeWriterZone();
            if (c.velocityToCutoff)
                zone->velocityToCutoff = 40;
            zone->pitchBendUp = zone->pitchBendDown = c.bend;
            if (c.keyTracking) {
                zone->keyTracking = 1;
                zone->keyTrackingAmount = 50;
            }
            int used = 0;
            for (int copy = 0; copy < c.ampCopies; ++copy)
                zone->modulations[used++] = ModulatorSlot(AmpEnvelope, 4, 1200, 0, 0);
            for (int pan = 0; pan < c.panSlots; ++pan) {
                if (c.attackRouting && pan == c.panSlots - 1)
                    zone->modulations[used++] = ModulatorSlot(1, 5, 1, -2, 5);
                // A scale of 5 steps from -2: amount 1 gives one modulator.
                zone->modulations[used++] = ModulatorSlot(AfterTouch, Pan, 1, -2, 5);
            }
            for (int lfo = 0; lfo < c.lfoDepthRoutings; ++lfo)
                zone->modulations[used++] = ModulatorSlot(Wheel, ModDestinationLfoDepth, 1, -2, 5);
            zone->modulationCount = used;
            const std::string log = ToOsPath(SessionLogPath());
            FlushSessionLog();
            const std::size_t logged = log.empty() ? 0 : ReadBytes(log).size();
            const ModulatorBlocks made = Modulators(dialect, *zone);
            FlushSessionLog();
            const std::vector<std::pair<int, std::string>> sources = ExternalSources(made.external, dialect);
            ASSERT_LE(sources.size(), 32u);
            for (std::size_t i = 0; i < sources.size(); ++i)
                EXPECT_EQ(sources[i].first, int(i));
            int kept = 0;
            for (const auto& [index, source] : sources)
                kept += source == "monoAfterTouch" ? 1 : 0;
            EXPECT_EQ(kept, c.keptPanSlots);
            ASSERT_GE(sources.size(), c.last.size());
            for (std::size_t i = 0; i < c.last.size(); ++i)
                EXPECT_EQ(sources[sources.size() - c.last.size() + i].second, c.last[i]);
            EXPECT_EQ(CountOf(made.external, ValueLine("target", "ahdsr_attack")), 0);
            const std::string written = ReadBytes(ToOsPath(SessionLogPath())).substr(logged);
            const int dropped = c.panSlots - c.keptPanSlots + (c.attackRouting ? 1 : 0) + c.droppedOthers;
            EXPECT_EQ(CountOf(written, "external modulators are taken"), dropped);
        }
    }
}

// The index attributes of a block's elements of the name.
std::vector<int> ElementIndices(const std::string& block, const std::string& element)
{
    const std::string open = "<" + element + " index=\"";
    std::vector<int> found;
    for (std::size_t at = block.find(open); at != std::string::npos; at = block.find(open, at + 1))
        found.push_back(std::atoi(block.c_str() + at + open.size()));
    return found;
}

// The values of every line of the key in the block.
std::vector<int> KeyValues(const std::string& block, const std::string& key)
{
    const std::string line = "<V name=\"" + key + "\" value=\"";
    std::vector<int> found;
    for (std::size_t at = block.find(line); at != std::string::npos; at = block.find(line, at + 1))
        found.push_back(std::atoi(block.c_str() + at + line.size()));
    return found;
}

// A group loads 16 internal modulators and leaves out any past them, and
// with them what the external modulators route there. The envelopes and
// the glide come first; a slot whose internal modulator would lie past
// them is dropped whole with a log line: its control or share modulator,
// a stage routing onto its copy and a routing onto the depth of a pitch
// LFO the writer would make for it go with it.
TEST(GroupModulators, SlotsPastTheSixteenInternalModulatorsAreDroppedWhole)
{
    constexpr int Lfo = 7, SecondLfo = 8, AmpCopy = 9, FilterCopy = 10, ThirdCopy = 11, Pitch = 4, Wheel = 2;
    const CMod lfo = ModulatorSlot(Lfo, Pitch, 1200, 0, 0);
    CMod controlled = ModulatorSlot(SecondLfo, Pitch, 600, 0, 0);
    controlled.controlSource = 257;
    CMod tabled = ModulatorSlot(Wheel, ModDestinationLfoDepth, 1, -2, 5);
    tabled.SetPoints({0, 0, 30, 60, 90, 127}, {10, 20, 64, 100, 127, 127}, {});
    auto copies = [](int count, const CMod& slot) { return std::vector<CMod>(std::size_t(count), slot); };
    auto joined = [](std::vector<std::vector<CMod>> runs) {
        std::vector<CMod> all;
        for (const auto& run : runs)
            all.insert(all.end(), run.begin(), run.end());
        return all;
    };
    struct Case {
        const char* what;
        bool envelopesAndGlide; // a filter envelope and a glide before the amplitude envelope's slots
        std::vector<CMod> slots;
        int internalWritten;
        int dropped;
        int depthModulators; // external modulators onto an internal modulator's depth
        bool thirdStageDropped = false;
    };
    const Case cases[] = {
        {"LFO copies past the room", false, copies(20, lfo), 16, 5, 0},
        {"filter-envelope copies after both envelopes and the glide", true,
         copies(16, ModulatorSlot(FilterCopy, Pitch, 1200, 0, 0)), 16, 3, 13},
        {"a controlled LFO past the room", false, joined({copies(15, lfo), {controlled}}), 16, 1, 0},
        {"routings onto the depth of a pitch LFO that has no room", false,
         joined({copies(15, ModulatorSlot(AmpCopy, Pitch, 1200, 0, 0)),
                 {ModulatorSlot(Wheel, ModDestinationLfoDepth, 1, -2, 5), tabled}}),
         16, 2, 15},
        {"a third envelope's copy and its stage routing past the room", false,
         joined({copies(15, lfo), {ModulatorSlot(ThirdCopy, Pitch, 1200, 0, 0), ModulatorSlot(1, 11, 40, -100, 201)}}),
         16, 1, 0, true},
        {"room to spare", false, joined({copies(5, lfo), copies(2, ModulatorSlot(AmpCopy, Pitch, 1200, 0, 0))}), 8, 0,
         2},
        // Destination 14 has no name in the module: such copies would drive
        // nothing, and take the room of the LFOs after them.
        {"envelope copies aimed at nothing", false,
         joined({copies(2, ModulatorSlot(AmpCopy, 14, 1200, 0, 0)), {ModulatorSlot(FilterCopy, 14, 1200, 0, 0)},
                 copies(15, lfo)}),
         16, 0, 0},
    };
    for (const Case& c : cases) {
        for (int dialect : {2, 3}) {
            SCOPED_TRACE(std::string(c.what) + ", dialect " + std::to_string(dialect));
            auto zone = LowPassZone(c.envelopesAndGlide);
            if (c.envelopesAndGlide) {
                zone->glideOn = 1;
                zone->glideTime = 0.2f;
            }
            for (std::size_t i = 0; i < c.slots.size(); ++i)
                zone->modulations[i] = c.slots[i];
            zone->modulationCount = int(c.slots.size());
            const std::string log = ToOsPath(SessionLogPath());
            FlushSessionLog();
            const std::size_t logged = log.empty() ? 0 : ReadBytes(log).size();
            const ModulatorBlocks made = Modulators(dialect, *zone);
            FlushSessionLog();
            const std::string prefix = dialect == 3 ? "V2_" : "OvSS_";
            std::vector<int> internal = ElementIndices(made.internal, prefix + "IntMod");
            ASSERT_EQ(int(internal.size()), c.internalWritten) << made.internal;
            std::sort(internal.begin(), internal.end());
            for (std::size_t i = 0; i < internal.size(); ++i)
                EXPECT_EQ(internal[i], int(i));
            const std::vector<int> objects = KeyValues(made.external, dialect == 3 ? "targetObjIdx" : "targetModIdx");
            for (const int object : objects)
                EXPECT_LT(object, 16) << made.external;
            EXPECT_EQ(CountOf(made.external, ValueLine("target", "intensity")) +
                          CountOf(made.external, ValueLine("target", "intensity_upper")),
                      c.depthModulators)
                << made.external;
            EXPECT_EQ(CountOf(made.external, ValueLine("target", "ahdsr_attack")), 0);
            const std::string written = ReadBytes(ToOsPath(SessionLogPath())).substr(logged);
            EXPECT_EQ(CountOf(written, "dropped: the group's 16 internal modulators are taken"), c.dropped);
            EXPECT_EQ(CountOf(written, "Third envelope stage modulation dropped"), c.thirdStageDropped ? 1 : 0);
        }
    }
}

// A depth destination drives the depth of the modulator it names: 15 the
// last LFO (a new one when there is none), 16 a share of the last LFO's
// depth (the upper intensity) likewise, 18 the second LFO, 19 a share of
// the second LFO's depth, 20 the amplitude envelope, 21 the filter envelope (its own, else the first copy
// of it a slot gets), 22 the third envelope. A group without that modulator
// gets no modulator for the slot, which would drive nothing.
TEST(GroupModulators, DepthDestinationsDriveTheirModulators)
{
    struct Case {
        const char* what;
        bool filterEnvelope;
        std::vector<int> internalSources; // one slot each, on the pitch
        int destination;
        const char* object; // nullptr: no modulator for the slot
        int namelessSlot = -1; // this one of them on a nameless destination
        const char* target = "intensity";
        const char* intensity = "0.500000";
    };
    const Case cases[] = {
        // The pitch LFO written for it has no depth of its own.
        {"first LFO, none written", true, {}, 15, "2", -1, "intensity_upper", "1.000000"},
        {"first LFO's share, none written", true, {}, 16, "2", -1, "intensity_upper"},
        {"the last LFO's share", true, {8, 7}, 16, "3", -1, "intensity_upper"},
        {"second LFO", true, {7, 8}, 18, "3"},
        {"second LFO before the first", false, {8, 7}, 18, "1"},
        {"second LFO, only the first", true, {7}, 18, nullptr},
        // A modulator on a nameless target drives nothing once loaded.
        {"second LFO, its first copy nameless", true, {8, 8}, 18, "3", 0},
        {"second LFO, its only copy nameless", true, {8}, 18, nullptr, 0},
        {"second LFO's share, a last LFO after it", true, {8, 7}, 19, "2", -1, "intensity_upper"},
        {"second LFO's share, its first copy", false, {7, 8, 8}, 19, "2", -1, "intensity_upper"},
        {"second LFO's share, only the first", true, {7}, 19, nullptr},
        {"amplitude envelope", true, {}, 20, "1"},
        {"amplitude envelope, no filter envelope", false, {7}, 20, "0"},
        {"filter envelope", true, {10}, 21, "0"},
        {"filter envelope copy", false, {7, 10, 10}, 21, "2"},
        {"no filter envelope", false, {7, 9}, 21, nullptr},
        {"third envelope", true, {7, 11, 11}, 22, "3"},
        {"no third envelope", true, {10}, 22, nullptr},
    };
    for (const Case& c : cases) {
        for (int dialect : {2, 3}) {
            SCOPED_TRACE(std::string(c.what) + ", dialect " + std::to_string(dialect));
            auto zone = LowPassZone(c.filterEnvelope);
            // Only the slot's own external modulator.
            zone->velocityToVolume = 0;
            zone->pitchBendUp = zone->pitchBendDown = 0.0f;
            int used = 0;
            for (int source : c.internalSources) {
                // Destination 17 has no name.
                const int destination = used == c.namelessSlot ? 17 : 4;
                zone->modulations[used++] = ModulatorSlot(source, destination, 1200, 0, 0);
            }
            // A scale of 5 steps from -2: amount 1 gives 0.5.
            zone->modulations[used++] = ModulatorSlot(1, c.destination, 1, -2, 5);
            zone->modulationCount = used;
            const ModulatorBlocks made = Modulators(dialect, *zone);
            // An envelope slot brings a control modulator of no source.
            const std::string velocity = ValueLine("source", "velocity");
            if (c.object == nullptr) {
                EXPECT_FALSE(Holds(made.external, velocity)) << made.external;
                continue;
            }
            EXPECT_EQ(CountOf(made.external, velocity), 1) << made.external;
            const std::string key = dialect == 3 ? "targetObjIdx" : "targetModIdx";
            EXPECT_TRUE(Holds(made.external, ValueLine("target", c.target) + ValueLine("intensity", c.intensity) +
                                                 ValueLine(key, c.object)))
                << made.external;
        }
    }
}

TEST(GroupModulators, StageTimesFromControllersAndInvertedAmounts)
{
    auto zone = MakeWriterZone();
    CMod slot = ModulatorSlot(300, 6, 3, 0, 3);
    slot.baseTime = 1.5f;
    zone->modulations[0] = slot;
    zone->modulationCount = 1;
    ModulatorBlocks first = Modulators(2, *zone);
    EXPECT_TRUE(Holds(first.external, ValueLine("targetModIdx", "0")));
    EXPECT_TRUE(Holds(first.external, "<ModTable version=\"0.0\">\r\n<V name=\"t0\" value=\"1\" />"));
    EXPECT_TRUE(Holds(first.external, ValueLine("ccNumber", "44")));
    EXPECT_TRUE(Holds(first.internal, "<V name=\"decay\" value=\"1500.000000\" />"));
    EXPECT_TRUE(Holds(first.internal, "<Envelope type=\"ahdsr\" version=\"0.60\">"));

    auto inverted = MakeWriterZone();
    CMod table = ModulatorSlot(258, 3, 2, 0, 3);
    table.SetPoints({0, 0, 50, 60, 70, 127}, {0, 0, 20, 30, 40, 127}, {});
    table.invertAmount = 1;
    inverted->modulations[0] = table;
    inverted->modulationCount = 1;
    // Only the slot's own modulator: a velocity depth would bring its table.
    inverted->velocityToVolume = 0;
    std::string text = Modulators(3, *inverted).external;
    EXPECT_TRUE(Holds(text, ValueLine("intensity", "-2.000000")));
    EXPECT_TRUE(Holds(text, ValueLine("intensity", "-1.000000")));
    EXPECT_FALSE(Holds(text, "<ModTable"));
}

// The value of the key in the internal modulator of the index.
std::string ModulatorValue(const std::string& block, const std::string& element, int index, const std::string& key)
{
    const std::size_t at = block.find("<" + element + " index=\"" + std::to_string(index) + "\"");
    if (at == std::string::npos)
        return "no modulator";
    const std::string modulator = block.substr(at, block.find("</" + element + ">", at) - at);
    const std::string line = "<V name=\"" + key + "\" value=\"";
    const std::size_t found = modulator.find(line);
    if (found == std::string::npos)
        return "no " + key;
    const std::size_t from = found + line.size();
    return modulator.substr(from, modulator.find('"', from) - from);
}

// A controller scales the time of the envelope stage it drives. Without a
// base the mapper gives, the stage keeps the envelope's own time (the
// first generation wrote 0 there, so the stage took no time whatever the
// controller did); a base goes into the stage of the envelope the routing
// drives, in the first generation only, and never into another envelope.
TEST(GroupModulators, AControllersStageTimeScalesTheEnvelopesOwnTimeOrItsBase)
{
    struct Stage {
        int index;
        const char* key;
        const char* firstGeneration;
        const char* current;
    };
    struct Case {
        const char* what;
        bool filterEnvelope;
        int destination;
        float base;
        std::vector<Stage> stages;
    };
    const Case cases[] = {
        {"amplitude decay, no base", false, 6, 0.0f, {{0, "decay", "500.000000", "500.000000"}}},
        {"amplitude release, no base", false, 7, 0.0f, {{0, "release", "300.000000", "300.000000"}}},
        {"amplitude decay with a base", false, 6, 1.5f, {{0, "decay", "1500.000000", "500.000000"}}},
        {"amplitude decay with a base after a filter envelope",
         true,
         6,
         1.5f,
         {{1, "decay", "1500.000000", "500.000000"}, {0, "decay", "500.000000", "500.000000"}}},
        {"filter decay, no base", true, 9, 0.0f, {{0, "decay", "500.000000", "500.000000"}}},
        {"filter decay with a base",
         true,
         9,
         1.5f,
         {{0, "decay", "1500.000000", "500.000000"}, {1, "decay", "500.000000", "500.000000"}}},
    };
    for (const Case& c : cases) {
        for (int dialect : {2, 3}) {
            SCOPED_TRACE(std::string(c.what) + ", dialect " + std::to_string(dialect));
            auto zone = LowPassZone(c.filterEnvelope);
            // Controller 44 on a scale of 3 steps from 0.
            CMod slot = ModulatorSlot(300, c.destination, 3, 0, 3);
            slot.baseTime = c.base;
            zone->modulations[0] = slot;
            zone->modulationCount = 1;
            const ModulatorBlocks made = Modulators(dialect, *zone);
            EXPECT_TRUE(Holds(made.external, ValueLine("ccNumber", "44"))) << made.external;
            const std::string element = dialect == 3 ? "V2_IntMod" : "OvSS_IntMod";
            for (const Stage& stage : c.stages)
                EXPECT_EQ(ModulatorValue(made.internal, element, stage.index, stage.key),
                          dialect == 3 ? stage.current : stage.firstGeneration)
                    << "modulator " << stage.index << "'s " << stage.key;
        }
    }
}

// Reads each modulator's first target as the module's readers take it: the
// first generation from the modulator's own "target", "intensity" and
// "targetModIdx" values (the last of equal keys counts), a target on the
// filter then bound to the group's filter slot; the current dialect from its
// first target block only, where the object is "targetObjIdx". Prints the
// modulators whose targets differ, then counts.
const char* const TargetReading = R"(
import xml.etree.ElementTree as ET
def targets(mod, current):
    object_key = 'targetObjIdx' if current else 'targetModIdx'
    found = {'target': '-', 'intensity': '1', object_key: '-1'}
    block = mod.find('Targets/Target') if current else mod
    for v in ([] if block is None else block.findall('V')):
        if v.get('name') in found:
            found[v.get('name')] = v.get('value')
    return (found['target'], int(found[object_key]), float(found['intensity']))
def modulators(text, current, filter_slot):
    root = ET.fromstring(bytes.fromhex(text).decode())
    out = []
    dropped = set()
    for mod in root.iter():
        if mod.tag.endswith(('IntMod', 'ExtMod')):
            name = '%s %s' % (mod.tag[-6:], mod.get('index'))
            target = targets(mod, current)
            if not current and target[0] in ('filterCutoff', 'filterQ'):
                # Bound to the group's filter; without one the target, and
                # the modulator it was the only target of, goes.
                if filter_slot < 0:
                    if name.startswith('IntMod'):
                        dropped.add(int(mod.get('index')))
                    continue
                target = (target[0], filter_slot, target[2])
            out.append((name, target))
    # A modulator driving a depth of a dropped one goes with it.
    return [(n, t) for n, t in out
            if not (n.startswith('ExtMod') and t[0] in ('intensity', 'intensity_upper') and t[1] in dropped)]
compared = objects = 0
for number, line in enumerate(open(groups).read().split()):
    first, current, filter_slot = line.split(',')
    a, b = modulators(first, False, int(filter_slot)), modulators(current, True, int(filter_slot))
    if len(a) != len(b):
        print('group %d: %d modulators, %d in the current dialect' % (number, len(a), len(b)))
        continue
    for (name, x), (_, y) in zip(a, b):
        compared += 1
        objects += x[1] >= 0
        if x != y:
            print('group %d %s: %s, in the current dialect %s' % (number, name, x, y))
print('%d targets, %d with an object' % (compared, objects))
)";

std::string GroupTextHex(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Both dialects of a group load into the same targets: tag, object and
// intensity, for every modulator the varied zones and a few chosen slots
// make (control modulators of LFOs and envelopes, the pitch LFO an LFO
// depth makes, stage times from a controller).
TEST(GroupModulators, BothDialectsGiveTheSameTargets)
{
    CMod controlled = ModulatorSlot(8, 4, 600, 0, 0);
    controlled.controlSource = 257;
    CMod envelope = ModulatorSlot(10, 3, 64, 0, 128);
    CMod stage = ModulatorSlot(300, 6, 3, 0, 3);
    stage.baseTime = 1.5f;
    const std::vector<std::vector<CMod>> chosen = {
        {controlled}, {envelope}, {ModulatorSlot(258, 15, 1, -2, 5)}, {stage}, {controlled, stage, envelope}};
    const int varied = 200;
    // Rendering changes the zone, so each dialect gets a zone of its own.
    auto make = [&](int i) {
        auto zone = MakeWriterZone();
        if (i < varied) {
            FillVariedZone(*zone, i);
            return zone;
        }
        zone->filterEnvOn = 1;
        zone->filterRelease = 0.0f;
        const std::vector<CMod>& slots = chosen[i - varied];
        for (std::size_t k = 0; k < slots.size(); ++k)
            zone->modulations[k] = slots[k];
        zone->modulationCount = static_cast<int>(slots.size());
        return zone;
    };
    std::string groups;
    for (int i = 0; i < varied + static_cast<int>(chosen.size()); ++i) {
        ModulatorBlocks first = Modulators(2, *make(i));
        ModulatorBlocks current = Modulators(3, *make(i));
        groups += GroupTextHex("<r>" + first.internal + first.external + "</r>") + "," +
            GroupTextHex("<r>" + current.internal + current.external + "</r>") + "," +
            std::to_string(GroupFilterSlot(*make(i))) + "\n";
    }
    ScratchFolder folder;
    folder.Write("groups.txt", groups);
    std::string report = RunPython("groups = '" + folder.Os("groups.txt") + "'\n" + TargetReading);
    EXPECT_EQ(report.find("group "), std::string::npos) << report;
    int compared = 0, objects = 0;
    ASSERT_EQ(std::sscanf(report.c_str() + std::min(report.rfind('\n', report.size() - 2) + 1, report.size()),
                          "%d targets, %d with an object", &compared, &objects),
              2)
        << report;
    EXPECT_GT(compared, 1000) << report;
    EXPECT_GT(objects, 100) << report;
}

} // namespace
