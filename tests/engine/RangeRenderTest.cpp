// Range edits reach the notes: zones holding sines of distinct frequencies
// (files made by sox at 16 and 24 bits and as floats) are remapped through
// the range values and nudged, and a note on each key sounds exactly the
// zone whose new range covers it, at that zone's pitch for the key (numpy
// finds the peak); the zone and group solo switches silence the others.
#include "tests/engine/SoundingEngine.h"
#include "tests/support/ToneFrequencies.h"

#include <cmath>
#include <fstream>

namespace {

constexpr int32_t RangeFrames = 4096;
constexpr int32_t RangeMeasured = 2048;

struct RangeZone {
    double frequency;
    int32_t low, high, root;
    const char* encoding; // sox's output options
    int32_t group;
};

TEST(RangeRender, RemappedAndNudgedZonesSoundUnderTheirNewRanges)
{
    SoundingEngine s;
    // The upper two zones play in a copy of the first group. A copy takes
    // no output routing: it is given the first group's, as its first
    // sample would.
    ASSERT_EQ(s.engine->AddGroup(0, 0), 1);
    Group& copy = *s.instrument->GetGroup(1);
    copy.channelCount = 2;
    copy.ResetOutputRouting();
    const RangeZone zones[] = {{400, 0, 19, 10, "-b 16", 0},
                               {600, 20, 39, 30, "-b 24", 0},
                               {900, 40, 59, 50, "-e floating-point -b 32", 1},
                               {1300, 60, 79, 70, "-b 16", 1}};
    for (const RangeZone& z : zones) {
        std::string wav = s.folder + "/sine" + std::to_string(int(z.frequency)) + ".wav";
        RunCommand("sox -n -r 44100 -c 1 " + std::string(z.encoding) + " " + wav + " synth 1 sine " +
                   std::to_string(int(z.frequency)) + " vol 0.5");
        Sample* sample = s.engine->samplePool.Acquire(NativePath(wav), 0, 0, false, 0);
        ASSERT_NE(sample, nullptr) << wav;
        s.AddZone(sample, z.low, z.high, z.root, z.group);
    }
    Engine& engine = *s.engine;
    // Zone 0 widens to 29 and zone 1 starts at 30; zone 2 reaches 61; zone
    // 3 is nudged right twice to 62..81.
    engine.SetZoneRangeValue(0, 1, 0, 30, true);
    engine.SetZoneRangeValue(0, 0, 1, 29, true);
    engine.SetZoneRangeValue(0, 2, 1, 61, true);
    engine.SelectSingleZone(0, 3);
    engine.NudgeSelectedZones(0, false, 1, 0);
    engine.NudgeSelectedZones(0, false, 1, 0);
    engine.DeselectZones(0);

    enum Solo { None, Zone1, Group1 };
    struct Played {
        int32_t key;
        int zone; // -1 silent
        Solo solo;
    } played[] = {{10, 0, None},   {25, 0, None},   {29, 0, None},    {30, 1, None},    {35, 1, None},
                  {45, 2, None},   {60, 2, None},   {61, 2, None},    {62, 3, None},    {70, 3, None},
                  {81, 3, None},   {82, -1, None},  {35, 1, Zone1},   {45, -1, Zone1},  {25, -1, Zone1},
                  {45, 2, Group1}, {70, 3, Group1}, {25, -1, Group1}, {35, -1, Group1}};
    std::string file = s.folder + "/ranges.f32";
    {
        std::ofstream out(file, std::ios::binary);
        for (const Played& p : played) {
            engine.SetZoneSolo(0, p.solo == Zone1);
            if (p.solo == Zone1)
                engine.SelectSingleZone(0, 1);
            else
                engine.DeselectZones(0);
            engine.SetGroupSolo(0, p.solo == Group1);
            engine.SetActiveGroup(0, p.solo == Group1 ? 1 : 0);
            StereoOut rendered = s.Play({NoteOn(0, p.key), NoteOff(RangeFrames - 64, p.key)}, RangeFrames);
            while (Voice* v = engine.voicePool.GetHead())
                engine.FreeVoice(*v);
            out.write(reinterpret_cast<const char*>(rendered.left.data() + 1024), RangeMeasured * sizeof(float));
        }
    }
    std::vector<double> peaks = MeasureToneFrequencies(file, RangeMeasured, {44100.0});
    ASSERT_EQ(peaks.size(), std::size(played));
    for (size_t i = 0; i < std::size(played); ++i) {
        const Played& p = played[i];
        if (p.zone < 0) {
            EXPECT_EQ(peaks[i], 0.0) << "key " << p.key;
            continue;
        }
        const RangeZone& z = zones[p.zone];
        double want = z.frequency * std::pow(2.0, double(p.key - z.root) / 12.0);
        EXPECT_NEAR(peaks[i], want, want * 0.005) << "key " << p.key << " zone " << p.zone;
    }
}

} // namespace
