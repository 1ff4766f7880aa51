/*
 * Maps a controller or host value of 0..1 into the binding's range and passes it to the engine.
 * With soft take-over, values are dropped until the controller reaches currentValue, so the
 * parameter does not jump; from then on each value goes through.
 */
#include "engine/AutObj.h"

#include "engine/EngineServices.h"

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
    float v = rangeFrom + (rangeTo - rangeFrom) * x;
    if (softTakeOver) {
        float c = currentValue;
        switch (takeOverState) {
        case TakeOverAbove:
            if (v <= c + TakeOverTolerance)
                takeOverState = TakeOverCaught;
            break;
        case TakeOverBelow:
            if (v >= c - TakeOverTolerance)
                takeOverState = TakeOverCaught;
            break;
        case TakeOverCaught:
            break;
        default:
            // The first value after a restart only notes the side: with currentValue 0.5, a
            // controller at 0.8 gives TakeOverAbove and is held back until it falls to 0.501 or
            // below.
            takeOverState = c < v ? TakeOverAbove : c > v ? TakeOverBelow : TakeOverCaught;
            break;
        }
        if (takeOverState != TakeOverCaught)
            return;
    }
    std::atomic_ref<bool>(changed).store(true, std::memory_order_relaxed);
    currentValue = v;
    if (engine != nullptr)
        engine->SetParameter(instrumentAddress, parTag, ValueForm::Normalized, v, objIdx, groupIdx,
                             programSendFXIsInInsertChain ? 1 : 0, true, false);
}
