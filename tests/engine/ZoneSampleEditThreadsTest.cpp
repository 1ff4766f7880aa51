// The editor works on the samples behind zones while a fake audio thread
// plays notes on those very zones and services the preview: loop ends
// moved, file loops taken over, DC removed, a sample replaced, previews
// requested and ended. Every store must reach the audio thread under the
// engine lock or with the engine suspended (the sanitizers see the races),
// no voice may read outside its sample, and a previewed sample is given back
// only once the preview has ended.
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

TEST(ZoneSampleEditThreads, SampleOperationsAndPreviewsWhileVoicesPlay)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    const auto tone = [](int32_t f, int32_t c) { return 0.1f + 0.4f * float(std::sin(f * 0.03 + c)); };
    Sample* shared = s.LoadSample(2, 20000, tone);
    shared->fileLoops[0].mode = SampleLoopUntilEnd;
    shared->fileLoops[0].loopStart = 2000;
    shared->fileLoops[0].loopLength = 6000;
    Zone* low = s.AddZone(shared, 0, 60, 45);
    s.AddZone(shared, 61, 127, 75);
    SoundingEngine::SetLoop(*low, 0, 1000, 3000);
    const Path replacement = s.LoadSample(2, 15000, tone)->filePath;
    const Path original = shared->filePath;
    const Path previewed = s.LoadSample(2, 3000, tone)->filePath;

    {
        StandInAudioThread audio(engine, {30, 90, 5, 0, false});
        for (int32_t round = 0; round < 12; ++round) {
            engine.MoveZoneLoopEnds(0, 0, round % 2 == 0 ? 300 : -300);
            engine.ApplySampleFileLoops(0, 0);
            engine.PreviewFile(previewed);
            engine.PreviewZoneSample(0, round % 2, round % 3 == 0 ? -1 : 0);
            engine.EndPreview();
            if (round % 4 == 0)
                engine.RemoveZoneDcOffset(0, 0);
            if (round % 4 == 2) {
                EXPECT_EQ(0, engine.ReplaceZoneSample(0, 1, round % 8 == 2 ? replacement : original, false, true));
            }
            audio.WaitForBlocks(4);
        }
        EXPECT_EQ(audio.outside(), 0);
    }
    // The last preview, which may loop endlessly, is stopped, ends and
    // gives its sample back.
    s.Play({}, 1024);
    if (engine.previewState == 2)
        engine.previewState = 4;
    s.Play({}, 8192);
    engine.EndPreview();
    EXPECT_EQ(0, engine.previewState);
    EXPECT_EQ(nullptr, engine.preview.sample);
}
