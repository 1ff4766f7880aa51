// A zone whose LFO depth its controllers alone give, written by the patch
// writer in either dialect and played by the engine on a two-second sine of
// 441 Hz at its root key: with a controller at its top the pitch swings by
// the depth that controller's routing gives, with two at their top by both
// depths added, and with every controller at its bottom it does not swing
// at all.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"
#include "tests/converter_module/ConvertedSources.h"

#include "converter/model/ValueCurves.h"
#include "converter/writer/CVantrel.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct DepthRouting {
    int source, amount; // an amount on the scale -63..63
};

std::string WrittenDepthZone(const std::string& folder, int dialect, const std::vector<DepthRouting>& routings)
{
    return WrittenSineZone(folder, dialect, "depth" + std::to_string(dialect), SineRoot, 2 * SineRate,
                           [&routings](CVantrelStruct& zone) {
                               for (const DepthRouting& r : routings) {
                                   CMod routing;
                                   routing.source = r.source;
                                   routing.destination = ModDestinationLfoDepth;
                                   routing.amountMin = -63;
                                   routing.amountRange = 127;
                                   routing.amount = r.amount;
                                   zone.AddModulation(routing);
                               }
                           });
}

TEST(WrittenLfoDepth, ControllersAloneGiveTheSwingAndAtRestNone)
{
    constexpr int Wheel = 2, Aftertouch = 3;
    struct Case {
        const char* name;
        std::vector<DepthRouting> routings;
        int wheel, pressure;
        double swing; // cents either way
    };
    // An amount a is a / 63 of an octave at the source's top.
    const Case cases[] = {
        {"the wheel at its top", {{Wheel, 8}}, 127, 0, 1200.0 * 8 / 63},
        {"the wheel at its bottom", {{Wheel, 8}}, 0, 0, 0.0},
        {"the deeper of two at its top", {{Wheel, 8}, {Aftertouch, 4}}, 127, 0, 1200.0 * 8 / 63},
        {"the shallower of two at its top", {{Wheel, 8}, {Aftertouch, 4}}, 0, 127, 1200.0 * 4 / 63},
        {"both at their top", {{Wheel, 3}, {Aftertouch, 2}}, 127, 127, 1200.0 * 5 / 63},
        {"both at their bottom", {{Wheel, 8}, {Aftertouch, 4}}, 0, 0, 0.0},
    };
    for (const int dialect : {FirstGenerationDialect, CurrentDialect}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", dialect " + std::to_string(dialect));
            ScratchFolder scratch;
            const std::string patch = WrittenDepthZone(scratch.Path(), dialect, c.routings);
            ASSERT_FALSE(patch.empty());
            ConvertedPlayer player(SineRate);
            ASSERT_EQ(player.Load(0, patch), PatchLoaded);
            const std::vector<float> out = player.Play({{0, 0xB0, 1, uint8_t(c.wheel)},
                                                        {0, 0xD0, uint8_t(c.pressure), 0},
                                                        {0, 0x90, SineRoot, 127},
                                                        {SineRate, 0x80, SineRoot, 0}},
                                                       SineRate);
            const std::vector<double> track = SinePitchTrack(out, SineRate / 5, SineRate * 9 / 10);
            ASSERT_FALSE(track.empty());
            const auto [lowest, highest] = std::minmax_element(track.begin(), track.end());
            EXPECT_NEAR(*highest, c.swing, 5.0);
            EXPECT_NEAR(*lowest, -c.swing, 5.0);
        }
    }
}

// A vibrato of 100 cents that a controller controls through a curve rising
// from nothing at its bottom to all of it a quarter of the way up (a curve
// the writer writes mirrored, taking its direction into the share): still
// with the controller at its bottom, the whole 100 cents at its top. The
// velocity's curve is not written, so the velocity takes the vibrato up
// along a straight line, still in its direction.
TEST(WrittenLfoDepth, AControllerCurveFromNothingKeepsItsDirection)
{
    constexpr int Wheel = 2, Velocity = 1;
    struct Case {
        const char* name;
        int control;
        int value; // the wheel's position or the note's velocity
        double swing;
    };
    const Case cases[] = {
        {"the wheel at its bottom", Wheel, 0, 0.0},
        {"the wheel at its top", Wheel, 127, 100.0},
        {"the velocity at its bottom", Velocity, 1, 100.0 / 127},
        {"the velocity at its top", Velocity, 127, 100.0},
    };
    for (const int dialect : {FirstGenerationDialect, CurrentDialect}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", dialect " + std::to_string(dialect));
            ScratchFolder scratch;
            const std::string patch = WrittenSineZone(
                scratch.Path(), dialect, "curve" + std::to_string(dialect), SineRoot, 2 * SineRate,
                [&c](CVantrelStruct& zone) {
                    CMod vibrato;
                    vibrato.source = 7;
                    vibrato.destination = ModDestinationPitch;
                    vibrato.controlSource = c.control;
                    vibrato.amountMin = vibrato.controlAmountMin = -2400;
                    vibrato.amountRange = vibrato.controlAmountRange = 4801;
                    vibrato.amount = vibrato.controlAmount = 100;
                    vibrato.SetPoints({0, 0, 32, 32, 127, 127}, {0, 0, 127, 127, 127, 127}, {});
                    zone.AddModulation(vibrato);
                });
            ASSERT_FALSE(patch.empty());
            ConvertedPlayer player(SineRate);
            ASSERT_EQ(player.Load(0, patch), PatchLoaded);
            const uint8_t wheel = c.control == Wheel ? uint8_t(c.value) : 0;
            const uint8_t velocity = c.control == Velocity ? uint8_t(c.value) : 127;
            const std::vector<float> out = player.Play(
                {{0, 0xB0, 1, wheel}, {0, 0x90, SineRoot, velocity}, {SineRate, 0x80, SineRoot, 0}}, SineRate);
            const std::vector<double> track = SinePitchTrack(out, SineRate / 5, SineRate * 9 / 10);
            ASSERT_FALSE(track.empty());
            const auto [lowest, highest] = std::minmax_element(track.begin(), track.end());
            EXPECT_NEAR(*highest, c.swing, 5.0);
            EXPECT_NEAR(*lowest, -c.swing, 5.0);
        }
    }
}

// The balance in dB between the outputs, left over right, over each period
// of the sine from frame first on while it ends before last.
std::vector<double> BalanceTrack(const std::vector<float>& pairs, int64_t first, int64_t last)
{
    std::vector<double> track;
    for (int64_t start = first; start + SinePeriod <= last; start += SinePeriod) {
        double left = 0.0, right = 0.0;
        for (int64_t f = start; f < start + SinePeriod; ++f) {
            left += double(pairs[std::size_t(2 * f)]) * pairs[std::size_t(2 * f)];
            right += double(pairs[std::size_t(2 * f + 1)]) * pairs[std::size_t(2 * f + 1)];
        }
        if (left > 0.0 && right > 0.0)
            track.push_back(10.0 * std::log10(left / right));
    }
    return track;
}

// An LFO on the pan, uncontrolled or controlled by the wheel with the same
// amount as the depth the wheel takes it to: at the wheel's top the
// balance swings as far as without the wheel, at its bottom not at all.
TEST(WrittenLfoDepth, AControlledPanLfoAtItsTopSwingsAsFarAsAnUncontrolledOne)
{
    constexpr int Wheel = 2, Pan = 3;
    const auto swing = [](int dialect, int control, uint8_t wheel) {
        ScratchFolder scratch;
        const std::string patch = WrittenSineZone(
            scratch.Path(), dialect, "pan" + std::to_string(dialect), SineRoot, 2 * SineRate,
            [control](CVantrelStruct& zone) {
                CMod lfo;
                lfo.source = 7;
                lfo.destination = Pan;
                lfo.amountMin = lfo.controlAmountMin = -127;
                lfo.amountRange = lfo.controlAmountRange = 255;
                lfo.amount = 127;
                if (control != 0) {
                    lfo.controlSource = control;
                    lfo.controlAmount = lfo.amount;
                }
                zone.AddModulation(lfo);
            });
        EXPECT_FALSE(patch.empty());
        ConvertedPlayer player(SineRate);
        EXPECT_EQ(player.Load(0, patch), PatchLoaded);
        const std::vector<float> out = player.Play(
            {{0, 0xB0, 1, wheel}, {0, 0x90, SineRoot, 127}, {SineRate, 0x80, SineRoot, 0}}, SineRate);
        const std::vector<double> track = BalanceTrack(out, SineRate / 5, SineRate * 9 / 10);
        EXPECT_FALSE(track.empty());
        if (track.empty())
            return 0.0;
        const auto [lowest, highest] = std::minmax_element(track.begin(), track.end());
        return *highest - *lowest;
    };
    for (const int dialect : {FirstGenerationDialect, CurrentDialect}) {
        SCOPED_TRACE("dialect " + std::to_string(dialect));
        const double plain = swing(dialect, 0, 0);
        // A tenth of the pan's range either way moves the balance by some dB.
        EXPECT_GT(plain, 1.0);
        EXPECT_NEAR(swing(dialect, Wheel, 127), plain, 0.05 * plain);
        EXPECT_LT(swing(dialect, Wheel, 0), 0.05 * plain);
    }
}

// The level in dB of each period of the sine from frame first on while it
// ends before last.
std::vector<double> LevelTrack(const std::vector<float>& pairs, int64_t first, int64_t last)
{
    std::vector<double> track;
    for (int64_t start = first; start + SinePeriod <= last; start += SinePeriod)
        track.push_back(SineDecibels(pairs, start));
    return track;
}

enum SwingMeasure { PitchSwing, LevelSwing, BalanceSwing };

// Half the span, over the held part of a second's note on the root with the
// wheel set before it, of the pitch (cents), the level or the balance (dB)
// of a sine zone behind a low-pass at 600 Hz that the shape adds its
// modulations to.
double FilteredZoneSwing(int dialect, const std::function<void(CVantrelStruct&)>& shape, uint8_t wheel,
                         SwingMeasure measure)
{
    ScratchFolder scratch;
    const std::string patch = WrittenSineZone(scratch.Path(), dialect, "swing" + std::to_string(dialect), SineRoot,
                                              2 * SineRate, [&shape](CVantrelStruct& zone) {
                                                  zone.filterOn = 1;
                                                  zone.filterCutoff = 600;
                                                  shape(zone);
                                              });
    EXPECT_FALSE(patch.empty());
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    const std::vector<float> out = player.Play(
        {{0, 0xB0, 1, wheel}, {0, 0x90, SineRoot, 127}, {SineRate, 0x80, SineRoot, 0}}, SineRate);
    const std::vector<double> track = measure == PitchSwing ? SinePitchTrack(out, SineRate / 5, SineRate * 9 / 10)
        : measure == LevelSwing                             ? LevelTrack(out, SineRate / 5, SineRate * 9 / 10)
                                                            : BalanceTrack(out, SineRate / 5, SineRate * 9 / 10);
    EXPECT_FALSE(track.empty());
    if (track.empty())
        return 0.0;
    const auto [lowest, highest] = std::minmax_element(track.begin(), track.end());
    return (*highest - *lowest) / 2.0;
}

// An LFO on the pitch, the cutoff or the pan, and the wheel's routing onto
// its depth (the second LFO's onto its own): at the wheel's top the routing
// deepens the LFO as far as the same amount added to the LFO's own does, at
// its bottom it leaves the LFO's own swing. On the pitch, whose LFO amounts
// count in tenths of a cent, the routing's share of its scale is that share
// of an octave. The module deepens a depth d by a routing's c to
// d + c (1 - d).
TEST(WrittenLfoDepth, ARoutingOntoAnLfosDepthCountsInThatLfosUnit)
{
    constexpr int Wheel = 2, Cutoff = 1, Pan = 3;
    struct Case {
        const char* name;
        int destination, own, routed;
        SwingMeasure measure;
        int lfo = 7, depth = ModDestinationLfoDepth;
    };
    const Case cases[] = {
        {"pitch", ModDestinationPitch, 500, 8, PitchSwing},
        {"cutoff", Cutoff, 64, 63, LevelSwing},
        {"pan", Pan, 64, 63, BalanceSwing},
        {"the second LFO's pan", Pan, 64, 63, BalanceSwing, 8, ModDestinationSecondLfoDepth},
    };
    // The swing at the wheel's position of a zone with an LFO of the amount
    // on the case's destination and, where routed is not 0, the wheel's
    // routing of that amount onto its depth.
    const auto swing = [](int dialect, const Case& c, int own, int routed, uint8_t wheel) {
        const auto shape = [&c, own, routed](CVantrelStruct& zone) {
            AddPlainModulation(c.lfo, c.destination, own, zone);
            AddPlainModulation(Wheel, c.depth, routed, zone);
        };
        return FilteredZoneSwing(dialect, shape, wheel, c.measure);
    };
    for (const int dialect : {FirstGenerationDialect, CurrentDialect}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", dialect " + std::to_string(dialect));
            const double own = swing(dialect, c, c.own, 0, 0);
            const double bottom = swing(dialect, c, c.own, c.routed, 0);
            const double top = swing(dialect, c, c.own, c.routed, 127);
            EXPECT_NEAR(bottom, own, 0.05 * own);
            if (c.measure == PitchSwing) {
                const double d = c.own / 12000.0, added = c.routed / 127.0;
                EXPECT_NEAR(own, 1200.0 * d, 1.5);
                EXPECT_NEAR(top, 1200.0 * (d + added * (1.0 - d)), 5.0);
            } else {
                // The LFO's own amount and the routing's, on the LFO's scale.
                const double d = c.own / 1270.0, added = c.routed / 1270.0;
                const double whole = std::round((d + added * (1.0 - d)) * 1270.0);
                const double plain = swing(dialect, c, int(whole), 0, 0);
                EXPECT_GT(plain, 1.5 * own);
                EXPECT_NEAR(top, plain, 0.1 * plain);
            }
        }
    }
}

// A controlled LFO on the pan or the cutoff whose depth changes sign on the
// way up the wheel, as a source's LFO with its own depth one way and the
// wheel's the other gives it: the LFO is written at the smaller size and
// the wheel's routing onto its depth takes it to the larger. At either end
// of the wheel the swing is as wide as an uncontrolled LFO's of that depth.
TEST(WrittenLfoDepth, AControlledLfoThatChangesSignSwingsAsFarAsItsEndsDepths)
{
    constexpr int Wheel = 2, Cutoff = 1, Pan = 3, SecondLfo = 8;
    const std::pair<const char*, int> destinations[] = {{"pan", Pan}, {"cutoff", Cutoff}};
    // The amounts on a scale whose top the writer takes at a tenth of the
    // module's full depth.
    constexpr int Own = -40, Control = 100;
    for (const int dialect : {FirstGenerationDialect, CurrentDialect}) {
        for (const auto& [name, destination] : destinations) {
            SCOPED_TRACE(std::string(name) + ", dialect " + std::to_string(dialect));
            const SwingMeasure measure = destination == Pan ? BalanceSwing : LevelSwing;
            const auto plain = [&](int amount) {
                const auto shape = [&](CVantrelStruct& zone) {
                    AddPlainModulation(SecondLfo, destination, amount, zone);
                };
                return FilteredZoneSwing(dialect, shape, 0, measure);
            };
            const auto controlled = [&](CVantrelStruct& zone) {
                AddControlledLfo(zone,
                                 {SecondLfo, destination, 127.0 * WriterLfoDepthDivisor, ModDestinationSecondLfoDepth,
                                  ModDestinationSecondLfoDepthShare},
                                 Own, Wheel, Control);
            };
            const double bottom = plain(-Own), top = plain(Own + Control);
            EXPECT_NEAR(FilteredZoneSwing(dialect, controlled, 0, measure), bottom, 0.1 * bottom);
            EXPECT_NEAR(FilteredZoneSwing(dialect, controlled, 127, measure), top, 0.1 * top);
        }
    }
}

} // namespace
