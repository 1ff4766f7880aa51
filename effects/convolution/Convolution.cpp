/*
 * Runs the convolution effect on one library instance, shared between the threads that load and
 * the thread that processes. ApplySettings and SetUpChannelCount raise the busy flag, rebuild the
 * instance through LoadImpulseResponse, adjust the dry delay and lower the flag again. Process
 * holds the lock for its whole block and writes silence while the flag is up or the channel counts
 * disagree. Library calls that create, fill or free an instance also take the FFTW planner lock.
 */
#include "effects/convolution/Convolution.h"

#include "effects/convolution/ConvolutionExtension.h"
#include "gp/src/Screen/CursorScope.h"
#include "samples/analysis/RealFft.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

// The copy takes the settings but leaves instance at −1 and never creates its lock. The destructor
// therefore frees no library instance for it and must not destroy the lock.
Convolution::Convolution(const Convolution& other)
    : ModuleClass<Convolution>(other), impulseResponsePath(other.impulseResponsePath),
      sampleRateDecFactor(other.sampleRateDecFactor), convolutionBlockSize(other.convolutionBlockSize),
      preserveLengthIR(other.preserveLengthIR), latencyDelayEnabled(other.latencyDelayEnabled),
      bypassLatencyCompensation(other.bypassLatencyCompensation), voiceCopy_(true)
{
    latency_.store(other.latency_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

Convolution::Convolution() { processLock_.Create(); }

Convolution::~Convolution()
{
    if (!voiceCopy_)
        processLock_.Destroy();
    if (instance >= 0 && IsConvolutionExtensionLoaded()) {
        // Creating and destroying FFTW plans is not thread-safe, so the instance is freed under
        // the shared planner lock.
        std::lock_guard<std::mutex> planner(FftwPlannerLock());
        ConvolutionCalls().FreeIRC(instance);
    }
}

void Convolution::SetKeepActive(bool active)
{
    // Passing false drops only keepActive. The tail armed by the last call with true goes on until
    // Process has counted it out, so IsActive can stay true for a while.
    keepActive = active;
    if (active) {
        tailActive = true;
        tailFrames = 0;
    }
}

int32_t Convolution::GetLatency() const
{
    return IsConvolutionExtensionLoaded() ? latency_.load(std::memory_order_relaxed) : 0;
}

int32_t Convolution::ResetTail()
{
    tailFrames = 0;
    tailActive = false;
    return 0;
}

void Convolution::ClearState()
{
    DspModule::ClearState();
    ResetTail();
}

void Convolution::SetBusy(int32_t value)
{
    // Process keeps this lock for a whole block, so entering it waits for a running block to end,
    // and later blocks see the new value. Loading can then run without holding the lock. The flag
    // is a value and not a count: in nested pairs, the inner SetBusy(0) would let processing in
    // too early.
    processLock_.Enter();
    busy = value;
    processLock_.Leave();
}

void Convolution::UpdateLatencyDelay()
{
    if (latencyDelayEnabled) {
        latencyDelay.SetChannelCount(inputChannels);
        latencyDelay.SetFrameCount(std::max(convolutionBlockSize, 0), MaxBlockFrames);
    } else {
        // With no channels Process skips the delay and writes the dry signal undelayed.
        latencyDelay.SetChannelCount(0);
    }
}

void Convolution::SetUpChannelCount(int32_t n)
{
    if (n == inputChannels)
        return;
    // The counts are set before loading because LoadImpulseResponse creates the instance for
    // inputChannels. They are stored even without the library.
    SetInputChannelCount(n);
    SetOutputChannelCount(n);
    if (!IsConvolutionExtensionLoaded())
        return;
    SetBusy(1);
    LoadImpulseResponse(impulseResponsePath);
    UpdateLatencyDelay();
    SetBusy(0);
}

int32_t Convolution::ApplySettings(const ConvolutionSettings& settings)
{
    if (!IsConvolutionExtensionLoaded())
        return 0;
    const IrcEntryPoints& irc = ConvolutionCalls();
    // The fields are compared before any is overwritten. Filter, envelope and similar values are
    // not in the test, since they reach a running instance without a reload.
    bool reload = !settings.irFile.Equals(impulseResponsePath) ||
                  settings.sampleRateDecFactor != sampleRateDecFactor ||
                  settings.convolutionBlockSize != convolutionBlockSize ||
                  settings.preserveLengthIR != preserveLengthIR ||
                  settings.bypassLatencyCompensation != bypassLatencyCompensation || instance < 0;
    if (reload) {
        SetBusy(1);
        sampleRateDecFactor = settings.sampleRateDecFactor;
        convolutionBlockSize = settings.convolutionBlockSize;
        preserveLengthIR = settings.preserveLengthIR;
        bypassLatencyCompensation = settings.bypassLatencyCompensation;
        latencyDelayEnabled = !bypassLatencyCompensation;
        latency_.store(bypassLatencyCompensation ? 0 : std::max(convolutionBlockSize, 0), std::memory_order_relaxed);
        LoadImpulseResponse(settings.irFile);
        UpdateLatencyDelay();
    }
    irc.SetParameters(instance, settings.preDelay, settings.lengthRatio_ER, settings.freqLowPass_ER,
                      settings.freqHighPass_ER, settings.lengthRatio_LR, settings.freqLowPass_LR,
                      settings.freqHighPass_LR, settings.reverse ? 1 : 0, settings.autoGain ? 1 : 0,
                      settings.er_lr_XPoint);
    irc.SetEnvelopeIRC(instance, settings.envActive ? 1 : 0, settings.envTime, settings.envLevel);
    // After a reload the new instance takes its parameters while processing is still held off.
    // Otherwise they are only handed over here, and CommitParameters is the call that commits
    // them.
    if (reload) {
        irc.CommitParameterChanges(instance);
        SetBusy(0);
    }
    return 0;
}

void Convolution::CommitParameters()
{
    if (!IsConvolutionExtensionLoaded())
        return;
    SetBusy(1);
    ConvolutionCalls().CommitParameterChanges(instance);
    SetBusy(0);
}

void Convolution::ComputeRates(int32_t fileRate, int32_t& responseRate, int32_t& processingRate) const
{
    int32_t r = fileRate;
    float s = sampleRate;
    // A factor of 0 or one that is not a number would make both rates
    // infinite: it counts as 1.
    float d = std::isfinite(sampleRateDecFactor) && sampleRateDecFactor != 0.0f ? sampleRateDecFactor : 1.0f;
    if (d >= 0.0f) {
        // Factor 2 at a module rate of 48000 gives a processing rate of 24000. A 44100 file is
        // then passed as 22050, or still as 44100 with preserveLengthIR.
        float q = 1.0f / d;
        s = s * q;
        if (!preserveLengthIR)
            r = int32_t(float(r) * q);
    } else if (s > float(r)) {
        static constexpr float Factors[] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 6.0f, 8.0f};
        for (int k = 0; k < 8; ++k) {
            // A negative factor picks the divisor from the file's rate: the search stops at the
            // first divided rate below it and takes the one before. For 96000 and a 44100 file,
            // 38400 is the first too low, so 96000 / 2 = 48000 is used.
            if (float(r) > s / Factors[k]) {
                if (k > 0)
                    s = s / Factors[k - 1];
                break;
            }
        }
    }
    responseRate = r;
    processingRate = int32_t(s);
}

bool Convolution::LoadImpulseResponse(const Path& path)
{
    if (!IsConvolutionExtensionLoaded())
        return false;
    const IrcEntryPoints& irc = ConvolutionCalls();
    // Reading and converting a long response takes a while.
    CursorScope wait(CursorWait);
    Sample sample;
    int32_t frames = 0;
    int32_t channels = 0;
    if (!path.IsEmpty()) {
        // The response keeps its own rate: no conversion on load.
        sample.targetRate = 0;
        // The file is read before anything is replaced, so a failure here leaves the old instance
        // and path in place.
        if (sample.Load(path, 0, false, 0) != SampleLoadOk)
            return false;
        frames = sample.frameCount;
        channels = sample.channelCount;
        // A mono response stays one channel. Other counts are fitted to the module's: with four
        // module channels a stereo file is used as 0, 1, 0, 1 by the modulo below, and with two a
        // four-channel file gives its first two.
        channelMismatch = channels > 1 && channels != inputChannels;
        if (channelMismatch)
            channels = inputChannels;
    }
    impulseResponsePath = path;
    {
        std::lock_guard<std::mutex> planner(FftwPlannerLock());
        if (instance >= 0)
            irc.FreeIRC(instance);
        instance = irc.CreateIRC(int32_t(sampleRate), inputChannels, convolutionBlockSize);
    }
    // Process compares this with the current input count and stays silent while they differ.
    instanceChannels = inputChannels;
    if (path.IsEmpty())
        return false;
    // The extra element stays zero and gives each channel a real element to point to even at zero
    // frames.
    std::vector<std::vector<float>> data(std::size_t(channels), std::vector<float>(std::size_t(frames) + 1));
    std::vector<float*> pointers;
    for (int32_t k = 0; k < channels; ++k) {
        for (int32_t n = 0; n < frames; ++n)
            data[std::size_t(k)][std::size_t(n)] = sample.GetChannelValue(k % sample.channelCount, n);
        pointers.push_back(data[std::size_t(k)].data());
    }
    int32_t responseRate = 0;
    int32_t processingRate = 0;
    ComputeRates(sample.sampleRate, responseRate, processingRate);
    {
        std::lock_guard<std::mutex> planner(FftwPlannerLock());
        irc.SetIR(instance, pointers.data(), frames, channels, responseRate, processingRate);
    }
    impulseResponseChannels = channels;
    impulseResponseFrames = frames;
    irc.CommitParameterChanges(instance);
    return true;
}

void Convolution::WriteSilence()
{
    for (int32_t c = 0; c < outputChannels && c < MaxChannels; ++c)
        if (output[c] != nullptr)
            std::memset(output[c], 0, std::size_t(blockLength) * sizeof(float));
}

void Convolution::Process(int32_t row, bool replace)
{
    // This test comes before the lock because a voice's copy has none to enter.
    if (!IsConvolutionExtensionLoaded() || voiceCopy_) {
        WriteSilence();
        return;
    }
    processLock_.Enter();
    if (busy != 0 || instance < 0 || inputChannels != instanceChannels) {
        WriteSilence();
        processLock_.Leave();
        return;
    }
    const int32_t n = blockLength;
    const std::array<float*, MaxChannels> wet = scratch.Channels(row);
    if (latencyDelayEnabled && latencyDelay.GetChannelCount() > 0 && latencyDelay.GetCapacity() > 0) {
        // The input is written convolutionBlockSize frames ahead of the read position, so it comes
        // back that much later. The wet buffers carry this delayed dry signal first, and WriteDry
        // has to take it before ProcessIRC reuses them.
        latencyDelay.WriteAt(input, convolutionBlockSize, n, true);
        latencyDelay.ReadAndClear(wet.data(), n);
        WriteDry(row, n, replace, true);
    } else {
        WriteDry(row, n, replace, false);
    }
    const IrcEntryPoints& irc = ConvolutionCalls();
    irc.ProcessIRC(instance, input, wet.data(), n);
    // The count runs from the last arming. With 1000 tail samples, block size 512 and blocks of
    // 256, six blocks make 1536, above 1512, so the seventh clears the flag.
    if (tailFrames > irc.GetNumTailSamples(instance) + convolutionBlockSize)
        tailActive = false;
    else
        tailFrames += n;
    WriteOutput(row, n, replace, false);
    processLock_.Leave();
}
