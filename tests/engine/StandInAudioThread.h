#pragma once
// A stand-in for the host's audio thread while an editor thread changes the
// zones it plays: blocks rendered as the plug-in instance renders them, under
// the engine lock, with a short pause between blocks so the editor gets
// the lock too. Each block starts a note on the next key of a range (and
// optionally an echo note above it) and releases one a few keys away, so
// voices come and go on every zone of the range. After each block every
// voice must lie inside its sample.

#include "engine/Engine.h"
#include "samples/Sample.h"
#include "voice/Voice.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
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
};

class StandInAudioThread {
public:
    static constexpr int32_t BlockFrames = 256;

    explicit StandInAudioThread(Engine& engine, StandInNotes notes = {}) : engine_(engine), notes_(notes)
    {
        thread_ = std::thread([this] { Loop(); });
    }
    ~StandInAudioThread()
    {
        running_ = false;
        thread_.join();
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
    // Returns once count more blocks have been rendered.
    void WaitForBlocks(int count) const
    {
        const int until = blocks() + count;
        while (blocks() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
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
            engine_.ReceiveMidiEvent(0x90, uint8_t(key), velocity, 0, 0);
            if (notes_.echo != 0)
                engine_.ReceiveMidiEvent(0x90, uint8_t(key + notes_.echo), velocity, 0, 0);
            engine_.ReceiveMidiEvent(0x80, uint8_t(released), 64, 0, 0);
            if (notes_.echo != 0)
                engine_.ReceiveMidiEvent(0x80, uint8_t(released + notes_.echo), 64, 0, 0);
            engine_.FlushControllerChanges();
            engine_.DispatchDueInputEvents(BlockFrames);
            engine_.ProcessEvents(BlockFrames);
            engine_.ProcessBlock(outputs, 0, BlockFrames);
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

    Engine& engine_;
    const StandInNotes notes_;
    std::atomic<bool> running_{true};
    std::atomic<int> blocks_{0};
    std::atomic<int> outside_{0};
    std::atomic<int> streamedVoices_{0};
    std::atomic<bool> heard_{false};
    std::thread thread_;
};
