/*
 * Renders the synth for the host in one of three modes and feeds it the host's MIDI through a
 * buffered node. CreateMidiNode picks the mode and the matching node type. RenderAudio then either
 * renders straight into the host's outputs or, at call 0 of a host buffer, renders the whole
 * buffer into block_ and copies slices out in the calls that follow. outputTable_ carries the
 * channel pointers between those calls. Silenced and bypassed calls skip rendering but still pass
 * their MIDI on through KeepSkippedMidi.
 */
#include "rtas/NativeRtasProcess.h"

#include "gp/src/Settings/RegistryStore.h"
#include "platform/rtas/HostServices.h"
#include "rtas/SamplerSynth.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace OV::RTAS {

namespace {

constexpr uint32_t DirectRenderingQuery = KitFourCC("vqta");
constexpr int32_t NodeActivateMask = 0xFFFF;

// "ProcessMode" of the product key, user key first; 0 when absent.
int32_t ReadProcessMode()
{
    int32_t mode = 0;
    if (OV::GP::RegistryStore* store = OV::GP::GetRegistryStore())
        store->ReadInt("ProcessMode", 0, mode, OV::GP::ReadUserThenMachineKey);
    return mode;
}

void Zero(float* channel, int32_t frames)
{
    if (channel != nullptr && frames > 0)
        std::memset(channel, 0, sizeof(float) * size_t(frames));
}

} // namespace

NativeRtasProcess::NativeRtasProcess() = default;

CEffectProcessMIDI* CreateNativeRtasProcess()
{
    // An exception from the construction ends here, and the caller sees null instead.
    try {
        return new NativeRtasProcess;
    } catch (...) {
        return nullptr;
    }
}

void NativeRtasProcess::CreateMidiNode(const char* name)
{
    // The host is asked only when ProcessMode is 0. Any other setting leaves the answer at 0 and
    // so rules out direct rendering.
    int32_t hostAnswer = 0;
    if (ReadProcessMode() == 0)
        FicGestalt(DirectRenderingQuery, &hostAnswer);
    std::unique_ptr<CEffectMIDIBufferedNode> node;
    if (hostAnswer != 0) {
        renderMode_ = RenderDirect;
        node = std::make_unique<CEffectMIDIRTASBufferedNode>(this, name);
    } else {
        SamplerSynth* synth = GetSynth();
        // Rendering ahead is possible only without active inputs, because the input of later calls
        // does not exist yet at call 0.
        bool ahead = synth != nullptr && synth->NoInputActive();
        renderMode_ = ahead ? RenderAhead : RenderShortBlocks;
        renderLength_ = ahead ? AheadDefaultFrames : ShortBlockFrames;
        int32_t channels = synth != nullptr ? synth->GetOutputCount() : 0;
        // The block is allocated for the largest buffer rendered ahead, even in short-block mode,
        // since RenderAudio can switch modes later and does not allocate.
        if (int32_t(block_.GetChannelCount()) < channels || block_.GetCapacity() < uint32_t(AheadFrames))
            block_.Allocate(uint32_t(channels), AheadFrames);
        block_.SetFrames(AheadFrames);
        block_.Clear();
        node = std::make_unique<CEffectMIDIOtherBufferedNode>(this, name);
        node->SetDeliveryMode(NodeDeliveryMode);
    }
    node->Activate(NodeActivateMask, 0);
    SetMidiNode(std::move(node));
}

void NativeRtasProcess::SetSampleRate(int32_t rate)
{
    sampleRate_ = rate;
    NativeProcess::SetSampleRate(rate);
}

double NativeRtasProcess::MapControlValue(int32_t value, float low, float high)
{
    // Scales the signed 32-bit range around the middle of low..high. With 0..10, the value
    // 1073741824 gives 5 * 0.5 + 5 = 7.5; the lowest value gives exactly low, and the highest ends
    // just short of high.
    long double half = (static_cast<long double>(high) - low) / 2.0L;
    long double middle = (static_cast<long double>(high) + low) / 2.0L;
    return double(half * value / 2147483648.0L + middle);
}

void NativeRtasProcess::FillTimeInfo(OV::AB::TimeInfo& info)
{
    NativeProcess::FillTimeInfo(info);
    int32_t call = GetRenderCallIndex();
    // The base class gives the position of the host buffer, so later calls add the frames already
    // passed, in quarter notes. At tempo 120 and 48000 Hz a quarter lasts 24000 frames, so call 3
    // with length 32 adds 96 / 24000 = 0.004. The test on tempo and rate also avoids a division by
    // zero.
    if (call > 0 && info.tempo > 0.0 && sampleRate_ > 0.0) {
        int32_t length = GetHostRenderLength() != 0 ? GetHostRenderLength() : ShortBlockFrames;
        info.ppqPosition += double(call) * length / (60.0 / info.tempo * sampleRate_);
    }
}

void NativeRtasProcess::PointOutputs(float* const* outputs, int32_t count)
{
    int32_t main = std::min(GetNumOutputs(), count);
    for (int32_t i = 0; i < main; ++i)
        outputTable_[i] = outputs[i];
    // Additional outputs count from 0 after the main ones. An unconnected one becomes null, as do
    // the entries past count, so no pointer of an earlier call survives in the table.
    for (int32_t i = main; i < count; ++i)
        outputTable_[i] = IsAdditionalOutputConnected(i - main) ? outputs[i] : nullptr;
    std::fill(outputTable_ + count, outputTable_ + OV::AB::MaxChannels, nullptr);
}

void NativeRtasProcess::SetAheadMode(bool ahead, int32_t length)
{
    renderMode_ = ahead ? RenderAhead : RenderShortBlocks;
    renderLength_ = ahead ? length : ShortBlockFrames;
    if (CEffectMIDIBufferedNode* node = GetMidiNode())
        node->SetDeliveryMode(NodeDeliveryMode);
}

void NativeRtasProcess::KeepSkippedMidi(SamplerSynth* synth, int32_t frames)
{
    CEffectMIDIBufferedNode* node = GetMidiNode();
    if (synth == nullptr || synth->GetProcessor() == nullptr || node == nullptr)
        return;
    if (renderMode_ != RenderDirect) {
        // The window this call would have rendered: a whole host buffer
        // rendered ahead is taken at its first call.
        const int32_t buffer = GetHostBufferLength();
        const bool ahead = renderMode_ == RenderAhead && buffer > 0 && buffer <= AheadFrames;
        // Call 0 has already taken the MIDI of the whole buffer, so later calls of it have nothing
        // left to take.
        if (ahead && GetRenderCallIndex() != 0)
            return;
        // With a 512-frame buffer rendered ahead the window is 512 frames. A buffer above 16384 is
        // rendered call by call, so its window is just this call's frames.
        const int32_t length = ahead ? buffer : renderMode_ == RenderAhead ? frames : renderLength_;
        node->SetTimeWindow(GetHostPosition(), length);
    }
    // The source must be set before KeepSilencedMidi, which reads the events through the synth.
    synth->SetMidiSource(node);
    synth->GetProcessor()->KeepSilencedMidi();
}

void NativeRtasProcess::RenderAudio(const float* const* inputs, float* const* outputs, int32_t frames)
{
    int32_t in = GetNumInputs();
    int32_t out = std::min(GetNumOutputs() + GetNumAdditionalOutputs(), OV::AB::MaxChannels);
    SamplerSynth* synth = GetSynth();
    if (GetSilenced() || synth == nullptr || !synth->IsReady()) {
        for (int32_t i = 0; i < out; ++i)
            Zero(outputs[i], frames);
        KeepSkippedMidi(synth, frames);
        return;
    }
    if (GetBypass()) {
        KeepSkippedMidi(synth, frames);
        for (int32_t i = 0; i < out; ++i) {
            if (outputs[i] == nullptr)
                continue;
            // With equal channel counts each output takes its own input; otherwise the first input
            // goes to all outputs.
            const float* source = inputs == nullptr ? nullptr : in == out ? inputs[i] : inputs[0];
            // memmove allows the host to pass the same buffer as input and output.
            if (source != nullptr)
                std::memmove(outputs[i], source, sizeof(float) * size_t(frames));
            else
                Zero(outputs[i], frames);
        }
        return;
    }
    CEffectMIDIBufferedNode* node = GetMidiNode();
    float* const* hostInputs = const_cast<float* const*>(inputs);
    if (renderMode_ == RenderDirect) {
        PointOutputs(outputs, out);
        synth->SetMidiSource(node);
        synth->Process(hostInputs, outputTable_, in, out, frames);
        return;
    }

    int32_t buffer = GetHostBufferLength();
    bool fitsAhead = buffer > 0 && buffer <= AheadFrames;
    if (GetRenderCallIndex() == 0) {
        // The mode follows the input state only at call 0, so one host buffer is never split
        // between two modes.
        if ((renderMode_ == RenderAhead) != synth->NoInputActive())
            SetAheadMode(synth->NoInputActive(), buffer);
        if (renderMode_ == RenderAhead && fitsAhead) {
            // A new buffer length changes what the slices mean, so the node is told again and the
            // old audio is cleared.
            if (renderLength_ != buffer) {
                renderLength_ = buffer;
                if (node != nullptr)
                    node->SetDeliveryMode(NodeDeliveryMode);
                block_.Clear();
            }
            if (node != nullptr)
                node->SetTimeWindow(GetHostPosition(), renderLength_);
            float* blockChannels[OV::AB::MaxChannels] = {};
            for (int32_t i = 0; i < out; ++i)
                blockChannels[i] = block_.GetChannel(uint32_t(i));
            // The table now points into block_ and must stay so until the buffer's last call,
            // because the copy below reads from it.
            PointOutputs(blockChannels, out);
            synth->SetMidiSource(node);
            synth->Process(nullptr, outputTable_, 0, out, renderLength_);
        }
    }
    if (renderMode_ == RenderAhead && fitsAhead) {
        int64_t offset = int64_t(GetRenderCallIndex()) * frames;
        for (int32_t i = 0; i < out; ++i) {
            if (outputs[i] == nullptr)
                continue;
            // With a 512-frame buffer and 32-frame calls, call 15 copies frames 480 to 511. Call
            // 16 would end at 544, beyond what was rendered, and gets silence, as does an
            // unconnected output.
            if (outputTable_[i] != nullptr && offset + frames <= int64_t(renderLength_))
                std::memcpy(outputs[i], outputTable_[i] + offset, sizeof(float) * size_t(frames));
            else
                Zero(outputs[i], frames);
        }
        return;
    }
    // Short blocks, and host buffers too long to render ahead, render in
    // the host's own calls.
    if (node != nullptr)
        node->SetTimeWindow(GetHostPosition(), renderMode_ == RenderAhead ? frames : renderLength_);
    PointOutputs(outputs, out);
    synth->SetMidiSource(node);
    synth->Process(hostInputs, outputTable_, in, out, frames);
}

} // namespace OV::RTAS
