// The grammar of the built-in commands and functions: the generated
// automaton's size (bison's own report, and the tables linked into the
// module), every rule at its number, and each built-in's arity errors with
// their messages and lines.

#include "tests/script/ScriptCompileSupport.h"
#include "tests/script/ScriptGrammarRules.h"
#include "tests/support/Commands.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

// Bison's report on the grammar file: its rules by number ("lhs: rhs" with
// tokens by their quoted names), its states and any conflicts.
struct GrammarReport {
    std::map<int, std::string> rules;
    int states = 0;
    std::string warnings;
};

GrammarReport ReportOnGrammar()
{
    const std::string folder = ProcessScratchFile("grammar_report");
    std::filesystem::create_directories(folder);
    GrammarReport report;
    report.warnings = RunCommand("bison -Wall --report=state -o '" + folder + "/parser.c' '" VANTREL_SOURCE_DIR
                                 "/script/ScriptParser.y' 2>&1 || true");
    std::istringstream output(ReadBytes(folder + "/parser.output"));
    const std::regex first(R"(^\s+(\d+) (\S+): (.*)$)");
    const std::regex more(R"(^\s+(\d+)\s+\| (.*)$)");
    const std::regex state(R"(^State \d+$)");
    std::string line, lhs;
    bool inGrammar = false;
    while (std::getline(output, line)) {
        std::smatch m;
        if (line == "Grammar")
            inGrammar = true;
        else if (line.starts_with("Terminals"))
            inGrammar = false;
        else if (inGrammar && std::regex_match(line, m, first))
            lhs = m[2], report.rules[std::stoi(m[1])] = lhs + ": " + std::string(m[3]);
        else if (inGrammar && std::regex_match(line, m, more))
            report.rules[std::stoi(m[1])] = lhs + ": " + std::string(m[2]);
        else if (std::regex_match(line, state))
            ++report.states;
    }
    return report;
}

// The automaton the module links: the sizes the generated parser defines.
int GeneratedDefine(const std::string& name)
{
    const std::string source = ReadBytes(std::string(VANTREL_TEST_BINARY_DIR) + "/../../script/ScriptParser.cpp");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(source, m, std::regex("#define " + name + " +(\\d+)"))) << name;
    return m.empty() ? -1 : std::stoi(m[1]);
}

TEST(ScriptBuiltinProductionsTest, TheAutomatonHas399RulesAnd1067StatesWithoutConflict)
{
    const GrammarReport report = ReportOnGrammar();
    EXPECT_EQ("", report.warnings) << "bison warns, conflicts included";
    EXPECT_EQ(400u, report.rules.size()) << "399 rules and bison's start rule";
    EXPECT_EQ(1067, report.states);
    EXPECT_EQ(400, GeneratedDefine("YYNRULES"));
    EXPECT_EQ(1067, GeneratedDefine("YYNSTATES"));

    // Rules at their numbers: a grammar that counts the same but orders its
    // rules otherwise, or writes one differently, names each rule out of
    // place.
    for (const auto& [number, rule] : ScriptGrammarRules())
        EXPECT_EQ(rule, report.rules.count(number) != 0 ? report.rules.at(number) : "(none)") << "rule " << number;
}

// Each built-in with too few or too many operands, or in a form it does
// not have: the message of its own error rule, else of the construct
// around it, at the line the parse stopped on.
TEST(ScriptBuiltinProductionsTest, ArityErrorsGiveTheirMessages)
{
    const std::string vars = "declare $x\ndeclare %a[2]\ndeclare %b[2]\ndeclare @s\ndeclare !t[2]\n"
                             "declare ui_knob $k (0, 9, 1)\n";
    struct Case {
        const char* statement;
        const char* error;
        // Lines past the statement's own the message names: 1 when the
        // parse had read the line end.
        int after;
    };
    const Case cases[] = {
        {"sort(%a)", "statement(s) expected", 0},
        {"note_off()", "expression expected", 0},
        {"ignore_controller()", "statement(s) expected", 0},
        {"ignore_midi()", "statement(s) expected", 0},
        {"exit()", "statement(s) expected", 0},
        {"make_perfview()", "statement(s) expected", 0},
        {"change_tune(1, 2)", "expression expected", 0},
        {"change_tune 1, 2, 3", "statement(s) expected", 0},
        {"change_vol 1, 2, 3", "'(' expected", 0},
        {"change_pan(1 2, 3)", "',' expected", 0},
        {"change_note(1, 2, 3)", "')' expected", 0},
        {"change_velo(1, 2) 3", "newline expected", 0},
        {"change_vol(1, 2, 3, 4)", "')' expected", 0},
        {"change_tune(1 2, 3)", "',' expected", 0},
        {"change_tune(1, 2, 3 4)", "')' expected", 0},
        {"change_tune(1, 2, 3) 4", "newline expected", 0},
        {"change_note(1 2)", "',' expected", 0},
        {"change_velo 1, 2", "'(' expected", 0},
        {"change_vol(1 2, 3)", "',' expected", 0},
        {"change_vol(1, 2, 3) 4", "newline expected", 0},
        {"change_pan 1, 2, 3", "'(' expected", 0},
        {"change_pan(1, 2, 3 4)", "')' expected", 0},
        {"change_pan(1, 2, 3) 4", "newline expected", 0},
        {"change_note 1, 2", "'(' expected", 0},
        {"change_note(1, 2) 3", "newline expected", 0},
        {"change_velo(1 2)", "',' expected", 0},
        {"change_velo(1, 2, 3)", "')' expected", 0},
        {"inc($x 1)", "')' expected", 0},
        {"inc(%a[1 2])", "']' expected", 0},
        {"dec 1", "'(' expected", 0},
        {"dec($x) 1", "newline expected", 0},
        {"dec(%a)", "'[' expected", 0},
        {"dec(%a[1] 2)", "')' expected", 0},
        {"dec(%a[1]) 2", "newline expected", 0},
        {"inc 1", "'(' expected", 0},
        {"dec(1)", "variable expected", 0},
        {"inc(%a[1]) 2", "newline expected", 0},
        {"play_note(1)", "',' expected - play_note() needs 4 arguments", 0},
        {"play_note(1, 2)", "',' expected - play_note() needs 4 arguments", 0},
        {"inc(1)", "variable expected", 0},
        {"inc(%a)", "'[' expected", 0},
        {"dec(%a[1)", "']' expected", 0},
        {"dec($x", "')' expected", 1},
        {"inc(%a[1]", "')' expected", 1},
        {"inc($x) 1", "newline expected", 0},
        {"play_note(1, 2, 3)", "',' expected - play_note() needs 4 arguments", 0},
        {"play_note(1, 2, 3, 4, 5)", "')' expected - play_note() needs 4 arguments", 0},
        {"play_note 1", "'(' expected", 0},
        {"_get_engine_par(1, 2, 3, 4)", "'end on' expected", 0},
        {"make_persistent(!t)", "statement(s) expected", 0},
        {"if (array_equal(%a, $x))\nend if", "boolean expression expected", 0},
        {"set_knob_unit($k, \"a\")", "expression expected", 0},
        {"message(1 2)", "string expression expected", 0},
        {"message(1", "string expression expected", 1},
        {"message \"a\"", "'(' expected", 0},
        {"message(\"a\") 1", "newline expected", 0},
        {"wait()", "expression expected", 0},
        {"wait 5", "'(' expected", 0},
        {"wait(5) 1", "newline expected", 0},
        {"$x := random(1)", "',' expected - random() needs 2 arguments", 0},
        {"$x := random(1, 2", "')' expected", 1},
        {"$x := random 1", "'(' expected", 0},
        {"if (in_range($x, 1))\nend if", "',' expected - in_range() needs three arguments", 0},
        {"if (in_range($x))\nend if", "',' expected - in_range() needs three arguments", 0},
        {"if (in_range($x, 1, 2)\nend if", "')' expected", 1},
        {"if (in_range $x)\nend if", "'(' expected", 0},
        {"$x := abs(1, 2)", "expression expected", 0},
        {"@s := group_name(1, 2)", "expression expected", 0},
    };
    for (const Case& c : cases) {
        // The statement stands on line 9, after the head, the names and an
        // empty line.
        CompiledScript compiled(Init(vars + "\n" + c.statement + "\n"));
        EXPECT_EQ("ERROR (line " + std::to_string(9 + c.after) + "): " + c.error, compiled.Error()) << c.statement;
        EXPECT_EQ(0, compiled.CallbackCount()) << c.statement;
    }
}

// The forms that are accepted, built by the builders the rules name.
TEST(ScriptBuiltinProductionsTest, OperandFormsAreAccepted)
{
    const std::string vars = "declare $x\ndeclare %a[2]\ndeclare @s\ndeclare ui_knob $k (0, 9, 1)\n"
                             "declare ui_label $l (1, 1)\n";
    const char* statements[] = {
        "set_knob_label($k, 1 + 2)",
        "message(7)",
        "message(\"a\" & 1 & 2)",
        "set_text($l, @s & group_name(0) & _get_folder(1))",
        "$x := sh_left(1, 2) + sh_right(4, 1) + lsb(300) + msb(300) + abs(-1) + by_marks(1)",
        "$x := num_elements(%a) + search(%a, 0) + random(1, 2) + _num_slices(0) + _slice_start(0, 1)",
        "$x := _slice_length(0, 1) + _slice_idx_loop_start(0, 1) + _slice_idx_loop_end(0, 1)",
        "$x := _slice_loop_count(0, 1) + find_group(\"g\") + event_status(1) + change_time_with_pitch(1, 2)",
        "if (in_range($x, 1, 2) and array_equal(%a, %a))\n$x := 1\nend if",
        "@s := _get_engine_par_disp(1, 0, -1, -1)",
        "$x := _get_engine_par(1, 0, -1, -1)",
        "inc(%a[1])",
        "dec($x)",
        "move_control($k, 1, 2)",
        "_read_persistent_var(@s)",
        "make_persistent(%a)",
    };
    for (const char* statement : statements) {
        CompiledScript compiled(Init(vars + statement + "\n"));
        EXPECT_EQ("", compiled.Error()) << statement;
        EXPECT_EQ(1, compiled.CallbackCount()) << statement;
    }
    // A play_note call is a value too, where the callback allows it.
    CompiledScript note("on init\ndeclare $x\nend on\non note\n$x := play_note(60, 100, 0, -1) + 1\n"
                        "play_note(60, 100, 0, -1)\nend on\n");
    EXPECT_EQ("", note.Error());
    const ScriptStatement* s = note.Callback(ScriptCallbackNote)->statements;
    ASSERT_EQ(2, CompiledScript::Count(s));
    EXPECT_EQ(ScriptStatement::Assignment, s->kind);
    EXPECT_EQ(ScriptStatement::PlayNote, s->next->kind);
}

} // namespace
