// The Script's own part of a compilation: callback heads and ends, case
// branches, the refused function syntax, the diagnostics and the discarding
// of the program after a syntax error.

#include "tests/script/ScriptCompileSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScriptCompileTest, CallbackHeadsAreChecked)
{
    struct Case {
        std::string text;
        // Given to BindScript. With true, midi_in, rpn and nrpn heads pass while release, note and
        // controller are refused; with false, midi_in is refused.
        bool multi;
        const char* error;
        int callbacks;
    };
    const std::string controls = "on init\ndeclare ui_knob $k (0, 1, 1)\ndeclare ui_label $l (1, 1)\n"
                                 "declare $i\ndeclare ui_table %t[2] (1, 1, 1)\ndeclare ui_button $b\nend on\n";
    // Error texts are compared to the letter. $K passes though only $k is declared, and both
    // ui_control callbacks are kept beside init, which makes 3: unlike init, that kind may occur
    // more than once.
    const Case cases[] = {
        {"on release\nend on\n", true, "ERROR (line 1): callback typpe not allowed in this context", 0},
        {"on note\nend on\n", true, "ERROR (line 1): callback typpe not allowed in this context", 0},
        {"on controller\nend on\n", true, "ERROR (line 1): callback typpe not allowed in this context", 0},
        {"on midi_in\nend on\n", false, "ERROR (line 1): callback type not allowed in this context", 0},
        {"on midi_in\nend on\non rpn\nend on\non nrpn\nend on\n", true, "", 3},
        {"on init\ndeclare $x\nend on\non init\n$x := 1\nend on\n", false, "ERROR (line 4): callback already defined", 1},
        {controls + "on ui_control($k)\nend on\non ui_control($K)\nend on\n", false, "", 3},
        {controls + "on ui_control(%t)\nend on\non ui_control($b)\nend on\n", false, "", 3},
        {controls + "on ui_control($l)\nend on\n", false, "ERROR (line 8): variable \"$l\" is no UI control", 1},
        {controls + "on ui_control($i)\nend on\n", false, "ERROR (line 8): variable \"$i\" is no UI control", 1},
        {controls + "on ui_control($none)\nend on\n", false, "ERROR (line 8): variable \"$none\" was not declared",
         1},
        {"on init\ndeclare polyphonic $p\nend on\non ui_control($p)\nend on\n", false,
         "ERROR (line 4): polyphonic variable not allowed in this callback!", 1},
    };
    for (const Case& c : cases) {
        CompiledScript compiled(c.text, c.multi);
        EXPECT_EQ(c.error, compiled.Error()) << c.text;
        EXPECT_EQ(c.callbacks, compiled.CallbackCount()) << c.text;
    }
}

TEST(ScriptCompileTest, TheFirstOfTwoInitCallbacksStays)
{
    // The first init has one statement and the second two, so a count of 1 tells which one was
    // kept. The declaration adds no statement.
    CompiledScript compiled("on init\ndeclare $a\n$a := 1\nend on\non init\n$a := 1\n$a := 1\nend on\n");
    ASSERT_EQ(1, compiled.CallbackCount());
    EXPECT_EQ(1, CompiledScript::Count(compiled.script.callbacks->statements));
}

TEST(ScriptCompileTest, CaseBranchesNeedConstants)
{
    // Bounds are computed while compiling and put in order: 5 to 1 is stored as 1 and 5, and 2 * 4
    // to 7 becomes 8 to 7, then 7 and 8. A single value fills both ends. The branch for $v is
    // refused and left out, so three of the four remain.
    CompiledScript compiled("on init\ndeclare $v\nselect ($v)\ncase 5 to 1\n$a := 1\ncase -3\n"
                            "case $v\n$b := 1\ncase 2 * 4 to 7\nend select\nend on\n");
    // A branch is built when the next one begins.
    EXPECT_EQ("ERROR (line 9): case branch needs constant value(s)!", compiled.Error());
    const ScriptStatement* select = compiled.script.callbacks->statements;
    ASSERT_EQ(ScriptStatement::Select, select->kind);
    const ScriptStatement* branch = select->first;
    ASSERT_EQ(3, CompiledScript::Count(branch));
    EXPECT_EQ(1, branch->low);
    EXPECT_EQ(5, branch->high);
    EXPECT_EQ(-3, branch->next->low);
    EXPECT_EQ(-3, branch->next->high);
    EXPECT_EQ(7, branch->next->next->low);
    EXPECT_EQ(8, branch->next->next->high);
}

TEST(ScriptCompileTest, EndsOfNestedListsLeadOn)
{
    CompiledScript compiled("on init\ndeclare $a\ndeclare $b\ndeclare $c\ndeclare $d\nwhile (1 = 1)\n$a := 1\nif (1 = 2)\n$b := 1\nelse\n$c := 1\nend if\n"
                            "end while\n$d := 1\nend on\n");
    ASSERT_EQ("", compiled.Error());
    // A continuation is where control goes on after the last statement of a nested list. $d := 1
    // ends the callback's own list, so it has neither next nor continuation; $a := 1 in the loop
    // has a next, so its continuation stays null.
    const ScriptStatement* loop = compiled.script.callbacks->statements;
    ASSERT_EQ(ScriptStatement::While, loop->kind);
    const ScriptStatement* after = loop->next;
    EXPECT_EQ(nullptr, after->continuation);
    EXPECT_EQ(nullptr, after->next);
    const ScriptStatement* branch = loop->first->next;
    ASSERT_EQ(ScriptStatement::If, branch->kind);
    // The if is the body's last statement: both its lists lead back to the
    // while, and so does the if itself.
    EXPECT_EQ(loop, branch->continuation);
    EXPECT_EQ(loop, branch->first->continuation);
    EXPECT_EQ(loop, branch->second->continuation);
    EXPECT_EQ(nullptr, loop->first->continuation);
}

TEST(ScriptCompileTest, FunctionsAreRefused)
{
    CompiledScript compiled("function f(alias $x, $y, alias !s)\n$x := 1\nend function\n"
                            "on init\ncall f(1, %a, @b)\nend on\n");
    // A call is built once its line end was read.
    EXPECT_EQ("ERROR (line 6): functions are disabled at the moment!", compiled.Error());
    EXPECT_EQ(1, compiled.CallbackCount());
    EXPECT_EQ(0, CompiledScript::Count(compiled.script.callbacks->statements));
    // The parameters $x, $y and !s are entered as variables although the function is refused;
    // alias marks the kind, so $x is Alias and plain $y is Integer.
    ASSERT_EQ(3u, compiled.script.variables.size());
    EXPECT_EQ(ScriptVariable::Alias, compiled.script.variables[0]->kind);
    EXPECT_EQ(ScriptVariable::Integer, compiled.script.variables[1]->kind);
    CompiledScript empty("function g()\nend function\n");
    EXPECT_EQ("ERROR (line 1): functions are disabled at the moment!", empty.Error());
    EXPECT_EQ(0, empty.CallbackCount());
}

TEST(ScriptCompileTest, TheLastErrorStays)
{
    CompiledScript compiled("on init\n$a := 1\nend on\non init\nend on\non note\ndeclare $x\nend on\n"
                            "on release\ndeclare $y\nend on\n");
    EXPECT_EQ("ERROR (line 11): variables may only be declared inside an init callback!", compiled.Error());
    EXPECT_EQ(11, compiled.script.errorLine);
    EXPECT_EQ(3, compiled.CallbackCount());
    EXPECT_EQ("", Text(compiled.script.warningText));
}

TEST(ScriptCompileTest, ASyntaxErrorDiscardsTheProgramButNotTheVariables)
{
    CompiledScript compiled("on init\ndeclare $a\ndeclare ui_knob $k (0, 1, 1)\nend on\non note\n$a := 1\n"
                            "while (1 = 1)\n$a := (2\nend while\nend on\n");
    EXPECT_EQ("ERROR (line 9): ')' expected", compiled.Error());
    EXPECT_EQ(0, compiled.CallbackCount());
    EXPECT_EQ(2u, compiled.script.variables.size());
    // A parse broken off inside an unfinished statement must leave no names waiting in the host's
    // lexer, which outlasts that one compilation.
    EXPECT_EQ(0u, compiled.host.lexer.PendingNameCount());
}

TEST(ScriptCompileTest, AnEmptyTextChangesNothing)
{
    CompiledScript compiled("on init\n$a := 1\nend on\non note\n$a = 1\n");
    std::string error = compiled.Error();
    ASSERT_NE("", error);
    // An empty or null text returns -1 and leaves the earlier state alone: the error stays here,
    // and the program stays in kept below.
    EXPECT_EQ(-1, compiled.script.Compile(""));
    EXPECT_EQ(-1, compiled.script.Compile(nullptr));
    EXPECT_EQ(error, compiled.Error());
    CompiledScript kept("on init\n$a := 1\nend on\n");
    EXPECT_EQ(-1, kept.script.Compile(""));
    EXPECT_EQ(1, kept.CallbackCount());
    // Clearing empties the texts and keeps the lines.
    compiled.script.ClearProgram();
    EXPECT_EQ("", compiled.Error());
    EXPECT_EQ(5, compiled.script.errorLine);
    EXPECT_TRUE(compiled.script.controlsChanged.load());
}

TEST(ScriptCompileTest, RuntimeWarningsGoToTheStatusLine)
{
    ScriptTestHost host;
    Script script;
    BindScript(script, host, false);
    // The prefix takes 16 of the 255 characters that reach the status line, so 239 of the 400 are
    // left.
    script.ReportRuntimeWarning(std::string(400, 'w').c_str());
    EXPECT_EQ("SCRIPT WARNING: " + std::string(255 - 16, 'w'), host.statusText);
}

} // namespace
