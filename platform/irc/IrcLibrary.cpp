// The convolution library: instances of PartitionedConvolver with the
// response shaping of ResponseShaping, behind the calls of IrcCalls.h. One
// copy serves every module of the process. Instances live in a fixed table;
// the table changes under one lock and is read without it (the audio thread
// looks its instance up every block), and each instance is used by one
// caller at a time (the module keeps processing off while it sets or
// commits, and frees an instance only when nothing processes it).

#include "platform/irc/IrcCalls.h"
#include "platform/irc/PartitionedConvolver.h"
#include "platform/irc/ResponseShaping.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

// C linkage keeps the names unmangled, so they can be bound by name; default visibility exports
// them even when the build hides symbols.
#define IRC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// An id is an index into a table of this size, so valid ids run from 0 to 1023.
constexpr int32_t InstanceLimit = 1024;
constexpr int32_t MinBlock = 64;
constexpr int32_t MaxBlock = 8192;

// Setters write only raw, the two rates and shape; a commit derives committed and committedSplit
// from them. Processing therefore keeps the previous response until the next commit.
struct Instance {
    int32_t sampleRate = 0;
    std::unique_ptr<PartitionedConvolver> convolver;
    ResponseChannels raw;
    int32_t responseRate = 0;
    int32_t processingRate = 0;
    ResponseShape shape;
    // What the last commit built.
    ResponseChannels committed;
    // Where the committed early part ends, as a fraction of the response
    // without its pre-delay; -1 without a response.
    float committedSplit = -1.0f;
};

std::mutex tableMutex;
// A null slot is free. A slot's pointer owns its Instance from CreateIRC until FreeIRC takes it
// out.
std::atomic<Instance*> instances[InstanceLimit] = {};
// Read and written only under tableMutex, which is why it need not be atomic.
int32_t instanceCount = 0;

// Gives null for an id out of range or a free slot. The pointer is borrowed: nothing here keeps
// the instance alive if FreeIRC runs while the caller still uses it.
Instance* Find(int32_t id)
{
    if (id < 0 || id >= InstanceLimit)
        return nullptr;
    return instances[id].load(std::memory_order_acquire);
}

} // namespace

IRC_EXPORT const char* GetVersionText() { return "1.1.0.0"; }

// Takes the lowest free slot, so the id of a freed instance is handed out again. With ids 0, 1 and
// 2 open, freeing 1 makes the next call return 1; an id kept after its release may then name
// another instance.
IRC_EXPORT int32_t CreateIRC(int32_t sampleRate, int32_t channels, int32_t blockSize)
{
    if (channels < 1 || channels > PartitionedConvolver::MaxChannels || blockSize < MinBlock || blockSize > MaxBlock)
        return -1;
    // Built before the lock is taken, so the allocations don't hold up other users of the table.
    auto instance = std::make_unique<Instance>();
    instance->sampleRate = sampleRate;
    instance->convolver = std::make_unique<PartitionedConvolver>(channels, blockSize);
    std::lock_guard<std::mutex> guard(tableMutex);
    for (int32_t id = 0; id < InstanceLimit; ++id) {
        if (instances[id].load(std::memory_order_relaxed) == nullptr) {
            // The release store pairs with the acquire load in Find: a thread that sees the
            // pointer also sees the finished instance behind it.
            instances[id].store(instance.release(), std::memory_order_release);
            ++instanceCount;
            return id;
        }
    }
    // The table is full; the unique_ptr still owns the new instance and destroys it here.
    return -1;
}

IRC_EXPORT void FreeIRC(int32_t id)
{
    Instance* instance = nullptr;
    {
        std::lock_guard<std::mutex> guard(tableMutex);
        if (id < 0 || id >= InstanceLimit)
            return;
        // Swapping in null under the lock lets only one caller get the pointer, so a repeated free
        // of the id returns without a second delete or decrement.
        instance = instances[id].exchange(nullptr, std::memory_order_acq_rel);
        if (instance == nullptr)
            return;
        --instanceCount;
    }
    // Deleted after the lock is released, as the slot no longer leads to it.
    delete instance;
}

IRC_EXPORT void ResetIRC() {}

IRC_EXPORT void SetIR(int32_t id, float* const* channels, int32_t frames, int32_t channelCount, int32_t responseRate,
                      int32_t processingRate)
{
    Instance* instance = Find(id);
    if (instance == nullptr)
        return;
    // Cleared before the arguments are checked, so a null or empty response removes the old one
    // and the next commit makes the output silent.
    instance->raw.clear();
    if (channels == nullptr || frames <= 0 || channelCount <= 0)
        return;
    for (int32_t c = 0; c < std::min(channelCount, PartitionedConvolver::MaxChannels); ++c) {
        const float* from = channels[c];
        // A null channel still takes its place as silence; this keeps later channels at their
        // index and every channel at one length, which the shaping relies on.
        instance->raw.emplace_back(std::size_t(frames), 0.0f);
        if (from != nullptr)
            std::copy(from, from + frames, instance->raw.back().begin());
    }
    instance->responseRate = responseRate;
    instance->processingRate = processingRate;
}

IRC_EXPORT void ProcessIRC(int32_t id, const float* const* input, float* const* output, int32_t frames)
{
    Instance* instance = Find(id);
    if (instance == nullptr || input == nullptr || output == nullptr || frames <= 0)
        return;
    instance->convolver->Process(input, output, frames);
}

IRC_EXPORT int32_t GetNumInstances()
{
    std::lock_guard<std::mutex> guard(tableMutex);
    return instanceCount;
}

IRC_EXPORT int32_t GetNumTailSamples(int32_t id)
{
    Instance* instance = Find(id);
    // Counts the shaped frames, including the pre-delay and any change of length by resampling.
    return instance == nullptr || instance->committed.empty() ? 0 : int32_t(instance->committed[0].size());
}

IRC_EXPORT void GetImpulse(int32_t id, float* const* channels, int32_t* frames, uint32_t* channelCount,
                           float* split)
{
    Instance* instance = Find(id);
    const ResponseChannels empty;
    const ResponseChannels& response = instance != nullptr ? instance->committed : empty;
    const std::size_t length = response.empty() ? 0 : response[0].size();
    // Written before the checks on the other pointers, so a caller can ask for the split alone.
    if (split != nullptr)
        *split = instance != nullptr ? instance->committedSplit : -1.0f;
    if (channels == nullptr || frames == nullptr)
        return;
    // The copy is bounded by the raw response because the caller's buffers are sized from it. With
    // 1000 raw frames the room is 3000: a response resampled from 44100 to 96000 Hz has 2177
    // frames and fits, but with a pre-delay of 1000 ms it is cut to 3000.
    std::size_t room = instance != nullptr && !instance->raw.empty() ? 3 * instance->raw[0].size() : 0;
    std::size_t count = std::min(length, room);
    // Without an instance the response is empty, so the first condition ends the loop before
    // instance is dereferenced.
    for (std::size_t c = 0; c < response.size() && c < instance->raw.size(); ++c)
        if (channels[c] != nullptr)
            std::copy(response[c].begin(), response[c].begin() + std::ptrdiff_t(count), channels[c]);
    *frames = int32_t(count);
    if (channelCount != nullptr)
        *channelCount = uint32_t(response.size());
}

IRC_EXPORT void SetParameters(int32_t id, float preDelay, float lengthRatio_ER, float freqLowPass_ER,
                              float freqHighPass_ER, float lengthRatio_LR, float freqLowPass_LR, float freqHighPass_LR,
                              int32_t reverse, int32_t autoGain, float er_lr_XPoint)
{
    Instance* instance = Find(id);
    if (instance == nullptr)
        return;
    ResponseShape& s = instance->shape;
    // NaN would pass through the later clamp and has no meaningful rounding to frames. Infinity
    // also becomes 0 here, not the upper limit of 1000 ms.
    s.preDelay = std::isfinite(preDelay) ? preDelay : 0.0f;
    s.lengthRatioEarly = lengthRatio_ER;
    s.lowPassEarly = freqLowPass_ER;
    s.highPassEarly = freqHighPass_ER;
    s.lengthRatioLate = lengthRatio_LR;
    s.lowPassLate = freqLowPass_LR;
    s.highPassLate = freqHighPass_LR;
    s.reverse = reverse != 0;
    s.autoGain = autoGain != 0;
    s.split = er_lr_XPoint;
}

IRC_EXPORT void SetEnvelopeIRC(int32_t id, int32_t envActive, const float* times, const float* levels)
{
    Instance* instance = Find(id);
    if (instance == nullptr)
        return;
    // A missing array turns the envelope off instead of leaving it active with old points.
    instance->shape.envelopeActive = envActive != 0 && times != nullptr && levels != nullptr;
    if (!instance->shape.envelopeActive)
        return;
    std::copy(times, times + 8, instance->shape.envelopeTimes);
    std::copy(levels, levels + 8, instance->shape.envelopeLevels);
}

IRC_EXPORT void CommitParameterChanges(int32_t id)
{
    Instance* instance = Find(id);
    if (instance == nullptr)
        return;
    // Shaping starts from raw each time, so repeated commits don't pile up: a length ratio of 0.5
    // committed twice still keeps half, not a quarter.
    instance->committed =
        ShapeResponse(instance->raw, instance->responseRate, instance->processingRate, instance->shape,
                      instance->committedSplit);
    // This rebuilds the convolver's buffers and clears its history, so the tail of earlier input
    // is lost at each commit.
    instance->convolver->SetResponse(instance->committed);
}

IRC_EXPORT void Attach() {}

IRC_EXPORT uint8_t Detach()
{
    std::lock_guard<std::mutex> guard(tableMutex);
    // Reports 1 only when every created instance has been freed.
    return instanceCount == 0 ? 1 : 0;
}
