/*
 * Hands each block to the kernel that model selects, which fills a scratch row for WriteOutput to
 * take. Settings and running state live side by side in the object, so CopySettings picks out
 * fields one by one. The classic and enhanced states are cleared by ClearState, whereas the pro
 * block is reset as a whole by ResetProModel.
 */
#include "effects/CompressorDsp.h"

#include <algorithm>
#include <iterator>
#include <cstring>

void CompressorDsp::SetSampleRate(float rate)
{
    DspModule::SetSampleRate(rate);
    // This also returns pro settings such as thresholdLevel to their defaults, so they have to be
    // set or copied again after a rate change.
    ResetProModel();
}

void CompressorDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* compressor = dynamic_cast<const CompressorDsp*>(&other);
    if (compressor == nullptr)
        return;
    stereoLink = compressor->stereoLink;
    model = compressor->model;
    classicAttack = compressor->classicAttack;
    classicRelease = compressor->classicRelease;
    threshold = compressor->threshold;
    classicReductionGain = compressor->classicReductionGain;
    enhancedSmoothing = compressor->enhancedSmoothing;
    enhancedRelease = compressor->enhancedRelease;
    enhancedScale = compressor->enhancedScale;
    // Assigning the whole block would overwrite this object's histories and delay rings, so a new
    // pro setting needs its own line here.
    const CompressorProBlock& from = compressor->pro;
    pro.thresholdLevel = from.thresholdLevel;
    pro.releaseFactor = from.releaseFactor;
    pro.detectorFilter = from.detectorFilter;
    pro.oneMinusRatio = from.oneMinusRatio;
    pro.ratioMinusOne = from.ratioMinusOne;
    pro.makeUpLevel = from.makeUpLevel;
}

void CompressorDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    switch (model) {
    case Classic: ProcessClassic(row, 0, n); break;
    case Enhanced: ProcessEnhanced(row, 0, n); break;
    case Pro: ProcessPro(row, 0, n); break;
    // Returns at once because no kernel has filled the scratch row; a model of 3, for example,
    // ends here.
    default: WriteOutput(row, n, replace, true); return;
    }
    WriteOutput(row, n, replace, false);
}

void CompressorDsp::ClearState()
{
    controlCounter = 0;
    // The full arrays are cleared, not just inputChannels entries, so channels added later start
    // from 0.
    std::fill(std::begin(classicTrigger), std::end(classicTrigger), 0.0);
    std::fill(std::begin(classicEnvelope), std::end(classicEnvelope), 0.0);
    std::fill(std::begin(enhancedBand), std::end(enhancedBand), 0.0f);
    std::fill(std::begin(enhancedLevel), std::end(enhancedLevel), 0.0f);
    std::fill(std::begin(enhancedPeak), std::end(enhancedPeak), 0.0f);
}

void CompressorDsp::ResetProModel() { pro = CompressorProBlock{}; }

void CompressorDsp::ProcessClassic(int32_t row, int32_t start, int32_t count) { PassInput(row, start, count); }

void CompressorDsp::ProcessEnhanced(int32_t row, int32_t start, int32_t count) { PassInput(row, start, count); }

void CompressorDsp::ProcessPro(int32_t row, int32_t start, int32_t count) { PassInput(row, start, count); }

void CompressorDsp::PassInput(int32_t row, int32_t start, int32_t count)
{
    // Source and destination share the same offset, so a block can be done in parts: start 64 with
    // count 64 fills frames 64 to 127. A negative count would turn into a huge size.
    for (int32_t c = 0; c < inputChannels; ++c)
        std::memcpy(scratch[row][c] + start, input[c] + start, size_t(count) * sizeof(float));
}
