// The builders of the built-in commands that take operands of their own:
// each checks where the command may stand and builds its statement.

#include "script/ScriptBuilderGuard.h"
#include "script/ScriptCommandRules.h"

namespace {

using S = ScriptStatement;
using CallbackSet::All;
using CallbackSet::AllButInit;
using enum ScriptScope;

// Shared by the three change commands. Init, ui_control, midi_in, rpn and nrpn are left out, and
// CommandAllowed refuses them with ChangeMessage.
constexpr uint32_t NoteReleaseController =
    CallbackSet::Of({ScriptCallbackNote, ScriptCallbackRelease, ScriptCallbackController});
// Wider than the set above by ui_control, rpn and nrpn, so a note may also be started from those;
// init and midi_in stay excluded.
constexpr uint32_t PlayNoteCallbacks =
    CallbackSet::Of({ScriptCallbackNote, ScriptCallbackRelease, ScriptCallbackController, ScriptCallbackUiControl,
                     ScriptCallbackRpn, ScriptCallbackNrpn});
constexpr const char* ChangeMessage = "change_tune / change_volume / change_pan is not allowed in this callback type!";

// With scope Both the script kind cannot be refused, so the rules of that scope leave the scope
// message null.
constexpr CommandRule PlayNote{S::PlayNote, PlayNoteCallbacks, Both, nullptr,
                               "play_note is not allowed in this callback type!"};
// A multi-only rule that also excludes init needs both messages. In an instrument script's init
// callback the scope message is the one reported, as the script kind is tested first.
constexpr CommandRule SetMidi{S::SetMidi, AllButInit, Multi, "set_midi() is only allowed in a multi script!",
                              "set_midi() is not allowed in this callback type!"};
constexpr CommandRule RedirectMidi{S::RedirectMidi, AllButInit, Multi,
                                   "redirect_midi() is only allowed in a multi script!",
                                   "redirect_midi() is not allowed in this callback type!"};
// The counterpart of the two rules above: it compiles only in an instrument script, that is, with
// an instrumentAddress of 0 or more.
constexpr CommandRule RedirectOutput{S::RedirectOutput, AllButInit, Instrument,
                                     "redirect_output() is only allowed in an instrument script!",
                                     "redirect_output() is not allowed in this callback type!"};
constexpr CommandRule ChangeTune{S::ChangeTune, NoteReleaseController, Both, nullptr, ChangeMessage};
constexpr CommandRule ChangePan{S::ChangePan, NoteReleaseController, Both, nullptr, ChangeMessage};
constexpr CommandRule ChangeVol{S::ChangeVol, NoteReleaseController, Both, nullptr, ChangeMessage};
// All has a bit for each kind from 0 to 31, so within that range the callback test passes and its
// message can be null. The rules from here on rely on this.
constexpr CommandRule FadeIn{S::FadeIn, All, Both, nullptr, nullptr};
constexpr CommandRule FadeOut{S::FadeOut, All, Both, nullptr, nullptr};
constexpr CommandRule SetEventPar{S::SetEventPar, All, Both, nullptr, nullptr};
// Each engine parameter and impulse response command exists as a pair, one rule per script kind.
// In any given script exactly one of the two compiles, and the separate statement kinds keep them
// distinguishable afterwards.
constexpr CommandRule GetEnginePar{S::GetEnginePar, All, Instrument,
                                   "_get_engine_par() may only be called from a instrument script!", nullptr};
constexpr CommandRule GetEngineParMulti{S::GetEngineParMulti, All, Multi,
                                        "_get_engine_par_m() may only be called from a multi script!", nullptr};
constexpr CommandRule SetEnginePar{S::SetEnginePar, All, Instrument,
                                   "_set_engine_par() may only be called from a instrument script!", nullptr};
constexpr CommandRule SetEngineParMulti{S::SetEngineParMulti, All, Multi,
                                        "_set_engine_par_m() may only be called from a multi script!", nullptr};
constexpr CommandRule LoadIrSample{S::LoadIrSample, All, Instrument,
                                   "_load_ir_sample() may only be called from a instrument script!", nullptr};
constexpr CommandRule LoadIrSampleMulti{S::LoadIrSampleMulti, All, Multi,
                                        "_load_ir_sample_m() may only be called from a multi script!", nullptr};
constexpr CommandRule LoadPatch{S::LoadPatch, All, Multi, "_load_patch() may only be called from a multi script!",
                                nullptr};
// The rule itself refuses nothing; what can be refused is the control's name, which
// BuildMoveControl checks before it applies the rule.
constexpr CommandRule MoveControl{S::MoveControl, All, Both, nullptr, nullptr};
constexpr CommandRule Message{S::Message, All, Both, nullptr, nullptr};

// Decides what move_control accepts. Label belongs to the set although ReadVariable has no value
// for it: a control need not be readable to be moved.
bool IsControl(int32_t kind)
{
    switch (kind) {
    case ScriptVariable::Button:
    case ScriptVariable::Menu:
    case ScriptVariable::Knob:
    case ScriptVariable::ValueEdit:
    case ScriptVariable::Table:
    case ScriptVariable::Label:
        return true;
    default:
        return false;
    }
}

} // namespace

// The common path of the builders below. The operands and the text are handed over: a refused
// command drops them, an accepted one stores them in its statement, so a caller must not use or
// drop them afterwards. The result can be null either way, since GuardBuilder may fail to deliver
// a statement.
ScriptStatement* BuildRuledStatement(Script& script, const CommandRule& rule,
                                     std::initializer_list<ScriptExpression*> operands, ScriptStringExpression* text)
{
    // CommandAllowed has already reported the reason, so the refusal only has to give up the
    // nodes.
    if (!CommandAllowed(script, rule)) {
        for (ScriptExpression* operand : operands)
            script.DropNode(operand);
        script.DropNode(text);
        return nullptr;
    }
    return GuardBuilder(script, [&] {
        auto* statement = new ScriptStatement;
        statement->kind = rule.kind;
        // Operands keep their argument positions, and a null operand would still take up its
        // place. Nothing here checks the count against the size of the statement's array, so a
        // command with more operands than the five of _set_engine_par needs a look at that size
        // first.
        int n = 0;
        for (ScriptExpression* operand : operands)
            statement->operands[n++] = operand;
        // Stays null for commands without a text.
        statement->text = text;
        script.RegisterNode(statement);
        return statement;
    });
}

ScriptStatement* Script::BuildPlayNote(ScriptExpression* note, ScriptExpression* velocity, ScriptExpression* offset,
                                       ScriptExpression* duration)
{
    // The list order is the layout of the statement: operands[0] is the note, [1] the velocity,
    // [2] the offset and [3] the duration. Code that runs the statement depends on it.
    return BuildRuledStatement(*this, PlayNote, {note, velocity, offset, duration});
}

ScriptStatement* Script::BuildSetMidi(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c,
                                      ScriptExpression* d)
{
    return BuildRuledStatement(*this, SetMidi, {a, b, c, d});
}

ScriptStatement* Script::BuildRedirectMidi(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c)
{
    return BuildRuledStatement(*this, RedirectMidi, {a, b, c});
}

ScriptStatement* Script::BuildRedirectOutput(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c)
{
    return BuildRuledStatement(*this, RedirectOutput, {a, b, c});
}

// One builder for three commands, told apart by a letter: 't' for tune, 'p' for pan, 'v' for
// volume. They share their callback set and message and differ in the statement kind.
ScriptStatement* Script::BuildChangeEventParameter(char code, ScriptExpression* a, ScriptExpression* b,
                                                   ScriptExpression* c)
{
    const CommandRule* rule = code == 't' ? &ChangeTune : code == 'p' ? &ChangePan : code == 'v' ? &ChangeVol : nullptr;
    // An unknown letter yields null without a report. BuildRuledStatement is not reached in this
    // case, so the operands have to be dropped here.
    if (rule == nullptr) {
        DropNode(a);
        DropNode(b);
        DropNode(c);
        return nullptr;
    }
    return BuildRuledStatement(*this, *rule, {a, b, c});
}

ScriptStatement* Script::BuildFadeIn(ScriptExpression* a, ScriptExpression* b)
{
    return BuildRuledStatement(*this, FadeIn, {a, b});
}

ScriptStatement* Script::BuildFadeOut(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c)
{
    // Takes one operand more than BuildFadeIn, stored as operands[2].
    return BuildRuledStatement(*this, FadeOut, {a, b, c});
}

ScriptStatement* Script::BuildSetEventPar(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c)
{
    return BuildRuledStatement(*this, SetEventPar, {a, b, c});
}

ScriptStatement* Script::BuildGetEnginePar(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c,
                                           ScriptExpression* d)
{
    return BuildRuledStatement(*this, GetEnginePar, {a, b, c, d});
}

ScriptStatement* Script::BuildGetEngineParMulti(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c,
                                                ScriptExpression* d)
{
    return BuildRuledStatement(*this, GetEngineParMulti, {a, b, c, d});
}

ScriptStatement* Script::BuildSetEnginePar(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c,
                                           ScriptExpression* d, ScriptExpression* e)
{
    // The longest operand list in use, filling operands[0] to [4].
    return BuildRuledStatement(*this, SetEnginePar, {a, b, c, d, e});
}

ScriptStatement* Script::BuildSetEngineParMulti(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c,
                                                ScriptExpression* d, ScriptExpression* e)
{
    return BuildRuledStatement(*this, SetEngineParMulti, {a, b, c, d, e});
}

ScriptStatement* Script::BuildLoadIrSample(ScriptStringExpression* text, ScriptExpression* a, ScriptExpression* b)
{
    // The text is the command's first argument but is kept apart from the integers, so a is
    // operands[0] and b is operands[1].
    return BuildRuledStatement(*this, LoadIrSample, {a, b}, text);
}

ScriptStatement* Script::BuildLoadIrSampleMulti(ScriptStringExpression* text, ScriptExpression* a,
                                                ScriptExpression* b, ScriptExpression* c)
{
    // The multi form has one integer more than the instrument form, so c is stored as operands[2].
    return BuildRuledStatement(*this, LoadIrSampleMulti, {a, b, c}, text);
}

ScriptStatement* Script::BuildLoadPatch(ScriptStringExpression* text, ScriptExpression* a)
{
    return BuildRuledStatement(*this, LoadPatch, {a}, text);
}

ScriptStatement* Script::BuildMessage(ScriptStringExpression* text)
{
    // The operand list is empty: the statement carries its text alone.
    return BuildRuledStatement(*this, Message, {}, text);
}

// Unlike the other commands, its first argument is a name, resolved while compiling and stored as
// the statement's target; x and y become operands[0] and [1].
ScriptStatement* Script::BuildMoveControl(const char* name, ScriptExpression* x, ScriptExpression* y)
{
    // Only a user variable that names a control of any kind; a built-in name
    // is none.
    int32_t id = LookupVariable(name);
    // The range test must come first: for -1 or a built-in id the subtraction would give a
    // negative number, and the cast would make it an index far outside the list.
    if (id < FirstVariableId || !IsControl(variables[std::size_t(id - FirstVariableId)]->kind)) {
        ReportNamedError(*this, "control \"%s\" was not declared or variable is no control", name);
        DropNode(x);
        DropNode(y);
        return nullptr;
    }
    ScriptStatement* statement = BuildRuledStatement(*this, MoveControl, {x, y});
    // Null when the statement could not be built; x and y were handed over in the call, so nothing
    // is left to drop here.
    if (statement != nullptr)
        statement->target = id;
    return statement;
}
