#pragma once
// An automation object: binds a MIDI controller or a host parameter to one
// parameter of one object of the multi (a rack slot, an instrument, a group
// or one of their modules). Held back to back in record arrays of the rack
// slot, the instrument and the group.

#include <atomic>
#include <cstdint>

class EngineServices;

enum AutObjAddressMode : uint8_t {
    AutObjAddressUnknown = 0,
    AutObjAddressMidiController = 1,
    AutObjAddressHostParameter = 2,
};

// Soft take-over: the controller is not compared yet, lies above or below
// the current value, or has caught it.
enum AutObjTakeOver : uint8_t {
    TakeOverUnknown = 0,
    TakeOverAbove = 1,
    TakeOverBelow = 2,
    TakeOverCaught = 3,
};

// Host parameter numbers end below this; shifted numbers that reach it are
// held there.
constexpr int32_t HostParameterLimit = 512;

class AutObj {
public:
    AutObj() {}

    // Every field that has a default takes it; the take-over state stays.
    AutObj& Init();
    // A controller or host value x (0..1) scaled to rangeFrom..rangeTo sets
    // the target parameter (normalized), unless soft take-over waits for the
    // controller to pass the current value first (within 0.001). A value
    // that sets the target marks the object changed and becomes its current
    // value. The write is only kept, for the engine's next deferred-write
    // step on the audio thread; Apply itself takes no lock and allocates
    // nothing, on any thread. A write the engine cannot keep (its list is
    // full) leaves the object as it was: the controller's next value tries
    // again.
    void Apply(float x);
    // Whether automation set the target since the flag was last cleared;
    // with clear, clears it.
    bool TakeChanged(bool clear)
    {
        std::atomic_ref<bool> mark(changed);
        return clear ? mark.exchange(false, std::memory_order_relaxed) : mark.load(std::memory_order_relaxed);
    }

    // Written by the thread that applies automation, read and cleared by the
    // editor's thread in one exchange: a change made between the read and
    // the clear is never lost.
    bool changed = false;
    uint8_t adressMode = AutObjAddressUnknown;
    // With rangeFrom and rangeTo: once the object is in a lookup, read and
    // written only through the accessors below.
    bool softTakeOver = false;
    bool programSendFXIsInInsertChain = false;
    // MIDI controller number (0..127) or host parameter number.
    uint16_t adress = 0;
    int32_t parTag = 0;
    int32_t instrumentAddress = -1;
    int32_t groupIdx = -1;
    int32_t objIdx = -1;
    EngineServices* engine = nullptr;
    float rangeFrom = 0.0f;
    float rangeTo = 1.0f;
    // Both written by the thread that applies automation (and by
    // SetCurrentValue), read by the host's and the editor's threads:
    // accessed whole, through atomic references.
    float currentValue = 0.0f;
    uint8_t takeOverState = TakeOverUnknown;
    uint16_t version = 0;

    // The current value as the automation thread last stored it.
    float CurrentValue() const
    {
        // The object itself is never const: only this view of it.
        return std::atomic_ref<float>(const_cast<float&>(currentValue)).load(std::memory_order_relaxed);
    }
    // The range and soft take-over are edited by the editor's thread while
    // the thread that applies automation reads them: both sides go through
    // these, relaxed and whole.
    float RangeFrom() const { return Relaxed(rangeFrom); }
    float RangeTo() const { return Relaxed(rangeTo); }
    bool SoftTakeOver() const { return Relaxed(softTakeOver); }
    void SetRangeFrom(float value) { std::atomic_ref<float>(rangeFrom).store(value, std::memory_order_relaxed); }
    void SetRangeTo(float value) { std::atomic_ref<float>(rangeTo).store(value, std::memory_order_relaxed); }
    void SetSoftTakeOver(bool on) { std::atomic_ref<bool>(softTakeOver).store(on, std::memory_order_relaxed); }
    bool IsHostParameter() const { return adressMode == AutObjAddressHostParameter; }
    // A value of 0 or more becomes the current value; a negative one (no
    // value known) keeps it. Soft take-over starts again either way.
    void SetCurrentValue(float value)
    {
        if (value >= 0.0f)
            std::atomic_ref<float>(currentValue).store(value, std::memory_order_relaxed);
        std::atomic_ref<uint8_t>(takeOverState).store(TakeOverUnknown, std::memory_order_relaxed);
    }
    // The number plus d taken as an unsigned 16-bit value, held at the limit.
    void ShiftHostParameter(int32_t d)
    {
        uint16_t shifted = uint16_t(adress + d);
        adress = shifted < HostParameterLimit ? shifted : uint16_t(HostParameterLimit);
    }

private:
    // The object itself is never const: only this view of it.
    template <typename T>
    static T Relaxed(const T& field)
    {
        return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
    }
};
