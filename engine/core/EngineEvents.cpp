// The event loops of each chunk: due input events become per-slot records,
// and due records are executed in time order through a sorted work list,
// each echoed to the host's MIDI output when asked.
#include "engine/core/Engine.h"
#include "engine/core/SharedValues.h"
#include "VantrelUI/base/Preferences.h"
#include "engine/core/EventHandler.h"
#include "engine/core/ParameterJobs.h"
#include "engine/model/Instrument.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <thread>
#include <type_traits>

namespace {

constexpr int32_t FrameUnits = 1024;

// A record of a pass: the first pass visits every record, later passes only
// those created since (their new mark); the mark is cleared by the visit.
template <typename Record>
bool TakeVisit(Record& record, bool firstPass)
{
    if (!firstPass && !record.isNew)
        return false;
    record.isNew = 0;
    return true;
}

// Calls visit(record) for the records of a pass. Those created since the
// previous pass end the pool's list, so a pass after the first walks them
// alone: thousands of records held over many passes of a block cost a
// visit each in the first pass only.
template <typename Record, typename Visit>
void VisitForPass(RecordPool<Record>& pool, bool firstPass, Visit visit)
{
    auto take = [&](Record* record) {
        if (TakeVisit(*record, firstPass))
            visit(record);
    };
    if (firstPass) {
        pool.ForgetNew();
        pool.ForEach(take);
    } else {
        pool.ForEachNew(take);
    }
}

// A handled record is released once nothing holds it: no pending script
// use and, for a note, no sounding voice and no active mark.
bool IsUnheld(const EventRecord& record) { return record.pendingUses < 1; }
bool IsUnheld(const NoteRecord& note)
{
    return note.pendingUses < 1 && note.voiceCount < 1 && !note.HasFlag(NoteActive);
}

// The script slot that orders records of equal time; a callback stopped
// for the previous chunk's spent work goes on before anything else.
int32_t WorkPriority(const WorkItem& item)
{
    if (item.kind == WorkScriptWait)
        return item.wait->workSuspended ? INT32_MIN : -1;
    if (item.kind == WorkRelease) {
        const NoteRecord* note = static_cast<const ReleaseRecord*>(item.event)->note;
        return note != nullptr ? note->scriptSlot : -1;
    }
    if (item.kind >= WorkNote)
        return static_cast<const EventRecord*>(item.event)->scriptSlot;
    return -1;
}

// Runs pass(firstPass, lastPass) again while it answers that it created new
// records, at most EventPassLimit times: a handler that creates a record for
// every one it consumes must not keep the audio thread in one block.
// Answers whether the last pass still created records, which no pass of
// this block has visited.
template <typename Pass>
bool RepeatEventPasses(Pass pass)
{
    for (int32_t n = 0; n < Engine::EventPassLimit; ++n)
        if (!pass(n == 0, n + 1 == Engine::EventPassLimit))
            return false;
    return true;
}

// A far time keeps its time at the limit until its last ticks have moved
// in: a block is far shorter than the limit.
template <typename Record>
void MoveInFarTicks(Record& record)
{
    if constexpr (requires { record.laterTicks; }) {
        if (record.laterTicks > 0) {
            int64_t moved = std::min<int64_t>(record.laterTicks, FarTimeLimit - record.time);
            record.time += int32_t(moved);
            record.laterTicks -= moved;
        }
    }
}

// A record the last pass of a block made, counted down to the next block
// as a visit would have: its time then counts from that block's start. One
// due within this block falls due at the next one's start.
template <typename Record>
void CarryToNextBlock(RecordPool<Record>& pool, int32_t due)
{
    pool.ForEachNew([&](Record* record) {
        if (!record->isNew)
            return;
        record->isNew = 0;
        record->time = record->time >= due ? record->time - due : 0;
        MoveInFarTicks(*record);
    });
}

} // namespace

void Engine::UpdateTempo(const OV::AB::TimeInfo* timeInfo)
{
    // What an earlier call left undone: the script jobs the job table was
    // busy for are handed on, a rebuild the table could not take is handed
    // on again, and a bounce makes a waiting or owed one at once, as it
    // makes every change, so that no block of it depends on when the worker
    // runs.
    if (IsAudioThread())
        HandOnScriptJobs();
    if (const int32_t pending = tempoRebuild.load(std::memory_order_acquire); pending != TempoRebuildNone) {
        const bool bouncing = offlineRequest.load(std::memory_order_relaxed);
        std::unique_lock<std::recursive_mutex> rebuilding(rebuildMutex, std::defer_lock);
        if ((bouncing || pending == TempoRebuildOwed) && rebuilding.try_lock()) {
            if (bouncing)
                RebuildChainsForHandedOnTempo();
            else
                HandOnTempoRebuild();
        }
    }
    RetryParameterJobWakeUp();
    if (!LoadShared(hostSync))
        SetTempo(float(GetPreferences().masterTempo.load(std::memory_order_relaxed)) / 1000.0f);
    else if (timeInfo != nullptr && (timeInfo->flags & OV::AB::TimeInfoTempoValid) && float(timeInfo->tempo) != tempo)
        SetTempo(float(timeInfo->tempo));
}

void Engine::BeginEventChunk(int32_t frames)
{
    eventThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    scriptWorkBudget.BeginChunk(frames);
    eventChunkOpen_ = true;
}

void Engine::DispatchDueInputEvents(int32_t frames)
{
    // The multi scripts' MIDI callbacks run here: they share the chunk's
    // work with the callbacks of ProcessEvents, and post as they do.
    BeginEventChunk(frames);
    int32_t due = frames * FrameUnits;
    RepeatEventPasses([&](bool firstPass, bool) {
        midiEventPool.newEntries = false;
        VisitForPass(midiEventPool, firstPass, [&](InputEvent* event) {
            if (event->time >= due) {
                event->time -= due;
            } else if (event->handled || DispatchInputEvent(*event)) {
                event->handled = 1;
                if (event->pendingUses <= 0)
                    midiEventPool.Release(event);
            }
        });
        return midiEventPool.newEntries;
    });
}

template <typename Record>
bool Engine::PostWorkItem(Record* record, int16_t kind)
{
    WorkItem* item = schedulePool.Allocate();
    if (item == nullptr)
        return false;
    item->kind = kind;
    if constexpr (std::is_same_v<Record, ScriptWaitRecord>)
        item->wait = record;
    else
        item->event = record;
    int32_t time = item->RecordTime();
    int32_t priority = WorkPriority(*item);
    // The list is in order and the new item at its end. Records mostly come
    // in time order (a callback that waits again waits from later on), so
    // its place is looked for from the end: thousands of callbacks waiting
    // in one block cost a step each, not a walk of the list each.
    WorkItem* after = item->previous;
    while (after != nullptr) {
        int32_t otherTime = after->RecordTime();
        if (otherTime < time || (otherTime == time && WorkPriority(*after) <= priority))
            break;
        after = after->previous;
    }
    if (after != item->previous)
        schedulePool.MoveBefore(item, after != nullptr ? after->next : schedulePool.GetHead());
    return true;
}

void Engine::VisitPendingRecords(int32_t frames, bool firstPass)
{
    int32_t due = frames * FrameUnits;
    waitPool.newEntries = false;
    notePool.newEntries = false;
    releasePool.newEntries = false;
    controllerPool.newEntries = false;
    uiEventPool.newEntries = false;

    // The order of the pools decides the order of records of equal time.
    AgeEventRecords(notePool, due, firstPass, WorkNote);
    AgeTimedRecords(releasePool, due, firstPass, WorkRelease);
    AgeEventRecords(controllerPool, due, firstPass, WorkController);
    AgeEventRecords(uiEventPool, due, firstPass, WorkScriptUi);
    AgeTimedRecords(waitPool, due, firstPass, WorkScriptWait);
}

template <typename Record>
void Engine::AgeEventRecords(RecordPool<Record>& pool, int32_t due, bool firstPass, int16_t kind)
{
    VisitForPass(pool, firstPass, [&](Record* record) {
        if (record->time >= due)
            record->time -= due;
        else if (!record->handled)
            PostWorkItem(record, kind);
        else if (IsUnheld(*record))
            pool.Release(record);
    });
}

template <typename Record>
void Engine::AgeTimedRecords(RecordPool<Record>& pool, int32_t due, bool firstPass, int16_t kind)
{
    VisitForPass(pool, firstPass, [&](Record* record) {
        if (record->time >= due) {
            record->time -= due;
            MoveInFarTicks(*record);
        } else {
            PostWorkItem(record, kind);
        }
    });
}

void Engine::ExecuteWorkItem(WorkItem& item, int32_t frames, bool& controllerSeen, bool& pitchBendSeen)
{
    switch (item.kind) {
    case WorkNote: {
        auto& note = static_cast<NoteRecord&>(*item.event);
        if (eventHandler != nullptr)
            eventHandler->HandleNoteEvent(note);
        if (note.midiOut)
            SendMidiOut(EventNoteOn | (note.channel & 15), note.key, note.velocity, note.time >> 10);
        note.handled = 1;
        if (note.pendingUses < 1 && note.voiceCount < 1 && !note.HasFlag(NoteActive))
            notePool.Release(&note);
        else
            note.inputTime = note.inputTime > frames * FrameUnits ? note.inputTime - frames * FrameUnits : 0;
        break;
    }
    case WorkRelease: {
        auto& release = static_cast<ReleaseRecord&>(*item.event);
        if (eventHandler != nullptr)
            eventHandler->HandleReleaseEvent(release);
        if (release.midiOut && release.note != nullptr)
            SendMidiOut(EventNoteOn | (release.note->channel & 15), release.key, 0, release.time >> 10);
        releasePool.Release(&release);
        break;
    }
    case WorkController: {
        auto& controller = static_cast<ControllerRecord&>(*item.event);
        controllerSeen = controllerSeen || controller.type == EventController;
        pitchBendSeen = pitchBendSeen || controller.type == EventPitchBend;
        if (controller.type == EventRpn && controller.data1 == RpnNull) {
            if (controller.channel >= 0 && controller.channel < MidiChannelCount)
                rpnNumber[controller.channel] = -1;
        } else if (eventHandler != nullptr) {
            eventHandler->HandleControllerEvent(controller);
        }
        if (controller.midiOut) {
            int32_t offset = controller.time >> 10;
            int32_t channel = controller.channel & 15;
            if (controller.type == EventController || controller.type == EventPitchBend) {
                SendMidiOut(controller.type | channel, controller.data1, controller.data2, offset);
            } else if (controller.type == EventRpn || controller.type == EventNrpn) {
                bool nrpn = controller.type == EventNrpn;
                SendMidiOut(EventController | channel, nrpn ? 99 : 101, controller.data1 >> 7, offset);
                SendMidiOut(EventController | channel, nrpn ? 98 : 100, controller.data1 & 0x7F, offset + 1);
                SendMidiOut(EventController | channel, 6, controller.data2 >> 7, offset + 2);
                SendMidiOut(EventController | channel, 38, controller.data2 & 0x7F, offset + 3);
            }
        }
        controller.handled = 1;
        if (controller.pendingUses < 1)
            controllerPool.Release(&controller);
        break;
    }
    case WorkScriptUi: {
        auto& ui = static_cast<ScriptUiRecord&>(*item.event);
        if (Script* script = FindScriptUiTarget(ui))
            script->RunCallback(ScriptCallbackUiControl, ui);
        ui.handled = 1;
        if (ui.pendingUses < 1)
            uiEventPool.Release(&ui);
        break;
    }
    case WorkScriptWait: {
        // The first walk stopped for spent work that the chunk meets runs
        // its next statement whatever the chunk has left and goes on for up
        // to a frame's steps, short of twice the chunk's steps:
        // work that comes first in every chunk (a multi script's input)
        // would otherwise keep every stopped walk stopped for good. One that
        // stops again goes to the back, behind those stopped after it, so
        // that an endless loop does not keep the others from their turn.
        // With the chunk's script work spent, any other callback would
        // stop again after its first steps: it stays as it is, stopped for
        // spent work, and goes on first in the next chunk. Thousands of
        // waiting callbacks then cost a look at their record each, not a
        // resumption each.
        // The head's turn goes to a record that resumes a walk: one whose
        // instrument or script is gone, or that carries no event, is only
        // let go.
        Script* script = nullptr;
        const int32_t slot = item.wait->scriptSlot;
        if (slot >= 0 && slot < MultiScriptCount) {
            if (item.wait->address == -1)
                script = &rack.multiScripts[slot];
            else if (Instrument* instrument = rack.GetInstrument(item.wait->address))
                script = instrument->scripts[slot];
        }
        const bool resumes = script != nullptr && item.wait->event != nullptr;
        const bool stopped = item.wait->workSuspended != 0;
        const bool head = stopped && resumes && scriptWorkBudget.TakeHeadway();
        if (!head && !scriptWorkBudget.Allows(ScriptWorkBudget::CallbackEntrySteps)) {
            ScriptWaitRecord& kept = *item.wait;
            kept.time = 0;
            kept.whileIterations = kept.workSuspended ? kept.whileIterations : 0;
            kept.workSuspended = 1;
            break;
        }
        // The record goes back to the pool before the callback goes on, so
        // that a callback waiting again finds it even in a full pool.
        ScriptWaitRecord wait = *item.wait;
        waitPool.Release(item.wait);
        if (script != nullptr)
            script->ResumeWait(wait, head ? ScriptWorkBudget::StepsPerFrame : 0);
        break;
    }
    default:
        break;
    }
}

ScriptWorkBudget* Engine::GetScriptWorkBudget()
{
    return IsEventThread() ? &scriptWorkBudget : nullptr;
}

void Engine::ProcessEvents(int32_t frames)
{
    bool controllerSeen = false, pitchBendSeen = false;
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(scriptLock);
        // A chunk whose input events were dispatched has begun there.
        if (!eventChunkOpen_)
            BeginEventChunk(frames);
        TakeQueuedScriptEvents();
        // Runs the scheduled work in time order; with stopAtNew only until
        // an item creates records, which the next pass visits. Answers
        // whether records were created.
        auto runList = [&](bool stopAtNew) {
            bool newRecords = false;
            while (WorkItem* item = schedulePool.GetHead()) {
                ExecuteWorkItem(*item, frames, controllerSeen, pitchBendSeen);
                schedulePool.Release(item);
                newRecords = waitPool.newEntries || notePool.newEntries || releasePool.newEntries ||
                             controllerPool.newEntries;
                if (newRecords && stopAtNew)
                    break;
            }
            return newRecords;
        };
        // The last pass runs its list to the end.
        const bool unvisited = RepeatEventPasses([&](bool firstPass, bool lastPass) {
            VisitPendingRecords(frames, firstPass);
            return runList(!lastPass);
        });
        if (unvisited) {
            // What the last pass made is visited once more, so that what
            // falls due in this block runs in it (the 16th and later of the
            // callbacks that wait in one block); what that makes in turn
            // waits for the next block, its time counted down to it.
            VisitPendingRecords(frames, false);
            runList(false);
            const int32_t due = frames * FrameUnits;
            CarryToNextBlock(notePool, due);
            CarryToNextBlock(releasePool, due);
            CarryToNextBlock(controllerPool, due);
            CarryToNextBlock(uiEventPool, due);
            CarryToNextBlock(waitPool, due);
        }
        eventChunkOpen_ = false;
        eventThread_.store(std::thread::id(), std::memory_order_relaxed);
    }
    if (controllerSeen)
        for (auto& bits : scriptControllerChanged)
            for (uint32_t& word : bits)
                word = 0;
    if (pitchBendSeen)
        for (uint8_t& changed : scriptPitchBendChanged)
            changed = 0;
}
