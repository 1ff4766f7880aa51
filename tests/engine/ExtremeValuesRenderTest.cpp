// Voices whose tunes and start positions lie far outside what a control
// can set (a file or an editing path gives them before anything holds
// them) render with defined arithmetic: finite output, no abort.

#include "tests/engine/SoundingEngine.h"
#include "tests/voice/SliceTestSupport.h"

#include "engine/core/DfdBinding.h"
#include "engine/model/GroupSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace extreme_values_render_test {

void ExpectFinite(const StereoOut& out)
{
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << "frame " << i;
}

// A zone of pulses every 441 frames on all keys, a grain mark on each, in
// a group that plays it through the tone machine.
Zone& AddToneMachineZone(SoundingEngine& s)
{
    const int32_t frames = 8820;
    Sample* sample = s.LoadSample(1, frames, [](int32_t f, int32_t) {
        return float(0.5 * std::exp(-(f % 441) / 20.0) * std::sin(0.3 * (f % 441)));
    });
    Zone& zone = *s.AddZone(sample, 0, 127, 60);
    std::vector<int32_t> marks;
    for (int32_t f = 0; f <= frames; f += 441)
        marks.push_back(f);
    SetBoundaries(sample->grains, marks, frames);
    s.group->playbackMode.type = PlaybackToneMachine;
    return zone;
}

TEST(ExtremeValuesRender, AToneMachineAtARateOfZeroOrNotANumberRendersFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float groupTune, zoneTune;
    } cases[] = {
        {"group tune 0", 0.0f, 1.0f},         {"group tune 1e-30", 1e-30f, 1.0f}, {"zone tune 0", 1.0f, 0.0f},
        {"group tune -1", -1.0f, 1.0f},       {"zone tune NaN", 1.0f, nan},       {"group tune infinite", inf, 1.0f},
        {"both tunes tiny", 1e-20f, 1e-20f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundingEngine s;
        Zone& zone = AddToneMachineZone(s);
        s.group->tune = c.groupTune;
        zone.zoneTune = c.zoneTune;
        s.RebuildModulators();
        ASSERT_TRUE(s.group->sourceObject.IsActive());
        ExpectFinite(s.Play({NoteOn(0, 21), NoteOn(100, 108), NoteOff(6000, 21)}, 12000, {512, 77}));
    }
}

// Streamed zones of a 100000-frame file whose start lies past the file's
// end: given before the sample loads, as a patch gives it, the load holds
// it inside the sample; given afterwards, the streamed voice ends at once.
TEST(ExtremeValuesRender, AStreamedZoneStartPastTheSampleIsHeldOrEndsTheVoice)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    {
        SoundingEngine s;
        s.group->playbackMode.type = PlaybackStreaming;
        Sample* file = s.LoadStoredSample(2, 100000, 16, [](int32_t f, int32_t) { return int16_t(f % 200 * 100); });
        const int32_t starts[] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max() - 16,
                                  100000};
        for (int32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(starts[i]);
            const int32_t z = s.instrument->AddZone(0);
            Zone& zone = *s.instrument->GetZone(z);
            zone.lowKey = zone.highKey = zone.rootKey = int16_t(60 + i);
            zone.lowVelocity = 1;
            zone.highVelocity = 127;
            zone.SetSampleStart(starts[i]);
            ASSERT_EQ(ZoneSampleLoaded, s.engine->LoadZoneSample(0, z, file->filePath, Path(), false, true, false));
            s.instrument->RebuildKeyMap();
            ASSERT_EQ(1, zone.sample->streamed);
            EXPECT_GE(zone.sampleStart, 0);
            EXPECT_LE(int64_t(zone.sampleStart) + 4, int64_t(zone.sample->frameCount) + zone.sampleEnd)
                << "the range keeps its frames inside the sample";
            ExpectFinite(s.Play({NoteOn(0, 60 + i)}, 4096, {512}));

            zone.sampleStart = zone.playStart = starts[i];
            ExpectFinite(s.Play({NoteOn(0, 60 + i)}, 4096, {512}));
        }
    }
    DfdBinding::Get().Release();
}

} // namespace extreme_values_render_test
