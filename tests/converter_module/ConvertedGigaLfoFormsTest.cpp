// The forms of GigaStudio LFOs, converted by the built converter library and
// played by the engine on a 440 Hz sine: the format's LFOs are sines; the
// triangle, upward saw and square of libgig's extension keep their shapes;
// a flipped LFO (the amplitude LFO's flip is the format's own, the pitch
// LFO's the extension's) swings the other way; and a synced LFO is one that
// the notes share, so that a later note does not start it again.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

const char* const LfoFormNames[] = {"Sine", "Flipped", "Triangle", "Saw", "Square", "Synced", "Amp", "AmpFlipped"};

// One period of the fixture's LFOs of 2.5 Hz, in frames.
constexpr int64_t FormLfoPeriod = SineRate * 2 / 5;

std::map<std::string, std::string> ConvertLfoForms(const std::string& root)
{
    const std::map<std::string, std::string> byName =
        ConvertGigaShape(root, "lfoforms", "Forms.gig", {std::begin(LfoFormNames), std::end(LfoFormNames)});
    EXPECT_EQ(byName.size(), std::size(LfoFormNames));
    return byName;
}

// Key 69 held from each start for its length, all in one render.
std::vector<float> PlayLfoForm(const std::string& patch, const std::vector<std::pair<int64_t, int64_t>>& notes,
                               int64_t frames)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    std::vector<ConvertedMidiEvent> events;
    for (const auto& [start, length] : notes) {
        events.push_back({start, 0x90, 69, 127});
        events.push_back({start + length, 0x80, 69, 0});
    }
    return player.Play(events, frames);
}

// The track less its mean.
std::vector<double> FormAboutItsMean(std::vector<double> track)
{
    const double mean = std::accumulate(track.begin(), track.end(), 0.0) / double(track.size());
    for (double& x : track)
        x -= mean;
    return track;
}

// Two periods of the pitch LFO from 0.2 s after the note's start, about
// their mean (cents).
std::vector<double> FormPitchSwing(const std::vector<float>& out, int64_t start = 0)
{
    return FormAboutItsMean(SinePitchTrack(out, start + SineRate / 5, start + SineRate / 5 + 2 * FormLfoPeriod));
}

double FormCorrelation(const std::vector<double>& a, const std::vector<double>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The mean distance from the middle over the largest: 2/pi for a sine, 1/2
// for a triangle or a saw, near 1 for a square.
double FormFullness(const std::vector<double>& track)
{
    double sum = 0.0, largest = 0.0;
    for (const double x : track) {
        sum += std::fabs(x);
        largest = std::max(largest, std::fabs(x));
    }
    return largest > 0.0 ? sum / double(track.size()) / largest : 0.0;
}

// The share of the track's steps that rise.
double FormRising(const std::vector<double>& track)
{
    int rising = 0;
    for (std::size_t i = 1; i < track.size(); ++i)
        rising += track[i] > track[i - 1] ? 1 : 0;
    return double(rising) / double(track.size() - 1);
}

TEST(ConvertedGigaLfoForms, PitchLfosKeepTheirShapes)
{
    ScratchFolder scratch;
    const std::map<std::string, std::string> patches = ConvertLfoForms(scratch.Path());
    ASSERT_EQ(patches.size(), std::size(LfoFormNames));
    const struct {
        const char* name;
        double fullness, fullnessTolerance, rising, risingTolerance;
    } cases[] = {
        {"Sine", 2.0 / M_PI, 0.04, 0.5, 0.1},
        {"Triangle", 0.5, 0.04, 0.5, 0.1},
        {"Saw", 0.5, 0.06, 0.95, 0.05},
        {"Square", 0.95, 0.05, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> swing = FormPitchSwing(PlayLfoForm(patches.at(c.name), {{0, SineRate}}, SineRate));
        ASSERT_FALSE(swing.empty());
        const auto [lowest, highest] = std::minmax_element(swing.begin(), swing.end());
        EXPECT_NEAR((*highest - *lowest) / 2.0, 100.0, 8.0);
        EXPECT_NEAR(FormFullness(swing), c.fullness, c.fullnessTolerance);
        EXPECT_NEAR(FormRising(swing), c.rising, c.risingTolerance);
    }
}

// A flipped LFO swings against the unflipped one: the pitch LFO through the
// extension's flip, the amplitude LFO through the format's.
TEST(ConvertedGigaLfoForms, FlippedLfosSwingTheOtherWay)
{
    ScratchFolder scratch;
    const std::map<std::string, std::string> patches = ConvertLfoForms(scratch.Path());
    ASSERT_EQ(patches.size(), std::size(LfoFormNames));
    const auto play = [&](const char* name) { return PlayLfoForm(patches.at(name), {{0, SineRate}}, SineRate); };
    EXPECT_LT(FormCorrelation(FormPitchSwing(play("Sine")), FormPitchSwing(play("Flipped"))), -0.9);
    const auto levels = [](const std::vector<float>& out) {
        std::vector<double> track;
        for (int64_t at = SineRate / 5; at + 100 < SineRate / 5 + 2 * FormLfoPeriod; at += 100)
            track.push_back(SineDecibels(out, at));
        return FormAboutItsMean(track);
    };
    const std::vector<double> amp = levels(play("Amp")), flipped = levels(play("AmpFlipped"));
    const auto [lowest, highest] = std::minmax_element(amp.begin(), amp.end());
    EXPECT_GT(*highest - *lowest, 0.3) << "the amplitude LFO moves the level";
    EXPECT_LT(FormCorrelation(amp, flipped), -0.9);
}

// Two notes, the second starting 1.25 LFO periods after the first: each
// note starts an LFO of its own, swinging the same from its start, where
// the synced LFO goes on from where the notes' shared one stands.
TEST(ConvertedGigaLfoForms, ASyncedLfoIsSharedByTheNotes)
{
    ScratchFolder scratch;
    const std::map<std::string, std::string> patches = ConvertLfoForms(scratch.Path());
    ASSERT_EQ(patches.size(), std::size(LfoFormNames));
    const int64_t second = FormLfoPeriod * 5 / 4 + FormLfoPeriod * 2 + SineRate / 5;
    const int64_t length = SineRate / 5 + 2 * FormLfoPeriod + SineRate / 10;
    for (const char* name : {"Sine", "Synced"}) {
        SCOPED_TRACE(name);
        const std::vector<float> out =
            PlayLfoForm(patches.at(name), {{0, length}, {second, length}}, second + length + SineRate / 10);
        const double alike = FormCorrelation(FormPitchSwing(out), FormPitchSwing(out, second));
        if (std::string(name) == "Sine")
            EXPECT_GT(alike, 0.9);
        else
            EXPECT_LT(alike, 0.5);
    }
}

} // namespace
