#pragma once
// A level meter that keeps the peaks of the last 32 blocks, so that the level
// it reports can trail its input by the latency of the measured signal and
// match the delayed audio. Processing does one comparison per sample; the
// logarithm of the display level is taken only when the level is read.
//
// Threads: the audio thread raises the held peak, and the one panel that
// shows the meter takes it: the take is one atomic exchange with 0, so a
// peak raised meanwhile is either taken whole or left for the next read.

#include <atomic>
#include <cstdint>

class PeakMeter {
public:
    static constexpr int32_t HistoryLength = 32;
    static constexpr int32_t BlockFrames = 1024;

    PeakMeter() { Reset(); }

    // History 0, peak 0, position 0, idle.
    void Reset();

    // Records the peak of one channel's block: the delayed peak takes the
    // history entry delayFrames / 1024 blocks back (at least one), then the
    // current entry takes the block's largest |sample| × gain. With advance
    // the history moves on to a fresh entry.
    void Process(const float* samples, int32_t count, int32_t delayFrames, float gain, bool advance);

    // Moves the history on to a fresh entry.
    void Advance();

    // The display level of the delayed peak gathered since the last read,
    // which it resets: 1 + log2(peak) / 9 over nine octaves, 0 below 2^-9,
    // and 10/9 within 0.0001 of full scale.
    float ReadLevel();
    // The same, under the name the level reads of the views use.
    float TakeLevel() { return ReadLevel(); }

    // The display level of a peak (the logarithm of ReadLevel).
    static float DisplayLevel(float peak);

    bool IsIdle() const { return idle_; }
    float GetPeak() const;
    int32_t GetPosition() const { return index_; }
    float GetHistory(int32_t i) const { return history_[i]; }

private:
    float history_[HistoryLength];
    bool idle_;
    alignas(std::atomic_ref<float>::required_alignment) float peak_;
    int32_t index_;
};
