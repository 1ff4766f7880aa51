// Texts built to break the compiler, each compiled on a thread with a stack
// of 1 MB (less than an audio host's threads may give): what they build must
// be made, walked and freed without deep recursion, and what is too deep for
// the parse must be refused as the parse stack's overflow.

#include "tests/script/ScriptCompileSupport.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

void RunOnSmallStack(const std::function<void()>& work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(0, pthread_attr_init(&attributes));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, 1 << 20));
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)));
    ASSERT_EQ(0, pthread_join(thread, nullptr));
    pthread_attr_destroy(&attributes);
}

struct Outcome {
    std::string error;
    int statements = -1;
    const ScriptStatement* first = nullptr;
};

// Compiles on the small stack, lets the check look at the result there, and
// clears it there too.
void Compile(const std::string& text, const std::function<void(CompiledScript&)>& check,
             ScriptStringList* conditions = nullptr)
{
    RunOnSmallStack([&] {
        CompiledScript compiled(text, false, conditions);
        check(compiled);
        compiled.script.ClearProgram();
        EXPECT_EQ(0, compiled.CallbackCount());
    });
}

const std::string Overflow = "parser stack overflow";

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ScriptHostileCompileTest, DeepNestingOverflowsTheParse)
{
    Compile(Init(Repeat("if (1 = 1)\n", 399) + Repeat("end if\n", 399)), [](CompiledScript& c) {
        EXPECT_TRUE(EndsWith(c.Error(), Overflow)) << c.Error();
        EXPECT_EQ(0, c.CallbackCount());
    });
    Compile(Init(Repeat("$x := 1\n", 1994)), [](CompiledScript& c) { EXPECT_TRUE(EndsWith(c.Error(), Overflow)); });
}

TEST(ScriptHostileCompileTest, AMillionTermSumFoldsOrOverflows)
{
    // Numbers fold as they are read: one node.
    Compile(Init("declare $x\n$x := 1" + Repeat(" + 1", 999999) + "\n"), [](CompiledScript& c) {
        EXPECT_EQ("", c.Error());
        const ScriptStatement* s = c.script.callbacks->statements;
        ASSERT_NE(nullptr, s);
        ASSERT_EQ(ScriptExpression::Constant, s->operands[0]->kind);
        EXPECT_EQ(1000000, s->operands[0]->value);
    });
    // Variables make a tree one level deeper per term: past the parse stack's
    // height it is refused.
    Compile(Init("declare $x\ndeclare $y\n$x := $y" + Repeat("+$y", 999999) + "\n"), [](CompiledScript& c) {
        EXPECT_EQ("ERROR (line 4): parser stack overflow", c.Error());
        EXPECT_EQ(0, c.CallbackCount());
    });
    // As deep as the stack is high still compiles.
    Compile(Init("declare $x\ndeclare $y\n$x := $y" + Repeat("+$y", 999) + "\n"), [](CompiledScript& c) {
        EXPECT_EQ("", c.Error());
        EXPECT_EQ(1000, c.script.callbacks->statements->operands[0]->depth);
    });
    Compile(Init("declare @s\n@s := @s" + Repeat(" & @s", 100000) + "\n"),
            [](CompiledScript& c) { EXPECT_EQ("ERROR (line 3): parser stack overflow", c.Error()); });
}

// The deepest trees the parse accepts are also evaluated on the small
// stack, as a callback on a host's thread would walk them; one level more
// is refused whole.
TEST(ScriptHostileCompileTest, TheDeepestTreesEvaluateOnASmallStack)
{
    Compile(Init("declare $x\ndeclare $y := 1\n$x := $y" + Repeat("+$y", 999) + "\n"), [](CompiledScript& c) {
        ASSERT_EQ("", c.Error());
        const ScriptExpression* sum = c.script.callbacks->statements->operands[0];
        EXPECT_EQ(1000, sum->depth);
        EXPECT_EQ(1000, c.script.EvaluateInteger(sum));
    });
    Compile(Init("declare @s\n@s := \"ab\"" + Repeat(" & \"ab\"", 999) + "\n"), [](CompiledScript& c) {
        ASSERT_EQ("", c.Error());
        const ScriptStringExpression* joined = c.script.callbacks->statements->text;
        EXPECT_EQ(1000, joined->depth);
        char text[ScriptStringExpression::TextLimit + 1];
        c.script.EvaluateString(joined, text);
        EXPECT_EQ(Repeat("ab", 160), text);
    });
    // The report carries the scanner's line when the last level is reduced:
    // the sum's at the line's end, the text's at its last '&'.
    const struct {
        std::string text;
        int line;
    } deeper[] = {{"$x := $y" + Repeat("+$y", 1000), 6}, {"@s := \"ab\"" + Repeat(" & \"ab\"", 1000), 5}};
    for (const auto& d : deeper)
        Compile(Init("declare $x\ndeclare $y\ndeclare @s\n" + d.text + "\n"), [&](CompiledScript& c) {
            EXPECT_EQ("ERROR (line " + std::to_string(d.line) + "): parser stack overflow", c.Error());
            EXPECT_EQ(2, c.script.parseResult);
            EXPECT_EQ(0, c.CallbackCount());
        });
}

// A long callback body as a user writes it: 999 lines inside a loop, the
// first a sum of 1000 variable reads (a tree as deep as the evaluators
// take), every line holding its stack entry until the list ends.
TEST(ScriptHostileCompileTest, ABodyOf999LinesCompiles)
{
    const std::string deepest = "$x := $y" + Repeat("+$y", 999) + "\n";
    Compile("on init\ndeclare $x\ndeclare $y\nend on\non note\nwhile (1 = 1)\n" + deepest +
                Repeat("$x := $y * 2 + $x\n", 998) + "end while\nend on\n",
            [](CompiledScript& c) {
                ASSERT_EQ("", c.Error());
                const ScriptCallback* note = c.Callback(ScriptCallbackNote);
                ASSERT_NE(nullptr, note);
                ASSERT_EQ(ScriptStatement::While, note->statements->kind);
                EXPECT_EQ(999, CompiledScript::Count(note->statements->first));
                EXPECT_EQ(1000, note->statements->first->operands[0]->depth);
            });
}

TEST(ScriptHostileCompileTest, LongListsAreBuiltAndFreedInSteps)
{
    std::string cases;
    for (int i = 0; i < 100000; ++i)
        cases += "case " + std::to_string(i) + "\n$y := 1\n";
    Compile(Init("declare $x\ndeclare $y\nselect ($x)\n" + cases + "end select\n"), [](CompiledScript& c) {
        EXPECT_EQ("", c.Error());
        const ScriptStatement* select = c.script.callbacks->statements;
        ASSERT_EQ(ScriptStatement::Select, select->kind);
        EXPECT_EQ(100000, CompiledScript::Count(select->first));
    });
    // Blocks of 246 lines each, one after the other on their own lines: every
    // block and its line end hold a stack entry, so 1000 of them overflow.
    const std::string block = "USE_CODE_IF(C)\n" + Repeat("$x := 1\n", 244) + "END_USE_CODE";
    Compile(Init(Repeat(block + "\n", 1000)), [](CompiledScript& c) {
        EXPECT_TRUE(EndsWith(c.Error(), Overflow)) << c.Error();
        EXPECT_EQ(0, c.CallbackCount());
    });
    // Joined on one line, 900 of them make one chain of 219,600 statements.
    const std::string joined = "declare $x\n" + Repeat(block + " ", 900) + "\n";
    Compile(Init(joined), [](CompiledScript& c) {
        EXPECT_EQ("", c.Error());
        ASSERT_EQ(1, c.CallbackCount());
        EXPECT_EQ(900 * 244, CompiledScript::Count(c.script.callbacks->statements));
    });
    ScriptStringList conditions;
    Compile(
        Init(joined),
        [](CompiledScript& c) {
            ASSERT_EQ(1, c.CallbackCount());
            EXPECT_EQ(0, CompiledScript::Count(c.script.callbacks->statements));
        },
        &conditions);
    Compile(Init("declare %a[4] := (1" + Repeat(", 1", 999999) + ")\n"), [](CompiledScript& c) {
        EXPECT_EQ("", c.Error());
        EXPECT_EQ(1u, c.script.variables.size());
    });
}

TEST(ScriptHostileCompileTest, AHugeLiteralIsCut)
{
    Compile(Init("declare @s\n@s := \"" + std::string(4 << 20, 'z') + "\"\n"), [](CompiledScript& c) {
        EXPECT_EQ("", c.Error());
        const ScriptStatement* s = c.script.callbacks->statements;
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(std::string(320, 'z'), s->text->text);
    });
}

} // namespace

// Declarations that would take hundreds of megabytes: one script's
// variables may take 16 MB and those of all scripts of a host 256 MB. The
// declaration past a bound ends the compilation with the bound's error, as
// a syntax error ends it, and a program that goes gives its memory back.
TEST(ScriptHostileCompileTest, VariableMemoryIsBoundedPerScriptAndPerHost)
{
    auto arrays = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "declare !s" + std::to_string(i) + "[512]\n";
        return Init(text) + "on note\n!s0[1] := \"x\"\nend on\n";
    };
    {
        CompiledScript whole(arrays(1990));
        EXPECT_TRUE(EndsWith(whole.Error(), "): script variables may not take more than 16 MB")) << whole.Error();
        EXPECT_EQ(0, whole.CallbackCount()) << "the program is discarded";
        EXPECT_LE(whole.script.GetVariableMemory(), Script::VariableMemoryLimit);
        EXPECT_GT(whole.script.GetVariableMemory(), Script::VariableMemoryLimit * 9 / 10);
        EXPECT_EQ(whole.script.GetVariableMemory(), whole.host.scriptVariableMemory.load());
    }

    // Scripts of 100 arrays (just under 16 MB) on one host: 16 of them fit,
    // the 17th passes the host's bound; once one program goes, it compiles.
    ScriptTestHost host;
    std::vector<std::unique_ptr<Script>> scripts;
    const std::string text = arrays(100);
    auto compile = [&](Script& script) {
        script.Bind(&host, 0, 0);
        script.ClearProgram();
        script.Compile(text.c_str());
        return Text(script.errorText);
    };
    for (int i = 0; i < 16; ++i) {
        scripts.push_back(std::make_unique<Script>());
        ASSERT_EQ("", compile(*scripts.back())) << i;
    }
    EXPECT_LE(host.scriptVariableMemory.load(), ScriptHost::VariableMemoryLimit);
    Script extra;
    EXPECT_TRUE(EndsWith(compile(extra), "): the variables of all scripts may not take more than 256 MB"))
        << Text(extra.errorText);
    EXPECT_EQ(nullptr, extra.callbacks);
    scripts[3]->ClearProgram();
    EXPECT_EQ("", compile(extra));
    EXPECT_NE(nullptr, extra.callbacks);
    extra.ClearProgram();
    scripts.clear();
    EXPECT_EQ(0, host.scriptVariableMemory.load()) << "every program gave its memory back";
}
