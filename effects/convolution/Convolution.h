#pragma once
// The convolution effect (effect type 19): convolves its input with an
// impulse response read from a sample file, through one instance of the
// convolution library. The wet signal lags by the block size of the
// library's partitions, which the module reports as its latency and by
// which it delays its dry path (unless latency compensation is bypassed).
// Without the library the module writes silence, reports no latency and
// ignores its settings.
//
// Loading (settings, channel set-up, commits) runs on editing and worker
// threads: it holds the audio path off with the busy flag under the lock,
// and blocks processed meanwhile are silent. The audio thread never loads:
// a block whose channel count differs from the instance's is silent until a
// set-up gives the count (SetUpChannelCount).

#include "dsp/src/RingBuffer.h"
#include "effects/convolution/ConvolutionSettings.h"
#include "effects/base/DspModule.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Paths/Path.h"

#include <atomic>

class Convolution final : public ModuleClass<Convolution> {
public:
    Convolution();
    ~Convolution() override;

    bool UsesOwnBuffers() const override { return true; }
    // Also arms the tail: the effect rings on after its input stops.
    void SetKeepActive(bool active) override;
    bool IsActive() const override { return keepActive || tailActive; }
    int32_t GetLatency() const override;
    // Loads the response again for a new channel count; nothing for the
    // count it has.
    void SetUpChannelCount(int32_t n) override;
    void Process(int32_t row, bool replace) override;
    void ClearState() override;

    // Takes the settings into the library's instance; reloads the response
    // first when the file, the rate factor, the block size, the length flag
    // or the compensation flag changed, or no instance exists. Returns 0.
    int32_t ApplySettings(const ConvolutionSettings& settings);
    // Makes the library take the last parameters, processing held off.
    void CommitParameters();
    // False when the file cannot be read (the previous instance and response
    // stay) or the path is empty (a fresh instance without a response).
    bool LoadImpulseResponse(const Path& path);
    void DisableLatencyDelay() { latencyDelayEnabled = false; }
    int32_t ResetTail();

    int32_t instance = -1;
    int32_t tailFrames = 0;
    bool tailActive = false;
    Path impulseResponsePath;
    float sampleRateDecFactor = 0.0f;
    int32_t convolutionBlockSize = -1;
    bool preserveLengthIR = false;
    // The dry input, delayed by the block size.
    RingBuffer latencyDelay;
    bool latencyDelayEnabled = true;
    // The response has several channels, and not the module's count.
    bool channelMismatch = false;
    bool bypassLatencyCompensation = false;
    int32_t busy = 0;
    // The channel count and frames last handed to the library.
    int32_t impulseResponseChannels = 0;
    int32_t impulseResponseFrames = 0;
    // The channel count the instance was created for.
    int32_t instanceChannels = 0;

private:
    friend class ModuleClass<Convolution>;
    // A voice's copy has no instance of its own and stays silent.
    Convolution(const Convolution& other);
    void UpdateLatencyDelay();
    void SetBusy(int32_t value);
    // The rates handed to the library: the response's and the processing
    // rate, from the file's rate r and the module's rate.
    void ComputeRates(int32_t fileRate, int32_t& responseRate, int32_t& processingRate) const;
    void WriteSilence();

    // Guards busy and keeps processing off while the response changes.
    OV::GP::CriticalSection processLock_;
    bool voiceCopy_ = false;
    // What GetLatency answers while the library is bound: the chains read
    // it on the audio thread while a reload changes the settings.
    std::atomic<int32_t> latency_{0};
};
