#pragma once
// Uniformly partitioned overlap-save convolution of up to 16 channels: the
// response is cut into partitions of B frames whose spectra (2B points)
// multiply the spectra of the last input blocks held in a ring. Input
// collects into blocks of B frames; each full block yields the next B output
// frames, so the output lags the input by exactly B frames however the
// frames arrive. Plans are made by the constructor and destroyed by the
// destructor (the caller serialises both with FFTW's planner); Process
// allocates nothing.

#include <cstdint>
#include <vector>

class PartitionedConvolver {
public:
    static constexpr int32_t MaxChannels = 16;

    PartitionedConvolver(int32_t channels, int32_t blockSize);
    ~PartitionedConvolver();
    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    int32_t Channels() const { return channels_; }
    int32_t BlockSize() const { return block_; }
    // Audio channel c takes response channel c mod the response's count; an
    // empty response makes the output silent. Clears the running state.
    void SetResponse(const std::vector<std::vector<float>>& response);
    void Process(const float* const* input, float* const* output, int32_t frames);

private:
    void RunBlock();

    int32_t channels_;
    int32_t block_;
    int32_t bins_;
    int32_t partitions_ = 0;
    int32_t head_ = 0;
    int32_t position_ = 0;
    void* forward_ = nullptr;
    void* inverse_ = nullptr;
    // Per response channel, partitions × bins real parts then imaginary parts.
    std::vector<std::vector<float>> responseSpectra_;
    int32_t responseChannels_ = 0;
    // Per audio channel: the spectra ring (as the response), the last two
    // input blocks, the output block.
    std::vector<std::vector<float>> inputSpectra_;
    std::vector<std::vector<double>> window_;
    std::vector<std::vector<float>> pending_;
    std::vector<double> time_;
    std::vector<double> spectrum_;
    std::vector<float> sumRe_;
    std::vector<float> sumIm_;
};
