#pragma once
// Turns a stream of audio into a dense chain of segment boundaries: each
// boundary lies where the signal best repeats the window that starts at the
// previous one (the peak of the correlation of that window with the window
// half a window later), and carries an onset strength between 0 and 1 that
// tells how sharply the level rose in the segment ending there. A detector is
// fed from frame 0 on, flushed once and dropped; its list starts with the
// entry (0, 0, 0.0).

#include "samples/analysis/AudioAnalyser.h"
#include "samples/analysis/CrossCorrelator.h"
#include "samples/analysis/OnsetFilters.h"
#include "samples/analysis/OnsetList.h"

#include <cstdint>
#include <vector>

// The strength of one path of the measure: a level x that rose from the
// previous segment's y and lies above the floor gives
// tanh(((x − y)(e + x)/(e + y) + e)/(e + x + y)) with e = 1e-31; anything
// else, and any rise while an onset flag is set, gives 0.
double OnsetPathStrength(double x, double y, double floor, bool onsetFlagsClear);

class OnsetDetector final : public AudioAnalyser {
public:
    // resolution in frames (limited to 128 .. 2048); the window is twice
    // that from 64 kHz on. channels 1 or 2.
    OnsetDetector(OnsetList& list, float sampleRate, int32_t resolution, int32_t channels,
                  SpectrumOrder order = PreferredSpectrumOrder());

    // Appends the channel sum of each frame (nothing for null channels),
    // then places boundaries while a block's worth of frames is buffered.
    void Process(const float* const* channels, int32_t count) override;
    // Feeds zeros until the boundaries reach the end of the real input, then
    // drops the boundaries beyond it.
    void Flush();
    // Back to the start with an emptied list; the filters, the window and
    // the last step keep their state.
    void Reset();
    // Moves the last boundary on by the advance step and appends it.
    void Advance();

    int32_t GetWindow() const { return window_; }

private:
    void PlaceBoundaries();
    void PlaceBoundary();
    float SegmentStrength(const float* segment, int32_t length);
    float* Input() { return input_.data() + start_; }
    // Room for count more frames after the buffered ones.
    void MakeRoom(int32_t count);

    OnsetList& list_;
    CrossCorrelator correlator_;
    OnePoleLowpass smoother_;
    DifferenceFilter differentiator_;
    int32_t baseWindow_;
    int32_t window_;
    int32_t halfWindow_;
    int32_t channels_;
    int32_t lastPosition_ = 0;
    int32_t nextPosition_ = 0;
    int32_t fill_ = 0;
    int32_t minimumStep_;
    int32_t lastStep_;
    int32_t blockThreshold_;
    int32_t advanceStep_;
    // The buffered channel sum lies at start_ .. start_ + fill_; its first
    // frame is the one at lastPosition_.
    std::vector<float> input_;
    int32_t start_ = 0;
    float highLevel_ = 0.0f;
    float lowLevel_ = 0.0f;
    float previousHighLevel_ = 0.0f;
    float previousLowLevel_ = 0.0f;
    int32_t onsetFlag_ = 0;
    int32_t previousOnsetFlag_ = 0;
};
