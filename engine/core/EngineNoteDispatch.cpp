// The handlers of the records the event processing executes: a note runs
// its instrument's note callbacks and starts one voice per zone that sounds;
// a release runs the release callbacks and releases the note's voices; a
// controller feeds the script state, the MIDI-learned automation, the
// controller callbacks and the groups' external modulation sources.
#include "engine/core/Engine.h"
#include "engine/core/ExternalSources.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <atomic>

namespace {

// Script slots run in ascending order, and scriptSlot -1 stands for a record that no script made.
constexpr int32_t ScriptSlots = Instrument::ScriptSlotCount;
// Fade given on release to a voice whose sample has been purged; other voices get their release
// through releaseDelay.
constexpr float ReleaseFadeMs = 10.0f;

bool IsKey(int32_t key) { return key >= 0 && key < Engine::KeyCount; }

// The scripts of slots from + 1 to 7 that hold one: visit(script, slot)
// answers false to stop.
template <typename Visit>
void ForEachLaterScript(Instrument& instrument, int32_t from, Visit visit)
{
    // A record no script made has from = -1 and starts at slot 0; one made by slot 2 starts at
    // slot 3, so a script does not get its own event back. An ignore stops the walk because the
    // visitor returns false.
    for (int32_t slot = std::max(from + 1, 0); slot < ScriptSlots; ++slot)
        if (Script* script = instrument.scripts[slot]; script != nullptr && !visit(*script, slot))
            return;
}

// ignoringScript holds the slot of the script that ignored the record; any negative value means it
// is still live.
bool IsIgnored(const EventRecord& record) { return record.ignoringScript >= 0; }

// The editor reads and clears the byte on its timer without a lock.
void SetSlotActivity(InstrumentSlot& slot)
{
    // The purged-sample mark outranks plain note activity: while it stands, later notes and
    // controllers leave it alone, so the warning is not lost to the next event.
    std::atomic_ref<uint8_t> activity(slot.activity);
    if (activity.load(std::memory_order_relaxed) != SlotActivityPurgedSample)
        activity.store(SlotActivityNotes, std::memory_order_relaxed);
}

bool GroupMasked(const NoteRecord& note, int32_t group)
{
    // One bit per group: group 70 is bit 6 of word 2. The range test keeps the index within 128
    // words, and a group outside it counts as unmasked.
    return group >= 0 && group < 4096 && (note.groupMask[group >> 5] >> (group & 31) & 1) != 0;
}

} // namespace

void Engine::ShowKeyPressed(int32_t address, int32_t table, int32_t key, int32_t velocity)
{
    // editedAddress -1 shows the keys of every instrument; otherwise just the edited one lights
    // up. Table 1 takes keys as they arrive at the input, table 0 keys as the handlers here
    // execute them.
    if (IsKey(key) && (rack.editedAddress == -1 || rack.editedAddress == address))
        std::atomic_ref<uint8_t>(keyStates[table][key].velocity).store(uint8_t(velocity), std::memory_order_relaxed);
}

void Engine::ShowKeyReleased(int32_t address, int32_t table, int32_t key)
{
    // The release has a byte of its own and leaves the velocity in place, so a press followed at
    // once by a release leaves both traces.
    if (IsKey(key) && (rack.editedAddress == -1 || rack.editedAddress == address))
        std::atomic_ref<uint8_t>(keyStates[table][key].released).store(1, std::memory_order_relaxed);
}

// Order matters here: key state first, then the script callbacks, then the instrument's key and
// velocity ranges, then the zones. Scripts therefore hear notes outside the ranges, and can stop a
// note before it costs a voice. A negative key or velocity means the note has none, and each zone
// supplies its own.
void Engine::HandleNoteEvent(NoteRecord& note)
{
    const int32_t address = note.address;
    const int32_t slotIndex = address >= 0 ? address / InstrumentRack::ProgramCount : -1;
    InstrumentSlot* slot = slotIndex < InstrumentRack::SlotCount ? rack.GetSlot(slotIndex) : nullptr;
    Instrument* instrument = rack.GetInstrument(address);
    // slotFlags is indexed last: a non-null slot already rules out an index at or past SlotCount,
    // such as that of the output section.
    if (IsIgnored(note) || slot == nullptr || instrument == nullptr || (rack.slotFlags[slotIndex] & SlotSilenced))
        return;
    if (note.key >= 0)
        ShowKeyPressed(address, 0, note.key, note.velocity);
    SetSlotActivity(*slot);
    // A note from outside starts with no group masked, while a note made by a script keeps the
    // mask it arrived with. Clearing must come before the callbacks, or it would wipe what they
    // set.
    if (note.scriptSlot < 0)
        std::fill(std::begin(note.groupMask), std::end(note.groupMask), 0u);
    note.SetFlag(NoteActive, true);
    // Record times count 1/1024 of a frame, so a time of 2048 is frame 2.
    if (IsKey(note.key))
        keyNoteTimes[note.key] = note.time / 1024;
    // Bypassed scripts are told as well, so their held keys stay right for when the bypass ends.
    // This is a pass of its own so that the key is down for all later scripts before the first
    // callback runs.
    if (!note.HasFlag(NoteReleased) && note.key >= 0)
        ForEachLaterScript(*instrument, note.scriptSlot, [&](Script& script, int32_t) {
            script.SetKeyHeld(note.key, true);
            return true;
        });

    // Taken before scriptHandle is overwritten: the scripts are told both the handle the note had,
    // or -1 for a note from outside, and its new one, the pool index.
    int32_t previousHandle = note.scriptSlot < 0 ? -1 : note.scriptHandle;
    note.scriptHandle = int16_t(note.poolIndex);
    ForEachLaterScript(*instrument, note.scriptSlot, [&](Script& script, int32_t s) {
        if (!instrument->scriptSlots[s].bypass) {
            script.SwitchNoteHandle(previousHandle, note.scriptHandle);
            script.RunCallback(ScriptCallbackNote, note);
        }
        // A bypassed script is passed over without ending the chain; a script that ignores the
        // note keeps it from the slots after it.
        return !IsIgnored(note);
    });
    if (IsIgnored(note))
        return;

    if (note.key >= 0 && ((note.key & 0xFF) < instrument->lowKey || (note.key & 0xFF) > instrument->highKey))
        return;
    if (note.velocity >= 0 && (note.velocity < instrument->lowVelocity || note.velocity > instrument->highVelocity))
        return;
    if (instrument->keyMap == nullptr)
        return;
    const bool keyless = note.key < 0;
    // The key map starts with one entry per key, giving the index where that key's list of zone
    // numbers begins; a negative number ends a list. If keyMap[60] is 200, key 60 plays the zones
    // at 200, 201 and so on up to the first negative entry. A keyless note starts at the first
    // mapped key's list.
    int32_t start = -1;
    if (!keyless)
        start = IsKey(note.key) ? instrument->keyMap[note.key] : -1;
    else if (IsKey(instrument->firstMappedKey))
        start = instrument->keyMap[instrument->firstMappedKey];
    // startedZones belongs to the engine and still holds the bits of an earlier note, so it is
    // cleared for the notes that use it.
    if (keyless || note.velocity < 0)
        std::fill(std::begin(startedZones), std::end(startedZones), 0u);
    if (start < 0) {
        // With no zone to play, a note already flagged as released is over: it leaves the active
        // notes and its key is shown as up.
        if (note.HasFlag(NoteReleased)) {
            note.SetFlag(NoteActive, false);
            ShowKeyReleased(address, 0, note.key);
        }
        return;
    }

    for (int32_t index = start; index < instrument->keyMapLength; ++index) {
        int32_t t = instrument->keyMap[index];
        if (t < 0) {
            // A keyless note reads on through the lists of the following keys to the end of the
            // map, so a zone spanning several keys turns up several times.
            if (keyless)
                continue;
            break;
        }
        Zone* zone = instrument->GetZone(t);
        if (zone == nullptr || (instrument->playSelectedZonesOnly && !zone->selected))
            continue;
        if (note.velocity >= 0 && (note.velocity < zone->lowVelocity || note.velocity > zone->highVelocity))
            continue;
        Group* group = instrument->GetGroup(zone->groupIndex);
        if (group == nullptr ||
            (instrument->playSelectedGroupsOnly && !group->selectedInGroupEditor &&
             zone->groupIndex != instrument->activeGroupIdx))
            continue;
        // A group's own channel goes before the slot's. These values count from 1 with 0 for omni,
        // while note.channel counts from 0: a value of 3 takes notes of channel 2. A note with
        // channel -1 passes omni groups alone.
        int32_t channel = group->midiChannel >= 0 ? group->midiChannel : rack.midiChannel[slotIndex];
        if (channel > 0 && channel - 1 != note.channel)
            continue;
        if (GroupMasked(note, zone->groupIndex)) {
            if (note.HasFlag(NoteReleased)) {
                note.SetFlag(NoteActive, false);
                ShowKeyReleased(address, 0, note.key);
            }
            continue;
        }

        int32_t keyOverride = -1, velocityOverride = -1;
        if (keyless || note.velocity < 0) {
            // Keeps a zone found under several keys from starting once per key. The bit is set
            // before the voice starts, so a zone whose voice fails is not tried again either.
            if (t < 4096 && (startedZones[t >> 5] >> (t & 31) & 1) != 0)
                continue;
            if (t < 4096)
                startedZones[t >> 5] |= 1u << (t & 31);
            // The root ancestor: the chain of parents among the active
            // notes, newest first, bounded by the pool.
            int32_t parent = note.parentId;
            const NoteRecord* root = nullptr;
            for (int32_t hops = 0; parent != 0 && hops < notePool.GetCount(); ++hops) {
                const NoteRecord* found = nullptr;
                for (NoteRecord* q = notePool.GetTail(); q != nullptr && found == nullptr; q = q->previous)
                    if (q->HasFlag(NoteActive) && q->id == parent)
                        found = q;
                // An ancestor that is no longer active breaks the chain. root then stays null and
                // the note gets no overrides, since a partly followed chain does not count.
                if (found == nullptr)
                    break;
                if (found->parentId == 0)
                    root = found;
                parent = found->parentId;
            }
            // The zone will sound at its own key and velocity, but the key position and velocity
            // modulation should follow the note that began the chain.
            if (root != nullptr && root != &note) {
                keyOverride = root->key;
                velocityOverride = root->velocity;
            }
        }
        // StartVoice reads key and velocity from the note, so the zone's values are lent to it for
        // the call and taken back afterwards. Without that, the next zone would see a note that
        // has a key.
        const int16_t key = note.key, velocity = note.velocity;
        // The root key is used if the zone covers it, otherwise the zone's lowest key: a zone over
        // 48 to 60 with root 72 plays at 48. A note with a key of its own drops the ancestor's.
        if (key < 0)
            note.key = zone->rootKey >= zone->lowKey && zone->rootKey <= zone->highKey ? zone->rootKey : zone->lowKey;
        else
            keyOverride = -1;
        if (velocity < 0)
            note.velocity = zone->highVelocity;
        else
            velocityOverride = -1;
        // Overwrites the plain note mark set earlier, so the editor learns that a zone was hit
        // whose sample is not in memory.
        if (zone->sample != nullptr && zone->sample->IsPurged())
            std::atomic_ref<uint8_t>(slot->activity).store(SlotActivityPurgedSample, std::memory_order_relaxed);
        StartVoice(address, t, note, keyOverride, velocityOverride);
        note.key = key;
        note.velocity = velocity;
    }
}

// Sets the group's modulation sources, prepares a pooled voice and applies the note's own volume,
// tune, pan and fade. The overrides reach the modulation sources alone; the voice itself plays
// note.key. When no voice is free or preparation fails, nothing is counted and the note goes on
// without this voice.
void Engine::StartVoice(int32_t address, int32_t zoneIndex, NoteRecord& note, int32_t keyOverride,
                        int32_t velocityOverride)
{
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(zoneIndex) : nullptr;
    Group* group = zone != nullptr ? instrument->GetGroup(zone->groupIndex) : nullptr;
    if (group == nullptr)
        return;

    int32_t key = keyOverride >= 0 ? keyOverride : note.key;
    // Key position is in octaves from key 60: key 72 gives 1.0 and key 48 gives -1.0. The sources
    // belong to the group, so they are set anew for each voice before it is prepared.
    SetExternalSources(*group, ExtModSourceKeyPos, -1, float(key - 60) * (1.0f / 12.0f), key, 0.0f);
    int32_t velocity = velocityOverride >= 0 ? velocityOverride : note.velocity;
    SetExternalSources(*group, ExtModSourceVelocity, -1, float(velocity) * (1.0f / 127.0f), velocity, 0.0f);
    if (group->releaseTrigger) {
        // The value falls from 1 to 0 as the key's elapsed time nears the counter. With a counter
        // of 1000 and 250 ms elapsed it is 0.75, giving index 96 and fraction 0. A counter of 0
        // gives 1.0, where the index is held at 127 and the fraction becomes 1.0.
        float span = float(group->rlsTrigCounter);
        float elapsed = IsKey(note.key) ? keyElapsedMs[note.key] : 0.0f;
        float value = span == 0.0f ? 1.0f : std::max(0.0f, span - elapsed) / span;
        int32_t index = std::min(int32_t(value * 128.0f), 127);
        SetExternalSources(*group, ExtModSourceRlsTrigCounter, -1, value, index, value * 128.0f - float(index));
    }

    Voice* voice = voicePool.Allocate();
    if (voice == nullptr)
        return;
    voice->Reset();
    voice->instrument = instrument;
    voice->group = group;
    voice->zone = zone;
    voice->zoneIndex = int16_t(zoneIndex);
    voice->groupIndex = int16_t(zone->groupIndex);
    voice->instrumentAddress = int16_t(address);
    voice->note = &note;
    voice->key = note.key;
    // Whole frames from the block's start; a note due before it starts at frame 0.
    voice->startDelay = std::max(note.time, 0) / 1024;
    voice->noteId = note.id;
    voice->eventMarks = note.eventMarks;
    voice->stealPriority = note.killPriority;
    voice->plainPlayback = note.HasFlag(NoteVoiceFlag) ? 1 : 0;

    // An override of 0 means no separate output, 1 means output 0, and a negative override leaves
    // the choice to the group.
    int32_t output = ResolveVoiceOutput(note.outputOverride >= 0 ? note.outputOverride - 1 : group->outputMask);
    voice->outputOverride = output;
    // LatencyDelay took the send latency off the note's delay; a voice with an output of its own
    // gets it back. With a maximum of 512, insert 64 and send 100, the note waits 348 frames and
    // such a voice 448.
    if (output >= 0)
        voice->startDelay += instrument->sendLatency;

    // The note's start offset is lent to the zone while the voice is prepared. The zone is shared
    // by later notes, so the stored start must come back whether or not the voice starts.
    const int32_t storedStart = zone->sampleStart;
    if (group->playbackMode.type != 3 && zone->sample != nullptr) {
        // Summed in 64 bits so that a large offset cannot overflow. sampleEnd is relative to the
        // sample's length: 1000 frames with -100 limit the start to frame 899.
        int64_t raised = int64_t(zone->sampleStart) + note.startOffset;
        int64_t limit = int64_t(zone->sample->frameCount) + zone->sampleEnd - 1;
        zone->sampleStart = int32_t(std::min(raised, limit));
    }
    bool started = PrepareVoice(*voice, zoneIndex, address) &&
                   StartVoicePlayback(*voice, zone->sample != nullptr && zone->sample->streamed != 0);
    zone->sampleStart = storedStart;
    if (!started) {
        voicePool.Release(voice);
        return;
    }
    // Counted once the voice really plays: HandleReleaseEvent uses voiceCount to decide whether an
    // ignored release leaves something sounding.
    ++note.voiceCount;
    ++instrument->voiceStartCount;
    instrument->insertChainActive = true;
    EnforceVoiceLimits(*voice);
    // The note's volume and tune scale what the voice already has, while pan is added and clamped:
    // 0.7 plus 0.5 gives 1.0.
    voice->volume *= note.volume;
    voice->tuneFactor *= note.tune;
    voice->pan = std::clamp(voice->pan + note.pan, -1.0f, 1.0f);
    // The sign picks the direction: 50 fades the voice out over 50 ms, -50 fades it in over 50 ms,
    // and 0 does neither.
    if (note.fadeTime > 0.0f)
        voice->Release(0, note.fadeTime, note.HasFlag(NoteReleaseOwner));
    else if (note.fadeTime < 0.0f)
        voice->FadeIn(0, -note.fadeTime, true);
    // Taken after the note's volume is applied, so the voice starts at its final level.
    voice->currentVolume = voice->volume;
}

int32_t Engine::ResolveVoiceOutput(int32_t o) const
{
    // Numbers from OutputCount up name an aux bus and become the first output assigned to that
    // bus. If none is, the bus number itself is taken as the output.
    if (o >= InstrumentRack::OutputCount) {
        int32_t bus = o - InstrumentRack::OutputCount;
        o = bus;
        for (int32_t k = 0; k < InstrumentRack::OutputCount; ++k)
            if (rack.outputs[k].auxIdx == bus) {
                o = k;
                break;
            }
    }
    // The outputs in use are the leading ones with at least one channel; the first without a
    // channel ends the count.
    int32_t existing = 0;
    while (existing < InstrumentRack::OutputCount && rack.outputs[existing].numChannels >= 1)
        ++existing;
    // An output past those in use falls back to output 0: with 4 in use, 6 becomes 0. A negative
    // number passes through and still means no separate output.
    return o >= existing ? 0 : o;
}

// Runs the release callbacks of the note and of the notes that end with it, then passes the
// release to their voices. An ignored release leaves the voices sounding and can leave the note
// open to another release.
void Engine::HandleReleaseEvent(ReleaseRecord& release)
{
    NoteRecord* released = release.note;
    if (released == nullptr)
        return;
    const int32_t releasedId = released->id;
    for (NoteRecord* q = notePool.GetHead(); q != nullptr; q = q->next) {
        // The released note is taken although its release is already set, since NoteOff linked it.
        // Others must be flagged to end with this very note and have no release yet; they then
        // share the one record.
        if (q != released &&
            !(q->release == nullptr && q->HasFlag(NoteEndsWithFollowed) && q->parentRef == releasedId))
            continue;
        q->release = &release;
        ShowKeyReleased(q->address, 0, q->key);
        q->SetFlag(NoteActive, false);
        Instrument* instrument = rack.GetInstrument(q->address);
        int32_t heldKey = q->MatchKey();
        if (instrument != nullptr && heldKey >= 0)
            ForEachLaterScript(*instrument, q->scriptSlot, [&](Script& script, int32_t) {
                script.SetKeyHeld(heldKey, false);
                return true;
            });
        // The callbacks get the note itself, so it must carry the time of the release by then.
        q->time = release.time;
        if (release.skipCallbacks == 0 && instrument != nullptr) {
            // At the first release the script that made the note is included: a note from slot 2
            // starts at 2, one from outside at 0. Once the callbacks have started, the walk begins
            // one past the stored slot.
            int32_t first = std::max(q->scriptSlot + (q->HasFlag(NoteReleaseCallbacksStarted) ? 1 : 0), 0);
            for (int32_t s = first; s < ScriptSlots; ++s) {
                Script* script = instrument->scripts[s];
                if (script == nullptr)
                    continue;
                // The ignoring script still gets its callback and the ones after it do not: a note
                // ignored by slot 1 runs slots up to 1.
                if (IsIgnored(*q) && s > q->ignoringScript)
                    break;
                if (!instrument->scriptSlots[s].bypass)
                    script->RunCallback(ScriptCallbackRelease, *q);
            }
            if (!q->HasFlag(NoteReleaseCallbacksStarted)) {
                q->SetFlag(NoteReleaseCallbacksStarted, true);
                // A note from outside moves from -1 to 0, which also keeps NoteOff from matching
                // it again if its release is detached below.
                ++q->scriptSlot;
            }
            // The voices play on, so the record is detached and the note remembers that its key is
            // up. A later release can then be attached.
            if (IsIgnored(*q) && q->voiceCount > 0) {
                q->SetFlag(NoteReleased, true);
                q->release = nullptr;
            }
        }
        if (IsIgnored(*q))
            continue;
        int32_t t = std::max(release.time, 0) / 1024;
        for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next) {
            // A voice that starts after the release's frame is passed over here.
            if (voice->noteId != q->id || voice->instrumentAddress != q->address || t < voice->startDelay)
                continue;
            if (voice->sample != nullptr && voice->sample->IsPurged()) {
                // The fade's position counts from the voice's own start: a release at frame 300
                // for a voice started at 100 falls at 200.
                voice->NoteOff();
                voice->Release(t - voice->startDelay, ReleaseFadeMs, true);
            } else {
                voice->releaseDelayPending = 1;
                voice->releaseDelay = t;
                voice->releaseVelocity = release.releaseVelocity;
            }
        }
    }
}

// Updates the channel's state and bindings first, then runs the scripts, then MIDI learn, then the
// groups' modulation. A script that ignores the event stops the later steps, but the channel state
// has already changed.
void Engine::HandleControllerEvent(ControllerRecord& event)
{
    const int32_t address = event.address;
    const int32_t slotIndex = address >= 0 ? address / InstrumentRack::ProgramCount : -1;
    InstrumentSlot* slot = slotIndex < InstrumentRack::SlotCount ? rack.GetSlot(slotIndex) : nullptr;
    if (slot == nullptr || (rack.slotFlags[slotIndex] & SlotSilenced))
        return;
    SetSlotActivity(*slot);
    const int32_t channel = event.channel;
    const bool validChannel = channel >= 0 && channel < MidiChannelCount;
    const int32_t c = event.data1;
    const bool channelController = event.type == EventController && validChannel && c >= 0 && c < ControllerCount;
    // The channel's value reaches an instrument that missed it; the
    // channel's state and its bindings have it already.
    if (channelController && event.channelValue)
        event.data2 = scriptControllers[channel][c];
    // Read after the substitution above, so a caught-up event carries the channel's value from
    // here on.
    const int32_t v = event.data2;
    if (channelController && !event.channelValue) {
        // Events sent to catch up an instrument skip this block: the value came from this table,
        // and applying it again would move the bindings a second time.
        scriptControllers[channel][c] = int8_t(v & 0xFF);
        scriptControllerChanged[channel][c >> 5] |= 1u << (c & 31);
        slot->ApplyMidiController(slotIndex, channel, c, float(v & 0x7F) / 127.0f);
        // The bindings only kept their writes: made now, before the chunk's
        // next event, a note later in the chunk starts with the new value.
        MakeDeferredWrites();
        std::atomic_ref<uint32_t>(changedControllers[c >> 5]).fetch_or(1u << (c & 31), std::memory_order_relaxed);
    } else if (event.type == EventPitchBend && validChannel) {
        // Two 7-bit halves centred on 0: data2 64 with data1 0 gives 0, both 127 give 8191, both 0
        // give -8192.
        scriptPitchBend[channel] = int16_t(event.data2 * 128 + event.data1 - 8192);
        scriptPitchBendChanged[channel] = 1;
    }

    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    // Pitch bend shares the controller callback; the two pressure types run none.
    int32_t kind = event.type == EventRpn    ? ScriptCallbackRpn
                   : event.type == EventNrpn ? ScriptCallbackNrpn
                                             : ScriptCallbackController;
    if (event.type == EventController || event.type == EventPitchBend || event.type == EventRpn ||
        event.type == EventNrpn)
        ForEachLaterScript(*instrument, event.scriptSlot, [&](Script& script, int32_t s) {
            if (!instrument->scriptSlots[s].bypass)
                script.RunCallback(kind, event);
            return !IsIgnored(event);
        });
    if (IsIgnored(event))
        return;
    // StartMidiLearn sets -1 to wait for a controller, and the first one to arrive is kept.
    // Caught-up values do not count, as no controller moved.
    if (event.type == EventController && !event.channelValue && instrument->learnedController[0] == -1) {
        instrument->learnedController[0] = int16_t(c & 0x7F);
        instrument->learnedController[1] = int16_t(v & 0x7F);
    }

    int32_t sourceKind, controller = -1, index;
    float value, fraction = 0.0f;
    switch (event.type) {
    case EventPitchBend: {
        // With data2 96 and data1 64, bend is 12352: value is 4160 / 8192, about 0.508, index is
        // 96 and fraction is 64 / 16384.
        int32_t bend = (event.data2 & 0x7F) * 128 + (event.data1 & 0x7F);
        sourceKind = ExtModSourcePitchBend;
        value = float(bend - 8192) / 8192.0f;
        index = bend >> 7;
        fraction = float(bend & 0x7F) / 16384.0f;
        break;
    }
    case EventController:
        // A sustain pedal the instrument keeps to itself gives its sources
        // nothing.
        sourceKind = ExtModSourceMidiCC;
        controller = c & 0x7F;
        value = controller == 64 && instrument->cc64Mode == 1 ? 0.0f : float(v & 0x7F) / 127.0f;
        index = controller == 64 && instrument->cc64Mode == 1 ? 0 : v & 0x7F;
        break;
    case EventPolyPressure:
        sourceKind = ExtModSourcePolyAfterTouch;
        value = float(event.data2 & 0x7F) / 127.0f;
        index = event.data2 & 0x7F;
        break;
    case EventChannelPressure:
        sourceKind = ExtModSourceMonoAfterTouch;
        // Channel pressure has a single data byte, so its value is in data1, unlike key pressure.
        value = float(event.data1 & 0x7F) / 127.0f;
        index = event.data1 & 0x7F;
        break;
    default:
        // RPN and NRPN end with the scripts; no modulation source follows them.
        return;
    }
    auto takesPart = [&](const Group& group) {
        // The same channel rule as for notes: the group's channel before the slot's, 0 for omni,
        // otherwise one above the event's channel.
        int32_t groupChannel = group.midiChannel >= 0 ? group.midiChannel : rack.midiChannel[slotIndex];
        return groupChannel == 0 || groupChannel == channel + 1;
    };
    auto setSources = [&](Group& group) {
        SetExternalSources(group, sourceKind, controller, value, index, fraction);
        // StartVoice sets just the group's sources; here the voice list is passed too, because the
        // change must reach notes already sounding.
        WriteExternalModulators(group, voicePool.GetHead(), sourceKind, controller, value, index, fraction);
    };
    if (event.type == EventPolyPressure) {
        int32_t key = event.data1 & 0x7F;
        // Key pressure goes to groups with a zone over that key. A group with several such zones
        // is set more than once, each time to the same values.
        for (Zone* zone : instrument->zones) {
            Group* group = instrument->GetGroup(zone->groupIndex);
            if (group != nullptr && key >= zone->lowKey && key <= zone->highKey && takesPart(*group))
                setSources(*group);
        }
    } else {
        for (Group* group : instrument->groups)
            if (takesPart(*group))
                setSources(*group);
    }
}
