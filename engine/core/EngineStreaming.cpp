// The engine as a client of the disk-streaming library: its client id, its
// buffer size, and the service that fills the ring halves its streamed
// voices request, on the streaming thread or, offline, at the end of the
// block on the audio thread.

#include "engine/core/DfdBinding.h"
#include "engine/core/Engine.h"
#include "engine/kernels/HighResolutionCounter.h"
#include "gp/src/Memory/MemoryPolicy.h"
#include "samples/core/Sample.h"
#include "samples/core/SharedStreamFile.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t BytesPerStoredSample(int32_t format)
{
    return WithStoredFormat(format, [](auto traits) { return int32_t(decltype(traits)::BytesPerSample); }, 0);
}

// Where a loop cross-fade falls in one part of a half: the zone [E − X, E)
// before the loop end E, mixed with the frames one loop length earlier.
struct PartFade {
    int32_t destination = 0;
    int32_t frames = 0;
    int32_t partner = 0;
    float startWeight = 0.0f;
};

bool FindPartFade(int32_t start, int32_t n, int32_t destination, int32_t x, int32_t loopLength, int32_t loopEnd,
                  PartFade& fade)
{
    const int64_t c = int64_t(loopEnd) - start;
    if (x <= 0 || int64_t(start) + n <= int64_t(loopEnd) - x || c <= 0)
        return false;
    if (c > x) {
        const int32_t skip = int32_t(c - x);
        fade = {destination + skip, n - skip, loopEnd - x - loopLength, 0.0f};
    } else {
        fade = {destination, n, start - loopLength, float(x - c) / float(x)};
    }
    // The fade ends at the loop end: a part that runs on past it keeps its
    // frames there (the weight would pass 1). A partner before the sample's
    // start has nothing to mix.
    fade.frames = int32_t(std::min<int64_t>(fade.frames, c > x ? x : c));
    return fade.frames > 0 && fade.partner >= 0;
}

// Mixes the partner frames into the ring frames of one channel, the weight
// of the partner growing by 1/X per frame; integers are stored floored.
template <typename Format>
void MixFade(uint8_t* ring, const uint8_t* partner, const PartFade& fade, int32_t x)
{
    constexpr int32_t bytes = Format::BytesPerSample;
    const float step = 1.0f / float(x);
    float g = fade.startWeight;
    for (int32_t i = 0; i < fade.frames; ++i, g += step) {
        uint8_t* p = ring + int64_t(fade.destination + i) * bytes;
        const uint8_t* q = partner + int64_t(i) * bytes;
        if constexpr (bytes == 4) {
            float a, b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, q, 4);
            float value = a * (1.0f - g) + b * g;
            std::memcpy(p, &value, 4);
        } else if constexpr (bytes == 2) {
            auto a = int16_t(uint16_t(p[0] | p[1] << 8));
            auto b = int16_t(uint16_t(q[0] | q[1] << 8));
            float value = float(a) * (1.0f - g) + float(b) * g;
            auto stored = uint16_t(int32_t(value + 32768.0f) - 32768);
            p[0] = uint8_t(stored);
            p[1] = uint8_t(stored >> 8);
        } else {
            int32_t a = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            int32_t b = int32_t(uint32_t(q[0]) << 8 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 24) >> 8;
            // A float holds no fraction beside a 24-bit value: the mix is
            // taken in double precision so that it is floored, not rounded.
            double value = double(a) * (1.0 - double(g)) + double(b) * double(g);
            auto stored = uint32_t(int32_t(value + 8388608.0) - 8388608);
            p[0] = uint8_t(stored);
            p[1] = uint8_t(stored >> 8);
            p[2] = uint8_t(stored >> 16);
        }
    }
}

} // namespace

bool Engine::OpenStreamingClient()
{
    const DfdBinding& binding = DfdBinding::Get();
    if (!binding.IsReady())
        return false;
    dfdClient = binding.Calls().Initialize();
    dfdBinding = &DfdBinding::Get();
    return true;
}

void Engine::CloseStreamingClient()
{
    const DfdBinding& binding = DfdBinding::Get();
    if (binding.IsReady() && dfdClient >= 0)
        binding.Calls().Terminate(dfdClient);
    dfdClient = -1;
}

void Engine::SetStreamingBufferSize(int64_t bytes)
{
    const DfdBinding& binding = DfdBinding::Get();
    if (binding.IsReady())
        binding.Calls().SetBufferSize(dfdClient, bytes, IsMemoryLockingEnabled() ? 1 : 0);
}

bool Engine::TakeStreamRequests() { return streamingRequest.exchange(false, std::memory_order_acq_rel); }

void Engine::DispatchStreamRequests()
{
    DfdBinding& binding = DfdBinding::Get();
    if (!binding.IsReady() || !streamingRequest.load(std::memory_order_acquire))
        return;
    if (offline)
        binding.ServeNow(*this);
    else
        binding.WakeStreamingThread();
}

void Engine::ServeStreamRequests()
{
    // The voice records stay where they are while voices start and end; the
    // service flags say which records it is to look at. A voice is freed
    // only when the service is not busy with it.
    std::lock_guard<std::mutex> guard(streamServeMutex);
    // A pause keeps the requests for later.
    if (streamingPauseCount > 0) {
        streamingRequest.store(true, std::memory_order_release);
        return;
    }
    // Newest voices first: they have the least of their head left. Past
    // the first ServeOrderSize voices the rest follow in record order.
    constexpr int32_t ServeOrderSize = 512;
    struct Entry {
        uint32_t serial;
        int32_t index;
    } order[ServeOrderSize];
    int32_t ordered = 0;
    for (int32_t i = voicePool.GetCapacity() - 1; i >= 0; --i) {
        const DfdStream& stream = voicePool.ElementAt(i)->dfd;
        if (stream.serviceActive.load(std::memory_order_acquire)) {
            if (ordered == ServeOrderSize)
                break;
            order[ordered++] = {stream.startSerial.load(std::memory_order_relaxed), i};
        }
    }
    std::sort(order, order + ordered, [](const Entry& a, const Entry& b) { return int32_t(a.serial - b.serial) > 0; });
    const auto serve = [&](Voice& voice) {
        DfdStream& stream = voice.dfd;
        if (!stream.serviceActive.load(std::memory_order_acquire))
            return;
        stream.serviceBusy.store(1, std::memory_order_seq_cst);
        if (stream.serviceActive.load(std::memory_order_seq_cst))
            LoadVoiceSegments(voice);
        stream.serviceBusy.store(0, std::memory_order_release);
    };
    for (int32_t k = 0; k < ordered; ++k)
        serve(*voicePool.ElementAt(order[k].index));
    if (ordered < ServeOrderSize)
        return;
    for (int32_t i = order[ordered - 1].index - 1; i >= 0; --i)
        serve(*voicePool.ElementAt(i));
}

void Engine::LoadVoiceSegments(Voice& voice)
{
    DfdStream& stream = voice.dfd;
    const Sample* sample = voice.sample;
    const DfdBinding& binding = DfdBinding::Get();
    if (sample == nullptr || sample->IsPurged() || !sample->streamed || stream.ringLength <= 0 || !binding.IsReady())
        return;
    const int32_t sampleBytes = BytesPerStoredSample(sample->format);
    const int32_t channels = std::min(sample->channelCount, Voice::StreamChannels);
    const int64_t frameBytes = int64_t(sampleBytes) * sample->channelCount;
    if (frameBytes <= 0)
        return;
    const File& file =
        sample->sharedFileIndex >= 0 ? GetSharedStreamFile(sample->sharedFileIndex).file : sample->ownStreamFile;
    const int32_t descriptor = file.GetDescriptor();
    const int32_t alignment = file.IsUncached() ? file.GetSectorSize() : 1;
    const DfdEntryPoints& calls = binding.Calls();
    const int32_t half = stream.ringLength / 2;
    const int32_t frames = sample->frameCount;

    for (int32_t h = 0; h < 2; ++h) {
        SegmentDescriptor request;
        if (!stream.NeedsService(h, request))
            continue;
        // The fade fields belong to the request the renderer wrote with them.
        const int32_t x = stream.serviceFadeLength.load(std::memory_order_relaxed);
        const int32_t loopLength = stream.serviceFadeLoopLength.load(std::memory_order_relaxed);
        const int32_t loopEnd = stream.serviceFadeLoopEnd.load(std::memory_order_relaxed);
        const int32_t split = std::min(request.firstLength, half);
        struct Piece {
            int32_t start, destination, count;
        } whole[2] = {{request.firstStart, h * half, split > 0 ? split : half}, {0, 0, 0}};
        int32_t wholeCount = 1;
        if (split > 0 && request.secondStart >= 0)
            whole[wholeCount++] = {request.secondStart, h * half + split, half - split};
        // The frames the request keeps, which the voice may be playing, are
        // left as they are: what is read is the rest of each part.
        const int32_t keepFrom = h * half + stream.keepFrom[h].load(std::memory_order_relaxed);
        const int32_t keepTo = h * half + stream.keepTo[h].load(std::memory_order_relaxed);
        Piece pieces[4];
        int32_t pieceCount = 0;
        for (int32_t w = 0; w < wholeCount; ++w) {
            const Piece& part = whole[w];
            if (keepTo <= keepFrom || keepTo <= part.destination || part.destination + part.count <= keepFrom) {
                pieces[pieceCount++] = part;
                continue;
            }
            if (keepFrom > part.destination)
                pieces[pieceCount++] = {part.start, part.destination, keepFrom - part.destination};
            if (part.destination + part.count > keepTo)
                pieces[pieceCount++] = {part.start + (keepTo - part.destination), keepTo,
                                        part.destination + part.count - keepTo};
        }

        // Frames past the sample's end are silence, as the guard frames
        // after a sample held in memory: interpolation reads them.
        const auto silence = [&](int32_t destination, int32_t count) {
            for (int32_t c = 0; c < channels && count > 0; ++c)
                std::memset(static_cast<uint8_t*>(voice.streamBuffers[c]) + int64_t(destination) * sampleBytes, 0,
                            size_t(count) * size_t(sampleBytes));
        };
        bool failed = false;
        for (int32_t p = 0; p < pieceCount && !failed; ++p) {
            const Piece& piece = pieces[p];
            if (piece.start < 0)
                continue;
            const int32_t n = int32_t(std::clamp<int64_t>(int64_t(frames) - piece.start, 0, piece.count));
            silence(piece.destination + n, piece.count - n);
            if (n <= 0)
                continue;
            streamingTraffic.store(true, std::memory_order_relaxed);
            const int64_t position = sample->dataOffset + int64_t(piece.start) * frameBytes;
            // A read the library refuses (a file cut short, an error) fails
            // the half: it is never shown as loaded with stale frames.
            if (calls.LoadSegment(dfdClient, descriptor, position, int64_t(n) * frameBytes, alignment) == 0) {
                failed = true;
                break;
            }
            const int32_t tail = int64_t(piece.start) + n == frames ? frames - piece.start : 0;
            calls.GetSegment(dfdClient, sample->bigEndianData, sampleBytes * 8, voice.streamBuffers, channels,
                             piece.destination, n, position, tail);
            PartFade fade;
            if (!FindPartFade(piece.start, n, piece.destination, x, loopLength, loopEnd, fade))
                continue;
            const int64_t partnerPosition = sample->dataOffset + int64_t(fade.partner) * frameBytes;
            if (calls.LoadSegment(dfdClient, descriptor, partnerPosition, int64_t(fade.frames) * frameBytes,
                                  alignment) == 0)
                continue;
            calls.GetSegment(dfdClient, sample->bigEndianData, sampleBytes * 8, dfdVoiceBuffers, channels, 0,
                             fade.frames, partnerPosition, 0);
            for (int32_t c = 0; c < channels; ++c) {
                auto* ring = static_cast<uint8_t*>(voice.streamBuffers[c]);
                auto* partner = static_cast<const uint8_t*>(dfdVoiceBuffers[c]);
                WithStoredFormat(
                    sample->format,
                    [&](auto traits) {
                        MixFade<decltype(traits)>(ring, partner, fade, x);
                        return 0;
                    },
                    0);
            }
        }
        stream.servedTime.store(ReadHighResolutionCounter(), std::memory_order_relaxed);
        if (failed)
            stream.MarkSegmentFailed(h, request);
        else
            stream.MarkSegmentLoaded(h, request);
    }
}

float Engine::GetStreamingLoad()
{
    std::lock_guard<std::mutex> guard(streamServeMutex);
    double load = 0.0;
    for (int32_t i = 0; i < voicePool.GetCapacity(); ++i) {
        const DfdStream& stream = voicePool.ElementAt(i)->dfd;
        if (!stream.serviceActive.load(std::memory_order_acquire))
            continue;
        double served = stream.servedTime.load(std::memory_order_relaxed);
        double previous = stream.previousServedTime.load(std::memory_order_relaxed);
        double requested = stream.requestTime.load(std::memory_order_relaxed);
        if (served >= 0.0 && previous >= 0.0 && served > previous)
            load = std::max(load, (served - requested) / (served - previous));
    }
    return float(load);
}
