#pragma once
// The live values of the voices of the instrument and group the editor
// shows: the render code writes a value and raises its valid flag, the
// editor reads the values and clears the flags. Only render pass 0 writes it
// (the voice split keeps the voices in the editor's focus on that pass).
// Each value and flag is handed over whole without a lock: a reading may be
// a block old, never torn.

#include <atomic>
#include <cstdint>

struct FocusValue {
    std::atomic<float> value{0.0f};
    std::atomic<uint8_t> valid{0};

    void Set(float v)
    {
        value.store(v, std::memory_order_relaxed);
        valid.store(1, std::memory_order_relaxed);
    }
    void Clear() { valid.store(0, std::memory_order_relaxed); }
    // The value, or -1 while none was written since the last clear.
    bool Read(float& v) const
    {
        if (valid.load(std::memory_order_relaxed) == 0)
            return false;
        v = value.load(std::memory_order_relaxed);
        return true;
    }
};

struct FocusMonitor {
    static constexpr int32_t InsertSlots = 8;
    static constexpr int32_t ModuleParameters = 9;
    static constexpr int32_t Modulators = 48;
    static constexpr int32_t Sends = 8;

    // The instrument address and group index the record stands for; -1
    // while the editor shows none.
    std::atomic<int32_t> instrumentAddress{-1};
    std::atomic<int32_t> groupIndex{-1};
    // Per insert slot, the current values of its module's modulatable
    // parameters.
    FocusValue moduleValues[InsertSlots][ModuleParameters];
    // Per modulator, its frequency and pulse width as other modulators move
    // them.
    FocusValue modulatorFrequency[Modulators];
    FocusValue modulatorPulseWidth[Modulators];
    // Per send and Send Levels slot, the level sent.
    FocusValue sendLevels[Sends][InsertSlots];
    // The voice's own values.
    FocusValue volume;
    FocusValue pan;
    FocusValue pitch;
    FocusValue formantShift;
    FocusValue grainSize;
    FocusValue grainSpeed;

    // Watches nothing, every flag low.
    void Reset()
    {
        instrumentAddress.store(-1, std::memory_order_relaxed);
        groupIndex.store(-1, std::memory_order_relaxed);
        ClearAll();
    }
    // Lowers every valid flag.
    void ClearAll()
    {
        for (auto& slot : moduleValues)
            for (FocusValue& v : slot)
                v.Clear();
        for (int32_t m = 0; m < Modulators; ++m) {
            modulatorFrequency[m].Clear();
            modulatorPulseWidth[m].Clear();
        }
        for (auto& send : sendLevels)
            for (FocusValue& v : send)
                v.Clear();
        for (FocusValue* v : {&volume, &pan, &pitch, &formantShift, &grainSize, &grainSpeed})
            v->Clear();
    }
};
