/*
 * Convolves blocks of audio with a long response by multiplying spectra instead of samples.
 * SetResponse turns the response into partition spectra and must not overlap Process, because it
 * replaces the buffers Process uses. Process hands out the finished block while it collects the
 * next one, and calls RunBlock at each block boundary. RunBlock adds the new input spectrum to the
 * ring, sums its products with all partitions and leaves the next output in pending_.
 */
#include "platform/irc/PartitionedConvolver.h"

#include <rfftw.h>

#include <algorithm>

namespace {

// The header holds the plans as void pointers, which keeps rfftw.h out of it.
rfftw_plan Plan(void* plan) { return static_cast<rfftw_plan>(plan); }

} // namespace

// A real transform of 2B points has B + 1 distinct bins, 0 to B. Buffers that depend only on the
// block size are made here; those that depend on the response's length wait for SetResponse.
PartitionedConvolver::PartitionedConvolver(int32_t channels, int32_t blockSize)
    : channels_(std::clamp(channels, 1, MaxChannels)), block_(blockSize), bins_(blockSize + 1),
      window_(std::size_t(channels_), std::vector<double>(std::size_t(2 * blockSize))),
      pending_(std::size_t(channels_), std::vector<float>(std::size_t(blockSize))),
      time_(std::size_t(2 * blockSize)), spectrum_(std::size_t(2 * blockSize)), sumRe_(std::size_t(bins_)),
      sumIm_(std::size_t(bins_))
{
    forward_ = rfftw_create_plan(2 * block_, FFTW_REAL_TO_COMPLEX, FFTW_ESTIMATE);
    inverse_ = rfftw_create_plan(2 * block_, FFTW_COMPLEX_TO_REAL, FFTW_ESTIMATE);
}

PartitionedConvolver::~PartitionedConvolver()
{
    rfftw_destroy_plan(Plan(forward_));
    rfftw_destroy_plan(Plan(inverse_));
}

void PartitionedConvolver::SetResponse(const std::vector<std::vector<float>>& response)
{
    // The first channel's length stands for all, so no used channel may be shorter.
    const std::size_t length = response.empty() ? 0 : response[0].size();
    // Rounds up: 1000 frames in blocks of 256 give 4 partitions, the last holding 232 frames.
    partitions_ = int32_t((length + std::size_t(block_) - 1) / std::size_t(block_));
    responseChannels_ = length == 0 ? 0 : int32_t(std::min<std::size_t>(response.size(), MaxChannels));
    const std::size_t size = std::size_t(partitions_) * std::size_t(bins_);
    responseSpectra_.assign(std::size_t(responseChannels_), std::vector<float>(2 * size));
    // The transforms are unnormalised: the response's spectra carry the
    // 1 / 2B of the round trip.
    const double scale = 1.0 / double(2 * block_);
    for (int32_t c = 0; c < responseChannels_; ++c) {
        float* re = responseSpectra_[std::size_t(c)].data();
        float* im = re + size;
        for (int32_t p = 0; p < partitions_; ++p) {
            // The second half must stay zero: a partition of B frames padded to 2B leaves B output
            // samples free of circular wrap-around.
            std::fill(time_.begin(), time_.end(), 0.0);
            std::size_t from = std::size_t(p) * std::size_t(block_);
            std::size_t count = std::min(std::size_t(block_), length - from);
            for (std::size_t n = 0; n < count; ++n)
                time_[n] = double(response[std::size_t(c)][from + n]) * scale;
            rfftw_one(Plan(forward_), time_.data(), spectrum_.data());
            float* r = re + std::size_t(p) * std::size_t(bins_);
            float* i = im + std::size_t(p) * std::size_t(bins_);
            for (int32_t k = 0; k < bins_; ++k) {
                r[k] = float(spectrum_[std::size_t(k)]);
                // FFTW's half-complex order stores the real part of bin k at k and its imaginary
                // part at 2B − k. Bins 0 and B are purely real, and index 2B − 0 would lie past
                // the end.
                i[k] = k == 0 || k == block_ ? 0.0f : float(spectrum_[std::size_t(2 * block_ - k)]);
            }
        }
    }
    // The ring has one slot per partition, as far back as the response reaches.
    inputSpectra_.assign(std::size_t(channels_), std::vector<float>(2 * size));
    for (std::vector<double>& w : window_)
        std::fill(w.begin(), w.end(), 0.0);
    for (std::vector<float>& p : pending_)
        std::fill(p.begin(), p.end(), 0.0f);
    head_ = 0;
    position_ = 0;
}

void PartitionedConvolver::Process(const float* const* input, float* const* output, int32_t frames)
{
    for (int32_t done = 0; done < frames;) {
        // A run stops at the block boundary. With B = 64, 48 frames already collected and 100
        // arriving, the runs are 16, 64 and 20 frames.
        int32_t run = std::min(frames - done, block_ - position_);
        for (int32_t c = 0; c < channels_; ++c) {
            const float* in = input[c];
            float* out = output[c];
            // New input goes into the second half of the window; the first half holds the previous
            // block.
            double* current = window_[std::size_t(c)].data() + block_ + position_;
            const float* ready = pending_[std::size_t(c)].data() + position_;
            for (int32_t n = 0; n < run; ++n) {
                // The input sample is read before the output is written, so a channel may be
                // processed in place.
                float x = in != nullptr ? in[done + n] : 0.0f;
                if (out != nullptr)
                    out[done + n] = ready[n];
                current[n] = x;
            }
        }
        position_ += run;
        done += run;
        // By now the whole of pending_ has been handed out, so RunBlock may overwrite it.
        if (position_ == block_) {
            RunBlock();
            position_ = 0;
        }
    }
}

void PartitionedConvolver::RunBlock()
{
    const std::size_t size = std::size_t(partitions_) * std::size_t(bins_);
    for (int32_t c = 0; c < channels_; ++c) {
        std::vector<double>& window = window_[std::size_t(c)];
        float* out = pending_[std::size_t(c)].data();
        if (responseChannels_ == 0 || partitions_ == 0) {
            std::fill(out, out + block_, 0.0f);
        } else {
            std::copy(window.begin(), window.end(), time_.begin());
            rfftw_one(Plan(forward_), time_.data(), spectrum_.data());
            float* xRe = inputSpectra_[std::size_t(c)].data();
            float* xIm = xRe + size;
            float* slotRe = xRe + std::size_t(head_) * std::size_t(bins_);
            float* slotIm = xIm + std::size_t(head_) * std::size_t(bins_);
            for (int32_t k = 0; k < bins_; ++k) {
                slotRe[k] = float(spectrum_[std::size_t(k)]);
                slotIm[k] = k == 0 || k == block_ ? 0.0f : float(spectrum_[std::size_t(2 * block_ - k)]);
            }
            const float* hRe = responseSpectra_[std::size_t(c % responseChannels_)].data();
            const float* hIm = hRe + size;
            float* sumRe = sumRe_.data();
            float* sumIm = sumIm_.data();
            std::fill(sumRe_.begin(), sumRe_.end(), 0.0f);
            std::fill(sumIm_.begin(), sumIm_.end(), 0.0f);
            // Partition p meets the input block p blocks back.
            int32_t slot = head_;
            // The slots run backwards and wrap: with 4 partitions and head_ at 1, partitions 0 to
            // 3 use slots 1, 0, 3 and 2.
            for (int32_t p = 0; p < partitions_; ++p) {
                const float* ar = xRe + std::size_t(slot) * std::size_t(bins_);
                const float* ai = xIm + std::size_t(slot) * std::size_t(bins_);
                const float* br = hRe + std::size_t(p) * std::size_t(bins_);
                const float* bi = hIm + std::size_t(p) * std::size_t(bins_);
                for (int32_t k = 0; k < bins_; ++k) {
                    sumRe[k] += ar[k] * br[k] - ai[k] * bi[k];
                    sumIm[k] += ar[k] * bi[k] + ai[k] * br[k];
                }
                slot = slot == 0 ? partitions_ - 1 : slot - 1;
            }
            // Packs the sums back into half-complex order for the inverse transform.
            for (int32_t k = 0; k <= block_; ++k)
                spectrum_[std::size_t(k)] = sumRe[k];
            for (int32_t k = 1; k < block_; ++k)
                spectrum_[std::size_t(2 * block_ - k)] = sumIm[k];
            rfftw_one(Plan(inverse_), spectrum_.data(), time_.data());
            // Only the second half is kept; the first is spoilt by circular wrap-around.
            for (int32_t n = 0; n < block_; ++n)
                out[n] = float(time_[std::size_t(block_ + n)]);
        }
        // The block just taken becomes the previous one.
        std::copy(window.begin() + block_, window.end(), window.begin());
    }
    // Advanced once after the loop, since all channels share the ring position. Without partitions
    // there is no ring to move through.
    if (partitions_ > 0)
        head_ = head_ + 1 == partitions_ ? 0 : head_ + 1;
}
