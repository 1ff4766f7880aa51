#pragma once
// The calls of the convolution library, as the module binds them by name.
// An instance convolves its channels with an impulse response by uniformly
// partitioned FFT; its output lags its input by exactly the block size given
// at creation, whatever the number of frames per call.
//
// What the shaping parameters do (applied by CommitParameterChanges to the
// response last given to SetIR, in this order; rate is the processing rate
// given to SetIR):
// - rates: a response whose rate differs from the processing rate is
//   resampled to it by linear interpolation, ceil(frames × processing rate /
//   response rate) frames;
// - er_lr_XPoint: the split between the early and the late part, a fraction
//   of the response's length; outside 0..1 the split lies at 80 ms;
// - lengthRatio_ER, lengthRatio_LR (held to 0..1): each part keeps the first
//   ratio × its length frames (rounded down) and is silent after them;
// - freqLowPass_ER/_LR, freqHighPass_ER/_LR (Hz): each part runs through a
//   one-pole low pass y[n] = y[n−1] + a (x[n] − y[n−1]), a = 1 − exp(−2π f /
//   rate), when its low-pass frequency is below both 20000 Hz and rate / 2,
//   then through x − (the same low pass at the high-pass frequency) when that
//   frequency is above 20 Hz and below rate / 2;
// - envActive with envTime/envLevel: the response is multiplied by the gain
//   of a line through the 8 points (time as a fraction of the response's
//   length, level in dB), held flat before the first and after the last;
// - reverse: the response is reversed in time;
// - autoGain: the response is scaled so that its loudest channel has an
//   energy (sum of squares) of 1;
// - preDelay (ms, held to 0..1000): round(preDelay × rate / 1000) silent
//   frames go before the response.

#include <cstdint>

extern "C" {
// A new instance for audio at sampleRate Hz in channels channels (1..16) and
// partitions of blockSize frames (64..8192); negative when none can be made.
using IrcCreateCall = int32_t (*)(int32_t sampleRate, int32_t channels, int32_t blockSize);
using IrcFreeCall = void (*)(int32_t instance);
// Does nothing.
using IrcResetCall = void (*)();
// Keeps a copy of the channels of a response of frames frames; channel c of
// the audio is convolved with response channel c mod channelCount. Takes
// effect at the next commit.
using IrcSetIrCall = void (*)(int32_t instance, float* const* channels, int32_t frames, int32_t channelCount,
                              int32_t responseRate, int32_t processingRate);
// frames frames of each of the instance's channels; an instance without a
// committed response writes silence.
using IrcProcessCall = void (*)(int32_t instance, const float* const* input, float* const* output, int32_t frames);
// Instances open in the process.
using IrcGetNumInstancesCall = int32_t (*)();
// Frames of the committed response (its ring after the input stops).
using IrcGetNumTailSamplesCall = int32_t (*)(int32_t instance);
// With only split set: where the committed response's early part ends, as a
// fraction of it without its pre-delay (the split of SetParameters, or 80 ms
// for one outside 0..1); -1 without a response. With channels and frames set: copies up to
// capacity-per-channel (3 × the frames given to SetIR) frames of each
// committed response channel, the count in frames and the channel count in
// channelCount.
using IrcGetImpulseCall = void (*)(int32_t instance, float* const* channels, int32_t* frames, uint32_t* channelCount,
                                   float* split);
using IrcSetParametersCall = void (*)(int32_t instance, float preDelay, float lengthRatio_ER, float freqLowPass_ER,
                                      float freqHighPass_ER, float lengthRatio_LR, float freqLowPass_LR,
                                      float freqHighPass_LR, int32_t reverse, int32_t autoGain, float er_lr_XPoint);
using IrcSetEnvelopeCall = void (*)(int32_t instance, int32_t envActive, const float* times, const float* levels);
// Builds the response from what SetIR, SetParameters and SetEnvelopeIRC
// gave; the caller keeps ProcessIRC of the instance off meanwhile.
using IrcCommitCall = void (*)(int32_t instance);
using IrcAttachCall = void (*)();
// Nonzero: the library may be released.
using IrcDetachCall = uint8_t (*)();
// The library's file version, "major.minor.release.build".
using IrcGetVersionTextCall = const char* (*)();
}

// The 13 calls in binding order; each is null when the library lacks it.
struct IrcEntryPoints {
    IrcCreateCall CreateIRC = nullptr;
    IrcFreeCall FreeIRC = nullptr;
    IrcResetCall ResetIRC = nullptr;
    IrcSetIrCall SetIR = nullptr;
    IrcProcessCall ProcessIRC = nullptr;
    IrcGetNumInstancesCall GetNumInstances = nullptr;
    IrcGetNumTailSamplesCall GetNumTailSamples = nullptr;
    IrcGetImpulseCall GetImpulse = nullptr;
    IrcSetParametersCall SetParameters = nullptr;
    IrcSetEnvelopeCall SetEnvelopeIRC = nullptr;
    IrcCommitCall CommitParameterChanges = nullptr;
    IrcAttachCall Attach = nullptr;
    IrcDetachCall Detach = nullptr;
};
