// GigaStudio files converted in the current dialect by the built converter
// library load into the engine without a message, every zone with its
// extracted sample; in either dialect a pitch LFO swings by its cents, and
// one that the wheel alone deepens leaves the pitch alone at its bottom.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/Sample.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gigaMessages;

int RecordGigaMessage(const char*, const char* text, const int* buttons, int, int defaultButton, int)
{
    gigaMessages.push_back(text);
    return buttons[defaultButton];
}

class ConvertedGiga : public ::testing::TestWithParam<int> {};

TEST_P(ConvertedGiga, EveryInstrumentLoadsWithItsZones)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    const std::string gig = root + "/Map.gig";
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' " + std::to_string(GetParam()) + " mapping");
    const std::vector<std::string> patches = ConvertSourceItem(root, gig, 202, "Map.gig");
    ASSERT_EQ(patches.size(), 2u);
    OV::GP::SetMessagePresenter(&RecordGigaMessage);
    gigaMessages.clear();
    for (const std::string& patch : patches) {
        SCOPED_TRACE(patch);
        ConvertedPlayer player(44100);
        EXPECT_EQ(player.Load(0, patch), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        EXPECT_GT(instrument->GetZoneCount(), 1);
        // Every sample of the file is 400 frames long.
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
            const Zone& zone = *instrument->GetZone(z);
            ASSERT_NE(zone.sample, nullptr);
            EXPECT_EQ(zone.sample->frameCount, 400);
        }
    }
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(gigaMessages.empty()) << gigaMessages.front();
}

INSTANTIATE_TEST_SUITE_P(Versions, ConvertedGiga, ::testing::Values(2, 3));

} // namespace

namespace {

// The writer's vibrato shape: each instrument's own pitch LFO depth and the
// modulation wheel's, in cents.
struct GigaVibrato {
    const char* name;
    double own, wheel;
};

const GigaVibrato GigaVibratos[] = {{"Own", 100.0, 0.0}, {"Wheel", 0.0, 50.0}, {"Both", 30.0, 50.0}, {"None", 0.0, 0.0}};

// The vibrato fixture's instruments converted in the dialect, by name.
std::map<std::string, std::string> ConvertVibratos(const std::string& root, PatchDialect dialect)
{
    const std::string gig = root + "/Vibrato.gig";
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 vibrato");
    const std::vector<std::string> patches = ConvertSourceItem(root, gig, 202, "Vibrato.gig", 0, dialect);
    EXPECT_EQ(patches.size(), std::size(GigaVibratos));
    std::map<std::string, std::string> byName;
    for (const GigaVibrato& v : GigaVibratos)
        for (const std::string& p : patches)
            if (p.find(std::string("/") + v.name + ".") != std::string::npos)
                byName[v.name] = p;
    return byName;
}

// A second of key 69 with the wheel set before it.
std::vector<float> PlayVibrato(const std::string& patch, int wheel)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    return player.Play({{0, 0xB0, 1, uint8_t(wheel)}, {0, 0x90, 69, 127}, {SineRate, 0x80, 69, 0}}, SineRate);
}

const char* DialectName(PatchDialect dialect) { return dialect == CurrentDialect ? "current" : "first generation"; }

// The lowest and highest pitch in cents from 440 Hz over windows of 300
// frames, from the swing's start to the note's end.
std::pair<double, double> PitchRange(const std::vector<float>& out)
{
    double lowest = 1e9, highest = -1e9;
    for (int64_t at = SineRate / 5; at + 300 < SineRate * 9 / 10; at += 100) {
        const double cents = 1200.0 * std::log2(SineFrequency(out, at, at + 300) / 440.0);
        lowest = std::min(lowest, cents);
        highest = std::max(highest, cents);
    }
    return {lowest, highest};
}

// A pitch LFO swings a 440 Hz sine by its cents either way: its own depth,
// with the modulation wheel's added on top in a straight line from none at
// the wheel's bottom, in both dialects.
TEST(ConvertedGigaVibrato, PitchLfoSwingsByItsCents)
{
    for (const PatchDialect dialect : {CurrentDialect, FirstGenerationDialect}) {
        ScratchFolder scratch;
        const std::map<std::string, std::string> patches = ConvertVibratos(scratch.Path(), dialect);
        for (const GigaVibrato& v : GigaVibratos) {
            ASSERT_EQ(patches.count(v.name), 1u) << v.name;
            for (const int wheel : {0, 64, 127}) {
                SCOPED_TRACE(std::string(v.name) + ", " + DialectName(dialect) + ", wheel " + std::to_string(wheel));
                const auto [lowest, highest] = PitchRange(PlayVibrato(patches.at(v.name), wheel));
                const double depth = v.own + v.wheel * wheel / 127.0;
                EXPECT_NEAR(highest, depth, 5.0);
                EXPECT_NEAR(lowest, -depth, 5.0);
            }
        }
    }
}

// A vibrato that the wheel alone gives is no vibrato at the wheel's bottom:
// the voice plays exactly as one without a pitch LFO, sample for sample.
TEST(ConvertedGigaVibrato, WheelOnlyVibratoAtTheWheelsBottomPlaysAsNone)
{
    for (const PatchDialect dialect : {CurrentDialect, FirstGenerationDialect}) {
        SCOPED_TRACE(DialectName(dialect));
        ScratchFolder scratch;
        const std::map<std::string, std::string> patches = ConvertVibratos(scratch.Path(), dialect);
        ASSERT_EQ(patches.count("Wheel") + patches.count("None"), 2u);
        const std::vector<float> none = PlayVibrato(patches.at("None"), 0);
        ASSERT_EQ(none.size(), std::size_t(2 * SineRate));
        EXPECT_GT(*std::max_element(none.begin(), none.end()), 0.1f);
        EXPECT_TRUE(PlayVibrato(patches.at("Wheel"), 0) == none);
    }
}

// First-generation patches converted again keep the wheel on the vibrato:
// a vibrato the wheel alone gives is none at the wheel's bottom, and the
// swing grows with the wheel as in the patch converted first, its share of
// the swing at the top the same at each wheel position. The swing at the
// top keeps its cents.
TEST(ConvertedGigaVibrato, ConvertedAgainTheWheelStaysOnTheVibrato)
{
    ScratchFolder scratch;
    const std::map<std::string, std::string> first = ConvertVibratos(scratch.Path(), FirstGenerationDialect);
    ASSERT_EQ(first.size(), std::size(GigaVibratos));
    for (const PatchDialect dialect : {CurrentDialect, FirstGenerationDialect}) {
        std::map<std::string, std::string> again;
        for (const auto& [name, patch] : first) {
            const std::string folder = scratch.Path() + "/" + DialectName(dialect) + "/" + name;
            const std::vector<std::string> written = ConvertSourceItem(folder, patch, 271, name, 0, dialect);
            ASSERT_EQ(written.size(), 1u) << name;
            again[name] = written[0];
        }
        SCOPED_TRACE(DialectName(dialect));
        EXPECT_TRUE(PlayVibrato(again.at("Wheel"), 0) == PlayVibrato(again.at("None"), 0));
        for (const GigaVibrato& v : GigaVibratos) {
            if (v.own + v.wheel == 0.0)
                continue;
            const auto swing = [&](int wheel) {
                const auto [lowest, highest] = PitchRange(PlayVibrato(again.at(v.name), wheel));
                return (highest - lowest) / 2.0;
            };
            const double top = swing(127);
            EXPECT_NEAR(top, v.own + v.wheel, 5.0) << v.name;
            if (v.wheel == 0.0)
                continue;
            ASSERT_GT(top, 1.0) << v.name;
            for (const int wheel : {0, 64}) {
                SCOPED_TRACE(std::string(v.name) + ", wheel " + std::to_string(wheel));
                EXPECT_NEAR(swing(wheel) / top, (v.own + v.wheel * wheel / 127.0) / (v.own + v.wheel), 0.03);
            }
        }
    }
}

} // namespace

namespace {

// The vibrato fixture's sine loops over frames 2205 .. 41894 (start 2205,
// length 39690: 396 whole periods of 440 Hz). Converted, the zone loops
// over exactly those frames, and the voice that plays it goes round the
// loop's seam as one sine: each frame of a sine of angular step w is
// 2 cos(w) times the frame before less the one before that, so a frame
// repeated or skipped at the wrap breaks the rule by about w times the
// amplitude.
TEST(ConvertedGigaLoop, ZoneLoopsOverTheFilesLoopAndPlaysThroughTheSeam)
{
    constexpr int32_t LoopStart = 2205, LoopLength = 18 * 2205;
    const double step = 2.0 * M_PI * 440.0 / SineRate;
    for (const PatchDialect dialect : {CurrentDialect, FirstGenerationDialect}) {
        SCOPED_TRACE(DialectName(dialect));
        ScratchFolder scratch;
        const std::map<std::string, std::string> patches = ConvertVibratos(scratch.Path(), dialect);
        ASSERT_EQ(patches.count("None"), 1u);
        ConvertedPlayer player(SineRate);
        ASSERT_EQ(player.Load(0, patches.at("None")), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        ASSERT_EQ(instrument->GetZoneCount(), 1);
        const SampleLoop& loop = *instrument->GetZone(0)->GetLoop(0);
        EXPECT_EQ(loop.loopStart, LoopStart);
        EXPECT_EQ(loop.loopLength, LoopLength);

        // Past the attack, through the seam at frame 41895, to the note's end.
        const std::vector<float> out = PlayVibrato(patches.at("None"), 0);
        ASSERT_EQ(out.size(), std::size_t(2 * SineRate));
        double peak = 0.0, worst = 0.0;
        int64_t worstAt = 0;
        for (int64_t n = SineRate / 2; n + 1 < SineRate - 512; ++n) {
            const double x = out[std::size_t(2 * n)];
            const double broken = out[std::size_t(2 * n + 2)] + out[std::size_t(2 * n - 2)] - 2.0 * std::cos(step) * x;
            peak = std::max(peak, std::abs(x));
            if (std::abs(broken) > worst) {
                worst = std::abs(broken);
                worstAt = n;
            }
        }
        ASSERT_GT(peak, 0.1);
        EXPECT_LT(worst, 0.1 * step * peak) << "at frame " << worstAt;
    }
}

} // namespace
