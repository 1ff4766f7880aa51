// Running callbacks: the walk over a callback's statements, the control
// statements, wait and its resumption, and message. The walk needs no
// stack: the last statement of every nested list links on to where
// execution continues, and a while body's last one back to its while.

#include "script/EventRecords.h"
#include "script/Script.h"
#include "script/ScriptArithmetic.h"
#include "script/ScriptHost.h"
#include "script/ScriptWorkBudget.h"

#include <cstdio>

namespace {

using S = ScriptStatement;

// The loop turns one walk may make without waiting, over all its loops.
constexpr int32_t WhileTurnLimit = 50000;
constexpr int64_t TicksPerFrame = 1024;
constexpr int64_t FarthestWait = int64_t(1) << 62;
// The status line shows this many characters of a message.
constexpr int32_t StatusTextLimit = 255;

// Where execution goes after a statement that does not choose for itself.
const S* Advance(const S* s) { return s->continuation != nullptr ? s->continuation : s->next; }

bool InNoteOrRelease(int32_t kind) { return kind == ScriptCallbackNote || kind == ScriptCallbackRelease; }

// A statement's steps: its own, and those of its reads of the list of
// groups the note plays.
int64_t StatementCost(const S& s, int32_t groupTableCount) { return s.cost + int64_t(s.groupListReads) * groupTableCount; }

} // namespace

int32_t Script::RunCallback(int32_t kind, EventRecord& record)
{
    const ScriptCallback* callback = callbacks;
    if (kind == ScriptCallbackUiControl) {
        // The event names its control by the control's variable in the
        // program it was queued for; the control's record holds its
        // callback, the last one compiled for it.
        const auto& ui = static_cast<const ScriptUiRecord&>(record);
        if (ui.program != program.load(std::memory_order_relaxed))
            return 0;
        callback = FindControlCallback(ui.value);
    } else {
        while (callback != nullptr && callback->kind != kind)
            callback = callback->next;
    }
    if (callback == nullptr)
        return 0;
    currentEvent = &record;
    currentCallbackKind = kind;
    if (engine != nullptr)
        engine->SetScriptNote(InNoteOrRelease(kind) ? static_cast<NoteRecord*>(&record) : nullptr);
    if (kind == ScriptCallbackInit)
        controlsChanged.store(true, std::memory_order_relaxed);
    // A resumed midi_in callback keeps the slots found here.
    if (engine != nullptr && kind == ScriptCallbackMidiIn)
        engine->GetSlotsAffected(record.channel, affectedSlotCount, affectedSlots);
    resultFlags = 1;
    runEnded = false;
    // Init callbacks run where the scripts are compiled, off the audio
    // thread: nothing bounds their work.
    ScriptWorkBudget* budget =
        engine != nullptr && kind != ScriptCallbackInit ? engine->GetScriptWorkBudget() : nullptr;
    if (budget != nullptr && !budget->Allows(ScriptWorkBudget::CallbackEntrySteps) && !budget->HeadwayOpen()) {
        // Past the headway a chunk may give, the callback stops before its
        // first statement, and a note or release callback finds its groups
        // when it goes on.
        StopForSpentWork(callback->statements, 0, *budget);
        return resultFlags;
    }
    if (engine != nullptr && InNoteOrRelease(kind)) {
        const auto& note = static_cast<const NoteRecord&>(record);
        engine->GetGroupsAffected(instrumentAddress, note.channel, note.key, note.velocity, affectedGroupCount,
                                  groupTable, groupTableCount);
    }
    // However spent the chunk's work, short of the headway's ceiling, the
    // callback enters and runs its first steps: a note's voices and an
    // input event go on once it returns, and what it does to them must
    // come before that.
    if (budget != nullptr) {
        budget->Spend(ScriptWorkBudget::CallbackEntrySteps);
        budget->GrantHeadway(ScriptWorkBudget::CallbackHeadwaySteps);
    }
    Walk(callback->statements, nullptr, 0, budget);
    if (budget != nullptr)
        budget->GrantHeadway(0);
    if (kind == ScriptCallbackInit)
        ApplyPendingPersistentValues();
    return resultFlags;
}

int32_t Script::ResumeWait(ScriptWaitRecord& wait, int64_t headwaySteps)
{
    // Only a wait of this Script's callbacks carries an event to go on with.
    if (wait.event == nullptr)
        return 0;
    EventRecord& record = *wait.event;
    currentEvent = &record;
    record.time = wait.time;
    currentCallbackKind = wait.callbackType;
    --record.pendingUses;
    if (engine != nullptr)
        engine->SetScriptNote(InNoteOrRelease(wait.callbackType) ? static_cast<NoteRecord*>(&record) : nullptr);
    if (engine != nullptr && InNoteOrRelease(wait.callbackType)) {
        const auto& note = static_cast<const NoteRecord&>(record);
        engine->GetGroupsAffected(instrumentAddress, note.channel, note.key, note.velocity, affectedGroupCount,
                                  groupTable, groupTableCount);
    }
    resultFlags = 1;
    runEnded = false;
    ScriptWorkBudget* budget = engine != nullptr ? engine->GetScriptWorkBudget() : nullptr;
    // The entry leaves the walk its first steps, as a callback started.
    // The walk the chunk resumes first gets more, and its first statement
    // whatever that costs, or one resumed with less than its next
    // statement left would only spend its entry again.
    const auto* resume = static_cast<const S*>(wait.statementPosition);
    if (budget != nullptr) {
        budget->Spend(ScriptWorkBudget::CallbackEntrySteps);
        if (headwaySteps > 0 && resume != nullptr)
            budget->GrantHeadway(headwaySteps, StatementCost(*resume, groupTableCount));
        else
            budget->GrantHeadway(ScriptWorkBudget::CallbackHeadwaySteps);
    }
    // A walk stopped for the chunk's spent work goes on with the loop turns
    // it had made; one that waited starts counting again.
    Walk(resume, nullptr, wait.workSuspended ? wait.whileIterations : 0, budget);
    if (budget != nullptr)
        budget->GrantHeadway(0);
    return resultFlags;
}

bool Script::ExecuteStatements(const ScriptStatement* first, int32_t* result)
{
    // A statement used as a value runs inside the walk that evaluates it,
    // which counted its work.
    return Walk(first, result, 0, nullptr);
}

bool Script::Walk(const ScriptStatement* first, int32_t* result, int32_t whileIterations, ScriptWorkBudget* budget)
{
    const S* s = first;
    bool keepRunning = true;
    while (keepRunning && s != nullptr) {
        if (budget != nullptr) {
            const int64_t cost = StatementCost(*s, groupTableCount);
            if (!budget->Allows(cost)) {
                StopForSpentWork(s, whileIterations, *budget);
                return false;
            }
            budget->Spend(cost);
        }
        switch (s->kind) {
        case S::If: {
            // A chosen branch whose statements were all left out at compile
            // time is empty: execution goes on after the if.
            const S* branch = EvaluateCondition(s->operands[0]) ? s->first : s->second;
            s = branch != nullptr ? branch : Advance(s);
            continue;
        }
        case S::While:
            // The turns are counted over every loop of the walk: once they
            // are spent, each later while only warns and is passed over.
            if (EvaluateCondition(s->operands[0]) && whileIterations < WhileTurnLimit) {
                ++whileIterations;
                s = s->first;
                continue;
            }
            if (whileIterations >= WhileTurnLimit)
                ReportRuntimeWarning("while loop terminated (too much iterations, no wait statement)");
            break;
        case S::Select: {
            const int32_t value = EvaluateInteger(s->operands[0]);
            const S* chosen = s->first;
            while (chosen != nullptr && !(chosen->low <= value && value <= chosen->high))
                chosen = chosen->next;
            if (chosen != nullptr && chosen->first != nullptr) {
                s = chosen->first;
                continue;
            }
            break;
        }
        case S::Message: {
            char text[ScriptStringExpression::TextLimit + 1];
            EvaluateString(s->text, text);
            text[StatusTextLimit] = '\0';
            if (engine != nullptr)
                engine->PostStatusText(text);
            break;
        }
        case S::Exit:
            keepRunning = false;
            break;
        case S::Wait: {
            const S* resume = Advance(s);
            // Nothing follows a wait that ends its callback: nothing waits.
            if (resume == nullptr)
                break;
            int32_t microseconds = EvaluateInteger(s->operands[0]);
            if (microseconds <= 0) {
                ReportRuntimeWarning("wrong time parameter in wait statement!");
                microseconds = 1;
            }
            const double rate = engine != nullptr ? double(engine->GetScriptTransport().sampleRate) : 0.0;
            const int64_t ticks = SaturateToInt64(double(microseconds) * 0.000001 * double(TicksPerFrame) * rate);
            // However far (a rate beyond reason), the time stays countable.
            Suspend(resume, ticks < 1 ? 1 : ticks > FarthestWait ? FarthestWait : ticks, 0, false);
            keepRunning = false;
            break;
        }
        case S::Assignment:
        case S::StringAssignment:
        case S::Inc:
        case S::Dec:
            keepRunning = Assign(*s);
            break;
        case S::ReadPersistentVar:
            // Looked up again by the declared name, as a value queued for
            // the init callback names its variable.
            if (const ScriptVariable* variable = GetVariable(s->target - FirstVariableId))
                ReadPersistentVariable(variable->name.Text());
            break;
        case S::KnobDeclaration:
        case S::ValueEditDeclaration:
        case S::LabelDeclaration:
        case S::TableDeclaration:
        case S::AddMenuItem:
        case S::AddTextLine:
        case S::SetText:
        case S::SetKnobLabel:
        case S::SetKnobUnit:
        case S::MoveControl:
        case S::MakePerfview:
            RunControlStatement(*s);
            break;
        case S::PlayNote:
        case S::NoteOff:
        case S::ChangeTune:
        case S::ChangePan:
        case S::ChangeVol:
        case S::ChangeNote:
        case S::ChangeVelo:
        case S::FadeIn:
        case S::FadeOut:
        case S::SetEventPar:
        case S::SetEventMark:
        case S::SetKillPriority:
        case S::IgnoreEvent:
        case S::IgnoreController:
        case S::IgnoreMidi:
        case S::AllowGroup:
        case S::DisallowGroup:
        case S::DontUseMachineMode:
        case S::WillNeverTerminate:
        case S::ResetReleaseTriggerCounter:
        case S::SetController:
        case S::SetRpn:
        case S::SetNrpn:
        case S::SetMidi:
        case S::RedirectMidi:
        case S::RedirectOutput:
        case S::DelayEventForLoadingSlots:
            keepRunning = RunEventCommand(*s, result);
            break;
        case S::Sort:
            keepRunning = SortArray(*s);
            break;
        case S::SetEnginePar:
        case S::GetEnginePar:
        case S::SetEngineParMulti:
        case S::GetEngineParMulti:
        case S::LoadIrSample:
        case S::LoadIrSampleMulti:
        case S::LoadPatch:
        case S::ResetEngine:
        case S::UnloadSlot:
            RunEngineParameterStatement(*s, result);
            break;
        default:
            // Kinds outside the table do nothing.
            break;
        }
        if (runEnded)
            keepRunning = false;
        s = Advance(s);
    }
    return keepRunning;
}

void Script::StopForSpentWork(const ScriptStatement* resume, int32_t whileIterations, ScriptWorkBudget& budget)
{
    // Without a free record the walk ends here, as at exit: it was not
    // suspended, so it says nothing. The warning is told once a chunk, past
    // the chunk's work: it is not charged.
    if (resume != nullptr && Suspend(resume, budget.NextChunkTime(), whileIterations, true) &&
        budget.TakeFirstStop())
        engine->PostStatusText("SCRIPT WARNING: script suspended (too much work in one block)");
}

bool Script::Suspend(const ScriptStatement* resume, int64_t ticks, int32_t whileIterations, bool forWork)
{
    EventRecord* event = currentEvent;
    if (engine == nullptr || event == nullptr)
        return false;
    ScriptWaitRecord wait;
    wait.Reset();
    // A wait counts from its event's time; a stop for spent work from the
    // start of this chunk, to the start of the next.
    SetFarTime(wait, (forWork ? 0 : int64_t(event->time)) + ticks);
    wait.event = event;
    wait.statementPosition = resume;
    wait.callbackType = currentCallbackKind;
    wait.address = int16_t(instrumentAddress);
    wait.scriptSlot = int16_t(slotIndex);
    wait.whileIterations = whileIterations;
    wait.workSuspended = forWork ? 1 : 0;
    resultFlags &= ~1;
    // The event stays while a waiting callback holds it; a record the full
    // pool refused holds nothing, or the event would never be freed.
    if (engine->AddScriptWaitRecord(wait) == nullptr)
        return false;
    ++event->pendingUses;
    return true;
}

void Script::ReportStatementWarning(const char* format, const ScriptStatement& statement)
{
    char text[256];
    std::snprintf(text, sizeof text, format, int(statement.line - 1), int(instrumentAddress));
    ReportRuntimeWarning(text);
}
