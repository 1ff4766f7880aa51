// Where each built-in command may stand: every command in each of the 8
// callback kinds of both script kinds, against the table of where it
// compiles and what it reports elsewhere; the statements the grammar reads
// today, compiled from text the same way; and the diagnostics of the
// commands and expressions, each with its text and line.

#include "tests/script/ScriptCompileSupport.h"
#include "tests/script/ScriptExpressionSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace {

using S = ScriptStatement;

// Which kind of script a command is tied to. Both means no such tie, and the scope message of the
// row is then not used.
enum Scope { Both, InstrumentOnly, MultiOnly };

// Packs callback kinds into a bit set, with kind k at bit k: Kinds({1, 2}) is 1 << 1 | 1 << 2 = 6.
// A kind given twice changes nothing, and an empty list gives 0, a set that matches no callback.
// Kinds have to stay below 32 to fit the word.
constexpr uint32_t Kinds(std::initializer_list<int> kinds)
{
    uint32_t set = 0;
    for (int kind : kinds)
        set |= 1u << kind;
    return set;
}
// Bits 1 to 8, which is 0x1FE. Bit 0, the place of code outside any callback, is left clear,
// because the rules that use this set are built only under kinds 1 to 8.
constexpr uint32_t All = Kinds({1, 2, 3, 4, 5, 6, 7, 8});
// The same set without kind 4, the init callback: 0x1EE.
constexpr uint32_t AllButInit = Kinds({1, 2, 3, 5, 6, 7, 8});

// One row of the builder table: where the command is accepted, and what is reported elsewhere. A
// row that is refused somewhere needs the matching message, since a null message makes the loop
// expect a command that compiles.
struct Rule {
    const char* name;
    // Runs on a fresh bench for each combination, after the callback kind was set, so it has to
    // create everything the command needs, variables included.
    std::function<ScriptStatement*(ExpressionBench&)> build;
    // The statement kind a successful build must have. It is not compared where the command is
    // refused, so the row that never compiles can carry 0.
    int kind;
    uint32_t callbacks;
    Scope scope;
    // Expected when the script kind is wrong, and it wins when the callback is wrong as well.
    const char* scopeMessage;
    const char* callbackMessage;
};

TEST(ScriptCommandRulesTest, EveryCommandCompilesWhereItMayStand)
{
    using B = ExpressionBench;
    // Makes the build function for commands that take up to two plain operands. The count decides
    // which of them get a value: 0 passes two nulls, 1 passes the constant 1 and a null, 2 passes
    // 1 and 2.
    auto command = [](char code, int operands) {
        // The captures are copies, because the function is stored in the table and runs after this
        // call has returned.
        return [code, operands](B& b) {
            return b.script.BuildCommand(code, nullptr, operands > 0 ? b.C(1) : nullptr, operands > 1 ? b.C(2) : nullptr);
        };
    };
    // Commands on a named variable find it declared in the init callback.
    auto named = [](char code, const char* name, bool withOperand) {
        return [code, name, withOperand](B& b) {
            // Declarations are refused outside init, so the kind under test is put aside, the
            // variables are declared as if in init, and the kind is put back before the command is
            // built. Without the switch the bench would already hold a declaration error; without
            // putting the kind back, the command would be judged by the rules of init.
            int32_t kind = b.script.currentCallbackKind;
            b.script.currentCallbackKind = ScriptCallbackInit;
            b.script.DeclareVariable("$x", 'i', nullptr, nullptr);
            b.script.DeclareVariable("%a", 'a', b.C(3), nullptr);
            b.script.currentCallbackKind = kind;
            // The operand goes into the last place; the one before it, which holds the index for
            // an array element, stays null.
            return b.script.BuildCommand(code, name, nullptr, withOperand ? b.C(1) : nullptr);
        };
    };
    // The three change commands share one message, word for word, so it does not tell which of
    // them was refused.
    const char* change = "change_tune / change_volume / change_pan is not allowed in this callback type!";
    // Commands that need more than two operands, or particular values, bring their own build
    // function. note_off_no_cb uses the code of note_off and yields the same statement kind; only
    // its second operand sets it apart. The call row has an empty callback set, so its message is
    // expected in all 16 combinations of script and callback kind.
    const Rule rules[] = {
        {":=", named('a', "$x", true), S::Assignment, All, Both, nullptr, nullptr},
        {"inc", named('i', "$x", false), S::Inc, All, Both, nullptr, nullptr},
        {"dec", named('d', "$x", false), S::Dec, All, Both, nullptr, nullptr},
        {"sort", named('O', "%a", true), S::Sort, All, Both, nullptr, nullptr},
        {"_read_persistent_var", named('v', "$x", false), S::ReadPersistentVar, Kinds({4}), Both, nullptr,
         "read_persistent_var() is not allowed in this callback type!"},
        {"wait", command('w', 1), S::Wait, AllButInit, Both, nullptr, "wait is not allowed in an init callback!"},
        {"exit", command('e', 0), S::Exit, AllButInit, Both, nullptr, "exit is not allowed in an init callback!"},
        {"change_note", command('N', 2), S::ChangeNote, Kinds({1}), Both, nullptr,
         "change_note is only allowed in an on note callback!"},
        {"change_velo", command('V', 2), S::ChangeVelo, Kinds({1}), Both, nullptr,
         "change_velo is only allowed in an on note callback!"},
        {"note_off", command('X', 1), S::NoteOff, AllButInit, Both, nullptr,
         "note_off is not allowed in an init callback!"},
        {"note_off_no_cb", [](B& b) { return b.script.BuildCommand('X', nullptr, b.C(1), b.C(1)); }, S::NoteOff,
         AllButInit, Both, nullptr, "note_off is not allowed in an init callback!"},
        {"ignore_event", command('-', 1), S::IgnoreEvent, Kinds({1, 2}), Both, nullptr,
         "ignore_event is not allowed in this callback type!"},
        {"allow_group", command('@', 1), S::AllowGroup, Kinds({1, 2}), Both, nullptr,
         "allow_group is not allowed in this callback type!"},
        {"disallow_group", command('~', 1), S::DisallowGroup, Kinds({1, 2}), Both, nullptr,
         "disallow_group is not allowed in this callback type!"},
        {"dont_use_machine_mode", command('\\', 1), S::DontUseMachineMode, Kinds({1}), Both, nullptr,
         "dont_use_machine_mode is not allowed in this callback type!"},
        {"ignore_controller", command(';', 0), S::IgnoreController, Kinds({3}), Both, nullptr,
         "ignore_controller is not allowed in this callback type!"},
        {"ignore_midi", command('m', 0), S::IgnoreMidi, Kinds({6}), Both, nullptr,
         "ignore_midi is only allowed in an on midi_in callback!"},
        {"_delay_event_for_loading_slots", command('l', 1), S::DelayEventForLoadingSlots, Kinds({6}), Both, nullptr,
         "_delay_event_for_loading_slots is only allowed in an on midi_in callback!"},
        {"set_controller", command('.', 2), S::SetController, All, Both, nullptr, nullptr},
        {"set_rpn", command('r', 2), S::SetRpn, All, Both, nullptr, nullptr},
        {"set_nrpn", command('n', 2), S::SetNrpn, All, Both, nullptr, nullptr},
        {"set_event_mark", command('S', 2), S::SetEventMark, All, Both, nullptr, nullptr},
        {"set_kill_priority", command('k', 2), S::SetKillPriority, All, Both, nullptr, nullptr},
        {"_will_never_terminate", command('\'', 1), S::WillNeverTerminate, All, Both, nullptr, nullptr},
        {"_reset_rls_trig_counter", command('_', 1), S::ResetReleaseTriggerCounter, All, Both, nullptr, nullptr},
        {"_unload_slot", command('U', 1), S::UnloadSlot, All, MultiOnly,
         "_unload_slot() is only allowed in a multi script!", nullptr},
        {"_reset_engine", command('R', 1), S::ResetEngine, AllButInit, MultiOnly,
         "_reset_engine() is only allowed in a multi script!", "_reset_engine() is not allowed in this callback type!"},
        {"make_perfview", command('p', 0), S::MakePerfview, Kinds({4}), InstrumentOnly,
         "make_perfview is not allowed in a multi script!", "make_perfview is only allowed in an init callback!"},
        {"play_note", [](B& b) { return b.script.BuildPlayNote(b.C(60), b.C(100), b.C(0), b.C(-1)); }, S::PlayNote,
         Kinds({1, 2, 3, 5, 7, 8}), Both, nullptr, "play_note is not allowed in this callback type!"},
        {"set_midi", [](B& b) { return b.script.BuildSetMidi(b.C(0), b.C(144), b.C(60), b.C(1)); }, S::SetMidi,
         AllButInit, MultiOnly, "set_midi() is only allowed in a multi script!",
         "set_midi() is not allowed in this callback type!"},
        {"redirect_midi", [](B& b) { return b.script.BuildRedirectMidi(b.C(1), b.C(2), b.C(3)); }, S::RedirectMidi,
         AllButInit, MultiOnly, "redirect_midi() is only allowed in a multi script!",
         "redirect_midi() is not allowed in this callback type!"},
        {"_redirect_output", [](B& b) { return b.script.BuildRedirectOutput(b.C(1), b.C(2), b.C(3)); },
         S::RedirectOutput, AllButInit, InstrumentOnly, "redirect_output() is only allowed in an instrument script!",
         "redirect_output() is not allowed in this callback type!"},
        {"change_tune", [](B& b) { return b.script.BuildChangeEventParameter('t', b.C(1), b.C(2), b.C(0)); },
         S::ChangeTune, Kinds({1, 2, 3}), Both, nullptr, change},
        {"change_pan", [](B& b) { return b.script.BuildChangeEventParameter('p', b.C(1), b.C(2), b.C(0)); },
         S::ChangePan, Kinds({1, 2, 3}), Both, nullptr, change},
        {"change_vol", [](B& b) { return b.script.BuildChangeEventParameter('v', b.C(1), b.C(2), b.C(0)); },
         S::ChangeVol, Kinds({1, 2, 3}), Both, nullptr, change},
        {"fade_in", [](B& b) { return b.script.BuildFadeIn(b.C(1), b.C(2)); }, S::FadeIn, All, Both, nullptr, nullptr},
        {"fade_out", [](B& b) { return b.script.BuildFadeOut(b.C(1), b.C(2), b.C(1)); }, S::FadeOut, All, Both,
         nullptr, nullptr},
        {"set_event_par", [](B& b) { return b.script.BuildSetEventPar(b.C(1), b.C(0), b.C(5)); }, S::SetEventPar, All,
         Both, nullptr, nullptr},
        {"_get_engine_par", [](B& b) { return b.script.BuildGetEnginePar(b.C(1), b.C(0), b.C(-1), b.C(-1)); },
         S::GetEnginePar, All, InstrumentOnly, "_get_engine_par() may only be called from a instrument script!",
         nullptr},
        {"_get_engine_par_m", [](B& b) { return b.script.BuildGetEngineParMulti(b.C(1), b.C(0), b.C(-1), b.C(-1)); },
         S::GetEngineParMulti, All, MultiOnly, "_get_engine_par_m() may only be called from a multi script!", nullptr},
        {"_set_engine_par",
         [](B& b) { return b.script.BuildSetEnginePar(b.C(1), b.C(5), b.C(0), b.C(-1), b.C(-1)); }, S::SetEnginePar,
         All, InstrumentOnly, "_set_engine_par() may only be called from a instrument script!", nullptr},
        {"_set_engine_par_m",
         [](B& b) { return b.script.BuildSetEngineParMulti(b.C(1), b.C(5), b.C(0), b.C(-1), b.C(-1)); },
         S::SetEngineParMulti, All, MultiOnly, "_set_engine_par_m() may only be called from a multi script!", nullptr},
        {"_load_ir_sample", [](B& b) { return b.script.BuildLoadIrSample(b.Literal("ir.wav"), b.C(0), b.C(0)); },
         S::LoadIrSample, All, InstrumentOnly, "_load_ir_sample() may only be called from a instrument script!",
         nullptr},
        {"_load_ir_sample_m",
         [](B& b) { return b.script.BuildLoadIrSampleMulti(b.Literal("ir.wav"), b.C(0), b.C(0), b.C(0)); },
         S::LoadIrSampleMulti, All, MultiOnly, "_load_ir_sample_m() may only be called from a multi script!", nullptr},
        {"_load_patch", [](B& b) { return b.script.BuildLoadPatch(b.Literal("a.patch"), b.C(0)); }, S::LoadPatch, All,
         MultiOnly, "_load_patch() may only be called from a multi script!", nullptr},
        {"message", [](B& b) { return b.script.BuildMessage(b.Literal("hello")); }, S::Message, All, Both, nullptr,
         nullptr},
        {"call", [](B& b) { return b.script.BuildCommand('F', "f", b.C(1), nullptr); }, 0, 0, Both, nullptr,
         "functions are disabled at the moment!"},
    };
    for (const Rule& rule : rules) {
        for (bool multi : {false, true}) {
            for (int kind = ScriptCallbackNote; kind <= ScriptCallbackNrpn; ++kind) {
                SCOPED_TRACE(std::string(rule.name) + (multi ? " multi " : " instrument ") + std::to_string(kind));
                // A bench for each combination keeps the variables and the error text of one build
                // out of the next.
                ExpressionBench bench(multi);
                // The builders check the callback kind while they run, so it has to be set before
                // the build.
                bench.script.currentCallbackKind = kind;
                ScriptStatement* built = bench.Keep(rule.build(bench));
                const char* expected = nullptr;
                // The script kind is checked ahead of the callback: _reset_engine in the init
                // callback of an instrument script breaks both rules, and the multi script message
                // is the one expected. For the callback the set is shifted down by the kind. For
                // wait in init, 0x1EE >> 4 is 0x1E, whose lowest bit is 0, so it is refused; in a
                // note callback 0x1EE >> 1 is 0xF7, and it is accepted.
                if ((rule.scope == InstrumentOnly && multi) || (rule.scope == MultiOnly && !multi))
                    expected = rule.scopeMessage;
                else if ((rule.callbacks >> kind & 1u) == 0)
                    expected = rule.callbackMessage;
                if (expected != nullptr) {
                    // The line is 0 because the builder was called directly and no text was
                    // parsed.
                    EXPECT_EQ(std::string("ERROR (line 0): ") + expected, Text(bench.script.errorText));
                    // A refusal has two parts, the message and a null result; a message alone
                    // would still let the statement into the callback.
                    EXPECT_EQ(nullptr, built);
                } else {
                    EXPECT_EQ("", Text(bench.script.errorText));
                    // Ends the test on a null, since the next check reads through the pointer.
                    ASSERT_NE(nullptr, built);
                    EXPECT_EQ(rule.kind, built->kind);
                }
            }
        }
    }
}

TEST(ScriptCommandRulesTest, CommandsKeepTheirOperandsAndFlags)
{
    // The default bench is an instrument script, which _load_ir_sample further down needs.
    ExpressionBench bench;
    bench.script.currentCallbackKind = ScriptCallbackNote;
    ScriptStatement* off = bench.Keep(bench.script.BuildCommand('X', nullptr, bench.C(7), bench.C(1)));
    // The second operand of note_off does not stay an operand: its value ends up in low, 1 as
    // note_off_no_cb passes it and 0 in the second build below, and its operand place is left
    // null.
    EXPECT_EQ(1, off->low);
    EXPECT_EQ(7, off->operands[0]->value);
    EXPECT_EQ(nullptr, off->operands[1]);
    EXPECT_EQ(0, bench.Keep(bench.script.BuildCommand('X', nullptr, bench.C(7), bench.C(0)))->low);
    // An element's index keeps its place even when its builder gave none, so
    // the value is never taken for the index.
    bench.script.currentCallbackKind = ScriptCallbackInit;
    bench.script.DeclareVariable("%a", 'a', bench.C(3), nullptr);
    bench.script.DeclareVariable("$x", 'i', nullptr, nullptr);
    // For an array the first place is the index and the second the value, so %a[2] := 5 keeps 2
    // and then 5.
    ScriptStatement* element = bench.Keep(bench.script.BuildCommand('a', "%a", bench.C(2), bench.C(5)));
    EXPECT_EQ(2, element->operands[0]->value);
    EXPECT_EQ(5, element->operands[1]->value);
    // With the index missing, the first place stays null and 5 remains in the second. Moving the
    // value up would turn a lost index into index 5.
    ScriptStatement* lost = bench.Keep(bench.script.BuildCommand('a', "%a", nullptr, bench.C(5)));
    EXPECT_EQ(nullptr, lost->operands[0]);
    EXPECT_EQ(5, lost->operands[1]->value);
    // A scalar has no index place, so the value 6 comes first and the second place is empty. The
    // type of the declared variable decides this, since the call has the same form as the one for
    // %a just above.
    ScriptStatement* scalar = bench.Keep(bench.script.BuildCommand('a', "$x", nullptr, bench.C(6)));
    EXPECT_EQ(6, scalar->operands[0]->value);
    EXPECT_EQ(nullptr, scalar->operands[1]);
    // play_note is refused in init, so the kind goes back to note before it is built.
    bench.script.currentCallbackKind = ScriptCallbackNote;
    ScriptStatement* play = bench.Keep(bench.script.BuildPlayNote(bench.C(60), bench.C(100), bench.C(0), bench.C(-1)));
    const int32_t arguments[] = {60, 100, 0, -1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(arguments[i], play->operands[i]->value);
    // The file name is kept apart in text, and the numbers fill the operands from 0: the last
    // argument, 3, is found at operands[1].
    ScriptStatement* load = bench.Keep(bench.script.BuildLoadIrSample(bench.Literal("ir.wav"), bench.C(2), bench.C(3)));
    EXPECT_STREQ("ir.wav", load->text->text);
    EXPECT_EQ(3, load->operands[1]->value);

    // Inside an expression: the statement is wrapped with all its checks.
    ScriptExpression* value = bench.Keep(bench.script.BuildStatementExpression(
        bench.script.BuildPlayNote(bench.C(60), bench.C(100), bench.C(0), bench.C(-1))));
    // The wrapper has an expression kind of its own and keeps the command reachable through
    // statement, with the same kind it has when it stands alone.
    EXPECT_EQ(ScriptExpression::StatementValue, value->kind);
    EXPECT_EQ(S::PlayNote, value->statement->kind);
    bench.script.currentCallbackKind = ScriptCallbackInit;
    // In init the inner builder refuses, and the wrapper is built around that refusal. It reports
    // nothing of its own, so the play_note message stays, and the result can still be evaluated,
    // giving 0.
    ScriptExpression* refused = bench.Keep(bench.script.BuildStatementExpression(
        bench.script.BuildPlayNote(bench.C(60), bench.C(100), bench.C(0), bench.C(-1))));
    EXPECT_EQ("ERROR (line 0): play_note is not allowed in this callback type!", Text(bench.script.errorText));
    EXPECT_EQ(0, bench.script.EvaluateInteger(refused));
}

TEST(ScriptCommandRulesTest, NamedTargetsAreResolved)
{
    ExpressionBench bench;
    Script& s = bench.script;
    // Everything here runs under init, where the declarations and _read_persistent_var are both
    // accepted, so the messages below concern the name and not the place of the command.
    s.currentCallbackKind = ScriptCallbackInit;
    s.DeclareVariable("$x", 'i', nullptr, nullptr);
    s.DeclareVariable("$c", 'c', nullptr, bench.C(1));
    s.DeclareVariable("%a", 'a', bench.C(3), nullptr);
    // The knob and the label are the controls that move_control has to accept; $x is the declared
    // variable that it has to turn down.
    bench.Keep(s.DeclareUiControl("$knob", 'k', nullptr, bench.C(0), bench.C(100), bench.C(1)));
    bench.Keep(s.DeclareUiControl("$label", 'P', nullptr, bench.C(1), bench.C(1), nullptr));
    // The loop clears the error text before each case, so the message of a failed declaration
    // would be lost if it were not caught here.
    ASSERT_EQ("", Text(s.errorText));
    struct Case {
        const char* name;
        // The commands give statements while array_equal gives an expression, so the cases return
        // the base type of both.
        std::function<ScriptNode*()> build;
        // The message without its line prefix; an empty string means that the case must compile.
        const char* error;
    };
    // Names are matched without regard to case: $X finds $x, and $C finds the constant $c. The
    // message repeats the name as the command wrote it, so inc($C) complains about "$C".
    // array_equal takes declared arrays and built-in ones, but gives a scalar the same message as
    // an unknown name. The cases share one bench, so a variable declared in one of them would be
    // visible to those after it.
    const Case cases[] = {
        {"$X := 1", [&] { return s.BuildCommand('a', "$X", bench.C(1), nullptr); }, ""},
        {"$c := 1", [&] { return s.BuildCommand('a', "$c", bench.C(1), nullptr); },
         "constant variable \"$c\" cannot be assigned"},
        {"inc($C)", [&] { return s.BuildCommand('i', "$C", nullptr, nullptr); },
         "constant variable \"$C\" cannot be assigned"},
        {"dec($c)", [&] { return s.BuildCommand('d', "$c", nullptr, nullptr); },
         "constant variable \"$c\" cannot be assigned"},
        {"sort(%none, 0)", [&] { return s.BuildCommand('O', "%none", bench.C(0), nullptr); },
         "variable \"%none\" was not declared"},
        {"sort($c, 0)", [&] { return s.BuildCommand('O', "$c", bench.C(0), nullptr); },
         "constant variable \"$c\" cannot be assigned"},
        // A built-in run-time variable is a target; a built-in constant is
        // no variable at all.
        {"$EVENT_NOTE := 1", [&] { return s.BuildCommand('a', "$EVENT_NOTE", bench.C(1), nullptr); }, ""},
        {"$SAMPLER_MODE := 1", [&] { return s.BuildCommand('a', "$SAMPLER_MODE", bench.C(1), nullptr); },
         "variable \"$SAMPLER_MODE\" was not declared"},
        {"_read_persistent_var($EVENT_NOTE)", [&] { return s.BuildCommand('v', "$EVENT_NOTE", nullptr, nullptr); },
         "variable \"$EVENT_NOTE\" was not declared"},
        {"_read_persistent_var($SAMPLER_MODE)",
         [&] { return s.BuildCommand('v', "$SAMPLER_MODE", nullptr, nullptr); },
         "variable \"$SAMPLER_MODE\" was not declared"},
        {"move_control($EVENT_NOTE, 1, 2)", [&] { return s.BuildMoveControl("$EVENT_NOTE", bench.C(1), bench.C(2)); },
         "control \"$EVENT_NOTE\" was not declared or variable is no control"},
        {"array_equal(%CC, %KEY_DOWN)", [&] { return s.BuildArrayEqual("%CC", "%KEY_DOWN"); }, ""},
        {"array_equal(%CC, %EVENT_PAR)", [&] { return s.BuildArrayEqual("%CC", "%EVENT_PAR"); }, ""},
        {"array_equal(%a, $EVENT_NOTE)", [&] { return s.BuildArrayEqual("%a", "$EVENT_NOTE"); },
         "variable \"$EVENT_NOTE\" was not declared or is no array type"},
        {"$y := 1", [&] { return s.BuildCommand('a', "$y", bench.C(1), nullptr); }, "variable \"$y\" was not declared"},
        {"_read_persistent_var($x)", [&] { return s.BuildCommand('v', "$x", nullptr, nullptr); }, ""},
        {"_read_persistent_var($none)", [&] { return s.BuildCommand('v', "$none", nullptr, nullptr); },
         "variable \"$none\" was not declared"},
        {"move_control($knob, 1, 2)", [&] { return s.BuildMoveControl("$knob", bench.C(1), bench.C(2)); }, ""},
        {"move_control($label, 1, 2)", [&] { return s.BuildMoveControl("$label", bench.C(1), bench.C(2)); }, ""},
        {"move_control($x, 1, 2)", [&] { return s.BuildMoveControl("$x", bench.C(1), bench.C(2)); },
         "control \"$x\" was not declared or variable is no control"},
        {"array_equal(%a, %a)", [&] { return s.BuildArrayEqual("%a", "%a"); }, ""},
        {"array_equal(%a, %b)", [&] { return s.BuildArrayEqual("%a", "%b"); },
         "variable \"%b\" was not declared or is no array type"},
        {"array_equal($x, %a)", [&] { return s.BuildArrayEqual("$x", "%a"); },
         "variable \"$x\" was not declared or is no array type"},
    };
    for (const Case& c : cases) {
        // Without this, the message of an earlier case would be taken for one from a case that
        // must compile.
        s.errorText = String();
        ScriptNode* built = bench.Keep(c.build());
        std::string expected = *c.error != '\0' ? std::string("ERROR (line 0): ") + c.error : "";
        EXPECT_EQ(expected, Text(s.errorText)) << c.name;
        // The name prefix is what tells the type of the node here. A new case whose builder
        // returns an expression has to start with array_equal or get a branch of its own, or it
        // would be checked as a command.
        if (std::string(c.name).starts_with("array_equal")) {
            auto* condition = static_cast<ScriptExpression*>(built);
            // A refused condition comes back as a constant expression and not as null, unlike the
            // refused commands in the other branch.
            EXPECT_EQ(*c.error != '\0' ? ScriptExpression::Constant : ScriptExpression::ArrayEqual, condition->kind)
                << c.name;
        } else {
            // For commands, a node and a message exclude each other: exactly one of the two is
            // expected.
            EXPECT_EQ(*c.error == '\0', built != nullptr) << c.name;
        }
    }
}

// make_persistent is carried out while compiling and leaves no statement;
// _read_persistent_var is a statement that names its user variable.
TEST(ScriptCommandRulesTest, PersistenceCommandsMarkAndReadTheirVariables)
{
    ExpressionBench bench;
    Script& s = bench.script;
    s.currentCallbackKind = ScriptCallbackInit;
    s.DeclareVariable("$x", 'i', nullptr, nullptr);
    s.DeclareVariable("$c", 'c', nullptr, bench.C(1));
    ASSERT_EQ("", Text(s.errorText));
    // FindVariable gives an id while GetVariable takes a position, so the first id is subtracted.
    // Holding the reference across the command shows that the mark is put on the declared variable
    // itself.
    const ScriptVariable& x = *s.GetVariable(s.FindVariable("$x") - Script::FirstVariableId);
    // Null is the normal result of this command, for success and refusal alike, so only the error
    // text and the flag tell the two apart. The upper case name reaches $x.
    EXPECT_EQ(nullptr, s.BuildCommand('P', "$X", nullptr, nullptr));
    EXPECT_EQ("", Text(s.errorText));
    EXPECT_TRUE(x.persistent);
    EXPECT_EQ(nullptr, s.BuildCommand('P', "$c", nullptr, nullptr));
    EXPECT_EQ("ERROR (line 0): constant variable \"$c\" cannot be made persistent", Text(s.errorText));
    s.errorText = String();
    const ScriptStatement* read = bench.Keep(s.BuildCommand('v', "$x", nullptr, nullptr));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(ScriptStatement::ReadPersistentVar, read->kind);
    // Pins the number behind the enumerator as well, so that a renumbering of the statement kinds
    // shows up here.
    EXPECT_EQ(60, read->kind);
    // The target is the id as FindVariable returns it, not the position used for GetVariable.
    EXPECT_EQ(s.FindVariable("$x"), read->target);
    s.currentCallbackKind = ScriptCallbackNote;
    // Where it stands is checked before the name.
    s.errorText = String();
    EXPECT_EQ(nullptr, s.BuildCommand('v', "$none", nullptr, nullptr));
    EXPECT_EQ("ERROR (line 0): read_persistent_var() is not allowed in this callback type!", Text(s.errorText));
    // The error text is not cleared in between: the new message replaces the one left by the
    // command before.
    EXPECT_EQ(nullptr, s.BuildCommand('P', "$x", nullptr, nullptr));
    EXPECT_EQ("ERROR (line 0): make_persistent() is not allowed in this callback type!", Text(s.errorText));
}

// Every command and declaration as written, in every callback of both
// kinds of script: where it may stand it compiles into its statement; where
// it may not, the compilation reports the rule's message with the line the
// parse was on, and the command is left out. A callback head the script
// kind refuses compiles its body outside any callback, where only the
// commands without a callback rule compile.
TEST(ScriptCommandRulesTest, ParsedStatementsCompileInEveryCallback)
{
    // Indexed by callback kind, so the order has to follow the ScriptCallback values. Entry 0 is
    // never read, because the loop starts at the note kind, and neither is "init", whose forms go
    // into the first callback. The ui_control head names $b, which the declarations below provide.
    const char* heads[] = {nullptr,      "note",    "release", "controller", "init",
                           "ui_control($b)", "midi_in", "rpn",     "nrpn"};
    // Callback sets over kinds 0 (no callback) to 8; a rule without a
    // callback check also holds outside callbacks.
    constexpr uint32_t Anywhere = 0x1FF;
    // 0x1FF without bit 4 is 0x1EF. Unlike AllButInit this set keeps bit 0, so wait is expected to
    // compile in the body of a refused head.
    constexpr uint32_t NotInit = Anywhere & ~(1u << ScriptCallbackInit);
    // With no bit set, the callback message of the row is expected wherever the form stands. These
    // rows check errors that do not depend on the callback.
    constexpr uint32_t Never = 0;
    const char* change = "change_tune / change_volume / change_pan is not allowed in this callback type!";
    const char* ui = "UI controls may only be declared inside an init callback!";
    // One source form. It differs from Rule in that the command is text and goes through the
    // parser, that the kind may be 0 for a form that compiles and leaves no statement, and that
    // the callback set also covers bit 0.
    struct Form {
        // Goes into the tested callback right before its "end on". A form of several lines has to
        // be one that compiles everywhere, because the expected error line below counts each form
        // as a single line.
        const char* text;
        // The statement's kind where it compiles; 0 for none.
        int kind;
        // Tested against the kind the body is really compiled under, which is 0 after a refused
        // head.
        uint32_t callbacks;
        Scope scope;
        const char* scopeMessage;
        const char* callbackMessage;
        // A call is built, and refused, before its line end is read.
        bool early = false;
        // A call refused inside an expression leaves the statement around it.
        bool stays = false;
    };
    // Declaring a button or a menu leaves no statement, while a knob, value edit, label or table
    // leaves one of its own kind. The sets made by Kinds, and 1u << 4, lack bit 0, so those forms
    // are refused outside callbacks too. A form with early set but not stays, like the bare
    // play_note, is reported on its own line and leaves nothing behind.
    const Form forms[] = {
        {"$x := $x + 1", S::Assignment, Anywhere, Both, nullptr, nullptr},
        {"%a[1] := 2", S::Assignment, Anywhere, Both, nullptr, nullptr},
        {"@s := \"a\" & 1", S::StringAssignment, Anywhere, Both, nullptr, nullptr},
        {"!t[0] := @s", S::StringAssignment, Anywhere, Both, nullptr, nullptr},
        {"if ($x = 1)\n$x := 2\nend if", S::If, Anywhere, Both, nullptr, nullptr},
        {"while ($x < 1)\n$x := 2\nend while", S::While, Anywhere, Both, nullptr, nullptr},
        {"select ($x)\ncase 1\n$x := 2\nend select", S::Select, Anywhere, Both, nullptr, nullptr},
        {"call f()", 0, Never, Both, nullptr, "functions are disabled at the moment!"},
        {"$k := 1", 0, Never, Both, nullptr, "constant variable \"$k\" cannot be assigned"},
        {"$none := 1", 0, Never, Both, nullptr, "variable \"$none\" was not declared"},
        {"declare ui_knob $k2 (0, 9, 1)", S::KnobDeclaration, 1u << 4, Both, nullptr, ui},
        {"declare ui_value_edit $v2 (0, 9, 1)", S::ValueEditDeclaration, 1u << 4, Both, nullptr, ui},
        {"declare ui_label $l2 (1, 1)", S::LabelDeclaration, 1u << 4, Both, nullptr, ui},
        {"declare ui_table %t2[4] (2, 2, 9)", S::TableDeclaration, 1u << 4, Both, nullptr, ui},
        {"declare ui_button $b2", 0, 1u << 4, Both, nullptr, ui},
        {"declare ui_menu $m2", 0, 1u << 4, Both, nullptr, ui},
        {"add_menu_item($m, \"a\", 1)", S::AddMenuItem, 1u << 4, Both, nullptr,
         "add_menu_item() may only be called inside an init callback!"},
        {"add_text_line($l, \"a\")", S::AddTextLine, Anywhere, Both, nullptr, nullptr},
        {"set_text($l, \"a\")", S::SetText, Anywhere, Both, nullptr, nullptr},
        {"set_knob_label($kn, \"a\")", S::SetKnobLabel, Anywhere, Both, nullptr, nullptr},
        {"set_knob_unit($kn, 1)", S::SetKnobUnit, Anywhere, Both, nullptr, nullptr},
        {"_load_ir_sample(\"a\", 0, 0)", S::LoadIrSample, Anywhere, InstrumentOnly,
         "_load_ir_sample() may only be called from a instrument script!", nullptr},
        {"_load_ir_sample_m(\"a\", 0, 0, 0)", S::LoadIrSampleMulti, Anywhere, MultiOnly,
         "_load_ir_sample_m() may only be called from a multi script!", nullptr},
        {"move_control($kn, 1, 1)", S::MoveControl, Anywhere, Both, nullptr, nullptr},
        {"set_event_par(1, 0, 5)", S::SetEventPar, Anywhere, Both, nullptr, nullptr},
        {"_set_engine_par(0, 5, 0, -1, -1)", S::SetEnginePar, Anywhere, InstrumentOnly,
         "_set_engine_par() may only be called from a instrument script!", nullptr},
        {"_set_engine_par_m(0, 5, 0, -1, -1)", S::SetEngineParMulti, Anywhere, MultiOnly,
         "_set_engine_par_m() may only be called from a multi script!", nullptr},
        {"message(\"a\")", S::Message, Anywhere, Both, nullptr, nullptr},
        {"allow_group(0)", S::AllowGroup, Kinds({1, 2}), Both, nullptr,
         "allow_group is not allowed in this callback type!"},
        {"disallow_group(0)", S::DisallowGroup, Kinds({1, 2}), Both, nullptr,
         "disallow_group is not allowed in this callback type!"},
        {"ignore_event(1)", S::IgnoreEvent, Kinds({1, 2}), Both, nullptr,
         "ignore_event is not allowed in this callback type!"},
        {"dont_use_machine_mode(1)", S::DontUseMachineMode, Kinds({1}), Both, nullptr,
         "dont_use_machine_mode is not allowed in this callback type!"},
        {"exit", S::Exit, NotInit, Both, nullptr, "exit is not allowed in an init callback!"},
        {"change_tune(1, 0, 0)", S::ChangeTune, Kinds({1, 2, 3}), Both, nullptr, change},
        {"change_pan(1, 0, 0)", S::ChangePan, Kinds({1, 2, 3}), Both, nullptr, change},
        {"change_vol(1, 0, 0)", S::ChangeVol, Kinds({1, 2, 3}), Both, nullptr, change},
        {"change_note(1, 60)", S::ChangeNote, Kinds({1}), Both, nullptr,
         "change_note is only allowed in an on note callback!"},
        {"change_velo(1, 90)", S::ChangeVelo, Kinds({1}), Both, nullptr,
         "change_velo is only allowed in an on note callback!"},
        {"inc($x)", S::Inc, Anywhere, Both, nullptr, nullptr},
        {"dec(%a[0])", S::Dec, Anywhere, Both, nullptr, nullptr},
        {"play_note(60, 100, 0, -1)", S::PlayNote, Kinds({1, 2, 3, 5, 7, 8}), Both, nullptr,
         "play_note is not allowed in this callback type!", true},
        {"$x := play_note(60, 100, 0, -1)", S::Assignment, Kinds({1, 2, 3, 5, 7, 8}), Both, nullptr,
         "play_note is not allowed in this callback type!", true, true},
        {"wait(1)", S::Wait, NotInit, Both, nullptr, "wait is not allowed in an init callback!"},
        {"set_event_mark(1, 1)", S::SetEventMark, Anywhere, Both, nullptr, nullptr},
        {"set_kill_priority(1, 1)", S::SetKillPriority, Anywhere, Both, nullptr, nullptr},
        {"fade_out(1, 0, 1)", S::FadeOut, Anywhere, Both, nullptr, nullptr},
        {"fade_in(1, 0)", S::FadeIn, Anywhere, Both, nullptr, nullptr},
        {"note_off(1)", S::NoteOff, NotInit, Both, nullptr, "note_off is not allowed in an init callback!"},
        {"note_off_no_cb(1)", S::NoteOff, NotInit, Both, nullptr, "note_off is not allowed in an init callback!"},
        {"sort(%a, 0)", S::Sort, Anywhere, Both, nullptr, nullptr},
        {"ignore_controller", S::IgnoreController, Kinds({3}), Both, nullptr,
         "ignore_controller is not allowed in this callback type!"},
        {"set_controller(1, 1)", S::SetController, Anywhere, Both, nullptr, nullptr},
        {"set_rpn(1, 1)", S::SetRpn, Anywhere, Both, nullptr, nullptr},
        {"set_nrpn(1, 1)", S::SetNrpn, Anywhere, Both, nullptr, nullptr},
        {"_load_patch(\"a\", 0)", S::LoadPatch, Anywhere, MultiOnly,
         "_load_patch() may only be called from a multi script!", nullptr},
        {"_reset_engine(0)", S::ResetEngine, NotInit, MultiOnly, "_reset_engine() is only allowed in a multi script!",
         "_reset_engine() is not allowed in this callback type!"},
        {"_unload_slot(0)", S::UnloadSlot, Anywhere, MultiOnly, "_unload_slot() is only allowed in a multi script!",
         nullptr},
        {"_reset_rls_trig_counter(0)", S::ResetReleaseTriggerCounter, Anywhere, Both, nullptr, nullptr},
        {"_will_never_terminate(1)", S::WillNeverTerminate, Anywhere, Both, nullptr, nullptr},
        {"ignore_midi", S::IgnoreMidi, Kinds({6}), Both, nullptr,
         "ignore_midi is only allowed in an on midi_in callback!"},
        {"set_midi(0, 144, 60, 1)", S::SetMidi, NotInit, MultiOnly, "set_midi() is only allowed in a multi script!",
         "set_midi() is not allowed in this callback type!"},
        {"redirect_midi(1, 0, 0)", S::RedirectMidi, NotInit, MultiOnly,
         "redirect_midi() is only allowed in a multi script!", "redirect_midi() is not allowed in this callback type!"},
        {"_redirect_output(1, 0, 0)", S::RedirectOutput, NotInit, InstrumentOnly,
         "redirect_output() is only allowed in an instrument script!",
         "redirect_output() is not allowed in this callback type!"},
        {"_delay_event_for_loading_slots(1)", S::DelayEventForLoadingSlots, Kinds({6}), Both, nullptr,
         "_delay_event_for_loading_slots is only allowed in an on midi_in callback!"},
        {"_read_persistent_var($x)", S::ReadPersistentVar, 1u << 4, Both, nullptr,
         "read_persistent_var() is not allowed in this callback type!"},
        {"make_perfview", S::MakePerfview, 1u << 4, InstrumentOnly, "make_perfview is not allowed in a multi script!",
         "make_perfview is only allowed in an init callback!"},
        {"make_persistent($x)", 0, 1u << 4, Both, nullptr, "make_persistent() is not allowed in this callback type!"},
        {"declare $y", 0, 1u << 4, Both, nullptr, "variables may only be declared inside an init callback!"},
        {"declare %y[3] := (1, 2)", 0, 1u << 4, Both, nullptr,
         "variables may only be declared inside an init callback!"},
        // Conditions are compile-time: setting one builds nothing, and code
        // kept by a condition is its statements (no condition list here, so
        // both forms keep theirs).
        {"SET_CONDITION(A)", 0, Anywhere, Both, nullptr, nullptr},
        {"RESET_CONDITION(A)", 0, Anywhere, Both, nullptr, nullptr},
        {"USE_CODE_IF(A)\n$x := 1\nEND_USE_CODE", S::Assignment, Anywhere, Both, nullptr, nullptr},
        {"USE_CODE_IF_NOT(A)\n$x := 1\nEND_USE_CODE", S::Assignment, Anywhere, Both, nullptr, nullptr},
        {"$x := _get_engine_par(1, 0, -1, -1)", S::Assignment, Anywhere, InstrumentOnly,
         "_get_engine_par() may only be called from a instrument script!", nullptr, true, true},
        {"$x := _get_engine_par_m(1, 0, -1, -1)", S::Assignment, Anywhere, MultiOnly,
         "_get_engine_par_m() may only be called from a multi script!", nullptr, true, true},
    };
    // One of each thing that the forms and the ui_control head refer to. Only the label and the
    // knob leave a statement in init; the others are dealt with while compiling.
    const std::string declarations = "declare $x\ndeclare const $k := 3\ndeclare %a[2]\ndeclare @s\ndeclare !t[2]\n"
                                     "declare ui_button $b\ndeclare ui_menu $m\ndeclare ui_label $l (1, 1)\n"
                                     "declare ui_knob $kn (0, 9, 1)\n";
    // Has to match the number of lines in the text above, because the expected error lines are
    // counted from it.
    const int declarationLines = 9;
    for (bool multi : {false, true}) {
        for (int kind = ScriptCallbackNote; kind <= ScriptCallbackNrpn; ++kind) {
            // Multi scripts refuse the heads of kinds 1 to 3, which are note, release and
            // controller; instrument scripts refuse only midi_in. The init head is accepted by
            // both, so the declarations are in place in each run.
            const bool refusedHead = multi ? kind <= ScriptCallbackController : kind == ScriptCallbackMidiIn;
            // The two kinds of script word this message differently, and it is compared letter by
            // letter.
            const char* headMessage = multi ? "callback typpe not allowed in this context"
                                            : "callback type not allowed in this context";
            // Outside any callback when the head was refused.
            const int compiledKind = refusedHead ? ScriptCallbackNone : kind;
            for (const Form& form : forms) {
                std::string text = "on init\n" + declarations;
                int line = 2 + declarationLines;
                if (kind != ScriptCallbackInit) {
                    text += "end on\non " + std::string(heads[kind]) + "\n";
                    line += 2;
                }
                text += std::string(form.text) + "\nend on\n";
                SCOPED_TRACE(text + (multi ? "(multi)" : "(instrument)"));
                const char* expected = nullptr;
                // The script kind again goes first, but the callback test uses compiledKind.
                // allow_group(0) under the note head of a multi script is compiled with kind 0,
                // finds bit 0 clear in Kinds({1, 2}) and is expected to be refused, although note
                // is in its set.
                if ((form.scope == InstrumentOnly && multi) || (form.scope == MultiOnly && !multi))
                    expected = form.scopeMessage;
                else if ((form.callbacks >> compiledKind & 1u) == 0)
                    expected = form.callbackMessage;
                CompiledScript compiled(text, multi);
                if (expected != nullptr) {
                    const int reported = line + (form.early ? 0 : 1);
                    // When the head and the command are both refused, the message of the command
                    // is the one left to compare.
                    EXPECT_EQ("ERROR (line " + std::to_string(reported) + "): " + expected, compiled.Error());
                } else if (refusedHead) {
                    // The command is fine here, so the message about the head is what remains. Its
                    // line is not checked, only how the text ends.
                    EXPECT_TRUE(compiled.Error().ends_with(headMessage)) << compiled.Error();
                } else {
                    EXPECT_EQ("", compiled.Error());
                }
                if (refusedHead) {
                    // A refused head leaves no callback behind, only init with its declarations,
                    // so there are no statements to look at.
                    EXPECT_EQ(1, compiled.CallbackCount());
                    continue;
                }
                const ScriptCallback* callback = compiled.Callback(kind);
                ASSERT_NE(nullptr, callback);
                // The init callback's own control declarations come first.
                const ScriptStatement* built = callback->statements;
                // Two steps, one for the label and one for the knob. Another declaration that
                // leaves a statement would need this count raised, or it would be taken for the
                // form. The null check ends the walk early when the list is shorter than expected.
                if (kind == ScriptCallbackInit)
                    for (int skipped = 0; skipped < 2 && built != nullptr; ++skipped)
                        built = built->next;
                // Null is expected for a refused command and for a form that leaves no statement.
                // A form with stays set is looked at even when refused: $x := play_note(60, 100,
                // 0, -1) in init reports the error and still leaves its assignment.
                if ((expected != nullptr && !form.stays) || form.kind == 0) {
                    EXPECT_EQ(nullptr, built);
                } else {
                    ASSERT_NE(nullptr, built);
                    EXPECT_EQ(form.kind, built->kind);
                    // Exactly one statement may be there. The statements inside an if, while or
                    // select belong to it and do not appear in this list, and its end line adds
                    // nothing.
                    EXPECT_EQ(nullptr, built->next);
                }
            }
        }
    }
}

// A function definition, with parameters or without, stands beside the
// callbacks of either kind of script and is refused whole at its head.
TEST(ScriptCommandRulesTest, FunctionDefinitionsAreRefusedInBothKindsOfScript)
{
    const char* definitions[] = {"function f()\n$x := 1\nend function\n",
                                 "function f($p, alias %q)\nend function\n"};
    for (bool multi : {false, true})
        for (const char* definition : definitions) {
            SCOPED_TRACE(std::string(definition) + (multi ? "(multi)" : "(instrument)"));
            // rpn is a head that both kinds of script accept. Standing after the definition, it
            // shows that the parser finds its way past the refused function and goes on compiling.
            CompiledScript compiled("on init\ndeclare $x\nend on\n" + std::string(definition) +
                                        "on rpn\n$x := 2\nend on\n",
                                    multi);
            EXPECT_EQ("ERROR (line 4): functions are disabled at the moment!", compiled.Error());
            EXPECT_EQ(2, compiled.CallbackCount()) << "the two callbacks, no function";
        }
}

// A loop without a body is no statement: what follows runs right after
// what precedes it, and the condition is never evaluated.
TEST(ScriptCommandRulesTest, ALoopWithoutABodyIsLeftOut)
{
    CompiledScript compiled(Init("declare $x\n$x := 1\nwhile ($x < 1)\n\nend while\n$x := 2\n"));
    ASSERT_EQ("", compiled.Error());
    const ScriptStatement* s = compiled.Callback(ScriptCallbackInit)->statements;
    // The declaration of $x leaves no statement either, so the list holds just the two
    // assignments; a loop that was kept would make it three.
    ASSERT_EQ(2, CompiledScript::Count(s));
    EXPECT_EQ(S::Assignment, s->kind);
    EXPECT_EQ(S::Assignment, s->next->kind);
}

// Each compile-time message of the commands and the expressions, reached by
// a script, with its text and line; none of them is a warning.
TEST(ScriptCommandRulesTest, DiagnosticsCarryTheirLines)
{
    // Each row is a whole script with one expected message. Most are wrapped by Init, but the
    // function row stands by itself, since a definition does not belong inside a callback.
    struct Row {
        std::string text;
        const char* error;
        // Counted from 1 over the whole script. Init puts one line, the callback head, ahead of
        // the text given to it.
        int line;
    };
    const Row rows[] = {
        // The builders run once the statement's line end was read.
        {Init("declare const $c := 1\n$c := 2\n"), "constant variable \"$c\" cannot be assigned", 4},
        {Init("declare $x\n\n$y := $x\n"), "variable \"$y\" was not declared", 5},
        {Init("@t := \"a\"\n"), "variable \"@t\" was not declared", 3},
        {Init("declare polyphonic $p\n$p := 1\n"), "variable \"$p\" was not declared", 4},
        {Init("declare $x\ncall f($x)\n"), "functions are disabled at the moment!", 4},
        {"function f($a, $a)\nend function\n", "argument not allowed", 1},
        {Init("declare $x\n$x := 1 +\n2\n"), "expression expected", 4},
        {Init("declare $x\nif ($x)\nend if\n"), "boolean expression expected", 3},
        {Init("declare $x\n$x := (1 + 2\n"), "')' expected", 4},
        {Init("declare $x\n$x := %a 1\n"), "'[' expected", 3},
        {Init("declare $x\n$x := %a[1 2\n"), "']' expected", 3},
    };
    for (const Row& row : rows) {
        CompiledScript compiled(row.text);
        EXPECT_EQ("ERROR (line " + std::to_string(row.line) + "): " + row.error, compiled.Error()) << row.text;
        // The line is kept as a number beside the text, and the two have to agree.
        EXPECT_EQ(row.line, compiled.script.errorLine) << row.text;
        EXPECT_EQ("", Text(compiled.script.warningText)) << row.text;
        // A line of 0 goes with the empty text: no warning was recorded on the way to the error.
        EXPECT_EQ(0, compiled.script.warningLine) << row.text;
    }
}

} // namespace
