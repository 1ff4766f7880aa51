// Expressions: folding over constants and evaluation at run time give the
// same 32-bit answers, the operands' types decide the node, conditions
// short-circuit, texts are cut at 320 characters, and the built-in
// functions ask the engine what they need.

#include "script/ScriptVariableStorage.h"
#include "tests/script/ScriptCompileSupport.h"
#include "tests/script/ScriptExpressionSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using E = ScriptExpression;

// Builds expression trees by calling a Script's builders through an ExpressionBench, then checks
// the node kind, the folded value and the value at evaluation. A root is either given to Keep,
// which hands it to the bench for freeing, or passed to the bench's Evaluate or Holds, which keep
// it themselves; taking both ways would delete it twice. Engine answers and warnings pass through
// the bench's host, whose status text and counters the tests set and read. One test takes its
// trees from compiled text instead.
struct BinaryCase {
    char code;
    int32_t a;
    int32_t b;
    int32_t expected;
};

// The operators' edge cases, folded and at run time alike.
TEST(ScriptExpressionTest, OperatorsFoldAndEvaluateAlike)
{
    // Division and remainder by zero give 0, quotients round toward zero and a remainder takes the
    // sign of the dividend. Shift counts use their low five bits: 33 acts as 1, so 1 becomes 2,
    // and -1 acts as 31, so INT_MIN shifted right leaves -1. Sums and products wrap, as 65536 *
    // 65536 does to 0.
    const BinaryCase integers[] = {
        {'/', 7, 0, 0},
        {'m', 7, 0, 0},
        {'/', -7, 2, -3},
        {'m', -7, 2, -1},
        {'m', 7, -2, 1},
        {'/', INT_MIN, -1, INT_MIN},
        {'m', INT_MIN, -1, 0},
        {'L', 1, 33, 2},
        {'L', 1, 31, INT_MIN},
        {'R', -8, 1, -4},
        {'R', -1, 40, -1},
        {'R', INT_MIN, -1, -1},
        {'+', INT_MAX, 1, INT_MIN},
        {'-', INT_MIN, 1, INT_MAX},
        {'*', 65536, 65536, 0},
        {'*', -3, 5, -15},
        {'o', 12, 3, 15},
        {'a', 12, 6, 4},
    };
    for (const BinaryCase& c : integers) {
        SCOPED_TRACE(std::string(1, c.code) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        ExpressionBench bench;
        ScriptExpression* folded = bench.Keep(bench.Binary(c.code, bench.C(c.a), bench.C(c.b)));
        // The kind is asserted before the value is read, since a node that did not fold has no
        // meaningful value to compare.
        ASSERT_EQ(E::Constant, folded->kind);
        EXPECT_EQ(c.expected, folded->value);
        // Hidden leaves are random draws over a single value, which no builder folds, so the same
        // operands now reach the operator at evaluation. This root is not kept here because
        // Evaluate keeps it.
        ScriptExpression* late = bench.Binary(c.code, bench.Hidden(c.a), bench.Hidden(c.b));
        EXPECT_NE(E::Constant, late->kind);
        EXPECT_EQ(c.expected, bench.Evaluate(late));
    }
    // Comparisons must be signed and must not subtract: INT_MIN - INT_MAX wraps to 1, which would
    // make INT_MIN look the greater.
    const BinaryCase comparisons[] = {
        {'<', -1, 0, 1}, {'<', 0, 0, 0}, {'>', INT_MIN, INT_MAX, 0}, {'l', 3, 3, 1},
        {'g', 2, 3, 0},  {'=', 4, 4, 1}, {'#', 4, 4, 0},             {'#', INT_MIN, INT_MAX, 1},
    };
    for (const BinaryCase& c : comparisons) {
        SCOPED_TRACE(std::string(1, c.code) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        ExpressionBench bench;
        // Kept here and then evaluated on the script directly at the end of the loop, because the
        // bench's Evaluate would record the same root a second time.
        ScriptExpression* folded = bench.Keep(bench.Binary(c.code, bench.C(c.a), bench.C(c.b)));
        ASSERT_EQ(E::Truth, folded->kind);
        EXPECT_EQ(c.expected, folded->value);
        EXPECT_EQ(c.expected == 1, bench.Holds(bench.Binary(c.code, bench.Hidden(c.a), bench.Hidden(c.b))));
        // A condition is no integer.
        EXPECT_EQ(0, bench.script.EvaluateInteger(folded));
    }
    struct UnaryCase {
        char code;
        int32_t v;
        int32_t expected;
    };
    // INT_MIN has no positive counterpart, so 'A' and '-' leave it as it is. 'l' keeps the low
    // seven bits, 300 - 2 * 128 = 44, and 'm' the seven above them, 300 / 128 = 2; for -1 those
    // are all set, which is 127. 'B' sets the top bit: 5 becomes -2147483648 + 5 = -2147483643,
    // and -1 has it already.
    const UnaryCase unary[] = {
        {'A', INT_MIN, INT_MIN}, {'-', INT_MIN, INT_MIN}, {'A', -5, 5},   {'n', 0, -1},
        {'l', 300, 44},          {'m', 300, 2},           {'m', -1, 127}, {'B', 5, -2147483643},
        {'B', -1, -1},
    };
    for (const UnaryCase& c : unary) {
        SCOPED_TRACE(std::string(1, c.code) + " " + std::to_string(c.v));
        ExpressionBench bench;
        ScriptExpression* folded = bench.Keep(bench.Unary(c.code, bench.C(c.v)));
        ASSERT_EQ(E::Constant, folded->kind);
        EXPECT_EQ(c.expected, folded->value);
        EXPECT_EQ(c.expected, bench.Evaluate(bench.Unary(c.code, bench.Hidden(c.v))));
    }
}

// Checks which node a builder returns for integer, condition and run-time operands. Operands of
// the wrong type give a Misfit node rather than a null, so a tree can still be built on top of it
// and evaluated.
TEST(ScriptExpressionTest, TheOperandsDecideTheNode)
{
    ExpressionBench bench;
    // No compilation is running that would set the callback kind, so the test puts the script into
    // the init callback by hand before it declares.
    bench.script.currentCallbackKind = ScriptCallbackInit;
    bench.script.DeclareVariable("$x", 'i', nullptr, nullptr);
    // Each call builds a new read node. The trees are freed separately, so one leaf shared between
    // two of them would be deleted twice.
    auto variable = [&] { return bench.script.BuildVariableRead("$x", nullptr, false); };
    // Compares two constants, so it folds at once: truth(1) is a true condition and truth(2) a
    // false one.
    auto truth = [&](int32_t a) { return bench.Binary('=', bench.C(a), bench.C(1)); };
    struct Case {
        const char* name;
        ScriptExpression* node;
        int32_t kind;
        int32_t value;
    };
    // A constant on one side is not enough to fold: $x * 0 stays a Multiply although its value is
    // known. Random and change_time_with_pitch stay nodes even over constants, as their answers
    // belong to run time. in_range does not swap its bounds, so 5 is not within 10 to 1.
    const Case cases[] = {
        {"$x * 0", bench.Binary('*', variable(), bench.C(0)), E::Multiply, 0},
        {"1 + (1 = 1)", bench.Binary('+', bench.C(1), truth(1)), E::Misfit, 0},
        {"not (1 = 2)", bench.Unary('!', truth(2)), E::Truth, 1},
        {"1 = 1 and 2 = 3", bench.Binary('&', truth(1), bench.Binary('=', bench.C(2), bench.C(3))), E::Truth, 0},
        {"1 = 1 or 2 = 3", bench.Binary('|', truth(1), bench.Binary('=', bench.C(2), bench.C(3))), E::Truth, 1},
        {"not 5", bench.Unary('!', bench.C(5)), E::Misfit, 0},
        {"not $x", bench.Unary('!', variable()), E::Not, 0},
        {"-(1 = 1)", bench.Unary('-', truth(1)), E::Misfit, 0},
        {"$x < (1 = 1)", bench.Binary('<', variable(), truth(1)), E::Misfit, 0},
        {"random(1, 2)", bench.Binary('r', bench.C(1), bench.C(2)), E::Random, 0},
        {"change_time_with_pitch(1, 100)", bench.Binary('T', bench.C(1), bench.C(100)), E::ChangeTimeWithPitch, 0},
        {"in_range(3, 1, 5)", bench.script.BuildInRange(bench.C(3), bench.C(1), bench.C(5), 'r'), E::Truth, 1},
        {"in_range(5, 10, 1)", bench.script.BuildInRange(bench.C(5), bench.C(10), bench.C(1), 'r'), E::Truth, 0},
        {"in_range(3, 1, $x)", bench.script.BuildInRange(bench.C(3), bench.C(1), variable(), 'r'), E::InRange, 0},
        {"in_range(3, 1 = 1, 5)", bench.script.BuildInRange(bench.C(3), truth(1), bench.C(5), 'r'), E::Misfit, 0},
        {"sh_left(1, 4)", bench.Binary('L', bench.C(1), bench.C(4)), E::Constant, 16},
        {"msb(16383)", bench.Unary('m', bench.C(16383)), E::Constant, 127},
    };
    for (const Case& c : cases) {
        bench.Keep(c.node);
        EXPECT_EQ(c.kind, c.node->kind) << c.name;
        // The value column counts for folded nodes alone; in the other rows its 0 is a filler and
        // is not compared.
        if (c.kind == E::Constant || c.kind == E::Truth) {
            EXPECT_EQ(c.value, c.node->value) << c.name;
        }
    }
    // A node whose operands did not fit is 0 and false.
    EXPECT_EQ(0, bench.script.EvaluateInteger(cases[1].node));
    // The mirror of the integer case: a misfit is false as a condition, and so is the plain
    // integer 1 on the next line, since integers are not taken for conditions.
    EXPECT_FALSE(bench.script.EvaluateCondition(cases[1].node));
    EXPECT_FALSE(bench.script.EvaluateCondition(bench.Keep(bench.C(1))));
    // Both bounds belong to the range: 3 lies within 3 to 3. The hidden operands keep the node
    // from folding, so this is the run-time check, and the line after it shows that reversed
    // bounds match nothing there either.
    EXPECT_TRUE(bench.Holds(bench.script.BuildInRange(bench.Hidden(3), bench.C(3), bench.Hidden(3), 'r')));
    EXPECT_FALSE(bench.Holds(bench.script.BuildInRange(bench.Hidden(5), bench.C(10), bench.Hidden(1), 'r')));
}

// The right side of and and or runs only when the left does not decide:
// here it reports a warning whenever it is evaluated.
TEST(ScriptExpressionTest, AndOrStopAtTheDecidingSide)
{
    struct Case {
        char code;
        bool left;
        bool result;
        int evaluated;
    };
    const Case cases[] = {{'&', false, false, 0}, {'&', true, true, 1}, {'|', true, true, 0}, {'|', false, true, 1}};
    for (const Case& c : cases) {
        ExpressionBench bench;
        // Hidden again, so that the left side is decided at evaluation; with a constant the
        // comparison would fold and the case would say less about the run-time path.
        ScriptExpression* left = bench.Binary('=', bench.Hidden(c.left ? 1 : 0), bench.C(1));
        // by_marks(1) is refused as an event by change_time_with_pitch, which posts one warning
        // and gives back the time unchanged. The time is 0, so the comparison holds: the right
        // side is true and leaves one post for each evaluation.
        ScriptExpression* warns =
            bench.Binary('=', bench.Binary('T', bench.Unary('B', bench.C(1)), bench.C(0)), bench.C(0));
        EXPECT_EQ(c.result, bench.Holds(bench.Binary(c.code, left, warns))) << c.code << c.left;
        // The bench is new for each case, so its post count starts at 0 and equals the number of
        // times the right side ran.
        EXPECT_EQ(c.evaluated, bench.host.posts) << c.code << c.left;
    }
}

TEST(ScriptExpressionTest, RandomDrawsFromItsWholeSpan)
{
    // The first loop proves the premise of Hidden, on which the run-time checks of the other tests
    // rest: a draw from 3 to 3 is 3 every time.
    ExpressionBench bench;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(3, bench.script.EvaluateInteger(bench.Keep(bench.Hidden(3))));
    // The bounds may come in either order. A thousand draws from five values make it practically
    // impossible that one is missed, so the set must hold exactly 1 to 5.
    for (auto [a, b] : {std::pair{5, 1}, std::pair{1, 5}}) {
        ScriptExpression* draw = bench.Keep(bench.Binary('r', bench.C(a), bench.C(b)));
        std::set<int32_t> seen;
        for (int i = 0; i < 1000; ++i)
            seen.insert(bench.script.EvaluateInteger(draw));
        EXPECT_EQ((std::set<int32_t>{1, 2, 3, 4, 5}), seen) << a << ", " << b;
    }
    // More than 2^31 values: the span is counted in 64 bits, and draws reach
    // its upper part too.
    struct Span {
        int32_t lo;
        int32_t hi;
        int32_t upperPart;
    };
    // upperPart is lo + 2^31 - 1, so the draws above it are those whose distance from lo needs
    // more than 31 bits. For the first span that is -1000000000 + 2147483647 = 1147483647.
    for (const Span& s : {Span{-1000000000, 2000000000, 1147483647}, Span{INT_MIN, INT_MAX, -1}}) {
        // The upper bound is passed first, so the wide spans also go through the reversed order.
        ScriptExpression* draw = bench.Keep(bench.Binary('r', bench.C(s.hi), bench.C(s.lo)));
        int upper = 0;
        for (int i = 0; i < 1000; ++i) {
            int32_t v = bench.script.EvaluateInteger(draw);
            ASSERT_GE(v, s.lo);
            ASSERT_LE(v, s.hi);
            upper += v > s.upperPart;
        }
        // About 28 percent of the first span and half of the second lie above upperPart, so some
        // 284 and 500 of 1000 draws are expected. The limits 100 and 900 are wide enough not to
        // fail by chance.
        EXPECT_GT(upper, 100) << s.lo << " to " << s.hi;
        EXPECT_LT(upper, 900) << s.lo << " to " << s.hi;
    }
}

// Every thread's source starts from the same state, so what a render draws
// repeats.
TEST(ScriptRandomThreads, RandomRepeatsOnEveryNewThread)
{
    // The bench is made inside the lambda, so that building and drawing both happen on the new
    // thread. The test's own thread would not do, as earlier tests may have drawn from its source
    // already.
    auto draws = [] {
        ExpressionBench bench;
        ScriptExpression* draw = bench.Keep(bench.Binary('r', bench.C(0), bench.C(1000000)));
        std::vector<int32_t> values;
        for (int i = 0; i < 8; ++i)
            values.push_back(bench.script.EvaluateInteger(draw));
        return values;
    };
    std::vector<int32_t> first, second;
    // The temporary thread is joined within the same statement; a std::thread destroyed while
    // still joinable ends the program. Joining also makes the vector complete before it is
    // compared.
    std::thread([&] { first = draws(); }).join();
    std::thread([&] { second = draws(); }).join();
    EXPECT_EQ(first, second);
    // Equal sequences alone would also come from a source that is stuck on one value, so the eight
    // draws must differ from each other.
    EXPECT_EQ(8u, std::set<int32_t>(first.begin(), first.end()).size());
}

TEST(ScriptExpressionTest, FunctionsAskTheEngine)
{
    ExpressionBench bench;
    // The host's answers are set first: event 7 has status 3, event 9 plays at half the time, and
    // one group has a name.
    bench.host.eventStatus[7] = 3;
    bench.host.scalingEvent = 9;
    bench.host.groups["Pad"] = 4;
    // event_status is asked when it runs, inside the event processing, even
    // of a constant: the compiling thread never walks the engine's lists.
    ScriptExpression* status = bench.Keep(bench.Unary('e', bench.C(7)));
    EXPECT_EQ(E::EventStatus, status->kind);
    // Building the node must not ask the host, so the count is still 0 here and grows by one with
    // each evaluation below.
    EXPECT_EQ(0, bench.host.statusQuestions);
    EXPECT_EQ(3, bench.script.EvaluateInteger(status));
    // A changed answer must show at the next evaluation of the same node, which rules out a stored
    // first result.
    bench.host.eventStatus[7] = 1;
    EXPECT_EQ(1, bench.script.EvaluateInteger(status));
    EXPECT_EQ(2, bench.host.statusQuestions);
    EXPECT_EQ(0, bench.Evaluate(bench.Unary('e', bench.Hidden(8))));
    EXPECT_EQ(1, bench.Evaluate(bench.Unary('e', bench.Hidden(7))));

    struct Case {
        const char* name;
        ScriptExpression* node;
        int32_t value;
        const char* warning;
    };
    auto time = [&](ScriptExpression* event, int32_t t) { return bench.Binary('T', event, bench.C(t)); };
    auto group = [&](const char* name) { return bench.script.BuildFindGroup(bench.Literal(name)); };
    // The slice host answers 100 plus the field number, so 100, 101 and 102 show that start, end
    // and count ask for different fields, while its -1 for a missing loop is passed on. A missing
    // group gives 0, the same as a group with index 0, so the warning is what tells them apart.
    // Group names are case-sensitive here.
    const Case cases[] = {
        {"change_time_with_pitch(9, 100)", time(bench.C(9), 100), 50, ""},
        {"change_time_with_pitch(1, 100)", time(bench.C(1), 100), 100,
         "SCRIPT WARNING: change_time_with_pitch: no voice available (event not yet dispatched)!"},
        {"change_time_with_pitch(by_marks(1), 250)", time(bench.Unary('B', bench.C(1)), 250), 250,
         "SCRIPT WARNING: change_time_with_pitch: multiple event adressing not allowed!"},
        {"find_group(\"Pad\")", group("Pad"), 4, ""},
        {"find_group(\"pad\")", group("pad"), 0, "SCRIPT WARNING: group name not found in 'find_group()' statement!!!"},
        {"find_group(\"\")", group(""), 0, "SCRIPT WARNING: group name not found in 'find_group()' statement!!!"},
        {"_num_slices(2)", bench.script.BuildSliceQuery('n', bench.C(2), nullptr), 4, ""},
        {"_num_slices(-1)", bench.script.BuildSliceQuery('n', bench.C(-1), nullptr), 0, ""},
        {"_slice_idx_loop_start(2, 0)", bench.script.BuildSliceQuery('s', bench.C(2), bench.C(0)), 100, ""},
        {"_slice_idx_loop_end(2, 0)", bench.script.BuildSliceQuery('e', bench.C(2), bench.C(0)), 101, ""},
        {"_slice_loop_count(2, 0)", bench.script.BuildSliceQuery('c', bench.C(2), bench.C(0)), 102, ""},
        {"_slice_idx_loop_start(2, 1)", bench.script.BuildSliceQuery('s', bench.C(2), bench.C(1)), -1, ""},
    };
    for (const Case& c : cases) {
        // Cleared for every case, so a warning left by the one before cannot pass for this one,
        // and an empty expectation really means silence.
        bench.host.statusText.clear();
        EXPECT_EQ(c.value, bench.Evaluate(c.node)) << c.name;
        EXPECT_EQ(c.warning, bench.host.statusText) << c.name;
    }
    // Still readable after its evaluation, because kept trees are freed when the bench ends and
    // not earlier.
    EXPECT_EQ(E::ChangeTimeWithPitch, cases[1].node->kind);
}

TEST(ScriptExpressionTest, TextsAreCutAt320Characters)
{
    ExpressionBench bench;
    EXPECT_EQ("x5", bench.Evaluate(bench.Join(bench.Literal("x"), bench.Decimal(bench.C(5)))));
    EXPECT_EQ("-12", bench.Evaluate(bench.Decimal(bench.Hidden(-12))));
    EXPECT_EQ("-2147483648", bench.Evaluate(bench.Decimal(bench.C(INT_MIN))));
    const std::string a(300, 'a'), b(300, 'b');
    // The cut applies to the joined text: 300 characters from the left leave room for 20 from the
    // right.
    EXPECT_EQ(a + std::string(20, 'b'), bench.Evaluate(bench.Join(bench.Literal(a), bench.Literal(b))));
    EXPECT_EQ(std::string(320, 'c'), bench.Evaluate(bench.Literal(std::string(400, 'c'))));
    EXPECT_EQ("<non-existing group>",
              bench.Evaluate(bench.script.BuildStringExpression('g', nullptr, bench.C(3), nullptr, nullptr)));
    // An element outside a string array reads empty and says so.
    bench.script.currentCallbackKind = ScriptCallbackInit;
    bench.script.DeclareVariable("!s", 'S', bench.C(2), nullptr);
    bench.script.DeclareVariable("@t", 's', nullptr, nullptr);
    Script& s = bench.script;
    // FindVariable gives an id that starts at FirstVariableId while GetVariable takes an index
    // from 0, hence the subtraction. The cast relies on the declaration above having made a string
    // array.
    auto& cells = static_cast<StringArrayVariable&>(*s.GetVariable(s.FindVariable("!s") - Script::FirstVariableId)).cells;
    cells[0].Assign("first");
    cells[1].Assign(std::string(400, 'z').c_str());
    static_cast<StringVariable&>(*s.GetVariable(s.FindVariable("@t") - Script::FirstVariableId)).text.Assign("t");
    EXPECT_EQ("first", bench.Evaluate(s.ResolveVariable("!s", bench.C(0))));
    EXPECT_EQ(std::string(320, 'z'), bench.Evaluate(s.ResolveVariable("!s", bench.Hidden(1))));
    // The ampersand is literal text here, not an operator; the joining is done by the two nested
    // Join calls.
    EXPECT_EQ("t & first", bench.Evaluate(bench.Join(bench.Join(s.ResolveVariable("@t", nullptr), bench.Literal(" & ")),
                                                     s.ResolveVariable("!s", bench.C(0)))));
    // Checked before the bad indexes are tried, so it covers all the reads above: cutting a text
    // to 320 characters gives no warning.
    EXPECT_EQ("", bench.host.statusText);
    EXPECT_EQ("", bench.Evaluate(bench.script.ResolveVariable("!s", bench.C(-1))));
    EXPECT_EQ("SCRIPT WARNING: index out of bounds!", bench.host.statusText);
    bench.host.statusText.clear();
    // The array has two cells, so 2 is the first index past its end, as -1 above is the first
    // before it.
    EXPECT_EQ("", bench.Evaluate(bench.script.ResolveVariable("!s", bench.C(2))));
    EXPECT_EQ("SCRIPT WARNING: index out of bounds!", bench.host.statusText);
    // A name that is not declared reads empty, without a warning.
    bench.host.statusText.clear();
    EXPECT_EQ("", bench.Evaluate(bench.script.ResolveVariable("@none", nullptr)));
    EXPECT_EQ("", bench.host.statusText);
}

// Through the grammar: constant operators fold where the text is read, and
// the nodes keep the types the grammar gave them.
TEST(ScriptExpressionTest, CompiledExpressionsFold)
{
    // Worked through: (3 + 4) mod 5 is 2. 2147483647 + 1 wraps to -2147483648, which stays the
    // same when negated and when divided by -1. 2 minus that is 2147483650, which wraps to
    // -2147483646.
    CompiledScript compiled(Init("declare $x\n$x := (3 + 4) mod 5 - -(2147483647 + 1) / -1\n"
                                 "$x := 2147483647 + 1 - $x * 0\n"
                                 "if (not (1 = 2) and 3 # 3 or $x < 2)\nend if\n"));
    ASSERT_EQ("", compiled.Error());
    // A plain declaration adds no statement, so the list begins with the first assignment.
    const ScriptStatement* s = compiled.Callback(ScriptCallbackInit)->statements;
    ASSERT_EQ(E::Constant, s->operands[0]->kind);
    EXPECT_EQ(-2147483646, s->operands[0]->value);
    // The left side folds by itself while $x * 0 stays a node, so the subtraction cannot fold as a
    // whole.
    const ScriptExpression* sum = s->next->operands[0];
    ASSERT_EQ(E::Subtract, sum->kind);
    EXPECT_EQ(E::Constant, sum->a->kind);
    EXPECT_EQ(INT_MIN, sum->a->value);
    EXPECT_EQ(E::Multiply, sum->b->kind);
    // not (1 = 2) is true and 3 # 3 is false, so the left side folds to a false Truth. The Or
    // stays, since its right side reads $x.
    const ScriptExpression* condition = s->next->next->operands[0];
    ASSERT_EQ(E::Or, condition->kind);
    EXPECT_EQ(E::Truth, condition->a->kind);
    EXPECT_EQ(0, condition->a->value);
    EXPECT_EQ(E::Less, condition->b->kind);
}

// search gives the index of the first equal element, -1 without one; the
// affected lists are searched and counted as far as they are filled now.
TEST(ScriptExpressionTest, SearchFindsTheFirstEqualElement)
{
    ExpressionBench bench;
    Script& s = bench.script;
    s.currentCallbackKind = ScriptCallbackInit;
    s.DeclareVariable("%a", 'a', bench.C(5), nullptr);
    // The returned node is kept just to be freed; nothing runs it, and the control with its four
    // cells exists already.
    bench.Keep(s.DeclareUiControl("%t", 'T', bench.C(4), bench.C(3), bench.C(1), bench.C(9)));
    ASSERT_EQ("", Text(s.errorText));
    ScriptControl* cells = s.GetControl(ScriptControlTable, 0);
    ASSERT_NE(nullptr, cells);
    ASSERT_EQ(4, cells->tableSize);
    // The 6 stands twice, at 0 and 2, so a search that returned the last match would be noticed;
    // the array below repeats 7 and 4 for the same reason.
    cells->tableValues[0] = 6;
    cells->tableValues[1] = 2;
    cells->tableValues[2] = 6;
    cells->tableValues[3] = 9;
    auto* array = static_cast<IntegerArrayVariable*>(s.GetVariable(s.FindVariable("%a") - Script::FirstVariableId));
    array->cells = {4, 7, 9, 7, 4};
    // SwapGroupTable installs a table and returns the previous one, here null. The test allocated
    // this one and takes it back at the end.
    int16_t* table = new int16_t[4]{3, 5, 5, 8};
    ASSERT_EQ(nullptr, s.SwapGroupTable(table, 4));
    // Three of the table's four entries count, so the 8 in the last one must be neither found nor
    // counted.
    s.affectedGroupCount = 3;
    s.affectedSlots[0] = 2;
    s.affectedSlots[1] = 6;
    s.affectedSlotCount = 2;
    // The kind changes to the note callback before the %GROUPS_AFFECTED nodes are built, and to
    // the MIDI one before those of %SLOTS_AFFECTED.
    s.currentCallbackKind = ScriptCallbackNote;
    const struct {
        const char* name;
        ScriptExpression* node;
        int32_t value;
    } cases[] = {
        {"search(%a, 7)", s.BuildSearch("%a", bench.C(7)), 1},
        {"search(%a, 4)", s.BuildSearch("%a", bench.C(4)), 0},
        {"search(%a, 5)", s.BuildSearch("%a", bench.C(5)), -1},
        {"search(%a, 9)", s.BuildSearch("%a", bench.Hidden(9)), 2},
        // A table searches its control's cells.
        {"search(%t, 6)", s.BuildSearch("%t", bench.C(6)), 0},
        {"search(%t, 9)", s.BuildSearch("%t", bench.C(9)), 3},
        {"search(%t, 0)", s.BuildSearch("%t", bench.C(0)), -1},
        {"search(%GROUPS_AFFECTED, 5)", s.BuildSearch("%GROUPS_AFFECTED", bench.C(5)), 1},
        // The fourth entry is past the list's current count.
        {"search(%GROUPS_AFFECTED, 8)", s.BuildSearch("%GROUPS_AFFECTED", bench.C(8)), -1},
        {"num_elements(%GROUPS_AFFECTED)", s.BuildNumElements("%GROUPS_AFFECTED"), 3},
        // Nothing sounds: every controller reads 0, the first is found.
        {"search(%CC, 0)", s.BuildSearch("%CC", bench.C(0)), 0},
        {"search(%CC, 1)", s.BuildSearch("%CC", bench.C(1)), -1},
    };
    for (const auto& c : cases) {
        // A null node would be skipped by Keep but still be passed on to the evaluation, so the
        // test stops here instead.
        ASSERT_NE(nullptr, c.node) << c.name;
        EXPECT_EQ(c.value, bench.Evaluate(c.node)) << c.name;
    }
    s.currentCallbackKind = ScriptCallbackMidiIn;
    EXPECT_EQ(1, bench.Evaluate(s.BuildSearch("%SLOTS_AFFECTED", bench.C(6))));
    EXPECT_EQ(-1, bench.Evaluate(s.BuildSearch("%SLOTS_AFFECTED", bench.C(0))));
    EXPECT_EQ(2, bench.Evaluate(s.BuildNumElements("%SLOTS_AFFECTED")));
    // The value 2 is still stored in the first entry; with a count of 0 the search must not reach
    // it.
    s.affectedSlotCount = 0;
    EXPECT_EQ(-1, bench.Evaluate(s.BuildSearch("%SLOTS_AFFECTED", bench.C(2))));
    EXPECT_EQ("", Text(s.errorText));
    EXPECT_EQ("", bench.host.statusText);
    // Swapping in null hands back the table from above, which the test frees with delete[] to
    // match its new[].
    delete[] s.SwapGroupTable(nullptr, 0);
}

} // namespace
