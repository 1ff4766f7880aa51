/*
 * Adapts the host's render call to the base class and keeps a transport built from MIDI clock.
 * Process gathers the active channels, takes a pending rate, lets ReadHostMidi update the
 * transport, runs the block and only then advances the sample position. During the block the
 * processor can therefore ask GetTimeInfo for the position at the block's first frame and fetch
 * the same MIDI events through GetHostMidiEvent, which has a read index of its own. With a host
 * transport, ReadHostMidi and the frame counting are skipped and the host fills in the time.
 */
#include "ab/src/InterfaceRTAS.h"

#include "ab/src/PlugIn.h"
#include "ab/src/PlugInDescription.h"
#include "platform/rtas/MidiNode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace OV::AB {

namespace {

constexpr uint8_t SongPosition = 0xF2;
constexpr uint8_t Clock = 0xF8;
constexpr uint8_t Start = 0xFA;
constexpr uint8_t Continue = 0xFB;
constexpr uint8_t Stop = 0xFC;
constexpr int32_t ClocksPerQuarter = 24;

} // namespace

InterfaceRTAS::InterfaceRTAS()
{
    for (int32_t i = 0; i < MaxChannels; ++i)
        inputMap_[i] = outputMap_[i] = i;
    timeInfo_.sampleRate = 44100.0;
    timeInfo_.tempo = 120.0;
    timeInfo_.flags = TimeInfoPositionValid | TimeInfoTempoValid;
}

bool InterfaceRTAS::IsChannelConnected(int32_t direction, int32_t index)
{
    if (hostProcess_ == nullptr || index < 0 || index >= MaxChannels)
        return false;
    // Outputs answer from the mask of the last Process call, inputs from the host's channel count.
    // Without a host process neither counts as connected.
    if (direction == DirectionOutput)
        return ((connectedMask_ >> index) & 1u) != 0;
    return index < hostProcess_->GetInputChannelCount();
}

bool InterfaceRTAS::IsChannelInactive(int32_t direction, int32_t index)
{
    if (index < 0 || index >= MaxChannels)
        return true;
    return direction == DirectionOutput ? IsOutputInactive(index) : inputInactive_[index];
}

void InterfaceRTAS::SetChannelInactive(int32_t direction, int32_t index, bool inactive)
{
    if (index < 0 || index >= MaxChannels)
        return;
    if (direction != DirectionOutput)
        inputInactive_[index] = inactive;
    else if (inactive)
        outputInactiveMask_ |= 1u << index;
    else
        outputInactiveMask_ &= ~(1u << index);
}

bool InterfaceRTAS::IsOutputConnected(int32_t index) const
{
    return index >= 0 && index < MaxChannels && ((connectedMask_ >> index) & 1u) != 0;
}

void InterfaceRTAS::GetInstanceName(int32_t index, char* text, int32_t capacity)
{
    if (text == nullptr || capacity <= 0)
        return;
    const char* name = GetPlugInDescription().name;
    // A lone instance carries the plain name; otherwise numbering starts at 1, so index 0 gives
    // the name followed by 1.
    if (GetInstanceCount() == 1)
        CopyText(name, text, capacity);
    else
        std::snprintf(text, size_t(capacity), "%s %d", name, int(index + 1));
}

int32_t InterfaceRTAS::GetLatency()
{
    Processor* processor = GetProcessor();
    int32_t processing = GetProcessingSampleRate();
    if (processor == nullptr || processing == 0)
        return 0;
    // Converts processing frames to host frames: 64 frames at 96000 Hz are 32 at 48000 Hz. The
    // 64-bit product keeps rate times latency from overflowing.
    return int32_t(int64_t(GetSampleRate()) * processor->GetLatency() / processing);
}

void InterfaceRTAS::Process(float* const* inputs, float* const* outputs, int32_t inputCount, int32_t outputCount,
                            int32_t frames)
{
    inputCount = std::clamp(inputCount, 0, MaxChannels);
    outputCount = outputs != nullptr ? std::clamp(outputCount, 0, MaxChannels) : 0;
    uint32_t connected = 0;
    for (int32_t j = 0; j < outputCount; ++j)
        connected |= uint32_t(outputs[j] != nullptr) << j;
    // The mask is stored before the processor is told, so that it finds the new state when it asks
    // IsOutputConnected from the callback.
    if (connected != connectedMask_) {
        connectedMask_ = connected;
        if (GetProcessor() != nullptr)
            GetProcessor()->OnConnectedOutputsChanged();
    }

    float* inputList[MaxChannels];
    int32_t listedInputs = 0;
    // Inactive inputs are left out and the rest move up. A null input array still gives one null
    // entry for each active input, so the count stays right.
    for (int32_t j = 0; j < inputCount; ++j)
        if (!inputInactive_[j])
            inputList[listedInputs++] = inputs != nullptr ? inputs[j] : nullptr;
    // The connected outputs go on in order when active; the inactive ones
    // are cleared instead.
    uint32_t listed = connected & ~outputInactiveMask_;
    float* outputList[MaxChannels];
    int32_t listedOutputs = 0;
    // Each round takes the lowest set bit and clears it. With outputs 0, 1 and 3 connected and 1
    // inactive, the list becomes outputs 0 and 3, and the loop below clears output 1.
    for (uint32_t bits = listed; bits != 0; bits &= bits - 1)
        outputList[listedOutputs++] = outputs[std::countr_zero(bits)];
    for (uint32_t bits = connected & ~listed; bits != 0; bits &= bits - 1)
        std::memset(outputs[std::countr_zero(bits)], 0, sizeof(float) * size_t(std::max(frames, 0)));

    // The transport runs in every render call, also one that a change of
    // the host's rate keeps silent: a start, stop or song position of that
    // call is not lost, and the position goes on counting.
    TakePendingRate();
    if (!hostTransport_)
        ReadHostMidi(frames);
    // The block under the interface lock, which configuration holds.
    if (TryEnterBlock()) {
        ReblockHeld(inputList, outputList, listedInputs, listedOutputs, frames);
        LeaveBlock();
    } else {
        SilenceBlock(outputList, listedOutputs, frames);
    }
    // Advanced after the block, since GetTimeInfo reports this value as the block's start.
    if (!hostTransport_)
        samplePosition_ += frames;
}

void InterfaceRTAS::SetHostSampleRate(int32_t rate)
{
    // The whole change, the synth's part included, keeps blocks silent.
    EnterConfiguration();
    // Stored before the interface's own change. SetSampleRate enters the configuration a second
    // time, and the outer entry keeps blocks out until this method leaves.
    pendingRate_.store(rate);
    SetSampleRate(rate);
    LeaveConfiguration();
}

void InterfaceRTAS::TakePendingRate()
{
    // Read before it is taken: most calls find nothing to take.
    if (pendingRate_.load(std::memory_order_relaxed) == 0)
        return;
    int32_t rate = pendingRate_.exchange(0);
    if (rate == 0)
        return;
    timeInfo_.sampleRate = rate;
    // A minute has 60 seconds and a quarter 24 clocks, hence 2.5: at 48000 Hz and tempo 120 a
    // clock lasts 1000 frames.
    framesPerClock_ = double(rate) * 2.5 / timeInfo_.tempo;
}

void InterfaceRTAS::SetHostProcess(HostProcess* process)
{
    hostProcess_ = process;
    hostTransport_ = process != nullptr && process->GetHostInterfaceLevel() > 3;
    if (hostTransport_)
        timeInfo_.flags |= TimeInfoTimeSignatureValid;
}

void InterfaceRTAS::SetMidiSource(const CEffectMIDIBufferedNode* node)
{
    midiNode_ = node;
    readIndex_ = 0;
}

void InterfaceRTAS::GetTimeInfo(TimeInfo& info)
{
    TakePendingRate();
    info = timeInfo_;
    if (hostTransport_) {
        hostProcess_->FillTimeInfo(info);
        return;
    }
    info.samplePosition = samplePosition_;
    // The snapshot describes the block's first frame, not the state after its MIDI. With 1000
    // frames per clock, 5 clocks and 500 frames give 5.5 / 24, about 0.229 quarters, and 500
    // frames to the next clock.
    info.ppqPosition = (double(snapshotFramesSinceClock_) / framesPerClock_ + snapshotClockCount_) / ClocksPerQuarter;
    info.framesToNextClock = int32_t(framesPerClock_ - snapshotFramesSinceClock_);
}

bool InterfaceRTAS::GetHostMidiEvent(int32_t position, MidiEvent& event, int32_t kind, int32_t& next)
{
    if (kind != 0 && kind != MidiEventKindMidi) {
        next = -1;
        return false;
    }
    if (midiNode_ == nullptr || readIndex_ >= midiNode_->GetEventCount()) {
        next = -1;
        return false;
    }
    const MidiNodeEvent& current = midiNode_->GetEvents()[readIndex_];
    next = HostToProcessingOffset(current.position);
    // An event is handed out only at exactly its own position; otherwise the index stays and next
    // says where to ask. After a hit, next still names that position, so the caller asks there
    // again for further events.
    if (next != position)
        return false;
    event = MidiEvent();
    event.word = current.word;
    event.status = current.bytes[0];
    event.data1 = current.bytes[1];
    event.data2 = current.bytes[2];
    event.data3 = current.bytes[3];
    ++readIndex_;
    return true;
}

void InterfaceRTAS::ReadHostMidi(int32_t frames)
{
    timeInfo_.flags &= ~uint32_t(TimeInfoTransportChanged);
    // A stop stays visible for the rest of its own call; the playing flag goes only at the start
    // of the following one.
    if (transportState_ == TransportStopped) {
        timeInfo_.flags &= ~uint32_t(TimeInfoPlaying);
        transportState_ = TransportIdle;
    }
    // Assume that no clock arrives in this block; the first clock below corrects the snapshot if
    // one does.
    snapshotClockCount_ = clockCount_;
    snapshotFramesSinceClock_ = framesSinceClock_;
    int32_t clocksSeen = 0;
    int32_t count = midiNode_ != nullptr ? midiNode_->GetEventCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        const MidiNodeEvent& event = midiNode_->GetEvents()[i];
        int32_t q = event.position;
        switch (event.bytes[0]) {
        case SongPosition:
            // The position is a 14-bit count of sixteenth notes, low seven bits first, and a
            // sixteenth is 6 clocks. Data bytes 8 and 1 give 136 sixteenths, or 816 clocks.
            clockCount_ = (event.bytes[2] * 128 + event.bytes[1]) * 6;
            timeInfo_.flags |= TimeInfoTransportChanged;
            framesSinceClock_ = 0;
            break;
        case Clock: {
            // The clock's place on the running sample count. A Start earlier in this call has
            // already moved that count, so a clock at the same offset lands on 0.
            double f = q + samplePosition_;
            bool tempoDue = false;
            // Clocks that arrive while nothing plays hold the count at 0, but still update
            // lastClockPosition_ below.
            if (transportState_ == TransportStopped || transportState_ == TransportIdle) {
                clockCount_ = 0;
                framesSinceClock_ = 0;
            } else if (transportState_ == TransportStarted || transportState_ == TransportContinued) {
                // The first clock after a start or continue marks the current count and does not
                // raise it.
                timeInfo_.flags |= TimeInfoTransportChanged | TimeInfoPlaying;
                transportState_ = TransportRunning;
                tempoReference_ = f;
            } else {
                timeInfo_.flags |= TimeInfoTransportChanged;
                ++clockCount_;
                framesSinceClock_ = 0;
                double previous = framesPerClock_;
                // A clock that is not later than the last one, as after the sample position was
                // set back, keeps the old length.
                if (f > lastClockPosition_)
                    framesPerClock_ = f - lastClockPosition_;
                // The tempo is renewed at each quarter, or at once when the clock length moves by
                // more than 2 percent: from 1000 to 1030 frames is due, from 1000 to 1010 waits.
                tempoDue = clockCount_ % ClocksPerQuarter == 0 ||
                           std::fabs(framesPerClock_ - previous) > 0.02 * framesPerClock_;
            }
            if (transportState_ != TransportStopped && transportState_ != TransportIdle) {
                if (clocksSeen == 0) {
                    if (q > 0) {
                        // The block began before this clock, so its first frame belongs to the
                        // previous one. At 1000 frames per clock and q = 300 it lies 700 frames
                        // after that clock. On the first clock of a start from 0 this gives a
                        // count of -1, a position just before the beginning.
                        snapshotClockCount_ = clockCount_ - 1;
                        snapshotFramesSinceClock_ = int32_t(framesPerClock_ - q);
                    } else {
                        snapshotClockCount_ = clockCount_;
                        snapshotFramesSinceClock_ = 0;
                    }
                }
                // The distance from this clock to the block's end, where the next call takes its
                // snapshot. A later clock in the same block overwrites it.
                framesSinceClock_ = frames - q;
                if (tempoDue) {
                    double g = f - tempoReference_;
                    if (g > 0.0) {
                        int32_t h = clockCount_ % ClocksPerQuarter;
                        // Within a quarter the measured span is scaled up to a whole one. With the
                        // reference on a quarter, 12 clocks over 12000 frames become 24000, which
                        // at 48000 Hz is tempo 120.
                        if (h != 0)
                            g = g * ClocksPerQuarter / h;
                        timeInfo_.tempo = std::round(60.0 * timeInfo_.sampleRate / g * 100.0) / 100.0;
                        // The reference moves only on whole quarters, so that the scaling above
                        // keeps counting from one.
                        if (h == 0)
                            tempoReference_ = f;
                    }
                }
            }
            ++clocksSeen;
            lastClockPosition_ = f;
            break;
        }
        case Start:
            // Sets the block's start so that frame q becomes position 0. With q = 100 and 512
            // frames, Process leaves the position at 412.
            samplePosition_ = -q;
            transportState_ = TransportStarted;
            tempoReference_ = 0.0;
            break;
        case Continue:
            // The clock count is left alone. Stop zeroed it, so resuming elsewhere than at the
            // beginning takes a song position message after the stop.
            transportState_ = TransportContinued;
            break;
        case Stop:
            timeInfo_.flags |= TimeInfoTransportChanged;
            transportState_ = TransportStopped;
            clockCount_ = 0;
            samplePosition_ = 0.0;
            framesSinceClock_ = 0;
            break;
        default:
            break;
        }
    }
    // Without a clock the distance grows by the whole block; with one it was already set from that
    // clock.
    if (transportState_ == TransportRunning && clocksSeen == 0)
        framesSinceClock_ += frames;
}

} // namespace OV::AB
