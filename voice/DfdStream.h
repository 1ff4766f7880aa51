#pragma once
// The streaming state of a voice that plays a sample streamed from disk.
// The voice owns one ring per channel, split into two halves. The renderer
// writes, per half, what the half must hold (the requested descriptor); the
// streaming service fills the half from one copy of that request and then
// publishes the copy as the half's loaded descriptor. A half is read only
// while the two agree. Each descriptor has one writer, so no lock is taken:
// the fields are atomics, and a loaded descriptor is published with release
// after the half's frames, so a renderer that sees it also sees the frames.

#include <atomic>
#include <cstdint>

// An atomic that a copy of its record copies by value (voice records are
// copied whole only where no other thread sees them).
template <typename T>
struct RecordAtomic : std::atomic<T> {
    using std::atomic<T>::atomic;
    RecordAtomic(const RecordAtomic& other) : std::atomic<T>(other.load(std::memory_order_relaxed)) {}
    RecordAtomic& operator=(const RecordAtomic& other)
    {
        this->store(other.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }
};

// What one ring half holds: firstLength frames from firstStart and then the
// rest of the half from secondStart (a loop jump inside the half), or, with
// firstLength 0 or less, the whole half from firstStart.
struct SegmentDescriptor {
    int32_t firstStart = -1;
    int32_t firstLength = 0;
    int32_t secondStart = -1;

    // Equal starts and lengths, and equal jump targets when there is a jump.
    bool SameAs(const SegmentDescriptor& other) const
    {
        return firstStart == other.firstStart && firstLength == other.firstLength &&
               (firstLength == 0 || secondStart == other.secondStart);
    }
};
using StreamSegment = SegmentDescriptor;

// A descriptor shared between the renderer and the streaming service.
class SharedSegmentDescriptor {
public:
    SegmentDescriptor Load(std::memory_order order) const
    {
        return {firstStart_.load(order), firstLength_.load(order), secondStart_.load(order)};
    }
    void Store(const SegmentDescriptor& d, std::memory_order order)
    {
        firstStart_.store(d.firstStart, order);
        firstLength_.store(d.firstLength, order);
        secondStart_.store(d.secondStart, order);
    }

private:
    RecordAtomic<int32_t> firstStart_{-1};
    RecordAtomic<int32_t> firstLength_{0};
    RecordAtomic<int32_t> secondStart_{-1};
};

// Hold mode: the loop in force plays from the rings, with the whole loop
// after the jump in one half, or between the jumps of both halves.
constexpr uint8_t HoldInOneHalf = 1;
constexpr uint8_t HoldAcrossHalves = 2;

struct DfdStream {
    // Every descriptor {-1, 0, -1}, no jumps, no hold, linear reads, not
    // streaming yet, no service cross-fade, no times. The service flag is
    // the voice start's to raise once the rings are set up.
    void Reset();
    // The half's loaded descriptor equals its request.
    bool IsSegmentUnchanged(int32_t half) const;
    // The service filled the half from the copy `served` of its request.
    void MarkSegmentLoaded(int32_t half, const SegmentDescriptor& served);
    // The service could not fill the half for the copy `served`: the half
    // stays unloaded for that request and is not read again for it.
    void MarkSegmentFailed(int32_t half, const SegmentDescriptor& served);
    // The frames from the half's start up to which it holds what is
    // requested: the whole half when it is loaded, else the end of the
    // frames its request keeps (0 without any). The voice reads a kept
    // range only from its start on.
    int32_t ReadableFrames(int32_t half, int32_t halfLength) const;
    // Asks for new content of a half, leaving the frames [keepFrom, keepTo)
    // of it as they are: the half holds them already and the new content
    // has them there too, so they stay readable while it is filled.
    void Request(int32_t half, const SegmentDescriptor& content, int32_t keepFrom, int32_t keepTo);
    // The service must read the half for its current request (copied into
    // `request`): it changed, and did not fail before.
    bool NeedsService(int32_t half, SegmentDescriptor& request) const;
    // A request is outstanding: keeps the time of the last delivery as the
    // previous one and records the request time.
    void StampRequest(double now);

    SharedSegmentDescriptor requested[2];
    SharedSegmentDescriptor loaded[2];
    SharedSegmentDescriptor failed[2];
    // The frames of each half that its current request leaves as they are
    // (stored before the request; the service reads them after it).
    RecordAtomic<int32_t> keepFrom[2] = {0, 0};
    RecordAtomic<int32_t> keepTo[2] = {0, 0};
    // The sample frames [from, to) that the service cross-fades in what each
    // half was last asked for: they differ from the file's frames.
    int32_t fadedFrom[2] = {};
    int32_t fadedTo[2] = {};
    uint8_t halfHasWrap[2] = {};
    // 0, or the hold mode in force.
    uint8_t holdRequests = 0;
    // The loop that hold mode replays from the rings: once the loop moves,
    // the rings no longer hold it and requests resume.
    int32_t holdLoopStart = 0;
    int32_t holdLoopLength = 0;
    // A released until-release loop: 0 while undecided, 1 when the voice
    // goes on past the loop end at its next end, 2 when it plays one more
    // pass first (the release came too close to the loop end for the frames
    // after it to be read in time).
    uint8_t releasePass = 0;
    uint8_t linearReads = 1;
    uint8_t streamingActive = 0;
    // Set while the streaming service is to look at the voice; the busy
    // flag is the service's while it fills the voice's rings. A voice is
    // freed only when its service flag is down and the service is not busy.
    RecordAtomic<uint8_t> serviceActive{0};
    // Rises with every reset: the service serves the newest voices first.
    RecordAtomic<uint32_t> startSerial{0};
    RecordAtomic<uint8_t> serviceBusy{0};
    // R, the frames of one channel's ring, and the ring index of play
    // position p: (p + ringOffset) mod R.
    int32_t ringLength = 0;
    int32_t ringOffset = 0;
    // The loop cross-fade the service applies while it fills a half across
    // the loop end (length 0: none).
    RecordAtomic<int32_t> serviceFadeLength{0};
    RecordAtomic<int32_t> serviceFadeLoopLength{0};
    RecordAtomic<int32_t> serviceFadeLoopEnd{0};
    // Request timing (−1: none); the service writes the delivery time.
    RecordAtomic<double> servedTime{-1.0};
    RecordAtomic<double> requestTime{-1.0};
    RecordAtomic<double> previousServedTime{-1.0};
};
