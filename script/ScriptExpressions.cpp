// The builders of integer expressions, conditions and string expressions.
// Operators over constants fold into one constant at once, in the script's
// 32-bit arithmetic, so constant operands (case values, sizes) are single
// nodes and a long sum of numbers stays one node deep. A node's kind also
// records whether its operands fit its operator: those that do not leave a
// misfit node, which evaluates to 0 or false.

#include "script/ScriptArithmetic.h"
#include "script/ScriptBuilderGuard.h"
#include "script/ScriptCommandRules.h"
#include "script/ScriptHost.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using E = ScriptExpression;

bool IsKind(const E* e, int32_t kind) { return e != nullptr && e->kind == kind; }

int32_t Depth(const E* e) { return e != nullptr ? e->depth : 0; }
int32_t Depth(const ScriptStringExpression* e) { return e != nullptr ? e->depth : 0; }

bool IsInteger(const E* e) { return e != nullptr && E::IsInteger(e->kind); }
bool IsCondition(const E* e) { return e != nullptr && E::IsCondition(e->kind); }

// The kind a binary operator code gives to a node that is not folded; 0
// for an unknown code.
int32_t BinaryKind(char code)
{
    switch (code) {
    case '+': return E::Add;
    case '-': return E::Subtract;
    case '*': return E::Multiply;
    case '/': return E::Divide;
    case 'm': return E::Modulo;
    case 'r': return E::Random;
    case 'T': return E::ChangeTimeWithPitch;
    case 'L': return E::ShiftLeft;
    case 'R': return E::ShiftRight;
    case 'o': return E::BitOr;
    case 'a': return E::BitAnd;
    case '<': return E::Less;
    case '>': return E::Greater;
    case 'l': return E::LessEqual;
    case 'g': return E::GreaterEqual;
    case '=': return E::Equal;
    case '#': return E::NotEqual;
    case '&': return E::And;
    case '|': return E::Or;
    default: return 0;
    }
}

int32_t UnaryKind(char code)
{
    switch (code) {
    case '-': return E::Negate;
    case 'n': return E::BitNot;
    case 'B': return E::ByMarks;
    case 'A': return E::Abs;
    case 'l': return E::Lsb;
    case 'm': return E::Msb;
    case 'e': return E::EventStatus;
    case '!': return E::Not;
    default: return 0;
    }
}

} // namespace

ScriptExpression* Script::BuildConstant(int32_t value)
{
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptExpression;
        node->kind = ScriptExpression::Constant;
        node->value = value;
        RegisterNode(node);
        return node;
    });
}

ScriptExpression* Script::BuildBinaryExpression(char code, ScriptExpression* a, ScriptExpression* b)
{
    int32_t kind = BinaryKind(code);
    if (kind == 0) {
        DropNode(a);
        DropNode(b);
        return nullptr;
    }
    // Operators over two integer constants fold, random and the pitch
    // scaling excepted, which depend on the moment they run; and, or over
    // two folded conditions fold too. The folded value goes into the left
    // operand's node, which needs no allocation.
    if (IsKind(a, E::Constant) && IsKind(b, E::Constant) && kind != E::Random && kind != E::ChangeTimeWithPitch &&
        kind != E::And && kind != E::Or) {
        FoldedValue folded = FoldBinary(kind, a->value, b->value);
        a->kind = folded.truth ? E::Truth : E::Constant;
        a->value = folded.value;
        DiscardNode(b);
        return a;
    }
    if (IsKind(a, E::Truth) && IsKind(b, E::Truth)) {
        bool value = kind == E::And ? a->value == 1 && b->value == 1 : kind == E::Or && (a->value == 1 || b->value == 1);
        a->value = value ? 1 : 0;
        DiscardNode(b);
        return a;
    }
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptExpression;
        node->a = a;
        node->b = b;
        node->depth = 1 + std::max(Depth(a), Depth(b));
        RegisterNode(node);
        if (IsInteger(a) && IsInteger(b))
            node->kind = kind;
        else if (IsCondition(a) && IsCondition(b) && (kind == E::And || kind == E::Or))
            node->kind = kind;
        return node;
    });
}

ScriptExpression* Script::BuildUnaryExpression(char code, ScriptExpression* a)
{
    int32_t kind = UnaryKind(code);
    if (kind == 0) {
        DropNode(a);
        return nullptr;
    }
    // event_status is not folded: the engine's event lists belong to the
    // event processing, which the compiling thread must not walk, and the
    // status that matters is the one when the callback runs.
    if (IsKind(a, E::Constant) && kind != E::Not && kind != E::EventStatus) {
        a->value = FoldUnary(kind, a->value);
        return a;
    }
    if (IsKind(a, E::Truth) && kind == E::Not) {
        a->value = a->value == 1 ? 0 : 1;
        return a;
    }
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptExpression;
        node->a = a;
        node->depth = 1 + Depth(a);
        RegisterNode(node);
        if (kind != E::Not && IsInteger(a))
            node->kind = kind;
        else if (kind == E::Not && IsCondition(a))
            node->kind = kind;
        return node;
    });
}

ScriptExpression* Script::BuildInRange(ScriptExpression* x, ScriptExpression* lo, ScriptExpression* hi, char)
{
    if (IsKind(x, E::Constant) && IsKind(lo, E::Constant) && IsKind(hi, E::Constant)) {
        x->value = lo->value <= x->value && x->value <= hi->value ? 1 : 0;
        x->kind = E::Truth;
        DiscardNode(lo);
        DiscardNode(hi);
        return x;
    }
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptExpression;
        node->a = x;
        node->b = lo;
        node->c = hi;
        node->depth = 1 + std::max({Depth(x), Depth(lo), Depth(hi)});
        RegisterNode(node);
        if (IsInteger(x) && IsInteger(lo) && IsInteger(hi))
            node->kind = E::InRange;
        return node;
    });
}

ScriptExpression* Script::BuildSliceQuery(char code, ScriptExpression* group, ScriptExpression* second)
{
    int32_t kind;
    switch (code) {
    case 'n': kind = E::NumSlices; break;
    case '0': kind = E::SliceStart; break;
    case 'l': kind = E::SliceLength; break;
    case 's': kind = E::SliceLoopStart; break;
    case 'e': kind = E::SliceLoopEnd; break;
    case 'c': kind = E::SliceLoopCount; break;
    default:
        DropNode(group);
        DropNode(second);
        return nullptr;
    }
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptExpression;
        node->kind = kind;
        node->a = group;
        node->b = second;
        node->depth = 1 + std::max(Depth(group), Depth(second));
        RegisterNode(node);
        return node;
    });
}

ScriptExpression* Script::BuildFindGroup(ScriptStringExpression* text)
{
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptExpression;
        node->kind = E::FindGroup;
        node->textOperand = text;
        node->depth = 1 + Depth(text);
        RegisterNode(node);
        return node;
    });
}

ScriptExpression* Script::BuildStatementExpression(ScriptStatement* statement)
{
    // A statement refused where it stands has reported why; the expression
    // keeps its place as one whose operands did not fit.
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptExpression;
        node->statement = statement;
        int32_t depth = 0;
        if (statement != nullptr) {
            node->kind = E::StatementValue;
            for (const ScriptExpression* operand : statement->operands)
                depth = std::max(depth, Depth(operand));
        }
        node->depth = 2 + depth;
        RegisterNode(node);
        return node;
    });
}

ScriptStringExpression* Script::BuildStringExpression(char code, char* literal, ScriptExpression* a,
                                                      ScriptStringExpression* left,
                                                      ScriptStringExpression* right)
{
    int32_t kind;
    switch (code) {
    case 's': kind = ScriptStringExpression::Literal; break;
    case 'e': kind = ScriptStringExpression::Integer; break;
    case 'g': kind = ScriptStringExpression::GroupName; break;
    case 'f': kind = ScriptStringExpression::Folder; break;
    case 'c': kind = ScriptStringExpression::Concatenation; break;
    default:
        delete[] literal;
        DropNode(a);
        DropNode(left);
        DropNode(right);
        return nullptr;
    }
    ScriptStringExpression* built = GuardBuilder(*this, [&] {
        auto* node = new ScriptStringExpression;
        node->kind = kind;
        if (kind == ScriptStringExpression::Literal && literal != nullptr) {
            // Longer literals keep their first 320 characters.
            std::size_t n = strnlen(literal, ScriptStringExpression::TextLimit);
            std::memcpy(node->text, literal, n);
            node->text[n] = '\0';
        }
        node->a = a;
        node->left = left;
        node->right = right;
        node->depth = 1 + std::max({Depth(a), Depth(left), Depth(right)});
        RegisterNode(node);
        return node;
    });
    // The literal is this builder's, built or not.
    delete[] literal;
    return built;
}

namespace {

ScriptStringExpression* EngineParDisplay(Script& script, int32_t kind, ScriptExpression* a, ScriptExpression* b,
                                         ScriptExpression* c, ScriptExpression* d)
{
    return GuardBuilder(script, [&] {
        auto* node = new ScriptStringExpression;
        node->kind = kind;
        node->a = a;
        node->b = b;
        node->c = c;
        node->d = d;
        node->depth = 1 + std::max({Depth(a), Depth(b), Depth(c), Depth(d)});
        script.RegisterNode(node);
        return node;
    });
}

} // namespace

ScriptStringExpression* Script::BuildGetEngineParDisp(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c,
                                                      ScriptExpression* d)
{
    return EngineParDisplay(*this, ScriptStringExpression::EngineParDisplay, a, b, c, d);
}

ScriptStringExpression* Script::BuildGetEngineParDispMulti(ScriptExpression* a, ScriptExpression* b,
                                                           ScriptExpression* c, ScriptExpression* d)
{
    return EngineParDisplay(*this, ScriptStringExpression::EngineParDisplayMulti, a, b, c, d);
}

namespace {

// Whether a variable id names an integer array that array_equal compares:
// a user integer array or one of the built-in integer arrays (%CC,
// %CC_TOUCHED, %EVENT_PAR, %GROUPS_AFFECTED, %SLOTS_AFFECTED, %KEY_DOWN,
// %KEY_DOWN_OCT, %NOTE_DURATION, %SLOT_TYPE).
bool IsComparableArray(const Script& script, int32_t id)
{
    if (id >= Script::FirstVariableId)
        return script.variables[std::size_t(id - Script::FirstVariableId)]->kind == ScriptVariable::IntegerArray;
    switch (id) {
    case 0:
    case 1:
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 30:
        return true;
    default:
        return false;
    }
}

} // namespace

ScriptExpression* Script::BuildArrayEqual(const char* name1, const char* name2)
{
    int32_t first = LookupVariable(name1);
    int32_t second = LookupVariable(name2);
    for (auto [id, name] : {std::pair{first, name1}, std::pair{second, name2}}) {
        if (!IsComparableArray(*this, id)) {
            // The condition's place holds a constant 0; the compilation has
            // failed anyway.
            ReportNamedError(*this, "variable \"%s\" was not declared or is no array type", name);
            return BuildConstant(0);
        }
    }
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptExpression;
        node->kind = E::ArrayEqual;
        node->value = first;
        node->secondId = second;
        RegisterNode(node);
        return node;
    });
}
