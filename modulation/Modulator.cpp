/*
 * Serves a modulator's signal block by block: a request is answered from a block already held for
 * that stamp, or rendered through the class's own ProcessBlock and then stamped. Private buffers
 * are tracked per set by stamp and step, while free-running copies share one block and hand the
 * running state back and forth with their group object. Storage for that block must be enabled
 * before it is bound, and CopySettings then spreads the bound pointer to the copies. The rest
 * resets state for a voice and converts between normalised speed and hertz.
 */
#include "modulation/Modulator.h"

#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"

#include <algorithm>
#include <cmath>

void Modulator::SetSampleRate(float rate)
{
    DspObject::SetSampleRate(rate);
    voiceCount = 0;
}

bool Modulator::IsSameKind(const DspObject& other) const
{
    return classId == other.classId && master == other.master;
}

void Modulator::CopySettings(const DspObject& other)
{
    DspObject::CopySettings(other);
    const auto& source = static_cast<const Modulator&>(other);
    targets = source.targets;
    unipolarOffset = source.unipolarOffset;
    freeRunning = source.freeRunning;
    sharedBlock = source.sharedBlock;
}

void Modulator::Reset()
{
    DspObject::Reset();
    // Depth 0 and factor 1 are the neutral values of the two ways ComputeAmount combines them, so
    // the target's intensity passes through unchanged.
    intensityDepth = 0.0f;
    intensityFactor = 1.0f;
    speedOffset = 0.0f;
    shapeOffset = 0.0f;
}

void Modulator::SetSignalBuffers(float* base)
{
    signalBase_ = base;
}

void Modulator::StartVoice()
{
    currentAmount = 1.0f;
    chunkCounter = 0;
    // NoStamp lies outside the int32_t range, so no incoming stamp can match it and the first
    // request must render.
    blockStamp[0] = blockStamp[1] = NoStamp;
    blockStep[0] = blockStep[1] = 1;
    controlValuesSet = -1;
}

float* Modulator::RenderSignalBlock(int32_t set, int32_t stamp, int32_t n, int32_t step)
{
    n = std::min(n, BlockFrames);
    if (freeRunning && sharedBlock != nullptr) {
        SharedBlock& shared = *sharedBlock;
        Modulator& group = GetGroupObject();
        if (n <= 0)
            return shared.samples;
        // A count of 0: nothing rendered since the block was enabled.
        if (shared.count > 0 && shared.stamp == stamp) {
            // This copy did not render the block, so it takes the group's state to stand at the
            // block's end as well.
            if (&group != this)
                CopyRunningState(group);
            // A shorter request gets the tail, so that the block ends line up: with count 512 and
            // n 128 it starts at sample 384.
            return shared.samples + std::max(shared.count - n, 0);
        }
        ProcessBlock(shared.samples, n);
        // The rendering moved only this copy's state; the group must follow, since later readers
        // copy from it.
        if (&group != this)
            group.CopyRunningState(*this);
        shared.count = n;
        shared.stamp = stamp;
        return shared.samples;
    }
    if (set < 0 || set >= SignalSets || slotIndex < 0 || slotIndex >= Slots)
        return nullptr;
    float* buffer = SignalBuffer(set, slotIndex);
    if (buffer == nullptr || n <= 0)
        return buffer;
    if (blockStamp[set] == stamp) {
        // The block holds control values alone and a caller reads more: the
        // whole block again from where it began.
        if (step % blockStep[set] != 0) {
            // Without the rewind the second rendering would start a block too late.
            if (controlValuesSet == set)
                RewindControlValues();
            ProcessBlock(buffer, n);
            blockStep[set] = 1;
            controlValuesSet = -1;
        }
        return buffer;
    }
    // A refusal leaves the state untouched, so the whole-block path can still run from the same
    // point.
    if (step > 1 && ProcessControlValues(buffer, n, step)) {
        blockStep[set] = step;
        controlValuesSet = set;
    } else {
        if (!RenderBesideCompanion(set, stamp, buffer, n))
            ProcessBlock(buffer, n);
        blockStep[set] = 1;
        controlValuesSet = -1;
    }
    blockStamp[set] = stamp;
    return buffer;
}

bool Modulator::RenderBesideCompanion(int32_t set, int32_t stamp, float* buffer, int32_t n)
{
    Modulator* other = companion;
    // The companion's own call would take the path below to a whole block.
    if (other == nullptr || other == this || (other->freeRunning && other->sharedBlock != nullptr) ||
        other->slotIndex < 0 || other->slotIndex >= Slots || other->blockStamp[set] == stamp)
        return false;
    float* otherBuffer = other->SignalBuffer(set, other->slotIndex);
    if (otherBuffer == nullptr || !ProcessBlockBeside(*other, buffer, otherBuffer, n))
        return false;
    // Marked as a whole block, so the companion's own request later finds it and does not render.
    other->blockStep[set] = 1;
    other->controlValuesSet = -1;
    other->blockStamp[set] = stamp;
    return true;
}

void Modulator::EnableSharedBlock(bool on)
{
    if (!on) {
        sharedStorage_.Free();
        return;
    }
    if (sharedStorage_.IsAllocated())
        return;
    sharedStorage_.SetHeap(ModelHeap);
    // Cleared memory gives a count of 0, which readers take as no block held.
    if (sharedStorage_.Allocate(int32_t(sizeof(SharedBlock)), true) == ResultOk)
        sharedStorage_.LockInRam();
}

void Modulator::BindSharedBlock(bool on)
{
    sharedBlock = on ? static_cast<SharedBlock*>(sharedStorage_.GetData()) : nullptr;
}

void Modulator::SyncFreeRunningCopy(int32_t time)
{
    Modulator& group = GetGroupObject();
    if (!group.freeRunning || !group.mayRunFree)
        return;
    // With more voices, their rendering keeps the group's state current; only a sole voice can
    // follow a silent gap.
    if (group.voiceCount == 1) {
        const SharedBlock* shared = group.sharedBlock;
        if (shared == nullptr)
            return;
        // The group object's state stands where its last shared block ended.
        int32_t elapsed = int32_t(uint32_t(time) - uint32_t(shared->stamp) - uint32_t(shared->count));
        if (elapsed > 0)
            group.AdvanceBy(elapsed);
    }
    if (&group != this)
        CopyRunningState(group);
}

void Modulator::RenderSharedBlock(int32_t stamp, int32_t frames)
{
    if (!freeRunning || sharedBlock == nullptr || frames <= 0)
        return;
    if (sharedBlock->count > 0 && sharedBlock->stamp == stamp)
        return;
    // Set 0 is arbitrary here, as the shared path ignores the set.
    GetSignalBlock(0, stamp, std::min(frames, BlockFrames));
}

float Modulator::SpeedToHertz(float x)
{
    const float y = 10.695f * x - 2.74f;
    float e = 1.0f;
    // Around x = 0.2562 the exponent vanishes and the result is exactly 0.125 Hz.
    if (!(y > -0.0001f && y < 0.0001f)) {
        const float y2 = y * y, y3 = y2 * y, y4 = y3 * y;
        e = 1.0f + y + y2 * 0.5f + y3 * (1.0f / 6.0f) + y4 * (1.0f / 24.0f) + y4 * y * (1.0f / 120.0f) +
            y4 * y2 * (1.0f / 720.0f) + y4 * y3 * (1.0f / 5040.0f) + y4 * y4 * (1.0f / 40320.0f);
    }
    return 0.125f * e;
}

float Modulator::HertzToSpeed(float hz)
{
    const double x = (std::log(8.0 * double(hz)) + double(2.74f)) / double(10.695f);
    // Zero hertz gives minus infinity and is held to 0; a negative frequency gives NaN, which
    // fails x == x and also becomes 0.
    return float(std::clamp(x == x ? x : 0.0, 0.0, 1.0));
}

float Modulator::RateLawHertz(float m) const
{
    const float x = std::clamp(speedOffset + m + rate, 0.0f, 1.0f);
    // std::clamp lets NaN through, so it is caught here.
    return SpeedToHertz(x == x ? x : 0.0f);
}
