/*
 * Gives a convolution settings record its starting values and copies values between records member
 * by member. The numbers and flags have no initialisers, and CopyValues skips one flag, so a fresh
 * record needs SetDefaults first even when a copy follows.
 */
#include "effects/convolution/ConvolutionSettings.h"

void ConvolutionSettings::SetDefaults()
{
    irFile.Clear();
    sampleRateDecFactor = -1.0f;
    convolutionBlockSize = 256;
    preDelay = 0.0f;
    lengthRatio_ER = 1.0f;
    freqHighPass_ER = 20.0f;
    freqLowPass_ER = 20000.0f;
    lengthRatio_LR = 1.0f;
    freqHighPass_LR = 20.0f;
    freqLowPass_LR = 20000.0f;
    er_lr_XPoint = -1.0f;
    reverse = false;
    autoGain = true;
    preserveLengthIR = true;
    bypassLatencyCompensation = false;
    envActive = false;
    // Each level halves the remaining distance to -80: point k is -80 + 80 / 2^k, so k = 3 gives
    // -70.
    static constexpr float Levels[EnvelopePointCount] = {0.0f, -40.0f, -60.0f, -70.0f, -75.0f, -77.5f, -78.75f, -79.375f};
    for (int k = 0; k < EnvelopePointCount; ++k) {
        // The divisor is EnvelopePointCount - 1, which spreads the times evenly from 0 to exactly
        // 1; it must follow a change of the count.
        envTime[k] = float(k) / 7.0f;
        envLevel[k] = Levels[k];
    }
    version = 0x50;
}

// A member added to the struct is not carried over until it is listed here.
ConvolutionSettings& ConvolutionSettings::CopyValues(const ConvolutionSettings& source)
{
    sampleRateDecFactor = source.sampleRateDecFactor;
    convolutionBlockSize = source.convolutionBlockSize;
    preDelay = source.preDelay;
    lengthRatio_ER = source.lengthRatio_ER;
    freqHighPass_ER = source.freqHighPass_ER;
    freqLowPass_ER = source.freqLowPass_ER;
    lengthRatio_LR = source.lengthRatio_LR;
    freqHighPass_LR = source.freqHighPass_LR;
    freqLowPass_LR = source.freqLowPass_LR;
    er_lr_XPoint = source.er_lr_XPoint;
    reverse = source.reverse;
    autoGain = source.autoGain;
    preserveLengthIR = source.preserveLengthIR;
    envActive = source.envActive;
    for (int k = 0; k < EnvelopePointCount; ++k) {
        envTime[k] = source.envTime[k];
        envLevel[k] = source.envLevel[k];
    }
    version = source.version;
    return *this;
}
