// Every compile-time message of the Script's own builders, of the scanner's
// refusal, of the parser's general errors, of the predefined names and of
// the declarations, once each, with the exact texts and lines kept; the
// error rules of each callback kind; the warning that stays the first.

#include "tests/script/ScriptCompileSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Diagnostic {
    std::string text;
    bool multi;
    std::string error;
    int32_t errorLine;
    std::string warning;
    int32_t warningLine;
};

void Check(const Diagnostic& d)
{
    CompiledScript c(d.text, d.multi);
    // Lines stay from an earlier compilation; this Script had none.
    EXPECT_EQ(d.error.empty() ? "" : "ERROR (line " + std::to_string(d.errorLine) + "): " + d.error, c.Error())
        << d.text;
    EXPECT_EQ(d.errorLine, c.script.errorLine) << d.text;
    EXPECT_EQ(d.warning.empty() ? "" : "WARNING (line " + std::to_string(d.warningLine) + "): " + d.warning,
              Text(c.script.warningText))
        << d.text;
    EXPECT_EQ(d.warningLine, c.script.warningLine) << d.text;
    // Checked after failed compilations as well: no name may be left pending in the lexer, however
    // early the parse ended.
    EXPECT_EQ(0u, c.host.lexer.PendingNameCount()) << d.text;
}

TEST(ScriptDiagnosticsTest, EachMessageOnceWithItsLine)
{
    const std::string controls = "on init\ndeclare ui_label $l (1, 1)\ndeclare polyphonic $p\nend on\n";
    const Diagnostic cases[] = {
        // Callbacks, case branches and functions.
        {"on release\nend on\n", true, "callback typpe not allowed in this context", 1, "", 0},
        {"\non midi_in\nend on\n", false, "callback type not allowed in this context", 2, "", 0},
        {"on init\nend on\non init\nend on\n", false, "callback already defined", 3, "", 0},
        {controls + "on ui_control($k)\nend on\n", false, "variable \"$k\" was not declared", 5, "", 0},
        {controls + "on ui_control($p)\nend on\n", false, "polyphonic variable not allowed in this callback!", 5, "",
         0},
        {controls + "on ui_control($l)\nend on\n", false, "variable \"$l\" is no UI control", 5, "", 0},
        {controls + "on ui_control(%CC)\nend on\n", false, "variable \"%CC\" was not declared", 5, "", 0},
        {controls + "on ui_control($EVENT_ID)\nend on\n", false, "variable \"$EVENT_ID\" was not declared", 5, "",
         0},
        {"on init\ndeclare polyphonic $p\nend on\non controller\nif ($p = 1)\nend if\nend on\n", false,
         "polyphonic variable not allowed in this callback!", 5, "", 0},
        {Init("declare @s\n@s := @t\n"), false, "variable \"@t\" was not declared", 3, "", 0},
        {Init("declare $v\nselect ($v)\ncase $v\ncase 1\nend select\n"), false,
         "case branch needs constant value(s)!", 5, "", 0},
        {"function f()\nend function\n", false, "functions are disabled at the moment!", 1, "", 0},
        {"function f($x, $x)\nend function\n", false, "argument not allowed", 1, "", 0},
        // The scanner's refusal of a byte from 128 up.
        {"on init\nend on\n\n\xC4\n", false, "character not allowed (rest of the script ignored)", 4, "", 0},
        // The parser's own messages.
        {"\nx\n", false, "parse error", 2, "", 0},
        {Init(Repeat("$x := 1\n", 1994)), false, "parser stack overflow", 1996, "", 0},
        // Predefined names.
        {Init("declare $y\n$y := $z\n"), false, "variable \"$z\" was not declared", 3, "", 0},
        {Init("if ($NUM_GROUPS = 0)\nend if\n"), true, "variable \"$NUM_GROUPS\" may only be used in an instrument script!",
         2, "", 0},
        {Init("if (%SLOT_TYPE[0] = 0)\nend if\n"), false,
         "variable \"%SLOT_TYPE\" may only be used in a multi script!", 2, "", 0},
        {Init("if ($RPN_VALUE = 0)\nend if\n"), false, "variable \"$RPN_VALUE\" may only be used in a rpn / nrpn callback!",
         2, "", 0},
        {Init("if ($MIDI_BYTE_1 = 0)\nend if\n"), true,
         "variable \"$MIDI_BYTE_1\" may only be used in a midi_in callback!", 2, "", 0},
        {"on controller\nif ($EVENT_NOTE = 0)\nend if\nend on\n", false,
         "variable \"$EVENT_NOTE\" may only be used in a note or release callback!", 2, "", 0},
        {"on note\nif (%CC_TOUCHED[1] = 0)\nend if\nend on\n", false,
         "variable \"%CC_TOUCHED\" may only be used in a controller callback!", 2, "", 0},
        {Init("if (%CC[1] = 0)\nend if\n"), false, "variable \"%CC\" may not be used in an init callback!", 2, "", 0},
        {Init("declare $EVENT_ID\n"), false, "built-in variable \"$EVENT_ID\" cannot be declared", 3, "", 0},
        {Init("declare const $ALL_GROUPS := 1\n"), false, "built-in variable \"$ALL_GROUPS\" cannot be declared", 3,
         "", 0},
        // Declarations.
        {"on note\ndeclare $x\nend on\n", false, "variables may only be declared inside an init callback!", 3, "", 0},
        {Init("declare $n\ndeclare %a[$n]\n"), false, "constant value expected for array size!", 4, "", 0},
        {Init("declare $n\ndeclare $m := $n\n"), false, "constant value(s) expected for variable initializer(s)!", 4,
         "", 0},
        {Init("declare $Vol\ndeclare $vol\n"), false, "variable \"$vol\" has been declared already", 4, "", 0},
        {Init("declare polyphonic $p\ndeclare $P\n"), false, "polyphonic variable not allowed in this callback!", 4, "",
         0},
        {Init("declare $k\ndeclare ui_knob $K (0, 1, 1)\n"), false, "variable name already declared!", 4, "", 0},
        {Init("declare %a[0]\n"), false, "array must have at least 1 cell", 3, "", 0},
        {Init("declare !s[513]\n"), false, "array variables may not have more than 512 cells", 3, "", 0},
        {Init("declare %a[512]\n"), false, "", 0, "", 0},
        {Init("declare %a[2] := (1, 2, 3)\n"), false, "", 0,
         "SCRIPT WARNING: too many array initializers (will be ignored)! Line: 2, Program: 0", 3},
        {Init("declare %a[2] := (1, 2, 3)\n"), true, "", 0,
         "SCRIPT WARNING: too many array initializers (will be ignored)! Line: 2, Program: -1", 3},
    };
    for (const Diagnostic& d : cases)
        Check(d);
}

TEST(ScriptDiagnosticsTest, TheFirstWarningAndTheLastErrorStay)
{
    Check({Init("\ndeclare %a[1] := (1, 2)\ndeclare %b[1] := (1, 2)\ndeclare $x\ndeclare $x\n"
                "declare %c[1] := (1, 2)\ndeclare $y\ndeclare $y\n"),
           false, "variable \"$y\" has been declared already", 10,
           "SCRIPT WARNING: too many array initializers (will be ignored)! Line: 3, Program: 0", 4});
    // Directly: three of each.
    CompiledScript c("on init\nend on\n");
    // The calls alternate, so an error between two warnings, or a warning between two errors, must
    // not change which one is kept.
    c.script.ReportWarning("first");
    c.script.ReportWarning("second");
    c.script.ReportError("one");
    c.script.ReportError("two");
    c.script.ReportWarning("third");
    c.script.ReportError("three");
    EXPECT_EQ("WARNING (line 0): first", Text(c.script.warningText));
    EXPECT_EQ("ERROR (line 0): three", c.Error());
    // Clearing empties the texts; the lines stay.
    c.script.errorLine = 9;
    c.script.warningLine = 8;
    c.script.ClearProgram();
    EXPECT_EQ("", c.Error());
    EXPECT_EQ("", Text(c.script.warningText));
    EXPECT_EQ(9, c.script.errorLine);
    EXPECT_EQ(8, c.script.warningLine);
}

// The messages of builders whose productions join the grammar with the
// built-in commands: reached by calling the builders as those productions
// will, outside a compilation (line 0).
TEST(ScriptDiagnosticsTest, BuildersOfTheCommandsToComeReportTheirMessages)
{
    CompiledScript c(Init("declare $x\ndeclare %a[3]\n"));
    ASSERT_EQ("", c.Error());
    Script& s = c.script;
    // Compares the message and then empties it. Otherwise the next expectation could pass on an
    // older message, since a call that reports nothing leaves the text as it was.
    auto expect = [&](const std::string& message) {
        EXPECT_EQ("ERROR (line 0): " + message, c.Error());
        s.errorText = String();
    };
    // The builders go by this kind when they decide which predefined names are allowed: under the
    // controller kind %CC_TOUCHED is accepted, while %EVENT_PAR, %GROUPS_AFFECTED and
    // %SLOTS_AFFECTED are refused.
    s.currentCallbackKind = ScriptCallbackController;
    EXPECT_EQ(nullptr, s.BuildParameter("%a", 0));
    expect("argument type not allowed");
    // Passing true asks for a ref argument, which has to be a variable the script declared, so
    // both a predefined array and a predefined plain variable are refused.
    EXPECT_EQ(nullptr, s.BuildVariableRead("%CC", nullptr, true));
    expect("non-user-defined variables are not allowed as ref arguments");
    EXPECT_EQ(nullptr, s.BuildVariableRead("$ALL_EVENTS", nullptr, true));
    expect("non-user-defined variables are not allowed as ref arguments");
    // On refusal BuildSearch returns the constant 0, where the two builders above returned null,
    // so its caller still has a node to go on with.
    const ScriptExpression* e = s.BuildSearch("$x", s.BuildConstant(1));
    expect("variable \"$x\" is no array");
    EXPECT_EQ(ScriptExpression::Constant, e->kind);
    EXPECT_EQ(0, e->value);
    s.BuildSearch("%nothing", s.BuildConstant(1));
    expect("variable \"%nothing\" was not declared");
    s.BuildSearch("%KEY_DOWN", s.BuildConstant(60));
    expect("search() not allowed on this variable!");
    s.BuildSearch("%EVENT_PAR", s.BuildConstant(1));
    expect("%EVENT_PAR may only be used within an on note / on release callback!");
    s.BuildSearch("%GROUPS_AFFECTED", s.BuildConstant(1));
    expect("%GROUPS_AFFECTED may only be used within an on note / on release callback!");
    s.BuildNumElements("%SLOTS_AFFECTED");
    expect("%SLOTS_AFFECTED may only be used within an on midi_in callback!");
    s.BuildNumElements("$EVENT_NOTE");
    expect("variable \"$EVENT_NOTE\" is no array type!");
    s.BuildNumElements("$x");
    expect("variable \"$x\" is no array");
    // Accepted: a search node over the array, the cell counts as constants.
    e = s.BuildSearch("%CC_TOUCHED", s.BuildConstant(1));
    EXPECT_EQ(ScriptExpression::Search, e->kind);
    EXPECT_EQ(1, e->value);
    EXPECT_EQ(128, s.BuildNumElements("%KEY_DOWN")->value);
    EXPECT_EQ(64, s.BuildNumElements("%SLOT_TYPE")->value);
    // User names ignore case here too, so %A finds the script's own %a with its 3 cells.
    EXPECT_EQ(3, s.BuildNumElements("%A")->value);
    // Two names refused above become acceptable under the note kind. The length of
    // %GROUPS_AFFECTED is then a ListLength node, unlike the counts before it, which are
    // constants.
    s.currentCallbackKind = ScriptCallbackNote;
    e = s.BuildNumElements("%GROUPS_AFFECTED");
    EXPECT_EQ(ScriptExpression::ListLength, e->kind);
    EXPECT_EQ(7, e->value);
    EXPECT_EQ(ScriptExpression::Search, s.BuildSearch("%EVENT_PAR", s.BuildConstant(1))->kind);
    // The last refusal's message was emptied by expect, so this covers the accepted calls made
    // since.
    EXPECT_EQ("", c.Error());
    // The nodes built outside a compilation are freed as a syntax error
    // frees a compilation's nodes.
    s.DeleteCallbacks();
    s.ReportParseError("done");
}

TEST(ScriptDiagnosticsTest, EveryCallbackKindStopsAtItsErrorRules)
{
    // The flag is true for midi_in because that callback is refused outside a multi script. The $k
    // of ui_control is declared nowhere, which does not matter: the syntax error is the message
    // that stays.
    const struct {
        const char* head;
        bool multi;
    } kinds[] = {{"note", false},    {"release", false}, {"controller", false}, {"ui_control($k)", false},
                 {"init", false},    {"midi_in", true},  {"rpn", false},        {"nrpn", false}};
    for (const auto& k : kinds) {
        const std::string on = std::string("on ") + k.head;
        const struct {
            std::string text;
            const char* error;
            int32_t line;
        } rules[] = {
            {on + " end on\n", "statement(s) expected", 1},
            {on + "\n\n", "'end on' expected", 3},
            {on + "\n\nend if\n", "'end on' expected", 3},
            {on + "\n\nend on x\n", "newline expected", 3},
        };
        for (const auto& r : rules) {
            CompiledScript c(r.text, k.multi);
            EXPECT_EQ("ERROR (line " + std::to_string(r.line) + "): " + r.error, c.Error()) << r.text;
            EXPECT_EQ(r.line, c.script.errorLine) << r.text;
            // However far the callback had been parsed, a syntax error gives result 1 and leaves
            // no callback behind, not even an incomplete one.
            EXPECT_EQ(1, c.script.parseResult) << r.text;
            EXPECT_EQ(0, c.CallbackCount()) << r.text;
        }
    }
}

TEST(ScriptDiagnosticsTest, ParseResultsTellHowTheParseEnded)
{
    // A result of 0 means the text was parsed to its end, 1 a syntax error and 2 an overflow. In
    // the second script $x stands alone, which is no statement.
    EXPECT_EQ(0, CompiledScript("on init\nend on\n").script.parseResult);
    EXPECT_EQ(1, CompiledScript("on init\n$x\nend on\n").script.parseResult);
    // Nesting is not needed to overflow the stack: 1994 plain statements in a row do it, so the
    // length of a callback is bounded as well.
    EXPECT_EQ(2, CompiledScript(Init(Repeat("$x := 1\n", 1994))).script.parseResult);
    // Brackets nested deeper than the stack is high, and a tree deeper than
    // the evaluators take, are the same overflow.
    EXPECT_EQ(2, CompiledScript(Init("declare $y\n$y := " + Repeat("(", 2001) + "$y" + Repeat(")", 2001) + "\n"))
                     .script.parseResult);
    // Each sum is an operand of the next one, so 1000 additions make a tree about 1000 levels deep
    // without a single bracket.
    EXPECT_EQ(2, CompiledScript(Init("declare $y\n$y := $y" + Repeat("+$y", 1000) + "\n")).script.parseResult);
}

TEST(ScriptDiagnosticsTest, CaseBodiesLeadOnToTheNextCaseAndPastTheSelect)
{
    // Where a list of statements ends, next is null and continuation says where to go on. Here $v
    // := 1 ends the first body and leads to case 2 to 3, and $v := 2 ends the second and leads to
    // $v := 3.
    CompiledScript c(Init("declare $v\nselect ($v)\ncase 1\n$v := 1\ncase 2 to 3\n$v := 2\nend select\n$v := 3\n"));
    ASSERT_EQ("", c.Error());
    // A plain declaration leaves no statement, so the select is the first one in the list.
    const ScriptStatement* select = c.script.callbacks->statements;
    ASSERT_EQ(ScriptStatement::Select, select->kind);
    const ScriptStatement* after = select->next;
    ASSERT_NE(nullptr, after);
    const ScriptStatement* first = select->first;
    const ScriptStatement* second = first->next;
    ASSERT_NE(nullptr, second);
    ASSERT_EQ(nullptr, second->next);
    EXPECT_EQ(second, first->first->continuation) << "the first body leads to the next case";
    EXPECT_EQ(after, second->first->continuation) << "the last body leads past the select";
    EXPECT_EQ(after, second->continuation);
    // The first case has a next and therefore no continuation. The closing assignment has neither,
    // which marks the end of the callback.
    EXPECT_EQ(nullptr, first->continuation);
    EXPECT_EQ(nullptr, after->continuation);
}

} // namespace
