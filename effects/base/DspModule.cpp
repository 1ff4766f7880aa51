/*
 * Implements the plumbing shared by the modules: channel pointers and counts held to fixed limits,
 * the two row buffers, and the ring that gathers a send effect's input. For the ring, CreateLock
 * comes first, then ResizeSendRing gives it a shape, and only then do writes and reads move audio.
 * Audio calls that meet a resize skip the ring instead of waiting for the reallocation.
 */
#include "effects/base/DspModule.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t HoldChannelCount(int32_t n) { return n < 0 ? 0 : (n > DspModule::MaxChannels ? DspModule::MaxChannels : n); }

bool IsChannel(int32_t c) { return c >= 0 && c < DspModule::MaxChannels; }

// Runs a reshape of the buffer and clears it when its shape changed: a
// change of channel count alone hands out storage that is not cleared.
template <typename Reshape>
void ClearIfReshaped(AudioBuffer& buffer, Reshape reshape)
{
    int32_t capacity = buffer.GetCapacity();
    int32_t channels = buffer.GetChannelCount();
    reshape();
    if (buffer.GetData() != nullptr && (buffer.GetCapacity() != capacity || buffer.GetChannelCount() != channels))
        std::memset(buffer.GetData(), 0, size_t(buffer.GetCapacity()) * size_t(buffer.GetChannelCount()) * sizeof(float));
}

}

// The ring, the lock and their flags keep their defaults, so the copy neither uses a send ring nor
// destroys the original's lock. Its row buffers belong to the module it came from, which must
// outlive any use of them.
DspModule::DspModule(const DspModule& other)
    : DspObject(other),
      rowBuffer{other.rowBuffer[0], other.rowBuffer[1]},
      dryWritten(other.dryWritten),
      blockLength(other.blockLength),
      outLevel(other.outLevel),
      controlCounter(other.controlCounter),
      outLevelDry(other.outLevelDry),
      inputChannels(other.inputChannels),
      outputChannels(other.outputChannels),
      currentOutLevel(other.currentOutLevel),
      currentOutLevelDry(other.currentOutLevelDry),
      scratch(other.scratch),
      auxScratch(other.auxScratch),
      gliding(other.gliding),
      keepActive(other.keepActive),
      isSendEffect(other.isSendEffect),
      sendFXOutPartition(other.sendFXOutPartition)
{
    std::memcpy(input, other.input, sizeof input);
    std::memcpy(output, other.output, sizeof output);
}

DspModule::~DspModule()
{
    if (lockCreated)
        lock.Destroy();
}

void DspModule::SetSampleRate(float rate)
{
    sampleRate = rate;
    // A virtual call, made after the rate is stored so that an override already sees the new one.
    ClearState();
}

void DspModule::SetRate(float rate) { sampleRate = rate; }

void DspModule::CopySettings(const DspObject& other)
{
    DspObject::CopySettings(other);
    const auto* module = dynamic_cast<const DspModule*>(&other);
    if (module == nullptr)
        return;
    // The current levels are left alone, so the output glides to the copied targets instead of
    // jumping.
    outLevel = module->outLevel;
    outLevelDry = module->outLevelDry;
    sendFXOutPartition = module->sendFXOutPartition;
}

void DspModule::SetScratchMemory(float* base)
{
    // Both views start from one base: the three rows take 3 · 16 · 1024 = 49152 floats, which is
    // the offset of the first auxiliary buffer.
    scratch.base = base;
    auxScratch.base = base;
}

std::array<float*, DspModule::MaxChannels> DspModule::ScratchRowsView::Channels(int32_t row) const
{
    std::array<float*, MaxChannels> channels;
    for (int32_t c = 0; c < MaxChannels; ++c)
        channels[size_t(c)] = (*this)[row][c];
    return channels;
}

void DspModule::SetInput(float* data, int32_t channel)
{
    if (IsChannel(channel))
        input[channel] = data;
}

void DspModule::SetOutput(float* data, int32_t channel)
{
    if (IsChannel(channel))
        output[channel] = data;
}

void DspModule::SetBlockLength(int32_t frames)
{
    blockLength = frames < 0 ? 0 : (frames > MaxBlockFrames ? MaxBlockFrames : frames);
}

void DspModule::SetChannelCount(int32_t n)
{
    inputChannels = HoldChannelCount(n);
    outputChannels = inputChannels;
}

void DspModule::SetInputChannelCount(int32_t n) { inputChannels = HoldChannelCount(n); }

void DspModule::SetOutputChannelCount(int32_t n) { outputChannels = HoldChannelCount(n); }

void DspModule::ProcessPerChannel(int32_t row, int32_t channels)
{
    if (row < 0 || row >= RowBuffers)
        return;
    channels = HoldChannelCount(channels);
    AudioBuffer& buffer = *rowBuffer[row];
    ClearIfReshaped(buffer, [&] {
        buffer.SetChannelCount(channels);
        buffer.Reallocate(MaxBlockFrames);
    });
    // The pointers come from row buffer 0 even when row 1 was sized, so row 0 has to be prepared
    // first. If it has 2 channels and 4 are asked for, channels 2 and 3 become null.
    const AudioBuffer& first = *rowBuffer[0];
    for (int32_t c = 0; c < channels; ++c) {
        float* data = c < first.GetChannelCount() && first.GetData() != nullptr ? first.GetChannel(c) : nullptr;
        SetInput(data, c);
        SetOutput(data, c);
    }
}

void DspModule::ClearRowTail()
{
    AudioBuffer& second = *rowBuffer[1];
    if (second.GetLength() <= 0)
        return;
    rowBuffer[0]->ClearTail(second);
    // Marks the second buffer as empty, so the next call does not merge the same block again.
    second.SetLength(0);
}

void DspModule::CreateLock()
{
    if (lockCreated)
        return;
    lock.Create();
    lockCreated = true;
}

void DspModule::ResizeSendRing(int32_t frames)
{
    // This test and the reallocation run outside the lock, so only one thread may resize at a
    // time.
    if (!lockCreated || !sendRing.NeedsResize(inputChannels, frames, MaxBlockFrames))
        return;
    // Taking the lock waits for a read or write in progress; those that follow see the flag and
    // leave the ring alone.
    lock.Enter();
    ringResizing = true;
    ringUsable.store(false, std::memory_order_release);
    lock.Leave();
    ClearIfReshaped(sendRing, [&] {
        sendRing.SetChannelCount(inputChannels);
        sendRing.SetFrameCount(frames, MaxBlockFrames);
    });
    lock.Enter();
    ringResizing = false;
    // A ring left without channels or capacity stays marked as unusable.
    ringUsable.store(sendRing.GetChannelCount() > 0 && sendRing.GetCapacity() > 0, std::memory_order_release);
    lock.Leave();
}

void DspModule::WriteToSendRing(const float* const* channels, int32_t offset, int32_t frames)
{
    if (!lockCreated)
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> hold(lock);
    // Tested again under the lock, because a resize may have begun since the caller asked
    // HasSendRing.
    if (!ringResizing && sendRing.GetChannelCount() > 0 && sendRing.GetCapacity() > 0)
        sendRing.WriteAt(channels, offset, frames, false);
}

bool DspModule::HasSendRing() const { return lockCreated && ringUsable.load(std::memory_order_acquire); }

void DspModule::ReadFromSendRing(int32_t frames)
{
    if (!lockCreated)
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> hold(lock);
    if (ringResizing) {
        // The block is dropped whole: a voice that fed the ring before the
        // resize began left the inputs holding the block before, which a
        // later voice, finding no ring, may have added to.
        const int32_t n = std::clamp(frames, 0, MaxBlockFrames);
        for (int32_t c = 0; c < inputChannels; ++c)
            if (input[c] != nullptr)
                std::memset(input[c], 0, sizeof(float) * size_t(n));
        return;
    }
    if (sendRing.GetChannelCount() <= 0 || sendRing.GetCapacity() <= 0)
        return;
    // Either every ring channel has an input or nothing is read, so the audio stays in the ring
    // instead of being cleared in part.
    for (int32_t c = 0; c < sendRing.GetChannelCount(); ++c)
        if (input[c] == nullptr)
            return;
    sendRing.ReadAndClear(input, frames);
}
