#include "engine/model/AutObj.h"

#include "engine/model/EngineServices.h"

namespace {

// A controller this close to the current value has caught it.
constexpr float TakeOverTolerance = 0.001f;

} // namespace

AutObj& AutObj::Init()
{
    changed = false;
    adressMode = AutObjAddressUnknown;
    softTakeOver = false;
    programSendFXIsInInsertChain = false;
    adress = 0;
    parTag = 0;
    instrumentAddress = -1;
    groupIdx = -1;
    objIdx = -1;
    engine = nullptr;
    rangeFrom = 0.0f;
    rangeTo = 1.0f;
    currentValue = 0.0f;
    return *this;
}

void AutObj::Apply(float x)
{
    const float from = RangeFrom();
    float v = from + (RangeTo() - from) * x;
    if (SoftTakeOver()) {
        std::atomic_ref<uint8_t> state(takeOverState);
        float c = std::atomic_ref<float>(currentValue).load(std::memory_order_relaxed);
        uint8_t s = state.load(std::memory_order_relaxed);
        switch (s) {
        case TakeOverAbove:
            if (v <= c + TakeOverTolerance)
                s = TakeOverCaught;
            break;
        case TakeOverBelow:
            if (v >= c - TakeOverTolerance)
                s = TakeOverCaught;
            break;
        case TakeOverCaught:
            break;
        default:
            s = c < v ? TakeOverAbove : c > v ? TakeOverBelow : TakeOverCaught;
            break;
        }
        state.store(s, std::memory_order_relaxed);
        if (s != TakeOverCaught)
            return;
    }
    // Only kept here: the render makes the write, so that this thread never
    // waits for the engine's locks nor loads or compiles in-line. A write
    // the engine could not keep leaves the binding as it was.
    if (engine != nullptr &&
        !engine->QueueParameterWrite({instrumentAddress, parTag, ValueForm::Normalized, v, objIdx, groupIdx,
                                      programSendFXIsInInsertChain ? 1 : 0, true, false}))
        return;
    std::atomic_ref<float>(currentValue).store(v, std::memory_order_relaxed);
    std::atomic_ref<bool>(changed).store(true, std::memory_order_relaxed);
}
