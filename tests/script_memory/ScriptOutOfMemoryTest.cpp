#include "tests/script/ScriptCompileSupport.h"
#include "tests/support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

bool LockIsFree(ScriptLexer& lexer)
{
    bool free = false;
    std::thread other([&] {
        free = lexer.lock.TryEnter();
        if (free)
            lexer.lock.Leave();
    });
    other.join();
    return free;
}

// Every allocation of a compilation fails in turn: the scanner's, which end
// the text, and the builders', which leave the compilation by the exception.
// Whatever the failure did to that compilation, the scanner's lock is free afterwards and the
// next compilation with the same scanner gives what a first one gives.
TEST(ScriptOutOfMemoryTest, AFailedAllocationLeavesTheScannerReadyForTheNextText)
{
    const std::string texts[] = {
        Init("declare $a\n$a := $a + 1\nif ($a > 2)\n$a := 0\nend if\n") +
            "on note\nwhile ($a < 4)\n$a := $a + 1\nend while\nend on\n",
        Init("$a := (1 + \n"),
        // A literal and an initialiser list on the parser's stack while the
        // builders allocate: they are the parser's to free.
        Init("declare @s\ndeclare !t[2]\n@s := \"a literal\" & \"b\" & 1 + 2\n!t[1] := @s & \"c\"\n"
             "declare %a[3] := (1, 2 * 3, 4 - 5)\n") +
            "on note\nif (1 = 1 and not (2 < 3) or 4 # 5)\n@s := \"d\" & -(6 mod 7)\nend if\nend on\n",
        Init("declare $a\n$a := \"not an integer\"\n"),
    };
    for (const std::string& text : texts) {
        CompiledScript fresh(text);
        for (long n = 0;; ++n) {
            ScriptTestHost host;
            {
                Script failing;
                BindScript(failing, host, false);
                failing.ClearProgram();
                FailAllocationAfter(n);
                try {
                    failing.Compile(text.c_str());
                } catch (const std::bad_alloc&) {
                }
                FailAllocationAfter(-1);
            }
            bool reached = AllocationFailed();
            ASSERT_TRUE(LockIsFree(host.lexer)) << "allocation " << n << " of\n" << text;
            EXPECT_EQ(0u, host.lexer.PendingNameCount());
            Script next;
            BindScript(next, host, false);
            next.ClearProgram();
            EXPECT_EQ(0, next.Compile(text.c_str()));
            EXPECT_EQ(fresh.Error(), Text(next.errorText)) << "allocation " << n << " of\n" << text;
            int callbacks = 0;
            for (const ScriptCallback* c = next.callbacks; c != nullptr; c = c->next)
                ++callbacks;
            EXPECT_EQ(fresh.CallbackCount(), callbacks) << "allocation " << n << " of\n" << text;
            if (!reached)
                break;
        }
    }
}

// The declarations and the callback heads that name a control take every
// failed allocation as the other builders do: the compilation ends without
// an exception, and the next one gives what a first one gives.
TEST(ScriptOutOfMemoryTest, DeclarationsAndControlHeadsEndTheCompilationWithoutThrowing)
{
    const std::string text = "on init\ndeclare $a := 1\ndeclare %b[3] := (1, 2, 3)\ndeclare const $c := 2\n"
                             "declare polyphonic $p\ndeclare !t[2]\ndeclare @s\ndeclare ui_knob $k (0, 100, 1)\n"
                             "declare %b[2]\nend on\non ui_control ($k)\nend on\non ui_control ($a)\nend on\n"
                             "on ui_control ($q)\nend on\n";
    CompiledScript fresh(text);
    ASSERT_NE("", fresh.Error());
    for (long n = 0;; ++n) {
        ScriptTestHost host;
        {
            Script failing;
            BindScript(failing, host, false);
            failing.ClearProgram();
            FailAllocationAfter(n);
            EXPECT_NO_THROW(failing.Compile(text.c_str())) << "allocation " << n;
            FailAllocationAfter(-1);
        }
        bool reached = AllocationFailed();
        Script next;
        BindScript(next, host, false);
        next.ClearProgram();
        EXPECT_EQ(0, next.Compile(text.c_str()));
        EXPECT_EQ(fresh.Error(), Text(next.errorText)) << "allocation " << n;
        if (!reached)
            break;
    }
}

// The builders that look names up take a failed allocation of the lookup
// (a long name's lower-case copy) or of their report as they take their
// own: the compilation ends, nothing is thrown into the parser.
TEST(ScriptOutOfMemoryTest, BuildersThatLookNamesUpDoNotThrow)
{
    const std::string array = "%an_array_with_a_long_name";
    const std::string integer = "$an_integer_with_a_long_name";
    const std::string text = "@a_string_with_a_long_name";
    CompiledScript declared(Init("declare " + array + "[3]\ndeclare " + integer + "\ndeclare " + text +
                                 "\ndeclare !texts_with_a_long_name[2]\n"));
    ASSERT_EQ("", declared.Error());
    Script& s = declared.script;
    s.DeleteCallbacks();
    const std::string missing = "%no_array_of_that_long_name";
    const struct {
        const char* name;
        std::function<void()> build;
    } builders[] = {
        {"search", [&] { s.BuildSearch(array.c_str(), s.BuildConstant(1)); }},
        {"search of an undeclared array", [&] { s.BuildSearch(missing.c_str(), s.BuildConstant(1)); }},
        {"search of a list", [&] { s.BuildSearch("%GROUPS_AFFECTED", s.BuildConstant(1)); }},
        {"num_elements", [&] { s.BuildNumElements(array.c_str()); }},
        {"num_elements of an undeclared array", [&] { s.BuildNumElements(missing.c_str()); }},
        {"num_elements of a list", [&] { s.BuildNumElements("%GROUPS_AFFECTED"); }},
        {"assignment", [&] { s.BuildCommand('a', integer.c_str(), nullptr, s.BuildConstant(1)); }},
        {"element assignment", [&] { s.BuildCommand('a', array.c_str(), s.BuildConstant(0), s.BuildConstant(1)); }},
        {"inc of an undeclared name", [&] { s.BuildCommand('i', missing.c_str(), nullptr, nullptr); }},
        {"_read_persistent_var", [&] { s.BuildCommand('v', integer.c_str(), nullptr, nullptr); }},
        {"string assignment", [&] { s.BuildStringAssignment(text.c_str(), nullptr, nullptr); }},
        {"string read", [&] { s.ResolveVariable("!texts_with_a_long_name", s.BuildConstant(0)); }},
        {"integer read", [&] { s.BuildVariableRead(integer.c_str(), nullptr, false); }},
        {"array_equal", [&] { s.BuildArrayEqual(array.c_str(), missing.c_str()); }},
        {"make_persistent", [&] { s.BuildCommand('P', integer.c_str(), nullptr, nullptr); }},
    };
    for (const auto& b : builders) {
        for (long n = 0;; ++n) {
            s.currentCallbackKind = ScriptCallbackNote;
            if (std::string(b.name) == "_read_persistent_var" || std::string(b.name) == "make_persistent")
                s.currentCallbackKind = ScriptCallbackInit;
            FailAllocationAfter(n);
            EXPECT_NO_THROW(b.build()) << b.name << ", allocation " << n;
            FailAllocationAfter(-1);
            bool reached = AllocationFailed();
            // What was built outside a compilation is freed as a syntax
            // error frees a compilation's nodes.
            s.ReportParseError("done");
            s.errorText = String();
            if (!reached)
                break;
        }
    }
}

// A token as scanned; the literal's text is kept as the scanner handed it
// out, so that collecting tokens allocates nothing of its own.
struct Token {
    int code;
    int32_t number;
    std::unique_ptr<char[]> literal;
    int32_t line;
};

bool Same(const std::vector<Token>& a, const std::vector<Token>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].code != b[i].code || a[i].number != b[i].number || a[i].line != b[i].line ||
            (a[i].literal == nullptr) != (b[i].literal == nullptr) ||
            (a[i].literal != nullptr && std::strcmp(a[i].literal.get(), b[i].literal.get()) != 0))
            return false;
    }
    return true;
}

// Scans a whole text into tokens (room for 64 made beforehand); false when
// the scan failed.
bool Scan(ScriptLexer& lexer, const std::string& text, std::vector<Token>& tokens)
{
    tokens.clear();
    lexer.Begin(text.c_str());
    TokenValue value;
    while (int code = lexer.NextToken(&value)) {
        Token token{code, 0, nullptr, lexer.lineNumber};
        if (code == ScriptLexer::StringToken)
            token.literal.reset(value.text);
        else if (code == ScriptLexer::NumberToken)
            token.number = value.number;
        tokens.push_back(std::move(token));
    }
    lexer.DiscardPendingNames();
    return !lexer.Failed();
}

// The scanner's own allocations (names, a literal growing, the literal
// handed out) fail in turn: the scan ends there as a failure, without an
// exception, and the same scanner then reads the next text as a new one does.
TEST(ScriptOutOfMemoryTest, AScanThatRunsOutOfMemoryEndsAndTheNextStartsClean)
{
    const std::string text = "on init\ndeclare $" + std::string(40000, 'n') + "\n@s := \"" +
                             std::string(3000, 'x') + "\" & $k\n{ a comment }\n%t[0FFh] := 12\nend on\n";
    ScriptLexer reference;
    std::vector<Token> expected;
    expected.reserve(64);
    ASSERT_TRUE(Scan(reference, text, expected));
    ScriptLexer lexer;
    std::vector<Token> tokens;
    tokens.reserve(64);
    for (long n = 0;; ++n) {
        FailAllocationAfter(n);
        bool completed = false;
        EXPECT_NO_THROW(completed = Scan(lexer, text, tokens)) << "allocation " << n;
        FailAllocationAfter(-1);
        bool reached = AllocationFailed();
        EXPECT_EQ(!reached, completed) << "allocation " << n;
        ASSERT_TRUE(Scan(lexer, text, tokens)) << "allocation " << n;
        EXPECT_TRUE(Same(expected, tokens)) << "allocation " << n;
        if (!reached)
            break;
    }
}

} // namespace

namespace {

// A label's text or a menu that finds no memory to grow keeps what it had,
// answers false, and leaves no write open: a reader copies at once, and the
// next write that finds memory goes through.
TEST(ScriptOutOfMemoryTest, ControlTextsAndMenusWithoutMemoryKeepWhatTheyHad)
{
    const std::string line(300, 'x');
    ScriptControlText text;
    ASSERT_TRUE(text.Assign(line.c_str()));
    FailAllocationAfter(0);
    const bool appended = text.Append(line.c_str(), line.size());
    FailAllocationAfter(-1);
    EXPECT_TRUE(AllocationFailed());
    EXPECT_FALSE(appended);
    std::string copy;
    std::thread reader([&] { copy = Text(text.Copy()); });
    reader.join();
    EXPECT_EQ(line, copy);
    ASSERT_TRUE(text.Append(line.c_str(), line.size()));
    EXPECT_EQ(line + line, Text(text.Copy()));

    ScriptMenuEntries menu;
    for (int32_t i = 0; i < 16; ++i)
        ASSERT_TRUE(menu.Append("entry", i));
    FailAllocationAfter(0);
    const bool added = menu.Append("one more", 16);
    FailAllocationAfter(-1);
    EXPECT_TRUE(AllocationFailed()) << "the 17th entry needs a new segment";
    EXPECT_FALSE(added);
    EXPECT_EQ(16, menu.Count());
    ASSERT_TRUE(menu.Append("one more", 16));
    EXPECT_EQ("one more", Text(menu.Text(16)));
}

} // namespace
