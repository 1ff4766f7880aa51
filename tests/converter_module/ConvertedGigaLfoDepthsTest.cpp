// The controller settings of GigaStudio's amplitude LFO, converted by the
// built converter library and played by the engine on a 440 Hz sine:
// "internal" swings the level by the LFO's own depth whatever the
// controllers do; a controller alone (the wheel or the breath controller)
// swings it by the controller's depth at the controller's top and not at
// all at its bottom; internal with a controller swings it by the own depth
// at the controller's bottom and by both depths added at its top. Every
// LFO has an own and a controller depth of 400; "AmpDeep" plays an own
// depth of 800 alone, the swing of both added, and "Still" no LFO. A
// flipped LFO swings as far, and a filter LFO whose filter is off leaves
// the amplitude LFO its place. The filter LFO's settings take the same
// path (see the mapping tests).
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const LfoDepthNames[] = {"Still",
                                     "AmpInternal",
                                     "AmpWheel",
                                     "AmpBreath",
                                     "AmpInternalWheel",
                                     "AmpInternalBreath",
                                     "AmpDeep",
                                     "AmpInternalBreathFlipped",
                                     "AmpBesideFilterOff"};

// One period of the fixture's amplitude LFOs of 2.5 Hz, in frames.
constexpr int64_t DepthLfoPeriod = SineRate * 2 / 5;

std::map<std::string, std::string> ConvertLfoDepths(const std::string& root)
{
    const std::map<std::string, std::string> byName =
        ConvertGigaShape(root, "lfodepths", "Depths.gig", {std::begin(LfoDepthNames), std::end(LfoDepthNames)});
    EXPECT_EQ(byName.size(), std::size(LfoDepthNames));
    return byName;
}

// The level's swing (dB from its lowest to its highest) over two LFO
// periods from 0.2 s after the start of key 69, with the controller (none
// for 0) at its top from before the note.
double LevelSwing(const std::string& patch, uint8_t controller)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    std::vector<ConvertedMidiEvent> events;
    if (controller != 0)
        events.push_back({0, 0xB0, controller, 127});
    events.push_back({0, 0x90, 69, 127});
    events.push_back({SineRate, 0x80, 69, 0});
    const std::vector<float> out = player.Play(events, SineRate);
    std::vector<double> levels;
    for (int64_t at = SineRate / 5; at + 100 < SineRate / 5 + 2 * DepthLfoPeriod; at += 100)
        levels.push_back(SineDecibels(out, at));
    const auto [lowest, highest] = std::minmax_element(levels.begin(), levels.end());
    return *highest - *lowest;
}

TEST(ConvertedGigaLfoDepths, EachControllerSettingSwingsByTheDepthsItTakes)
{
    ScratchFolder scratch;
    const std::map<std::string, std::string> patches = ConvertLfoDepths(scratch.Path());
    ASSERT_EQ(patches.size(), std::size(LfoDepthNames));
    constexpr uint8_t Wheel = 1, Breath = 2;
    enum Swing { None, Own, Both };
    const struct {
        const char* name;
        uint8_t controller;
        Swing swing;
    } cases[] = {
        {"AmpInternal", 0, Own},         {"AmpInternal", Wheel, Own},         {"AmpInternal", Breath, Own},
        {"AmpWheel", 0, None},           {"AmpWheel", Wheel, Own},            {"AmpWheel", Breath, None},
        {"AmpBreath", 0, None},          {"AmpBreath", Breath, Own},          {"AmpBreath", Wheel, None},
        {"AmpInternalWheel", 0, Own},    {"AmpInternalWheel", Wheel, Both},   {"AmpInternalWheel", Breath, Own},
        {"AmpInternalBreath", 0, Own},   {"AmpInternalBreath", Breath, Both}, {"AmpInternalBreath", Wheel, Own},
        // Flipped: the same swings, the controller deepening it as well.
        {"AmpInternalBreathFlipped", 0, Own}, {"AmpInternalBreathFlipped", Breath, Both},
        // The filter LFO of a filter that is off takes nothing from it.
        {"AmpBesideFilterOff", 0, Own},
    };
    const double still = LevelSwing(patches.at("Still"), 0);
    const double own = LevelSwing(patches.at("AmpInternal"), 0);
    const double both = LevelSwing(patches.at("AmpDeep"), 0);
    EXPECT_LT(still, 0.05) << "without an LFO the level stays";
    EXPECT_GT(own, 0.3) << "the LFO of its own depth moves the level";
    EXPECT_GT(both, 1.5 * own) << "the LFO of twice the depth moves it further";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with controller " + std::to_string(c.controller));
        const double swing = LevelSwing(patches.at(c.name), c.controller);
        if (c.swing == None)
            EXPECT_LT(swing, still + 0.05);
        else
            EXPECT_NEAR(swing, c.swing == Own ? own : both, 0.1 * own);
    }
}

} // namespace
