#pragma once
// The processing end of one plug-in instance: it owns the engine, turns one
// host block into engine calls (time information, host MIDI, output
// pointers, rendering in chunks of at most 1024 frames of nearly equal
// size) and carries the engine's MIDI output and automation back to the
// host. Its synth owns it.

#include "ab/src/MidiEvent.h"
#include "ab/src/Processor.h"
#include "engine/core/EngineHost.h"
#include "engine/model/InstrumentRack.h"
#include "rtas/HeldMidiGate.h"
#include "rtas/KeptMidiEnds.h"

#include <climits>
#include <cstdint>

class Engine;
class SamplerSynth;

class PlugInInstance final : public OV::AB::Processor, public EngineHost {
public:
    static constexpr int32_t OverloadThreshold = 95;

    PlugInInstance();
    ~PlugInInstance() override;

    SamplerSynth* GetSynth() const { return synth_; }
    Engine* GetEngine() const { return engine_; }

    // --- The processor ---
    bool Open(void* context) override;
    void SetParameterFromEngine(int32_t index, float value, int32_t extra) override;
    void ProcessAudio(float* const* inputs, float* const* outputs, int32_t inputCount, int32_t outputCount,
                      int32_t frames) override;
    // A block the host interface left silent (unready, being configured,
    // bypassed or muted, by itself or the host) keeps the ends of its host
    // MIDI, with room kept in the queue for them, to play at the start of
    // the next block rendered: a note, pedal or bend ended there does not
    // sound on for good once blocks render again. Only those ends are
    // kept, of what the engine holds or keeps when the silence begins;
    // the rest (new notes, their ends, controllers, pressures) is left out,
    // as the silence would leave it: a silence lasts as long as the user
    // wants, and what it kept would all play at once and fill the queue,
    // refusing the notes played once blocks render again.
    // While another thread holds the engine lock the ends wait beside the
    // engine, to be taken with the MIDI of the next block the engine takes
    // MIDI in.
    void KeepSilencedMidi() override;
    bool IsSampleRateSupported(int32_t) override { return true; }
    void GetInputName(int32_t index, char* text, int32_t capacity) override;
    void GetOutputName(int32_t index, char* text, int32_t capacity) override;
    int32_t GetInputCount() override { return 0; }
    int32_t GetOutputCount() override;
    void SetSampleRate(float rate) override;
    void SetDeferredMode(int32_t value) override;
    OV::AB::PlugIn* GetPlugIn() override;
    // Passes the host's position, bar, tempo and time signature to the
    // engine for a block of frames.
    void TransferTimeInfo(int32_t frames);

    // --- What the engine asks of its host ---
    void SendMidi(const HostMidiOutRecord& record) override;
    void ReportAutomation(int32_t parameter, float value, int32_t flags) override;
    bool HasHostValue() const override { return false; }
    float GetHostValue() const override { return 0.0f; }
    bool HasHostInterface() const override { return hostInterface != nullptr; }
    // Bypasses the host interface once more.
    void DisableProcessing() override;

    const OV::AB::TimeInfo& GetTimeInfo() const { return timeInfo_; }

private:
    // The blocks that wait for a rate keep at most this many frames of host
    // MIDI (about 24 s at 44.1 kHz), whose stamps still fit.
    static constexpr int32_t MaxHeldFrames = 1 << 20;
    // A rendered block's host MIDI is taken at most this many frames at a
    // time, each piece just before its chunks render, so that its stamps
    // (1024 a frame, from the piece's start) fit, a catch-up's too; a host
    // may hand an offline render blocks of millions of frames.
    static constexpr int32_t MaxIntakeFrames = 1 << 20;

    // What the engine does with a block: renders it, keeps its MIDI while
    // it waits for the rate (before or past the held limit), leaves it
    // silent while another thread renders, or never sees it rendered (the
    // host interface left it silent).
    enum class HostMidiBlock { Rendered, Waiting, PastHeldLimit, Stalled, Silenced };
    // Gives the block's host MIDI to the engine, stamped as HostStamp
    // says, and ends the intake. Past the held limit the note-ons are left
    // out and the rest is stamped at the limit. A stalled block's MIDI
    // plays in the host's order at the start of the next block rendered:
    // the engine's time has not moved on meanwhile; so do a silenced
    // block's ends. While the queue holds kept MIDI, the gate chooses what
    // it takes.
    // A rendered block's MIDI is taken from the positions from up to those
    // before to, stamped from the engine's time at from.
    void ReceiveHostMidi(HostMidiBlock block, int32_t from = 0, int32_t to = INT32_MAX);
    // Gives one host event of the block at the position to the engine, as
    // ReceiveHostMidi says.
    void TakeHostEvent(HostMidiBlock block, const OV::AB::MidiEvent& event, int32_t position, int32_t from);
    // Visits the host interface's events of the positions from up to those
    // before to, with their positions.
    template <class Visit> void ForEachHostEvent(int32_t from, int32_t to, Visit visit);
    // The stamp of the block's host event at the position. A waiting block
    // keeps it as far behind the MIDI kept before as the host gave it. The
    // kept MIDI plays for as long as the blocks waited; the MIDI of the
    // blocks rendered from then on follows it at twice the host's pace
    // until it has caught up with the host, twice as long as they waited,
    // so that nothing overtakes the kept MIDI, every event keeps half its
    // distance from the one before, and the stamps are then the host's.
    int32_t HostStamp(bool waiting, int32_t position, int32_t from) const;
    // A silent block's host MIDI, queued behind what earlier silent blocks
    // kept; the engine plays it from its next rendered block on.
    void KeepHostMidi(int32_t frames);
    // The host MIDI of a block left silent because another thread renders
    // (the substitute, while the thread of the last call waits in a
    // suspension of its own): the host hands it only once, so it is kept in
    // the queue, with room for the ends of what it starts, instead of
    // leaving a note, pedal or bend ended there on for good.
    void KeepStalledHostMidi();
    // The host channels that an output with channels is routed to, from the
    // rack as it is now.
    void UpdateRouteMasks();
    // Reports the used host outputs to the host interface and the engine
    // when they changed (or when forced).
    void UpdateOutputActivity(uint32_t used, bool force);

    SamplerSynth* synth_;
    Engine* engine_ = nullptr;
    struct RouteMasks {
        bool valid = false;
        int32_t routing[InstrumentRack::MixChannelCount];
        // The channel counts of the outputs the lane walk read.
        int16_t channels[InstrumentRack::OutputCount];
        int32_t walked = 0;
        uint32_t used = 0;
    };

    bool rendering_ = false;
    RouteMasks routes_;
    bool ratePending_ = true;
    // Frames of silent blocks whose host MIDI waits in the engine's queue,
    // until the MIDI of the blocks rendered after them has caught up.
    int32_t heldFrames_ = 0;
    // Frames rendered since the first block rendered after the waiting
    // ones, while their MIDI catches up.
    int32_t catchUpFrames_ = 0;
    // The stamp of the latest host event the engine was given, from the
    // start of the current block; -1 once it is due. No event is stamped
    // before it, so that a note's end never overtakes its start.
    int32_t lastStamp_ = -1;
    // Keeps room in the queue for the ends of the MIDI kept there, from the
    // first silent block until the MIDI has caught up with the host and the
    // queue has been played empty.
    HeldMidiGate heldMidi_;
    // The ends of the silenced blocks' MIDI the engine could not take then,
    // and the ends owed that found no room in the queue.
    KeptMidiEnds keptEnds_;
    OV::AB::TimeInfo timeInfo_;
};
