// The editor works on the samples behind zones while a fake audio thread
// plays notes on those very zones and services the preview: loop ends
// moved, file loops taken over, DC removed, a sample replaced, previews
// requested and ended. Every store must reach the audio thread under the
// engine lock or with the engine suspended (the sanitizers see the races),
// no voice may read outside its sample, and a previewed sample is given back
// only once the preview has ended.
#include "tests/engine/SoundingEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr int32_t SampleEditBlockFrames = 256;

// Renders as the plug-in instance does, under the engine lock, with notes
// across the keyboard; after each block every voice must lie inside its
// sample.
class SampleEditAudioThread {
public:
    explicit SampleEditAudioThread(Engine& engine) : engine_(engine)
    {
        thread_ = std::thread([this] { Loop(); });
    }
    ~SampleEditAudioThread()
    {
        running_ = false;
        thread_.join();
    }
    SampleEditAudioThread(const SampleEditAudioThread&) = delete;
    SampleEditAudioThread& operator=(const SampleEditAudioThread&) = delete;

    int blocks() const { return blocks_.load(); }
    int outside() const { return outside_.load(); }

private:
    void Loop()
    {
        float left[SampleEditBlockFrames];
        float right[SampleEditBlockFrames];
        float* outputs[32] = {left, right};
        int32_t key = 30;
        while (running_) {
            engine_.lock.Enter();
            engine_.ReceiveMidiEvent(0x90, uint8_t(key), 100, 0, 0);
            engine_.ReceiveMidiEvent(0x80, uint8_t(key > 34 ? key - 5 : key + 5), 64, 0, 0);
            engine_.FlushControllerChanges();
            engine_.DispatchDueInputEvents(SampleEditBlockFrames);
            engine_.ProcessEvents(SampleEditBlockFrames);
            engine_.ProcessBlock(outputs, 0, SampleEditBlockFrames);
            for (Voice* voice = engine_.voicePool.GetHead(); voice != nullptr; voice = voice->next)
                if (voice->sample != nullptr && (voice->position < 0 || voice->position > voice->sample->frameCount))
                    ++outside_;
            engine_.lock.Leave();
            key = key == 90 ? 30 : key + 1;
            ++blocks_;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    Engine& engine_;
    std::atomic<bool> running_{true};
    std::atomic<int> blocks_{0};
    std::atomic<int> outside_{0};
    std::thread thread_;
};

} // namespace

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
        SampleEditAudioThread audio(engine);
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
            const int before = audio.blocks();
            while (audio.blocks() < before + 4)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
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
