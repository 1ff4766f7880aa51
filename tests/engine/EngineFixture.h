#pragma once
// A real engine for the engine-core tests, with a host that records the MIDI
// it is sent, a handler that records the records executed, and helpers that
// fill rack slots and start voices the way voice start counts them.

#include "engine/core/Engine.h"
#include "engine/core/EngineHost.h"
#include "engine/core/EventHandler.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SentMidi {
    int status, data1, data2, time;
    bool operator==(const SentMidi&) const = default;
};

class RecordingHost final : public EngineHost {
public:
    void SendMidi(const HostMidiOutRecord& record) override
    {
        sent.push_back({record.bytes[0], record.bytes[1], record.bytes[2], record.time});
    }
    void ReportAutomation(int32_t, float, int32_t) override {}
    bool HasHostValue() const override { return false; }
    float GetHostValue() const override { return 0.0f; }
    bool HasHostInterface() const override { return true; }

    std::vector<SentMidi> sent;
};

// One executed record: kind (WorkNote, WorkRelease, WorkController), its
// time when executed, and key or data 1.
struct Executed {
    int kind, time, data;
    bool operator==(const Executed&) const = default;
};

class RecordingHandler final : public EventHandler {
public:
    void HandleNoteEvent(NoteRecord& note) override
    {
        executed.push_back({WorkNote, note.time, note.key});
        if (keepNotes)
            note.SetFlag(NoteActive, true);
        if (onNote)
            onNote(note);
    }
    void HandleReleaseEvent(ReleaseRecord& release) override
    {
        executed.push_back({WorkRelease, release.time, release.key});
    }
    void HandleControllerEvent(ControllerRecord& controller) override
    {
        executed.push_back({WorkController, controller.time, controller.data1});
    }

    std::vector<Executed> executed;
    bool keepNotes = false;
    std::function<void(NoteRecord&)> onNote;
};

inline std::unique_ptr<Engine> MakeEngine()
{
    auto engine = std::make_unique<Engine>();
    engine->SetHostMidiInputs();
    engine->SetSampleRate(44100);
    return engine;
}

// The rack slots that hold something, in order.
inline std::vector<int32_t> OccupiedSlots(const Engine& engine)
{
    std::vector<int32_t> slots;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        if (engine.rack.GetSlot(s)->state != SlotEmpty)
            slots.push_back(s);
    return slots;
}

// An instrument at the address, made the way the rack creates one.
inline Instrument* AddInstrument(Engine& engine, int32_t address)
{
    engine.rack.CreateInstrument(address, false);
    return engine.rack.GetInstrument(address);
}

// A voice taken from the pool and counted as voice start counts it.
inline Voice* StartTestVoice(Engine& engine, int32_t address)
{
    Voice* voice = engine.voicePool.Allocate();
    if (voice == nullptr)
        return nullptr;
    voice->Reset();
    voice->inUse = 1;
    voice->state = VoicePlaying;
    voice->instrumentAddress = int16_t(address);
    voice->instrument = engine.rack.GetInstrument(address);
    if (engine.voicePool.GetCount() == 1)
        engine.noVoicesEvent.WaitFor(0);
    ++engine.playedVoices;
    if (address >= 0) {
        ++engine.playedVoicesPerSlot[address / 128];
        ++engine.playedVoicesPerAddress[address];
        engine.rack.GetSlot(address / 128)->BeginVoice();
    }
    return voice;
}

// A 16-bit WAV file of interleaved values.
inline void WriteTestWav(const std::filesystem::path& file, uint32_t rate, uint16_t channels,
                         const std::vector<int16_t>& values)
{
    std::string bytes;
    auto put32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char(v >> (8 * i)));
    };
    auto put16 = [&bytes](uint16_t v) {
        bytes.push_back(char(v));
        bytes.push_back(char(v >> 8));
    };
    uint32_t dataBytes = uint32_t(values.size() * 2);
    bytes += "RIFF";
    put32(36 + dataBytes);
    bytes += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * 2 * channels);
    put16(uint16_t(2 * channels));
    put16(16);
    bytes += "data";
    put32(dataBytes);
    for (int16_t value : values)
        put16(uint16_t(value));
    std::ofstream(file, std::ios::binary) << bytes;
}

inline int CountList(const auto* head)
{
    int n = 0;
    for (; head != nullptr; head = head->next)
        ++n;
    return n;
}
