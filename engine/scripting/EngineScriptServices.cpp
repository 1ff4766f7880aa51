// The services behind the script built-ins: they find the script's events
// by identifier, by marks or all at once and change them and the voices
// started from them, create notes, releases, controller and MIDI events,
// and answer the list queries of the scripts' built-in arrays. They run on
// the audio thread inside the event processing, which holds the script
// lock; they walk the record lists and voices in place and take no lock.
// Every record or key-map entry a walk passes costs the chunk's script
// work, so that a script cannot walk a full pool on every statement.
#include "VantrelUI/base/Preferences.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "voice/SourceCursor.h"
#include "voice/VoiceStep.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t EverySelector = 0xFFFFFFFFu;
constexpr uint32_t MarkSelector = 0x80000000u;

bool IsSingle(uint32_t selector) { return selector >= 1 && selector < MarkSelector; }

// Selector 0 and the mark selector without marks select nothing, whatever
// the records: a walk for them is not made, nor charged.
bool SelectsNothing(uint32_t selector) { return selector == 0 || selector == MarkSelector; }

bool Selects(uint32_t selector, int32_t id, int32_t marks)
{
    if (selector == EverySelector)
        return true;
    if ((selector & MarkSelector) != 0)
        return (selector & ~MarkSelector & uint32_t(marks)) != 0;
    return selector != 0 && uint32_t(id) == selector;
}

// Rounds a scaled time to the nearest tick count the way the scripts read
// it: truncated after adding one half, held to the int32 range.
int32_t ScaledTime(int32_t time, double rate) { return SaturatingFrames(0.5 + double(time) * (1.0 / rate)); }

// A script may ask for a walk of a full pool on every statement: each
// record walked over costs the calling chunk's script work.
class WalkCharge {
public:
    explicit WalkCharge(ScriptWorkBudget* budget) : budget_(budget) {}
    WalkCharge(const WalkCharge&) = delete;
    WalkCharge& operator=(const WalkCharge&) = delete;
    ~WalkCharge()
    {
        if (budget_ != nullptr)
            budget_->Spend(visits_ * ScriptWorkBudget::RecordVisitSteps);
    }
    void Visit() { ++visits_; }

private:
    ScriptWorkBudget* budget_;
    int64_t visits_ = 0;
};

// Calls visit(note) for every selected note of the address; with a single
// identifier only the first. Answers whether one was visited. Ids are
// unique among an instrument's notes, so the note whose callback runs
// (running, which may have gone back to the pool since) is the one a walk
// would find for its own id.
template <typename Visit>
bool ForEachSelectedNote(WalkCharge& charge, RecordPool<NoteRecord>& pool, NoteRecord* running,
                         uint32_t selector, int32_t address, Visit visit)
{
    bool found = false;
    if (SelectsNothing(selector))
        return found;
    if (IsSingle(selector) && running != nullptr && !running->poolFree && running->address == address &&
        uint32_t(running->id) == selector) {
        charge.Visit();
        visit(*running);
        return true;
    }
    for (NoteRecord* note = pool.GetHead(); note != nullptr; note = note->next) {
        charge.Visit();
        if (note->address != address || !Selects(selector, note->id, note->eventMarks))
            continue;
        visit(*note);
        found = true;
        if (IsSingle(selector))
            break;
    }
    return found;
}

// The preview voice belongs to no instrument and no script.
template <typename Visit>
void ForEachSelectedVoice(WalkCharge& charge, RecordPool<Voice>& pool, uint32_t selector, int32_t address,
                          Visit visit)
{
    if (SelectsNothing(selector))
        return;
    for (Voice* voice = pool.GetHead(); voice != nullptr; voice = voice->next) {
        charge.Visit();
        if (!voice->preview && voice->instrumentAddress == address &&
            Selects(selector, voice->noteId, voice->eventMarks))
            visit(*voice);
    }
}

// The queued MIDI event with that id, or null; each record walked over is
// charged. Ids are unique in the queue, so the event whose midi_in
// callbacks run (running, null between them) is the one a walk would find
// for its own id. A callback mostly names its own event, and a walk from
// the head to it would cost the square of the events waiting before it: a
// flood while a slot loads would spend the chunk's script work on walks,
// and the callbacks stopped for it would let their events through.
InputEvent* FindQueuedEvent(WalkCharge& charge, RecordPool<InputEvent>& queue, InputEvent* running, int32_t id)
{
    if (running != nullptr && running->id == id) {
        charge.Visit();
        return running;
    }
    for (InputEvent* event = queue.GetHead(); event != nullptr; event = event->next) {
        charge.Visit();
        if (event->id == id)
            return event;
    }
    return nullptr;
}

// Takes a record of the pool and copies the payload over it, keeping the
// trailer the pool owns; the record is new for the event passes.
template <typename Record>
Record* AddRecord(RecordPool<Record>& pool, const Record& payload)
{
    Record* record = pool.Allocate();
    if (record == nullptr)
        return nullptr;
    const PoolTrailer<Record> trailer = *record;
    *record = payload;
    static_cast<PoolTrailer<Record>&>(*record) = trailer;
    record->isNew = 1;
    return record;
}

// The loudest a script may make a note: +120 dB, the factor 2^20 that
// change_vol gives for 120000. Beyond it the mix overflows to infinity, and
// an infinite volume turned down to 0 is no number at all.
constexpr float LoudestScriptVolume = 1048576.0f;

void ChangeField(float& field, int32_t kind, bool relative, float value)
{
    if (kind == 0)
        value = std::min(value, LoudestScriptVolume);
    if (!relative)
        field = value;
    else if (kind == 1)
        field = std::clamp(field + value, -1.0f, 1.0f);
    else
        field *= value;
    if (kind == 0)
        field = std::min(field, LoudestScriptVolume);
}

} // namespace

int32_t Engine::ChangeVolTunePan(int32_t selector, int32_t address, int32_t kind, bool relative, float value)
{
    WalkCharge charge(GetScriptWorkBudget());
    if (kind < 0 || kind > 2)
        return 0;
    ForEachSelectedNote(charge, notePool, RunningScriptNote(), uint32_t(selector), address, [&](NoteRecord& note) {
        ChangeField(kind == 0 ? note.volume : kind == 1 ? note.pan : note.tune, kind, relative, value);
    });
    ForEachSelectedVoice(charge, voicePool, uint32_t(selector), address, [&](Voice& voice) {
        ChangeField(kind == 0 ? voice.volume : kind == 1 ? voice.pan : voice.tuneFactor, kind, relative, value);
    });
    return 0;
}

int32_t Engine::FadeOutEvents(int32_t selector, int32_t address, float ms, bool stop)
{
    WalkCharge charge(GetScriptWorkBudget());
    ForEachSelectedNote(charge, notePool, RunningScriptNote(), uint32_t(selector), address, [&](NoteRecord& note) {
        note.SetFlag(NoteReleaseOwner, stop);
        note.fadeTime = ms;
    });
    ForEachSelectedVoice(charge, voicePool, uint32_t(selector), address,
                         [&](Voice& voice) { voice.FadeOut(0, ms, stop); });
    return 0;
}

int32_t Engine::FadeInEvents(int32_t selector, int32_t address, float ms)
{
    WalkCharge charge(GetScriptWorkBudget());
    ForEachSelectedNote(charge, notePool, RunningScriptNote(), uint32_t(selector), address,
                        [&](NoteRecord& note) { note.fadeTime = -ms; });
    ForEachSelectedVoice(charge, voicePool, uint32_t(selector), address,
                         [&](Voice& voice) { voice.FadeIn(0, ms, false); });
    return 0;
}

int32_t Engine::RedirectOutput(int32_t selector, int32_t address, int32_t output)
{
    WalkCharge charge(GetScriptWorkBudget());
    ForEachSelectedNote(charge, notePool, RunningScriptNote(), uint32_t(selector), address,
                        [&](NoteRecord& note) { note.outputOverride = output; });
    const int32_t resolved = ResolveVoiceOutput(output >= 0 ? output - 1 : -1);
    ForEachSelectedVoice(charge, voicePool, uint32_t(selector), address, [&](Voice& voice) {
        voice.outputOverride = resolved;
        if (resolved >= 0 && voice.instrument != nullptr)
            voice.startDelay += voice.instrument->sendLatency;
    });
    return 0;
}

void Engine::SetEventMarks(int32_t selector, int32_t address, int32_t marks)
{
    WalkCharge charge(GetScriptWorkBudget());
    ForEachSelectedNote(charge, notePool, RunningScriptNote(), uint32_t(selector), address,
                        [&](NoteRecord& note) { note.eventMarks |= marks; });
    ForEachSelectedVoice(charge, voicePool, uint32_t(selector), address,
                         [&](Voice& voice) { voice.eventMarks |= marks; });
}

void Engine::SetKillPriority(int32_t selector, int32_t address, int16_t priority)
{
    WalkCharge charge(GetScriptWorkBudget());
    ForEachSelectedNote(charge, notePool, RunningScriptNote(), uint32_t(selector), address,
                        [&](NoteRecord& note) { note.killPriority = priority; });
    ForEachSelectedVoice(charge, voicePool, uint32_t(selector), address,
                         [&](Voice& voice) { voice.stealPriority = priority; });
}

int32_t Engine::IgnoreEvent(int32_t selector, int32_t address, int32_t slot)
{
    WalkCharge charge(GetScriptWorkBudget());
    return ForEachSelectedNote(charge, notePool, RunningScriptNote(), uint32_t(selector), address,
                               [&](NoteRecord& note) { note.ignoringScript = int16_t(slot); });
}

int32_t Engine::DontUseMachineMode(int32_t selector, int32_t address)
{
    WalkCharge charge(GetScriptWorkBudget());
    return ForEachSelectedNote(charge, notePool, RunningScriptNote(), uint32_t(selector), address,
                               [](NoteRecord& note) { note.SetFlag(NoteVoiceFlag, true); });
}

int32_t Engine::WillNeverTerminate(int32_t selector, int32_t address)
{
    WalkCharge charge(GetScriptWorkBudget());
    return ForEachSelectedNote(charge, notePool, RunningScriptNote(), uint32_t(selector), address,
                               [](NoteRecord& note) { note.SetFlag(NoteFlag5, true); });
}

int32_t Engine::SetEventPar(int32_t selector, int32_t address, int32_t index, int32_t value)
{
    WalkCharge charge(GetScriptWorkBudget());
    const int32_t i = std::clamp(index, 0, 3);
    const uint32_t v = uint32_t(selector);
    if (address < 0) {
        // A multi script's events are the queued MIDI events, by identifier
        // or all; marks select none of them, so the queue is not walked for
        // them.
        if (IsSingle(v)) {
            InputEvent* event = FindQueuedEvent(charge, midiEventPool, midiInEvent, int32_t(v));
            if (event == nullptr)
                return 0;
            event->noteParams[i] = value;
            return 1;
        }
        if (v != EverySelector)
            return 0;
        for (InputEvent* event = midiEventPool.GetHead(); event != nullptr; event = event->next) {
            charge.Visit();
            event->noteParams[i] = value;
        }
        return 0;
    }
    bool found =
        ForEachSelectedNote(charge, notePool, RunningScriptNote(), v, address,
                            [&](NoteRecord& note) { note.noteParams[i] = value; });
    return found && IsSingle(v) ? 1 : 0;
}

int32_t Engine::ScriptNoteOff(int32_t selector, int32_t address, int32_t time, bool inReleaseCallback,
                              bool skipCallbacks)
{
    WalkCharge charge(GetScriptWorkBudget());
    bool found = ForEachSelectedNote(charge, notePool, RunningScriptNote(), uint32_t(selector), address, [&](NoteRecord& note) {
        note.ignoringScript = -1;
        if (note.release == nullptr && time >= note.inputTime) {
            if (ReleaseRecord* release = releasePool.Allocate()) {
                release->Reset();
                release->time = time;
                release->key = note.key;
                release->channel = note.channel;
                release->releaseVelocity = 100;
                release->note = &note;
                release->skipCallbacks = skipCallbacks ? 1 : 0;
                note.release = release;
            }
        }
        if (inReleaseCallback)
            note.SetFlag(NoteReleaseCallbacksStarted, true);
    });
    return found && IsSingle(uint32_t(selector)) ? 1 : 0;
}

int32_t Engine::ChangeNoteKey(int32_t selector, int32_t address, int32_t key)
{
    WalkCharge charge(GetScriptWorkBudget());
    if (!IsSingle(uint32_t(selector)))
        return 0;
    return ForEachSelectedNote(charge, notePool, RunningScriptNote(), uint32_t(selector), address, [&](NoteRecord& note) {
        if (note.scriptKey < 0)
            note.scriptKey = note.key;
        note.key = int16_t(key);
    });
}

int32_t Engine::ChangeNoteVelocity(int32_t selector, int32_t address, int32_t velocity)
{
    WalkCharge charge(GetScriptWorkBudget());
    if (!IsSingle(uint32_t(selector)))
        return 0;
    return ForEachSelectedNote(charge, notePool, RunningScriptNote(), uint32_t(selector), address,
                               [&](NoteRecord& note) { note.velocity = int16_t(velocity); });
}

int32_t Engine::ScaleTimeWithPitch(int32_t selector, int32_t address, int32_t time, int32_t& result)
{
    WalkCharge charge(GetScriptWorkBudget());
    result = time;
    if (!IsSingle(uint32_t(selector)))
        return 0;
    for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next) {
        charge.Visit();
        if (voice->preview || voice->sample == nullptr || voice->noteId != selector ||
            voice->instrumentAddress != address)
            continue;
        result = ScaledTime(time, double(VoiceStep(*voice, 1.0f)));
        return 1;
    }
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr || instrument->keyMap == nullptr)
        return 0;
    for (NoteRecord* note = notePool.GetHead(); note != nullptr; note = note->next) {
        charge.Visit();
        // A key above 127 has no list in the key map.
        if (note->id != selector || note->address != address || note->key < 0 || note->key >= KeyCount)
            continue;
        int32_t list = instrument->keyMap[note->key];
        if (list < 0 || list >= instrument->keyMapLength || instrument->keyMap[list] < 0)
            continue;
        const Zone* zone = instrument->GetZone(instrument->keyMap[list]);
        const Group* group = zone != nullptr ? instrument->GetGroup(zone->groupIndex) : nullptr;
        if (group == nullptr || zone->sample == nullptr)
            continue;
        double rate = double(instrument->tune) * double(group->tune) * double(zone->zoneTune) *
                      zone->sample->playbackRatio * double(MasterTuningFactor.load(std::memory_order_relaxed));
        double octave = group->keyTracking ? std::exp2(double(note->key - zone->rootKey) / 12.0) : 1.0;
        result = ScaledTime(time, octave * rate);
        return 1;
    }
    return 0;
}

int32_t Engine::GetOutputChannelCount(int32_t output) const
{
    return output >= 0 && output < InstrumentRack::OutputCount ? rack.outputs[output].numChannels : 0;
}

bool Engine::EchoesScriptNotes() const
{
    return (GetPreferences().midiOutMode.load(std::memory_order_relaxed) >> 2 & 1) != 0;
}

int32_t Engine::GetEventStatus(int32_t id)
{
    WalkCharge charge(GetScriptWorkBudget());
    auto holds = [&](auto& pool) {
        for (auto* record = pool.GetHead(); record != nullptr; record = record->next) {
            charge.Visit();
            if (record->id == id)
                return true;
        }
        return false;
    };
    if (holds(notePool))
        return 1;
    if (holds(controllerPool))
        return 2;
    if (holds(uiEventPool))
        return 3;
    if (holds(midiEventPool))
        return 4;
    return 0;
}

NoteRecord* Engine::FindActiveNote(int32_t id)
{
    WalkCharge charge(GetScriptWorkBudget());
    for (NoteRecord* note = notePool.GetHead(); note != nullptr; note = note->next) {
        charge.Visit();
        if (note->HasFlag(NoteActive) && note->id == id)
            return note;
    }
    return nullptr;
}

void Engine::GetGroupsAffected(int32_t address, int32_t channel, int32_t key, int32_t velocity, int16_t& count,
                               int16_t* groups, int32_t capacity)
{
    WalkCharge charge(GetScriptWorkBudget());
    // The list is emptied first: a query that finds nothing must not leave
    // the previous callback's groups behind.
    count = 0;
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr || instrument->keyMap == nullptr)
        return;
    const int16_t k = int16_t(key);
    int32_t start;
    if (k >= 0) {
        if (k >= KeyCount)
            return;
        start = instrument->keyMap[k];
    } else {
        if (instrument->firstMappedKey < 0 || instrument->firstMappedKey >= KeyCount)
            return;
        start = instrument->keyMap[instrument->firstMappedKey];
    }
    if (start < 0 || start >= instrument->keyMapLength)
        return;
    const int16_t vel = int16_t(velocity);
    for (int32_t j = start; j < instrument->keyMapLength; ++j) {
        charge.Visit();
        int32_t z = instrument->keyMap[j];
        if (z < 0) {
            // A keyless note covers every zone from the lowest covered key
            // on; a key's list ends at its terminator.
            if (k >= 0)
                break;
            continue;
        }
        const Zone* zone = instrument->GetZone(z);
        if (zone == nullptr)
            continue;
        if (vel >= 0 && ((vel & 0xFF) < zone->lowVelocity || (vel & 0xFF) > zone->highVelocity))
            continue;
        const Group* group = instrument->GetGroup(zone->groupIndex);
        if (group == nullptr || (group->midiChannel > 0 && group->midiChannel != channel + 1))
            continue;
        const int16_t index = int16_t(zone->groupIndex);
        if (std::find(groups, groups + count, index) != groups + count)
            continue;
        if (count >= capacity)
            return;
        groups[count++] = index;
    }
}

void Engine::GetSlotsAffected(int32_t channel, int16_t& count, int16_t* slots)
{
    count = 0;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        const InstrumentSlot* slot = rack.GetSlot(s);
        if (slot == nullptr || slot->state == SlotEmpty)
            continue;
        const int16_t b = rack.midiChannel[s];
        const Instrument* instrument =
            slot->GetInstrument(slot->state == SlotSingleProgram ? 0 : slot->currentProgram);
        const bool inMask = instrument != nullptr && channel >= 0 && channel < MidiChannelCount &&
                            (instrument->midiChannelMask >> channel & 1) != 0;
        if (b < 0 || inMask || b == 0 || b == channel + 1)
            slots[count++] = int16_t(s);
    }
}

ScriptWaitRecord* Engine::AddScriptWaitRecord(const ScriptWaitRecord& payload)
{
    return AddRecord(waitPool, payload);
}

NoteRecord* Engine::AddNoteRecord(const NoteRecord& payload) { return AddRecord(notePool, payload); }

ReleaseRecord* Engine::AddReleaseRecord(const ReleaseRecord& payload) { return AddRecord(releasePool, payload); }

ScriptUiRecord* Engine::AddScriptUiRecord(const ScriptUiRecord& payload) { return AddRecord(uiEventPool, payload); }

ControllerRecord* Engine::AddControllerRecord(const ControllerRecord& payload)
{
    return AddRecord(controllerPool, payload);
}

InputEvent* Engine::QueueInputEvent(const InputEvent& payload) { return AddRecord(midiEventPool, payload); }

int32_t Engine::ScriptSetController(int32_t channel, int32_t address, int32_t slot, int32_t type, int32_t number,
                                    int32_t value, int32_t time)
{
    const int32_t id = NewEventId();
    if (type == EventController ? number < 0 || number > 127 : type != EventPitchBend && (number < 0 || number > 0x3FFF))
        return 0;
    ControllerRecord controller;
    controller.Reset();
    controller.time = time;
    controller.midiOut = uint8_t(GetPreferences().midiOutMode.load(std::memory_order_relaxed) >> 1 & 1);
    controller.channel = int16_t(channel);
    controller.id = id;
    controller.address = int16_t(address);
    controller.scriptSlot = int16_t(slot);
    controller.type = int16_t(type);
    if (type == EventPitchBend) {
        // A script may ask for 8192, one past the highest bend, which would
        // put a status byte among the data and bend fully down.
        const uint32_t bend = uint32_t(std::clamp(value, -8192, 8191)) + 8192u;
        controller.data1 = int16_t(bend & 0x7F);
        controller.data2 = int16_t((bend & 0xFFFF) >> 7);
    } else {
        controller.data1 = int16_t(number);
        controller.data2 = int16_t(value);
    }
    AddControllerRecord(controller);
    return 1;
}

int32_t Engine::ScriptSetMidi(int32_t slot, int32_t channel, int32_t type, int32_t data1, int32_t data2,
                              int32_t time)
{
    InputEvent event;
    event.Reset();
    event.time = time;
    event.channel = int16_t(channel);
    event.id = NewEventId();
    event.scriptSlot = int16_t(slot);
    event.type = int16_t(type);
    event.data1 = int16_t(data1);
    event.data2 = int16_t(data2);
    QueueInputEvent(event);
    return 1;
}

int32_t Engine::RedirectMidi(int32_t selector, int32_t target)
{
    WalkCharge charge(GetScriptWorkBudget());
    if (selector != -1) {
        // Queued events have identifiers from 1 up: selector 0 and the
        // marks name none of them, so the queue is not walked for them.
        if (!IsSingle(uint32_t(selector)))
            return 0;
        InputEvent* event = FindQueuedEvent(charge, midiEventPool, midiInEvent, selector);
        if (event == nullptr)
            return 0;
        event->targetAddress = int16_t(target);
        return 1;
    }
    for (InputEvent* event = midiEventPool.GetHead(); event != nullptr; event = event->next) {
        charge.Visit();
        event->targetAddress = int16_t(target);
    }
    return 0;
}

int32_t Engine::DelayEventForLoadingSlots(int32_t id)
{
    WalkCharge charge(GetScriptWorkBudget());
    InputEvent* event = FindQueuedEvent(charge, midiEventPool, midiInEvent, id);
    if (event == nullptr)
        return 0;
    uint64_t set = 0;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        if (rack.midiChannel[s] == 0 || rack.midiChannel[s] == event->channel + 1)
            set |= uint64_t(1) << s;
    event->slotSet = set;
    return 1;
}

int32_t Engine::ResetReleaseTriggerCounter(int32_t, int32_t key, int32_t frame)
{
    if (key >= 0 && key < KeyCount)
        keyElapsedMs[key] = -(float(frame) * 1000.0f / sampleRate);
    return 1;
}
