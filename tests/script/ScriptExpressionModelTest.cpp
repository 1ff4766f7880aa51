// Seeded random expression trees against a python model of the scripts'
// 32-bit arithmetic: every tree folds to python's value when its leaves are
// numbers or reads of constants declared with them, evaluates to it when no
// leaf can be folded or the leaves read integer variables declared with
// them, and compiles from its text to it where the grammar writes it;
// conditions also run their right side exactly as often as python's
// short-circuit does, and texts are cut at 320 characters as python cuts
// them.

#include "tests/script/ScriptCompileSupport.h"
#include "tests/script/ScriptExpressionSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One node of a generated tree. Tags: 'n' number, 'b' integer operator of
// two operands, 'u' of one, 'c' comparison, 'k' and/or, '!' not, 'i'
// in_range, 't' a condition that is true and, evaluated at run time,
// reports a warning (so the model can count its evaluations), 's' literal,
// 'e' integer as text, '&' concatenation.
struct Node {
    // The tag decides which other fields count: value belongs to 'n', text to 's', and code to
    // 'b', 'u', 'c' and 'k'. A code of 0 means the tag says everything, and Write then leaves it
    // out.
    char tag;
    char code = 0;
    int32_t value = 0;
    std::string text;
    std::vector<std::unique_ptr<Node>> kids;
};

// Every draw comes from one engine in call order, so adding, dropping or moving a draw changes all
// the trees that follow. Plain remainders are used instead of the standard distributions, whose
// results differ between libraries, while the mt19937 sequence itself is fixed by the standard.
class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    // Recursion ends at depth 0, where no chance is drawn, or earlier in 30 percent of the calls.
    // Depth 6 therefore bounds a tree at 64 leaves.
    std::unique_ptr<Node> Integer(int depth)
    {
        auto node = std::make_unique<Node>();
        if (depth == 0 || Chance(30)) {
            node->tag = 'n';
            node->value = Number();
            return node;
        }
        if (Chance(70)) {
            node->tag = 'b';
            // Each letter needs a branch under 'b' in the model. L and R shift by the right
            // operand's low five bits, so a count of 33 shifts by 1; they have no entry in Source,
            // so trees with them are only built, not compiled.
            node->code = Pick("+-*/mLRoa");
            node->kids.push_back(Integer(depth - 1));
            node->kids.push_back(Integer(depth - 1));
        } else {
            node->tag = 'u';
            // The 'm' here is not the remainder of the binary list; the tag keeps the two apart.
            // In the model l takes the low seven bits and m the next seven, so 300 gives 44 and 2.
            node->code = Pick("-nABlm");
            node->kids.push_back(Integer(depth - 1));
        }
        return node;
    }

    std::unique_ptr<Node> Condition(int depth)
    {
        auto node = std::make_unique<Node>();
        if (depth == 0 || Chance(35)) {
            // Of ten equally likely draws, six give a comparison, two an in_range and two a
            // counted 't'.
            int leaf = int(random_() % 10);
            if (leaf < 6) {
                node->tag = 'c';
                node->code = Pick("<>lg=#");
                node->kids.push_back(Integer(2));
                node->kids.push_back(Integer(2));
            } else if (leaf < 8) {
                node->tag = 'i';
                for (int i = 0; i < 3; ++i)
                    node->kids.push_back(Integer(1));
            } else {
                node->tag = 't';
            }
            return node;
        }
        if (Chance(75)) {
            node->tag = 'k';
            node->code = Pick("&|");
            node->kids.push_back(Condition(depth - 1));
            node->kids.push_back(Condition(depth - 1));
        } else {
            node->tag = '!';
            node->kids.push_back(Condition(depth - 1));
        }
        return node;
    }

    std::unique_ptr<Node> Text(int depth)
    {
        auto node = std::make_unique<Node>();
        if (depth == 0 || Chance(25)) {
            if (Chance(70)) {
                node->tag = 's';
                // One literal in ten has 300 to 399 characters and so falls on either side of the
                // 320 cut by itself; the others have 0 to 149 and reach it only when joined.
                // Length 0 is a valid case.
                std::size_t length = Chance(10) ? 300 + random_() % 100 : random_() % 150;
                // Lowercase letters only: the model's Reader splits on spaces and parentheses, so
                // either one inside a literal would break its tokens.
                for (std::size_t i = 0; i < length; ++i)
                    node->text += char('a' + random_() % 26);
            } else {
                node->tag = 'e';
                node->kids.push_back(Integer(3));
            }
            return node;
        }
        node->tag = '&';
        node->kids.push_back(Text(depth - 1));
        node->kids.push_back(Text(depth - 1));
        return node;
    }

private:
    bool Chance(int percent) { return int(random_() % 100) < percent; }
    // The length leaves out the terminating zero, so it is never picked. The list must not be
    // empty, or the remainder would divide by zero.
    char Pick(const char* codes) { return codes[random_() % std::char_traits<char>::length(codes)]; }
    int32_t Number()
    {
        // Values where 32-bit rules show: 32, 33 and 40 go past the shift mask, 127 and 128 sit on
        // the seven-bit boundary, and INT_MIN divided by -1 wraps back to INT_MIN.
        static const int32_t edges[] = {0, 1, -1, 2, -2, 7, -7, 31, 32, 33, 40, 63, 127, 128, 300, 16383,
                                        INT_MIN, INT_MAX, INT_MIN + 1, 65536};
        switch (random_() % 3) {
        case 0: return edges[random_() % std::size(edges)];
        // Gives -100 to 100. Small operands make equal comparisons and divisions by zero far more
        // frequent than full-range numbers would.
        case 1: return int32_t(random_() % 201) - 100;
        default: return int32_t(random_());
        }
    }

    std::mt19937 random_;
};

// The prefix form the model reads.
void Write(const Node& node, std::ostream& out)
{
    switch (node.tag) {
    case 'n': out << node.value; return;
    case 't': out << 'T'; return;
    // The leading quote tells the Reader this token is a literal, and it keeps an empty literal
    // visible as a token of its own.
    case 's': out << '\'' << node.text; return;
    default: break;
    }
    // Tag and code are written without a space because the model takes the first character as the
    // tag and the rest as the code. The sum of 300 and -1 becomes (b+ 300 -1).
    out << '(' << node.tag;
    if (node.code != 0)
        out << node.code;
    for (const auto& kid : node.kids) {
        out << ' ';
        Write(*kid, out);
    }
    out << ')';
}

// The script text of a tree, when the grammar has a form for everything in
// it; empty otherwise.
std::string Source(const Node& node)
{
    auto kid = [&](std::size_t i) { return Source(*node.kids[i]); };
    // An empty operand makes the result empty, so a single node without a script form empties the
    // whole tree's source. The parentheses around each result keep the tree's shape whatever
    // precedence the grammar has.
    auto join = [](const std::string& a, const char* op, const std::string& b) {
        return a.empty() || b.empty() ? std::string() : "(" + a + " " + op + " " + b + ")";
    };
    switch (node.tag) {
    case 'n':
        // Numbers are written without a sign; the most negative one is not a
        // number of its own.
        if (node.value == INT_MIN)
            return "(-2147483647 - 1)";
        // The value is widened before it is negated and the minus sign is written apart from the
        // digits, so -7 becomes (-7).
        return node.value < 0 ? "(-" + std::to_string(-int64_t(node.value)) + ")" : std::to_string(node.value);
    case 'b': {
        // Runs parallel to codes below: the position of a letter there selects the word here, so
        // 'm' at position 4 gives mod. The two must be changed together.
        static const std::string words[] = {"+", "-", "*", "/", "mod", ".or.", ".and."};
        const char* codes = "+-*/moa";
        const char* found = std::strchr(codes, node.code);
        return found == nullptr ? std::string() : join(kid(0), words[found - codes].c_str(), kid(1));
    }
    case 'u': {
        std::string a = kid(0);
        if (a.empty() || (node.code != '-' && node.code != 'n'))
            return {};
        return node.code == '-' ? "(-" + a + ")" : "(.not. " + a + ")";
    }
    case 'c': {
        static const char* words[] = {"<", ">", "<=", ">=", "=", "#"};
        const char* codes = "<>lg=#";
        // The search result is used without a null check, which holds because Condition picks from
        // the same six letters. A new comparison code has to be added here as well.
        return join(kid(0), words[std::strchr(codes, node.code) - codes], kid(1));
    }
    case 'k': return join(kid(0), node.code == '&' ? "and" : "or", kid(1));
    case '!': {
        std::string a = kid(0);
        return a.empty() ? a : "(not " + a + ")";
    }
    // Reached by 'i' and 't' among the conditions, so no compiled condition contains a counted
    // warning.
    default: return {};
    }
}

// What the leaves of a built tree are: numbers, leaves that no builder
// folds, reads of constants declared with the leaf's value (which fold as
// numbers do), or reads of integer variables declared with it (which only
// evaluate).
enum class Leaves { Numbers, Hidden, DeclaredConstants, DeclaredVariables };

bool Unfoldable(Leaves leaves) { return leaves == Leaves::Hidden || leaves == Leaves::DeclaredVariables; }

ScriptExpression* DeclaredLeaf(ExpressionBench& bench, int32_t value, bool constant)
{
    Script& s = bench.script;
    // The name is taken from the number of variables already in the script, so leaves get
    // different names as long as each declaration adds one. Constants and variables of the same
    // bench share this numbering.
    const std::string name = "$leaf" + std::to_string(s.variables.size());
    s.currentCallbackKind = ScriptCallbackInit;
    s.DeclareVariable(name.c_str(), constant ? 'c' : 'i', nullptr, bench.C(value));
    return s.BuildVariableRead(name.c_str(), nullptr, false);
}

// Builds a tree through the builders with leaves of one kind.
ScriptExpression* BuildExpression(ExpressionBench& bench, const Node& node, Leaves leaves)
{
    auto kid = [&](std::size_t i) { return BuildExpression(bench, *node.kids[i], leaves); };
    Script& s = bench.script;
    switch (node.tag) {
    case 'n':
        switch (leaves) {
        case Leaves::Numbers: return bench.C(node.value);
        case Leaves::Hidden: return bench.Hidden(node.value);
        case Leaves::DeclaredConstants: return DeclaredLeaf(bench, node.value, true);
        case Leaves::DeclaredVariables: return DeclaredLeaf(bench, node.value, false);
        }
        // The inner switch returns for each of the four enumerators; this return only gives the
        // function a result for any other value.
        return nullptr;
    case 'b':
    case 'c':
    case 'k': {
        // The left operand is built in its own statement because C++ does not fix the order in
        // which arguments are evaluated. Declared leaves are thus numbered from left to right; the
        // in_range case below does the same.
        ScriptExpression* a = kid(0);
        return s.BuildBinaryExpression(node.code, a, kid(1));
    }
    case 'u': return s.BuildUnaryExpression(node.code, kid(0));
    case '!': return s.BuildUnaryExpression('!', kid(0));
    case 'i': {
        ScriptExpression* x = kid(0);
        ScriptExpression* lo = kid(1);
        return s.BuildInRange(x, lo, kid(2), 'r');
    }
    default:
        // change_time_with_pitch(by_marks(1), 0) = 0 warns and holds; its
        // folded stand-in 0 = 0 just holds.
        if (!Unfoldable(leaves))
            return bench.Binary('=', bench.C(0), bench.C(0));
        // Each evaluation has to add exactly one to bench.host.posts, because the test compares
        // that count with the model's counter, which goes up by one for each 'T'.
        return bench.Binary('=', bench.Binary('T', bench.Unary('B', bench.C(1)), bench.C(0)), bench.C(0));
    }
}

ScriptStringExpression* BuildText(ExpressionBench& bench, const Node& node, Leaves leaves)
{
    switch (node.tag) {
    case 's': return bench.Literal(node.text);
    case 'e': return bench.Decimal(BuildExpression(bench, *node.kids[0], leaves));
    default: {
        ScriptStringExpression* left = BuildText(bench, *node.kids[0], leaves);
        return bench.Join(left, BuildText(bench, *node.kids[1], leaves));
    }
    }
}

// Expects a PATH assignment in front of it and prints one line per input line, in the same order:
// a decimal integer, a condition as truth and count such as "1 2", or a text in hex. Python's
// integers do not overflow, so results that can leave 32 bits go through wrap. Its // rounds down,
// so trunc_div divides absolute values: -7 by 2 gives -3 with remainder -1, not -4 and 1.
const char* const Model = R"(
import sys

def wrap(v):
    return (v + 2**31) % 2**32 - 2**31

def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q

class Reader:
    def __init__(self, text):
        self.tokens = text.replace('(', ' ( ').replace(')', ' ) ').split()
        self.at = 0
    def next(self):
        self.at += 1
        return self.tokens[self.at - 1]
    def tree(self):
        t = self.next()
        if t != '(':
            if t == 'T':
                return ('T',)
            if t.startswith("'"):
                return ('s', t[1:])
            return ('n', int(t))
        tag = self.next()
        kids = []
        while self.tokens[self.at] != ')':
            kids.append(self.tree())
        self.next()
        return (tag, kids)

def integer(n):
    if n[0] == 'n':
        return n[1]
    tag, kids = n
    code = tag[1:]
    if tag[0] == 'b':
        a, b = integer(kids[0]), integer(kids[1])
        if code == '+': return wrap(a + b)
        if code == '-': return wrap(a - b)
        if code == '*': return wrap(a * b)
        if code == '/': return 0 if b == 0 else wrap(trunc_div(a, b))
        if code == 'm': return 0 if b == 0 else wrap(a - b * trunc_div(a, b))
        if code == 'L': return wrap(a << (b & 31))
        if code == 'R': return a >> (b & 31)
        if code == 'o': return wrap(a | b)
        if code == 'a': return wrap(a & b)
    a = integer(kids[0])
    if code == '-': return wrap(-a)
    if code == 'n': return wrap(~a)
    if code == 'A': return wrap(abs(a))
    if code == 'B': return wrap((a & 0xFFFFFFFF) | 0x80000000)
    if code == 'l': return a & 127
    if code == 'm': return (a >> 7) & 127
    raise ValueError(tag)

def condition(n, counter):
    if n[0] == 'T':
        counter[0] += 1
        return True
    tag, kids = n
    if tag[0] == 'c':
        a, b = integer(kids[0]), integer(kids[1])
        return {'<': a < b, '>': a > b, 'l': a <= b, 'g': a >= b, '=': a == b, '#': a != b}[tag[1]]
    if tag == 'i':
        x, lo, hi = (integer(k) for k in kids)
        return lo <= x <= hi
    if tag == '!':
        return not condition(kids[0], counter)
    if tag == 'k&':
        return condition(kids[0], counter) and condition(kids[1], counter)
    if tag == 'k|':
        return condition(kids[0], counter) or condition(kids[1], counter)
    raise ValueError(tag)

def text(n):
    if n[0] == 's':
        return n[1][:320]
    tag, kids = n
    if tag == 'e':
        return str(integer(kids[0]))
    return (text(kids[0]) + text(kids[1]))[:320]

out = []
for line in open(PATH):
    family, tree = line[0], Reader(line[2:].strip()).tree()
    if family == 'I':
        out.append(str(integer(tree)))
    elif family == 'C':
        counter = [0]
        value = condition(tree, counter)
        out.append('%d %d' % (value, counter[0]))
    else:
        out.append(text(tree).encode().hex())
sys.stdout.write('\n'.join(out) + '\n')
)";

TEST(ScriptExpressionModelTest, TreesGivePythonsValues)
{
    constexpr int IntegerTrees = 6000;
    constexpr int ConditionTrees = 4000;
    constexpr int TextTrees = 1000;
    // The fixed seed gives the same trees on each run. The three families share the generator, so
    // changing the number or depth of one changes the trees of those after it.
    Generator generator(20261216);
    std::vector<std::pair<char, std::unique_ptr<Node>>> trees;
    for (int i = 0; i < IntegerTrees; ++i)
        trees.emplace_back('I', generator.Integer(6));
    for (int i = 0; i < ConditionTrees; ++i)
        trees.emplace_back('C', generator.Condition(4));
    for (int i = 0; i < TextTrees; ++i)
        trees.emplace_back('S', generator.Text(5));

    // The process id keeps test processes running at the same time from overwriting each other's
    // listing.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("script_model_" + std::to_string(getpid()) + ".txt")).string();
    std::ostringstream listing;
    for (const auto& [family, tree] : trees) {
        listing << family << ' ';
        Write(*tree, listing);
        listing << '\n';
    }
    WriteBytes(path, listing.str());
    // RunPython's output is held in the stream, so the listing can be removed before the answers
    // are read.
    std::istringstream answers(RunPython("PATH = '" + path + "'\n" + Model));
    std::filesystem::remove(path);

    int compiled = 0;
    for (const auto& [family, tree] : trees) {
        std::string answer;
        // Answers are matched to trees by position alone. An empty text still has its own empty
        // line, so a failed read means the script printed too few lines.
        ASSERT_TRUE(std::getline(answers, answer));
        std::ostringstream shown;
        Write(*tree, shown);
        // Any failure below prints the tree in prefix form, which is enough to rebuild the case by
        // hand.
        SCOPED_TRACE(shown.str());
        // A new bench for each tree, so the error text, declared leaves and post count of one tree
        // cannot affect the next.
        ExpressionBench bench;
        if (family == 'S') {
            std::string hex;
            // The bytes are compared as hex to match the model's output. The unsigned type keeps c
            // >> 4 within 0 to 15, a valid index into the digits.
            for (unsigned char c : bench.Evaluate(BuildText(bench, *tree, Leaves::Hidden)))
                hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
            ASSERT_EQ(answer, hex);
            continue;
        }
        ScriptExpression* folded = bench.Keep(BuildExpression(bench, *tree, Leaves::Numbers));
        ScriptExpression* late = BuildExpression(bench, *tree, Leaves::Hidden);
        ScriptExpression* constants = bench.Keep(BuildExpression(bench, *tree, Leaves::DeclaredConstants));
        ScriptExpression* variables = BuildExpression(bench, *tree, Leaves::DeclaredVariables);
        // One check covers all four builds: even a tree that divides by a constant zero must build
        // without an error, since the model gives it the value 0.
        ASSERT_EQ("", Text(bench.script.errorText));
        std::string source = Source(*tree);
        if (family == 'I') {
            int32_t expected = std::stoi(answer);
            // The kind is checked before the value because the whole tree must have collapsed to a
            // single constant, not merely evaluate to the right number.
            ASSERT_EQ(ScriptExpression::Constant, folded->kind);
            ASSERT_EQ(expected, folded->value);
            ASSERT_EQ(expected, bench.Evaluate(late));
            ASSERT_EQ(ScriptExpression::Constant, constants->kind);
            ASSERT_EQ(expected, constants->value);
            ASSERT_EQ(expected, bench.script.EvaluateInteger(bench.Keep(variables)));
            if (!source.empty()) {
                CompiledScript text(Init("declare $x\n$x := " + source + "\n"));
                ASSERT_EQ("", text.Error());
                // Operand 0 of the assignment is its right side. The source holds nothing but
                // numbers, so the compiler must have folded it completely.
                const ScriptExpression* built = text.Callback(ScriptCallbackInit)->statements->operands[0];
                ASSERT_EQ(ScriptExpression::Constant, built->kind);
                ASSERT_EQ(expected, built->value);
                ++compiled;
            }
        } else {
            bool expected = answer[0] == '1';
            // Skips the truth digit and the space, so "1 2" gives 2 evaluations.
            int evaluations = std::stoi(answer.substr(2));
            ASSERT_EQ(ScriptExpression::Truth, folded->kind);
            ASSERT_EQ(expected ? 1 : 0, folded->value);
            ASSERT_EQ(expected, bench.Holds(late));
            // Checked right after the first run, so it also shows that none of the four builds
            // posted a warning. For an 'or' of two 't' nodes the count is 1, as the right side is
            // not run.
            ASSERT_EQ(evaluations, bench.host.posts);
            ASSERT_EQ(ScriptExpression::Truth, constants->kind);
            ASSERT_EQ(expected ? 1 : 0, constants->value);
            ASSERT_EQ(expected, bench.Holds(variables));
            // The same bench has now run the condition twice, and posts is not reset in between,
            // so the total must be double.
            ASSERT_EQ(2 * evaluations, bench.host.posts);
            if (!source.empty()) {
                CompiledScript text(Init("if " + source + "\nend if\n"));
                ASSERT_EQ("", text.Error());
                const ScriptExpression* built = text.Callback(ScriptCallbackInit)->statements->operands[0];
                ASSERT_EQ(ScriptExpression::Truth, built->kind);
                ASSERT_EQ(expected ? 1 : 0, built->value);
                ++compiled;
            }
        }
    }
    // The grammar's share is no accident of the seed.
    EXPECT_GT(compiled, 2000);
}

} // namespace
