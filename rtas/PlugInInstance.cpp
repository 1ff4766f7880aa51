#include "rtas/PlugInInstance.h"

#include "ab/src/InterfaceBase.h"
#include "engine/core/Engine.h"
#include "engine/core/MidiIntakeRoom.h"
#include "rtas/HostBlockChunks.h"
#include "rtas/SamplerSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t TimeStampUnits = 1024;

void Silence(float* const* outputs, int32_t count, int32_t frames)
{
    if (outputs == nullptr || frames <= 0)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (outputs[i] != nullptr)
            std::memset(outputs[i], 0, sizeof(float) * size_t(frames));
}

} // namespace

PlugInInstance::PlugInInstance() : synth_(new SamplerSynth)
{
    synth_->SetProcessor(this);
    hostInterface = synth_;
    timeInfo_.flags = 0;
    synth_->SetRateConversionAllowed(false);
    synth_->SetOutputClipping(false);
    engine_ = new Engine;
    engine_->SetHostObject(this);
    SetOverloadProtection(false, OverloadThreshold);
}

PlugInInstance::~PlugInInstance()
{
    delete static_cast<OV::AB::PlugIn*>(engine_);
    engine_ = nullptr;
    if (hostInterface != nullptr)
        hostInterface->SetBypass(true);
}

bool PlugInInstance::Open(void* context) { return synth_->Open(context); }

void PlugInInstance::DisableProcessing()
{
    if (hostInterface != nullptr)
        hostInterface->SetBypass(true);
}

void PlugInInstance::SetParameterFromEngine(int32_t index, float value, int32_t)
{
    int32_t mapped = engine_ != nullptr ? engine_->UnmapHostIndex(index) : index;
    synth_->WriteHostControl(mapped + 1, value);
}

void PlugInInstance::GetInputName(int32_t, char* text, int32_t capacity)
{
    OV::AB::CopyText("Input (not available)", text, capacity);
}

void PlugInInstance::GetOutputName(int32_t index, char* text, int32_t capacity)
{
    if (text == nullptr || capacity <= 0)
        return;
    if (engine_ != nullptr)
        OV::AB::CopyText(Engine::GetHostOutputName(index).Text(), text, capacity);
    else
        OV::AB::CopyText("<unknown>", text, capacity);
}

int32_t PlugInInstance::GetOutputCount() { return engine_ != nullptr ? Engine::GetHostOutputCount() : 0; }

void PlugInInstance::SetSampleRate(float rate)
{
    if (engine_ != nullptr)
        engine_->SetSampleRate(int32_t(rate));
}

void PlugInInstance::SetDeferredMode(int32_t value)
{
    if (engine_ != nullptr)
        engine_->SetDeferredFlag(value == 1);
}

OV::AB::PlugIn* PlugInInstance::GetPlugIn() { return engine_; }

void PlugInInstance::SendMidi(const HostMidiOutRecord& record)
{
    if (hostInterface == nullptr)
        return;
    OV::AB::MidiEvent event;
    event.status = record.bytes[0];
    event.data1 = record.bytes[1];
    event.data2 = record.bytes[2];
    event.port = record.port;
    event.time = record.time;
    hostInterface->SendMidiEvent(event);
}

void PlugInInstance::ReportAutomation(int32_t parameter, float value, int32_t flags)
{
    SetParameterFromEngine(parameter, value, flags);
}

void PlugInInstance::ProcessAudio(float* const*, float* const* outputs, int32_t, int32_t outputCount, int32_t frames)
{
    // Every host buffer is written in every case: silence wherever the
    // engine puts nothing.
    if (hostInterface != nullptr)
        hostInterface->GetTimeInfo(timeInfo_);
    if (engine_ == nullptr || frames <= 0) {
        Silence(outputs, outputCount, frames);
        return;
    }
    // The first block brings the host's rate. One that changes the engine
    // is applied by the parameter-job worker, off the audio thread: the
    // blocks are silent until it is, as they are while the host sets a
    // rate, and the first block rendered after it reports the outputs as a
    // first block does. Their host MIDI waits in the engine's queue, each
    // event as far behind the earlier ones as the host gave it, so that a
    // song's first notes play from the first block rendered on.
    const bool ratePushed = ratePending_;
    if (ratePending_) {
        if (engine_->HandOnSampleRate(int32_t(timeInfo_.sampleRate))) {
            KeepHostMidi(frames);
            Silence(outputs, outputCount, frames);
            return;
        }
        ratePending_ = false;
    } else if (engine_->WaitsForHandedOnRate()) {
        // A rate the host gave during a load, which the worker applies
        // after it.
        KeepHostMidi(frames);
        Silence(outputs, outputCount, frames);
        return;
    }
    if (engine_->sampleRate < 1.0f || rendering_) {
        Silence(outputs, outputCount, frames);
        return;
    }
    // The engine lock first, then the render gate, in the order a
    // suspension takes them; the gate is busy while the substitute thread
    // renders for a suspension that found no audio thread.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine_->lock);
    if (!engine_->BeginRenderCall()) {
        KeepStalledHostMidi();
        Silence(outputs, outputCount, frames);
        return;
    }
    rendering_ = true;
    TransferTimeInfo(frames);
    // Once the MIDI has caught up with the host and the queue has played
    // all that the waiting blocks kept, the blocks need no room kept in it,
    // as in any session; until it has caught up, the blocks' MIDI still
    // waits in the queue.
    if (heldMidi_.IsActive() && heldFrames_ == 0 && engine_->midiEventPool.IsEmpty())
        heldMidi_.Deactivate();
    // A long block counts its chunks into the frames since the bar started,
    // its last one too; a short one leaves them as the host said. A block
    // too long for the stamps takes its MIDI in pieces of whole chunks.
    const bool chunked = frames > Engine::MaxBlockFrames;
    const int32_t chunk = HostChunkFrames(frames);
    const int32_t piece = MaxIntakeFrames / chunk * chunk;
    int32_t pieceStart = 0;
    auto pieceEnd = [&] { return frames - pieceStart > piece ? pieceStart + piece : INT32_MAX; };
    ReceiveHostMidi(HostMidiBlock::Rendered, 0, pieceEnd());

    // The engine writes every channel it is given, silence where nothing is
    // routed; the host outputs it is not given are silenced here.
    UpdateRouteMasks();
    // Each entry is written once, instead of clearing the whole table and
    // then filling it.
    float* channels[OV::AB::MaxChannels];
    uint32_t active = ~synth_->GetOutputInactiveMask();
    int32_t k = 0;
    for (int32_t j = 0; j < OV::AB::MaxChannels; ++j) {
        bool takes = ((active >> j) & 1u) != 0 && k < outputCount;
        channels[j] = takes ? outputs[k] : nullptr;
        k += int32_t(takes);
    }
    for (int32_t i = k; i < outputCount; ++i)
        if (outputs[i] != nullptr)
            std::memset(outputs[i], 0, sizeof(float) * size_t(frames));
    engine_->MakeDeferredWrites();
    engine_->UpdateTempo(&timeInfo_);

    for (int32_t remaining = frames; remaining > 0;) {
        if (frames - remaining == pieceStart + piece) {
            pieceStart += piece;
            lastStamp_ = std::max(lastStamp_ - piece * TimeStampUnits, -1);
            ReceiveHostMidi(HostMidiBlock::Rendered, pieceStart, pieceEnd());
        }
        int32_t n = std::min(chunk, remaining);
        engine_->DispatchDueInputEvents(n);
        engine_->ProcessEvents(n);
        // Writes the chunk's scripts kept, and those a held rebuild put off,
        // sound in it.
        engine_->MakeDeferredWrites();
        engine_->ProcessBlock(channels, 0, n);
        remaining -= n;
        if (chunked)
            engine_->barPosition += n;
        if (remaining == 0)
            break;
        for (float*& channel : channels)
            if (channel != nullptr)
                channel += n;
    }
    // A stopped engine (without its streaming memory) writes nothing.
    if (engine_->dfdMemoryMissing)
        Silence(outputs, outputCount, frames);
    UpdateOutputActivity(routes_.used, ratePushed);
    lastStamp_ = std::max(lastStamp_ - (frames - pieceStart) * TimeStampUnits, -1);
    if (heldFrames_ > 0) {
        if (frames >= 2 * heldFrames_ - catchUpFrames_) {
            heldFrames_ = 0;
            catchUpFrames_ = 0;
        } else {
            catchUpFrames_ += frames;
        }
    }
    rendering_ = false;
    engine_->EndRenderCall();
}

int32_t PlugInInstance::HostStamp(bool waiting, int32_t position, int32_t from) const
{
    if (waiting)
        return (heldFrames_ + position) * TimeStampUnits;
    const int64_t catchingUp = int64_t(heldFrames_) * TimeStampUnits +
                               (int64_t(position) - catchUpFrames_) * (TimeStampUnits / 2) -
                               int64_t(from) * TimeStampUnits;
    const int64_t stamp = std::max((int64_t(position) - from) * TimeStampUnits, catchingUp);
    return int32_t(std::min<int64_t>(stamp, INT32_MAX));
}

void PlugInInstance::ReceiveHostMidi(HostMidiBlock block, int32_t from, int32_t to)
{
    // The ends kept beside the engine (a silenced block's while another
    // thread held the engine lock, those owed that found no room) came
    // before this block's MIDI, and the gate chooses among them as it
    // would have then.
    if (!keptEnds_.IsEmpty() && !heldMidi_.IsActive())
        heldMidi_.Activate(*engine_);
    if (heldMidi_.IsActive())
        heldMidi_.BeginBlock();
    keptEnds_.Take([&](uint8_t status, uint8_t data1, uint8_t data2) {
        OV::AB::MidiEvent event;
        event.status = status;
        event.data1 = data1;
        event.data2 = data2;
        TakeHostEvent(HostMidiBlock::Silenced, event, from, from);
    });
    ForEachHostEvent(from, to, [&](const OV::AB::MidiEvent& event, int32_t position) {
        TakeHostEvent(block, event, position, from);
    });
    engine_->FlushControllerChanges();
}

void PlugInInstance::TakeHostEvent(HostMidiBlock block, const OV::AB::MidiEvent& event, int32_t position, int32_t from)
{
    const bool pastHeldLimit = block == HostMidiBlock::PastHeldLimit;
    const bool silenced = block == HostMidiBlock::Silenced;
    const bool noteStart = (event.status & 0xF0) == 0x90 && event.data2 != 0;
    bool taken = !(pastHeldLimit && noteStart);
    const int32_t channel = MidiInputChannel(*engine_, event.status, event.port);
    // A silenced block's gate is on: of its MIDI only the ends of what the
    // gate keeps are taken. Such an end the queue has no room for waits
    // beside the engine for the next block's intake.
    bool kept = false;
    if (taken && heldMidi_.IsActive()) {
        const bool endKept = heldMidi_.EndsKept(event.status, event.data1, event.data2, channel);
        taken = (!silenced || endKept) &&
                heldMidi_.Admit(event.status, event.data1, event.data2, channel, FreeInputEvents(*engine_));
        kept = !taken && endKept && keptEnds_.Keep(event.status, event.data1, event.data2, event.port);
    }
    // The host has let go of a key whose end is dropped (the engine
    // suspended, the port unmapped since the note-on, the end of a port the
    // store does not keep): its end is not owed any more. A kept end is
    // followed when it is given again.
    if (!kept)
        heldMidi_.FollowHostKey(event.status, event.data1, event.data2, event.port, taken && channel >= 0);
    if (!taken)
        return;
    // Each event comes after the one before it, a later one at the same
    // position one unit later, and none before what earlier blocks left
    // waiting in the queue.
    int32_t stamp = lastStamp_ + 1;
    if (pastHeldLimit)
        stamp = MaxHeldFrames * TimeStampUnits;
    else if (block != HostMidiBlock::Stalled && !silenced)
        stamp = std::max(HostStamp(block == HostMidiBlock::Waiting, position, from), stamp);
    engine_->ReceiveMidiEvent(event.status, event.data1, event.data2, event.port, stamp);
    lastStamp_ = std::max(lastStamp_, stamp);
}

template <class Visit> void PlugInInstance::ForEachHostEvent(int32_t from, int32_t to, Visit visit)
{
    if (hostInterface == nullptr)
        return;
    // The host interface reads its events in order: one past the piece
    // stays for the next.
    for (int32_t position = from; position < to;) {
        OV::AB::MidiEvent event;
        int32_t next = -1;
        if (hostInterface->GetMidiEvent(position, event, 0, next))
            visit(event, position);
        if (next < position)
            break;
        position = next;
    }
}

void PlugInInstance::KeepHostMidi(int32_t frames)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine_->lock);
    if (!heldMidi_.IsActive())
        heldMidi_.Activate(*engine_);
    // Past the limit the stamps would overflow. No note starts any more,
    // but the ends of the notes kept and the controllers still come, all at
    // the limit in the order the host gave them, so that no kept note or
    // pedal is left on for good; the first block rendered plays its own
    // after them.
    if (heldFrames_ > MaxHeldFrames - frames) {
        ReceiveHostMidi(HostMidiBlock::PastHeldLimit);
        heldFrames_ = MaxHeldFrames;
        return;
    }
    ReceiveHostMidi(HostMidiBlock::Waiting);
    heldFrames_ += frames;
}

void PlugInInstance::KeepStalledHostMidi()
{
    // The engine's time stands still until a block renders again, as in a
    // waiting block, and so does a catch-up under way.
    if (!heldMidi_.IsActive())
        heldMidi_.Activate(*engine_);
    ReceiveHostMidi(HostMidiBlock::Stalled);
}

void PlugInInstance::KeepSilencedMidi()
{
    if (engine_ == nullptr)
        return;
    // The interface leaves a block silent rather than wait for its
    // configuration, which may hold the engine lock: so does this, and
    // keeps the block's ends for the next block the engine takes MIDI in.
    // An end the store does not keep (of another port than 0) is dropped,
    // so the host has let go of its key, as when the engine drops it.
    if (!engine_->lock.TryEnter()) {
        ForEachHostEvent(0, INT32_MAX, [&](const OV::AB::MidiEvent& event, int32_t) {
            if (!keptEnds_.Keep(event.status, event.data1, event.data2, event.port))
                heldMidi_.FollowHostKey(event.status, event.data1, event.data2, event.port, false);
        });
        return;
    }
    if (!heldMidi_.IsActive())
        heldMidi_.Activate(*engine_);
    ReceiveHostMidi(HostMidiBlock::Silenced);
    engine_->lock.Leave();
}

void PlugInInstance::UpdateRouteMasks()
{
    const InstrumentRack& rack = engine_->rack;
    // The rack's routing seldom changes: the masks are made again only when
    // the routing or the channel count of an output the walk reads did.
    // The counts are compared all at once, without a branch per output.
    int32_t changed = 0;
    for (int32_t k = 0; k < routes_.walked; ++k)
        changed |= routes_.channels[k] ^ rack.outputs[k].numChannels;
    if (routes_.valid && changed == 0 && std::memcmp(routes_.routing, rack.hostRouting, sizeof routes_.routing) == 0)
        return;
    std::memcpy(routes_.routing, rack.hostRouting, sizeof routes_.routing);
    routes_.valid = true;
    routes_.used = 0;
    // The lanes of the rack's output channels in order; a channel without
    // channels still takes one lane.
    int32_t output = -1;
    int32_t sum = 0;
    for (int32_t j = 0; j < InstrumentRack::MixChannelCount; ++j) {
        if (j >= sum && output + 1 < InstrumentRack::OutputCount) {
            ++output;
            routes_.channels[output] = rack.outputs[output].numChannels;
            sum += rack.outputs[output].numChannels;
        }
        int32_t host = rack.hostRouting[j];
        if (host < 0 || host >= OV::AB::MaxChannels)
            continue;
        if (rack.outputs[output].numChannels >= 1)
            routes_.used |= 1u << host;
    }
    routes_.walked = output + 1;
}

void PlugInInstance::UpdateOutputActivity(uint32_t used, bool force)
{
    uint32_t active = ~synth_->GetOutputInactiveMask();
    if (active == used && !force)
        return;
    for (int32_t h = 0; h < OV::AB::MaxChannels; ++h) {
        bool inUse = (used >> h) & 1u;
        synth_->SetChannelInactive(OV::AB::DirectionOutput, h, !inUse);
        engine_->outputActive[h] = inUse ? 1 : 0;
    }
    engine_->outputsChanged.store(true);
}

void PlugInInstance::TransferTimeInfo(int32_t frames)
{
    const OV::AB::TimeInfo& t = timeInfo_;
    bool position = (t.flags & OV::AB::TimeInfoPositionValid) != 0;
    bool bar = (t.flags & OV::AB::TimeInfoBarStartValid) != 0;
    bool tempo = (t.flags & OV::AB::TimeInfoTempoValid) != 0 && t.tempo > 0.0;
    bool signature = (t.flags & OV::AB::TimeInfoTimeSignatureValid) != 0 && t.timeSignatureDenominator > 0;
    double rate = t.sampleRate;
    engine_->barPosition =
        position && bar && tempo ? int32_t(std::floor(60.0 / t.tempo * (t.ppqPosition - t.barStartPosition) * rate + 0.5))
                                 : 0;
    engine_->songPosition =
        tempo && signature
            ? int32_t(std::floor(60.0 / t.tempo * (double(t.timeSignatureNumerator) / t.timeSignatureDenominator * 4.0) *
                                     rate +
                                 0.5))
            : 0;
    engine_->timeSignatureNumerator = signature ? int16_t(t.timeSignatureNumerator) : int16_t(4);
    engine_->timeSignatureDenominator = signature ? int16_t(t.timeSignatureDenominator) : int16_t(4);
    if (position && bar && tempo && signature) {
        double beat = 60.0 / t.tempo * 4.0 / t.timeSignatureDenominator;
        double elapsed = 60.0 / t.tempo * (t.ppqPosition - t.barStartPosition);
        double whole = std::trunc(elapsed / beat);
        int32_t toNextBeat = int32_t((beat - (elapsed - beat * whole)) * rate);
        if (toNextBeat < frames)
            engine_->SetMetronomePosition(toNextBeat);
    }
}
