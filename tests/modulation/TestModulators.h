#pragma once
// A modulator for tests: its signal is a given pattern (repeated), or with
// no pattern a ramp that counts the samples it has rendered. Its running
// state is that count; free-running copies follow it. Every render of the
// object and its copies is counted in one shared counter.

#include "modulation/Modulator.h"

#include <atomic>
#include <cstdint>

// Floats in a modulation signal area of every set and slot.
inline constexpr int32_t AreaFloats = Modulator::SignalSets * Modulator::Slots * Modulator::BlockFrames;

class TestModulator final : public ModuleClass<TestModulator, Modulator> {
public:
    explicit TestModulator(uint8_t kind = SignalEnvelope, std::atomic<int32_t>* counter = nullptr)
        : renders(counter)
    {
        signalKind = kind;
        slotIndex = 0;
    }

    void ProcessBlock(float* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i, ++position)
            out[i] = pattern != nullptr ? pattern[position % patternLength] : float(position);
        if (renders != nullptr)
            renders->fetch_add(1);
    }
    void SetPhase(const ModulatorPhase& phase) override { position = phase.word; }
    void GetPhase(ModulatorPhase& phase) const override { phase.word = int32_t(position); }
    void AdvanceBy(int32_t samples) override { position += samples; }
    void CopyRunningState(const Modulator& other) override
    {
        position = static_cast<const TestModulator&>(other).position;
    }
    float GetCurrentValue() const override { return 1.0f; }

    const float* pattern = nullptr;
    int64_t patternLength = 1;
    int64_t position = 0;
    std::atomic<int32_t>* renders;
    float glideOctaves = 0.0f;

protected:
    float GetGlideOctaves() const override { return glideOctaves; }
};
