#pragma once
// Slice lists and cursors for the source-cursor and slice-kernel tests, and
// a watchdog that ends the test process when a render does not return.

#include "samples/SliceSet.h"
#include "voice/SliceCursor.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

// A slice set with the boundaries, over the frame count.
inline void SetBoundaries(SliceSet& set, const std::vector<int32_t>& boundaries, int32_t frameCount)
{
    set.SetDefaults();
    set.markers.Reset(int32_t(boundaries.size()), frameCount);
    for (size_t k = 0; k < boundaries.size(); ++k)
        set.markers.SetSlicePosition(int32_t(k), boundaries[k]);
}

inline void SetSliceLoop(SliceSet& set, int32_t i, uint8_t mode, int32_t start, int32_t length, int32_t count)
{
    set.loops[i].mode = mode;
    set.loops[i].loopStart = start;
    set.loops[i].loopLength = length;
    set.loops[i].loopCount = count;
}

// A beat-machine cursor on the set at a speed, placed at position.
inline void PlaceSliceCursor(SliceCursor& cursor, const SliceSet& set, double speed, double position = 0.0)
{
    cursor.classId = SourceCursorClassId(4, false);
    cursor.sliceSource = &set;
    cursor.SetRateBase(speed);
    cursor.SetPosition(position);
}

// Aborts the process, naming what hung, unless destroyed within the time.
class RenderWatchdog {
public:
    RenderWatchdog(const char* what, std::chrono::seconds limit)
        : thread_([this, what, limit] {
              std::unique_lock<std::mutex> guard(mutex_);
              if (!done_.wait_for(guard, limit, [this] { return stop_; })) {
                  std::fprintf(stderr, "watchdog: %s did not return\n", what);
                  std::abort();
              }
          })
    {
    }
    ~RenderWatchdog()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stop_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool stop_ = false;
    std::thread thread_;
};
