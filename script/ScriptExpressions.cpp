// The builders of integer and string expressions. Operators over constants
// fold into one constant at once, in the script's 32-bit arithmetic, so
// constant operands (case values, sizes) are single nodes and a long sum of
// numbers stays one node deep.

#include "script/Script.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t Wrap(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// Division and remainder by 0 give 0; the one quotient that does not fit
// (the most negative value by -1) wraps to itself, with remainder 0.
int32_t Divide(int32_t a, int32_t b) { return b == 0 ? 0 : Wrap(int64_t(a) / b); }
int32_t Remainder(int32_t a, int32_t b) { return b == 0 ? 0 : int32_t(int64_t(a) % b); }

bool IsConstant(const ScriptExpression* e) { return e != nullptr && e->kind == ScriptExpression::Constant; }

int32_t Depth(const ScriptExpression* e) { return e != nullptr ? e->depth : 0; }

} // namespace

ScriptExpression* Script::BuildConstant(int32_t value)
{
    auto* node = new ScriptExpression;
    node->kind = ScriptExpression::Constant;
    node->value = value;
    RegisterNode(node);
    return node;
}

ScriptExpression* Script::BuildBinaryExpression(char code, ScriptExpression* a, ScriptExpression* b)
{
    int32_t kind;
    switch (code) {
    case '+': kind = ScriptExpression::Add; break;
    case '-': kind = ScriptExpression::Subtract; break;
    case '*': kind = ScriptExpression::Multiply; break;
    case '/': kind = ScriptExpression::Divide; break;
    case 'm': kind = ScriptExpression::Modulo; break;
    case 'o': kind = ScriptExpression::BitOr; break;
    case 'a': kind = ScriptExpression::BitAnd; break;
    case '<': kind = ScriptExpression::Less; break;
    case '>': kind = ScriptExpression::Greater; break;
    case 'l': kind = ScriptExpression::LessEqual; break;
    case 'g': kind = ScriptExpression::GreaterEqual; break;
    case '=': kind = ScriptExpression::Equal; break;
    case '#': kind = ScriptExpression::NotEqual; break;
    case '&': kind = ScriptExpression::And; break;
    case '|': kind = ScriptExpression::Or; break;
    default:
        DropNode(a);
        DropNode(b);
        return nullptr;
    }
    if (IsConstant(a) && IsConstant(b) && kind <= ScriptExpression::BitAnd) {
        int32_t x = a->value;
        int32_t y = b->value;
        int32_t folded = 0;
        switch (kind) {
        case ScriptExpression::Add: folded = Wrap(int64_t(x) + y); break;
        case ScriptExpression::Subtract: folded = Wrap(int64_t(x) - y); break;
        case ScriptExpression::Multiply: folded = Wrap(int64_t(x) * y); break;
        case ScriptExpression::Divide: folded = Divide(x, y); break;
        case ScriptExpression::Modulo: folded = Remainder(x, y); break;
        case ScriptExpression::BitOr: folded = x | y; break;
        default: folded = x & y; break;
        }
        DiscardNode(b);
        a->value = folded;
        return a;
    }
    auto* node = new ScriptExpression;
    node->kind = kind;
    node->a = a;
    node->b = b;
    node->depth = 1 + std::max(Depth(a), Depth(b));
    RegisterNode(node);
    return node;
}

ScriptExpression* Script::BuildUnaryExpression(char code, ScriptExpression* a)
{
    int32_t kind;
    switch (code) {
    case '-': kind = ScriptExpression::Negate; break;
    case 'n': kind = ScriptExpression::BitNot; break;
    case '!': kind = ScriptExpression::Not; break;
    default:
        DropNode(a);
        return nullptr;
    }
    if (IsConstant(a) && kind != ScriptExpression::Not) {
        a->value = kind == ScriptExpression::Negate ? Wrap(-int64_t(a->value)) : ~a->value;
        return a;
    }
    auto* node = new ScriptExpression;
    node->kind = kind;
    node->a = a;
    node->depth = 1 + Depth(a);
    RegisterNode(node);
    return node;
}

ScriptStringExpression* Script::BuildStringExpression(char code, char* literal, ScriptExpression* a,
                                                      ScriptStringExpression* left,
                                                      ScriptStringExpression* right)
{
    auto* node = new ScriptStringExpression;
    switch (code) {
    case 's': {
        node->kind = ScriptStringExpression::Literal;
        std::size_t n = strnlen(literal, ScriptStringExpression::TextLimit);
        std::memcpy(node->text, literal, n);
        node->text[n] = '\0';
        delete[] literal;
        break;
    }
    case 'e':
        node->kind = ScriptStringExpression::Integer;
        node->a = a;
        node->depth = 1 + Depth(a);
        break;
    case 'c':
        node->kind = ScriptStringExpression::Concatenation;
        node->left = left;
        node->right = right;
        node->depth = 1 + std::max(left != nullptr ? left->depth : 0, right != nullptr ? right->depth : 0);
        break;
    default:
        delete node;
        delete[] literal;
        DropNode(a);
        DropNode(left);
        DropNode(right);
        return nullptr;
    }
    RegisterNode(node);
    return node;
}
