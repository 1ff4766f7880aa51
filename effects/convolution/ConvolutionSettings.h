#pragma once

#include "gp/src/Paths/Path.h"

#include <cstdint>

// The settings of the convolution effect.
struct ConvolutionSettings {
    static constexpr int EnvelopePointCount = 8;

    // The impulse-response file.
    Path irFile;
    // Where a save gathered a copy of the file; set only by the patch saver,
    // which prefers it to irFile when it stores the reference.
    Path irFileForSave;
    float sampleRateDecFactor;
    int32_t convolutionBlockSize;
    float preDelay;
    float lengthRatio_ER;
    float freqHighPass_ER;
    float freqLowPass_ER;
    float lengthRatio_LR;
    float freqHighPass_LR;
    float freqLowPass_LR;
    float er_lr_XPoint;
    bool reverse;
    bool autoGain;
    bool preserveLengthIR;
    bool bypassLatencyCompensation;
    bool envActive;
    float envTime[EnvelopePointCount];
    float envLevel[EnvelopePointCount];
    uint16_t version;

    // Every value; irFile is cleared, irFileForSave is left alone.
    void SetDefaults();
    // The values, the flags (all but bypassLatencyCompensation, which keeps
    // this record's value) and the envelope; neither path.
    ConvolutionSettings& CopyValues(const ConvolutionSettings& source);
};
