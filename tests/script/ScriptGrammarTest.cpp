// Whole texts through the scanner and the grammar: the messages of the
// error rules at their lines, what is accepted, and the bounds of the parse.

#include "tests/script/ScriptCompileSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScriptGrammarTest, EachErrorRuleGivesItsMessageAtItsLine)
{
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"   ", "ERROR (line 1): parse error"},
        {"{only a comment}", "ERROR (line 1): parse error"},
        {"\n$x := 1\n", "ERROR (line 2): parse error"},
        {"on init\n$x := 1\nend on", "ERROR (line 3): newline expected"},
        {"on foo\n", "ERROR (line 1): parse error"},
        {"on init end on\n", "ERROR (line 1): statement(s) expected"},
        {"on init\n$x := 1\n", "ERROR (line 3): 'end on' expected"},
        {"on init\n$x := 1\nend x\n", "ERROR (line 3): 'end on' expected"},
        {"on init\n$x := 1\nend on x\n", "ERROR (line 3): newline expected"},
        {"on note end on\n", "ERROR (line 1): statement(s) expected"},
        {"on release\nend\n", "ERROR (line 3): 'end on' expected"},
        {"on controller\nend on on\n", "ERROR (line 2): newline expected"},
        {"on rpn\n}", "ERROR (line 2): 'end on' expected"},
        {"on nrpn end", "ERROR (line 1): statement(s) expected"},
        {"on ui_control($k) end", "ERROR (line 1): statement(s) expected"},
        {Init("$x = 1\n"), "ERROR (line 2): ':=' expected"},
        {Init("$x := 1 +\n$y := 2\n"), "ERROR (line 3): expression expected"},
        {Init("$x := 1 2\n"), "ERROR (line 2): newline expected"},
        {Init("%a := 1\n"), "ERROR (line 2): '[' expected"},
        {Init("%a[1 := 2\n"), "ERROR (line 2): ']' expected"},
        {Init("%a[1] 2\n"), "ERROR (line 2): ':=' expected"},
        {Init("%a[1] := 2 3\n"), "ERROR (line 2): newline expected"},
        {Init("@s 1\n"), "ERROR (line 2): ':=' expected"},
        {Init("@s := \"a\" + 1\n"), "ERROR (line 2): newline expected"},
        {Init("!s := 1\n"), "ERROR (line 2): '[' expected"},
        {Init("!s[1 := 1\n"), "ERROR (line 2): ']' expected"},
        {Init("!s[1] 1\n"), "ERROR (line 2): ':=' expected"},
        {Init("!s[1] := \"a\" 1\n"), "ERROR (line 2): newline expected"},
        {Init("declare 5\n"), "ERROR (line 2): variable expected"},
        {Init("declare $x 5\n"), "ERROR (line 2): newline expected"},
        {Init("declare %a 5\n"), "ERROR (line 2): '[' expected"},
        {Init("declare %a[5\n"), "ERROR (line 3): ']' or initializer list expected"},
        {Init("declare %a[5] := (1, 2\n"), "ERROR (line 3): ')' expected"},
        {Init("declare %a[5] 7\n"), "ERROR (line 2): newline expected"},
        {Init("if 1\n"), "ERROR (line 2): '(' expected"},
        {Init("if ($x)\n"), "ERROR (line 2): boolean expression expected"},
        {Init("if ($x +)\n"), "ERROR (line 2): expression expected"},
        {Init("if (1 < 2\n"), "ERROR (line 3): ')' expected"},
        {Init("if (1 < 2) x\n"), "ERROR (line 2): statement(s) expected"},
        {Init("if (1 < 2)\n$x := 1\n}"), "ERROR (line 4): 'else' or 'end if' expected"},
        {Init("if (1 < 2)\n$x := 1\nend on\n"), "ERROR (line 4): 'end if' expected"},
        {Init("if (1 < 2)\n$x := 1\nend if x\n"), "ERROR (line 4): newline expected"},
        {Init("if (1 < 2)\nelse x\n"), "ERROR (line 3): statement(s) expected"},
        {Init("if (1 < 2)\nelse\n}"), "ERROR (line 4): 'end if' expected"},
        {Init("if (1 < 2)\nelse\nend x\n"), "ERROR (line 4): 'end if' expected"},
        {Init("if (1 < 2)\nelse\nend if x\n"), "ERROR (line 4): newline expected"},
        {Init("while 1\n"), "ERROR (line 2): '(' expected"},
        {Init("while (5)\n"), "ERROR (line 2): boolean expression expected"},
        {Init("while (* 5)\n"), "ERROR (line 2): expression expected"},
        {Init("while (1 < 2 x\n"), "ERROR (line 2): ')' expected"},
        {Init("while (1 < 2) x\n"), "ERROR (line 2): statement(s) expected"},
        {Init("while (1 < 2)\n}"), "ERROR (line 3): 'end while' expected"},
        {Init("while (1 < 2)\nend x\n"), "ERROR (line 3): 'end while' expected"},
        {Init("while (1 < 2)\nend while x\n"), "ERROR (line 3): newline expected"},
        {Init("select 1\n"), "ERROR (line 2): '(' expected"},
        {Init("select ($x\n"), "ERROR (line 3): ')' expected"},
        {Init("select ($x) case 1\n"), "ERROR (line 2): statement(s) expected"},
        {Init("select ($x)\nend select\n"), "ERROR (line 3): statement(s) expected"},
        {Init("select ($x)\ncase 1 x\n"), "ERROR (line 3): statement(s) expected"},
        {Init("select ($x)\ncase 1\n}"), "ERROR (line 4): 'end select' expected"},
        {Init("select ($x)\ncase 1\nend x\n"), "ERROR (line 4): 'end select' expected"},
        {Init("select ($x)\ncase 1\nend select x\n"), "ERROR (line 4): newline expected"},
        {Init("$x := (1 + 2\n"), "ERROR (line 3): ')' expected"},
        {Init("$x := %a 1\n"), "ERROR (line 2): '[' expected"},
        {Init("$x := %a[1 2\n"), "ERROR (line 2): ']' expected"},
        {Init("if (not)\n"), "ERROR (line 2): boolean expression expected"},
        {Init("if (not +)\n"), "ERROR (line 2): expression expected"},
        {Init("if ((1 < 2)\n"), "ERROR (line 3): ')' expected"},
        {"function f($x, %a)\nend function\n", "ERROR (line 1): 'alias' required for array arguments"},
        {"function f(@s)\nend function\n", "ERROR (line 1): 'alias' required for string arguments"},
        {"function f(!s)\nend function\n", "ERROR (line 1): 'alias' required for string array arguments"},
        {"function f\n", "ERROR (line 2): parse error"},
    };
    for (const Case& c : cases) {
        CompiledScript compiled(c.text);
        EXPECT_EQ(c.error, compiled.Error()) << c.text;
        // A syntax error discards the whole script, so no partly built callback may be left
        // behind.
        EXPECT_EQ(0, compiled.CallbackCount()) << c.text;
        // Names the scanner has read but no finished rule has taken must not stay pending after
        // the parse gives up, or they would pile up in the host's lexer.
        EXPECT_EQ(0u, compiled.host.lexer.PendingNameCount());
    }
}

TEST(ScriptGrammarTest, WellFormedTextsCompileWhole)
{
    struct Case {
        std::string text;
        int callbacks;
        int initStatements;
    };
    // The names the texts use.
    const std::string vars = "declare $x\ndeclare $y\ndeclare $z\ndeclare @s\ndeclare !s[4]\ndeclare %b[4]\n";
    // The counts are of the outer list: a select or if with its body is one statement, however
    // much it holds. Empty lines before, between and after callbacks are accepted and count for
    // nothing. SET_CONDITION may share a line with a statement and adds none itself. An array's
    // initializer list and a constant's value need no statement either.
    const Case cases[] = {
        {"\n\non init\ndeclare $x\n$x := 1\nend on\n\n\non note\n$x := 2\nend on\n\n", 2, 1},
        {Init(vars + "$x := 1 - -2\n$y := -$x * -$x\n"), 1, 2},
        {Init(vars + "@s := 1 & \"a\"\n@s := \"a\" & 1\n!s[1] := @s & !s[2] & \"x\"\n"), 1, 3},
        {Init(vars + "SET_CONDITION(A) $x := 1\n"), 1, 1},
        {Init(vars + "select ($x)\ncase 1\ncase 2\n$y := 1\ncase 3 to 4\nend select\n"), 1, 1},
        {Init(vars + "if ($x = 1 and not ($y # 2) or $z <= 3)\nelse\n$x := 1\nend if\n"), 1, 1},
        {Init(vars + "while (%b[$x] >= 0)\n$x := $x .and. 1 .or. .not. 2 mod 3 / 4\nend while\n"), 1, 1},
        // A knob's and a table's declarations set their ranges and sizes
        // when the init callback runs.
        {Init(vars + "declare ui_knob $k (0, 100, 1)\ndeclare ui_table %t[4] (1, 2, 3)\n"), 1, 2},
        {Init(vars + "declare %a[3] := (1, 2, 3)\ndeclare polyphonic $p\ndeclare const $c := 4\n"), 1, 0},
    };
    for (const Case& c : cases) {
        CompiledScript compiled(c.text);
        EXPECT_EQ("", compiled.Error()) << c.text;
        EXPECT_EQ(c.callbacks, compiled.CallbackCount()) << c.text;
        const ScriptCallback* init = compiled.Callback(ScriptCallbackInit);
        // Stops the test if there is no init callback, since the next line reads through the
        // pointer.
        ASSERT_NE(nullptr, init) << c.text;
        EXPECT_EQ(c.initStatements, CompiledScript::Count(init->statements)) << c.text;
    }
}

TEST(ScriptGrammarTest, OperatorsGroupByPrecedence)
{
    // The operands are variables so that nothing folds and the tree keeps the grouping the grammar
    // gave it.
    CompiledScript compiled(Init("declare $x\ndeclare $y\n$x := -$y * -$y\n$x := $y + $y .or. $y\n$x := .not. $y + $y\n"
                                 "if (not $y = 1 and $y = 2)\nend if\n"
                                 "if ($y = 1 or $y = 2 and $y = 3)\nend if\n"));
    ASSERT_EQ("", compiled.Error());
    // The two declarations add no statement, so the five operand trees follow in the order of the
    // text.
    const ScriptStatement* s = compiled.Callback(ScriptCallbackInit)->statements;
    const ScriptExpression* e = s->operands[0];
    // Unary minus binds tighter than *, so both factors are negations; otherwise the first minus
    // would enclose the product.
    EXPECT_EQ(ScriptExpression::Multiply, e->kind);
    EXPECT_EQ(ScriptExpression::Negate, e->a->kind);
    EXPECT_EQ(ScriptExpression::Negate, e->b->kind);
    e = s->next->operands[0];
    // + binds tighter than .or., so the sum is the left operand of the BitOr.
    EXPECT_EQ(ScriptExpression::BitOr, e->kind);
    EXPECT_EQ(ScriptExpression::Add, e->a->kind);
    e = s->next->next->operands[0];
    // .not. takes just the $y next to it: the tree is (.not. $y) + $y and not .not. ($y + $y).
    EXPECT_EQ(ScriptExpression::Add, e->kind);
    EXPECT_EQ(ScriptExpression::BitNot, e->a->kind);
    e = s->next->next->next->operands[0];
    // not reaches over the comparison but ends before and: (not ($y = 1)) and ($y = 2).
    EXPECT_EQ(ScriptExpression::And, e->kind);
    EXPECT_EQ(ScriptExpression::Not, e->a->kind);
    e = s->next->next->next->next->operands[0];
    // and binds tighter than or, so the last two comparisons form the right side of the Or
    // although the or comes first.
    EXPECT_EQ(ScriptExpression::Or, e->kind);
    EXPECT_EQ(ScriptExpression::And, e->b->kind);
}

TEST(ScriptGrammarTest, TheParseStackBoundsTheText)
{
    struct Case {
        std::string text;
        bool overflows;
    };
    // The cases stand in pairs on both sides of the limit. Statements, leading line ends and
    // callbacks stay on the stack until their list ends, so long texts overflow as well as deep
    // ones. 1993 statements fit and 1994 do not. A nested if costs about five times as much: 398
    // levels fit and 399 do not. A change to the grammar's rules or to the stack size moves these
    // numbers.
    const Case cases[] = {
        {Init(Repeat("$x := 1\n", 1993)), false},
        {Init(Repeat("$x := 1\n", 1994)), true},
        {Repeat("\n", 1993) + Init(""), false},
        {Repeat("\n", 1994) + Init("\n"), true},
        {Repeat("on init\nend on\n", 1994), false},
        {Repeat("on init\nend on\n", 1995), true},
        {Init(Repeat("if (1 = 1)\n", 398) + Repeat("end if\n", 398)), false},
        {Init(Repeat("if (1 = 1)\n", 399) + Repeat("end if\n", 399)), true},
    };
    for (const Case& c : cases) {
        CompiledScript compiled(c.text);
        // Taken from the script itself, so the test fixes the message but not the line at which
        // the stack runs out.
        std::string line = std::to_string(compiled.script.errorLine);
        if (c.overflows) {
            EXPECT_EQ("ERROR (line " + line + "): parser stack overflow", compiled.Error());
            EXPECT_EQ(0, compiled.CallbackCount());
        } else {
            // The texts that fit use $x without declaring it or repeat the init callback, so they
            // are held to having no overflow and some callbacks, not to an empty error.
            EXPECT_NE("ERROR (line " + line + "): parser stack overflow", compiled.Error());
            EXPECT_NE(0, compiled.CallbackCount());
        }
    }
}

TEST(ScriptGrammarTest, AByteFrom128EndsTheText)
{
    // After complete callbacks the script compiles without the rest, and
    // says why.
    CompiledScript complete(Init("declare $x\n$x := 1\n") + "\n\xe9 on note\n$x := 2\nend on\n");
    EXPECT_EQ("ERROR (line 6): character not allowed (rest of the script ignored)", complete.Error());
    // The init callback was complete before the byte and survives; the note callback after it is
    // never read.
    EXPECT_EQ(1, complete.CallbackCount());
    EXPECT_EQ(6, complete.script.errorLine);
    // Inside a statement the parser misses its line end.
    CompiledScript inside(Init("declare $x\n$x := 1 \xe9\n"));
    EXPECT_EQ("ERROR (line 3): newline expected", inside.Error());
    EXPECT_EQ(0, inside.CallbackCount());
    // In a literal or a comment it is a character like any other.
    CompiledScript quoted(Init("declare @s\n@s := \"\xe9\" {\xe9}\n"));
    EXPECT_EQ("", quoted.Error());
}

TEST(ScriptGrammarTest, ConditionsKeepOrDropBlocks)
{
    const std::string names = "declare $a\ndeclare $b\ndeclare $c\ndeclare $q\n";
    // The blocks hold one and two assignments, so the count tells which were kept: 1 with X set, 2
    // without it, 3 if both stay.
    const std::string blocks = "USE_CODE_IF(X)\n$a := 1\nEND_USE_CODE\nUSE_CODE_IF_NOT(X)\n$b := 1\n$c := 1\nEND_USE_CODE\n";
    // Without a list both blocks stay; empty lines add no statement.
    CompiledScript multi(Init(names + blocks), true);
    EXPECT_EQ(3, CompiledScript::Count(multi.Callback(ScriptCallbackInit)->statements));
    struct Case {
        std::string before;
        int statements;
        const char* list;
    };
    // Setting X twice lists it once, and resetting Y, which was never set, does no harm. Names are
    // case-sensitive, so x leaves the X blocks as if nothing were set. In the last row the $q
    // assignment stays along with $a, which makes 2.
    const Case cases[] = {
        {"", 2, ""},
        {"SET_CONDITION(X)\n", 1, "X"},
        {"SET_CONDITION(X)\nSET_CONDITION(X)\nRESET_CONDITION(Y)\n", 1, "X"},
        {"SET_CONDITION(x)\n", 2, "x"},
        {"SET_CONDITION(X)\nRESET_CONDITION(X)\n", 2, ""},
        // A block that sets its own condition stays; one dropped still sets.
        {"USE_CODE_IF(Y)\nSET_CONDITION(X)\nEND_USE_CODE\n", 1, "X"},
        {"USE_CODE_IF(X)\nSET_CONDITION(X)\n$q := 1\nEND_USE_CODE\n", 2, "X"},
    };
    for (const Case& c : cases) {
        // A new list for each case, since the compilation fills it with the conditions that are
        // set at the end.
        ScriptStringList list;
        CompiledScript compiled(Init(names + c.before + blocks), false, &list);
        EXPECT_EQ("", compiled.Error()) << c.before;
        // Every empty line of a block is part of it.
        const ScriptStatement* s = compiled.Callback(ScriptCallbackInit)->statements;
        // Counts assignments rather than all statements, so what empty lines inside a block leave
        // in the list does not disturb the result.
        int assignments = 0;
        for (; s != nullptr; s = s->next)
            assignments += s->kind == ScriptStatement::Assignment;
        EXPECT_EQ(c.statements, assignments) << c.before;
        // Hides the outer string of the same name, which the compilation above has already used.
        // The names are joined without a separator, so an X listed twice would read XX and fail.
        std::string names;
        for (const String& name : list)
            names += Text(name);
        EXPECT_EQ(c.list, names) << c.before;
    }
    // A syntax error inside a dropped block is still reported.
    ScriptStringList list;
    CompiledScript dropped(Init("USE_CODE_IF(Z)\n$a = 1\nEND_USE_CODE\n"), false, &list);
    EXPECT_EQ("ERROR (line 3): ':=' expected", dropped.Error());
}

} // namespace
