#pragma once
// A stand-in for the host's audio thread while an editor thread changes the
// zones it plays: blocks rendered as the plug-in instance renders them, under
// the engine lock, with a short pause between blocks so the editor gets
// the lock too. Each block starts a note on the next key of a range (and
// optionally an echo note above it) and releases one a few keys away, so
// voices come and go on every zone of the range. After each block every
// voice must lie inside its sample. A test may run an action inside a
// render call, on the audio thread, and stop the thread before its end.
// While it runs, the overload protection kills no voice: a loaded machine
// must not end the voices a test watches. A test may also look at the
// engine just before and just after every block, on the audio thread under
// the engine lock.

#include "VantrelUI/base/Preferences.h"
#include "engine/core/Engine.h"
#include "samples/core/Sample.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitUntil.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

struct StandInNotes {
    int32_t firstKey = 30;
    int32_t lastKey = 60;
    // Each block releases the key this far below the new one (above it near
    // the first key).
    int32_t releaseDistance = 5;
    // A second note this many keys above each one; 0 for none.
    int32_t echo = 0;
    // The velocity rises with the key (20 + key) instead of staying 100.
    bool velocityFollowsKey = false;
    // Each note goes to MIDI channels 0 .. channels - 1.
    int32_t channels = 1;
    // Without releases the notes are only started.
    bool releases = true;
};

class StandInAudioThread {
public:
    static constexpr int32_t BlockFrames = 256;

    explicit StandInAudioThread(Engine& engine, StandInNotes notes = {}, std::function<void()> aroundBlock = {})
        : engine_(engine), notes_(notes), aroundBlock_(std::move(aroundBlock)),
          killMode_(GetPreferences().overloadVoiceKillMode)
    {
        GetPreferences().overloadVoiceKillMode = 0;
        thread_ = std::thread([this] { Loop(); });
    }
    ~StandInAudioThread()
    {
        Stop();
        GetPreferences().overloadVoiceKillMode = killMode_;
    }
    // No more blocks once this returns.
    void Stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    // Runs the action once inside the next render call, on the audio thread,
    // under the engine lock; returns when it has run.
    void RunInRenderCall(std::function<void()> action)
    {
        std::unique_lock<std::mutex> guard(actionMutex_);
        action_ = std::move(action);
        actionDone_ = false;
        WaitNotified(actionRan_, guard, [this] { return actionDone_; }, "the audio thread never ran the action");
    }
    StandInAudioThread(const StandInAudioThread&) = delete;
    StandInAudioThread& operator=(const StandInAudioThread&) = delete;

    int blocks() const { return blocks_.load(); }
    // Voices found outside their sample after a block.
    int outside() const { return outside_.load(); }
    // Voice-blocks of streamed samples.
    int streamedVoices() const { return streamedVoices_.load(); }
    // Some block sounded on host channel 0.
    bool heard() const { return heard_.load(); }
    // Returns once count more blocks have been rendered, however slowly a
    // loaded machine runs the thread. A thread that renders no more within
    // the ceiling only a hang reaches fails the test, and from then on the
    // waits return at once, so that the test ends.
    void WaitForBlocks(int count)
    {
        const int until = blocks() + count;
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        while (blocks() < until && !stalled_) {
            if (std::chrono::steady_clock::now() > ceiling) {
                stalled_ = true;
                ADD_FAILURE() << "the audio thread rendered " << blocks() << " blocks and no more";
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

private:
    void Loop()
    {
        float left[BlockFrames];
        float right[BlockFrames];
        float* outputs[32] = {left, right};
        int32_t key = notes_.firstKey;
        while (running_) {
            const int32_t released =
                key - notes_.releaseDistance >= notes_.firstKey ? key - notes_.releaseDistance
                                                                : key + notes_.releaseDistance;
            const uint8_t velocity = uint8_t(notes_.velocityFollowsKey ? 20 + key : 100);
            engine_.lock.Enter();
            for (int32_t channel = 0; channel < notes_.channels; ++channel) {
                const auto on = uint8_t(0x90 | channel);
                const auto off = uint8_t(0x80 | channel);
                engine_.ReceiveMidiEvent(on, uint8_t(key), velocity, 0, 0);
                if (notes_.echo != 0)
                    engine_.ReceiveMidiEvent(on, uint8_t(key + notes_.echo), velocity, 0, 0);
                if (!notes_.releases)
                    continue;
                engine_.ReceiveMidiEvent(off, uint8_t(released), 64, 0, 0);
                if (notes_.echo != 0)
                    engine_.ReceiveMidiEvent(off, uint8_t(released + notes_.echo), 64, 0, 0);
            }
            engine_.FlushControllerChanges();
            if (aroundBlock_)
                aroundBlock_();
            engine_.DispatchDueInputEvents(BlockFrames);
            engine_.ProcessEvents(BlockFrames);
            engine_.ProcessBlock(outputs, 0, BlockFrames);
            if (aroundBlock_)
                aroundBlock_();
            RunPendingAction();
            for (Voice* voice = engine_.voicePool.GetHead(); voice != nullptr; voice = voice->next) {
                if (voice->sample == nullptr)
                    continue;
                if (voice->position < 0 || voice->position > voice->sample->frameCount)
                    ++outside_;
                if (voice->sample->streamed)
                    ++streamedVoices_;
            }
            engine_.lock.Leave();
            for (float value : left)
                if (std::fabs(value) > 1e-4f)
                    heard_ = true;
            key = key == notes_.lastKey ? notes_.firstKey : key + 1;
            ++blocks_;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    void RunPendingAction()
    {
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> guard(actionMutex_);
            action.swap(action_);
        }
        if (!action)
            return;
        action();
        std::lock_guard<std::mutex> guard(actionMutex_);
        actionDone_ = true;
        actionRan_.notify_all();
    }

    Engine& engine_;
    const StandInNotes notes_;
    const std::function<void()> aroundBlock_;
    const int32_t killMode_;
    std::mutex actionMutex_;
    std::condition_variable actionRan_;
    std::function<void()> action_;
    bool actionDone_ = false;
    std::atomic<bool> running_{true};
    std::atomic<int> blocks_{0};
    std::atomic<int> outside_{0};
    std::atomic<int> streamedVoices_{0};
    std::atomic<bool> heard_{false};
    bool stalled_ = false;
    std::thread thread_;
};
