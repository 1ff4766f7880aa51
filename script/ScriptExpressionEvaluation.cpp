// The evaluators of expression trees, on the thread that runs the script: a
// plain recursive walk (the parser bounds the depth) that allocates
// nothing; texts go into the caller's 321-byte buffers.

#include "script/Script.h"
#include "script/ScriptArithmetic.h"
#include "script/ScriptHost.h"
#include "script/ScriptVariableStorage.h"

#include <cstdio>
#include <cstring>

namespace {

using E = ScriptExpression;
using V = ScriptVariable;

// An integer the table holds in place: a scalar's value, or an array's
// cell when the index is within its bounds. False for everything else
// (aliases, controls, an index out of bounds with its warning), which
// Script::ReadVariable reads.
bool ReadPlainInteger(const ScriptVariable* variable, int32_t index, int32_t& value)
{
    if (variable == nullptr)
        return false;
    if (variable->kind == V::Integer || variable->kind == V::Constant) {
        value = static_cast<const IntegerVariable*>(variable)->value;
        return true;
    }
    if (variable->kind == V::IntegerArray) {
        const std::vector<int32_t>& cells = static_cast<const IntegerArrayVariable*>(variable)->cells;
        if (uint32_t(index) < cells.size()) {
            value = cells[uint32_t(index)];
            return true;
        }
    }
    return false;
}

// Most leaves of a script's trees are constants and plain scalars: they are
// read in place, without a further call.
inline int32_t Operand(Script& script, const E* node)
{
    if (node != nullptr) {
        if (node->kind == E::Constant)
            return node->value;
        int32_t value;
        if (node->kind == E::Variable && node->a == nullptr &&
            ReadPlainInteger(FindTableVariable(script, node->value), 0, value))
            return value;
    }
    return script.EvaluateInteger(node);
}

// A binary operator of a known kind: A, then B, combined as folding does.
template <int32_t Kind>
int32_t Binary(Script& script, const E* node)
{
    const int32_t a = Operand(script, node->a);
    const int32_t b = Operand(script, node->b);
    return FoldBinary(Kind, a, b).value;
}

void CopyCut(char* text, const char* from)
{
    std::size_t n = from != nullptr ? strnlen(from, ScriptStringExpression::TextLimit) : 0;
    std::memcpy(text, from, n);
    text[n] = '\0';
}

} // namespace

int32_t Script::EvaluateInteger(const ScriptExpression* node)
{
    if (node == nullptr)
        return 0;
    switch (node->kind) {
    case E::Constant:
        return node->value;
    case E::Variable: {
        const int32_t index = node->a != nullptr ? Operand(*this, node->a) : 0;
        int32_t value;
        if (ReadPlainInteger(FindTableVariable(*this, node->value), index, value))
            return value;
        return ReadVariable(node->value, index, node->line);
    }
    case E::Add: return Binary<E::Add>(*this, node);
    case E::Subtract: return Binary<E::Subtract>(*this, node);
    case E::Multiply: return Binary<E::Multiply>(*this, node);
    case E::Divide: return Binary<E::Divide>(*this, node);
    case E::Modulo: return Binary<E::Modulo>(*this, node);
    case E::ShiftLeft: return Binary<E::ShiftLeft>(*this, node);
    case E::ShiftRight: return Binary<E::ShiftRight>(*this, node);
    case E::BitOr: return Binary<E::BitOr>(*this, node);
    case E::BitAnd: return Binary<E::BitAnd>(*this, node);
    case E::Negate:
    case E::BitNot:
    case E::ByMarks:
    case E::Abs:
    case E::Lsb:
    case E::Msb:
        return FoldUnary(node->kind, Operand(*this, node->a));
    default:
        // The built-in functions, which ask the engine, keep their buffers
        // and calls out of this frame (ScriptFunctionEvaluation.cpp).
        return EvaluateFunction(node);
    }
}

bool Script::EvaluateCondition(const ScriptExpression* node)
{
    if (node == nullptr)
        return false;
    switch (node->kind) {
    case E::Truth:
        return node->value > 0;
    case E::Less: return Binary<E::Less>(*this, node) != 0;
    case E::Greater: return Binary<E::Greater>(*this, node) != 0;
    case E::LessEqual: return Binary<E::LessEqual>(*this, node) != 0;
    case E::GreaterEqual: return Binary<E::GreaterEqual>(*this, node) != 0;
    case E::Equal: return Binary<E::Equal>(*this, node) != 0;
    case E::NotEqual: return Binary<E::NotEqual>(*this, node) != 0;
    case E::InRange: {
        int32_t x = EvaluateInteger(node->a);
        int32_t lo = EvaluateInteger(node->b);
        int32_t hi = EvaluateInteger(node->c);
        return lo <= x && x <= hi;
    }
    case E::ArrayEqual:
        return CompareArrays(node->value, node->secondId);
    case E::Not:
        return !EvaluateCondition(node->a);
    case E::And:
        return EvaluateCondition(node->a) && EvaluateCondition(node->b);
    case E::Or:
        return EvaluateCondition(node->a) || EvaluateCondition(node->b);
    default:
        return false;
    }
}

void Script::EvaluateString(const ScriptStringExpression* node, char* text)
{
    text[0] = '\0';
    if (node == nullptr)
        return;
    switch (node->kind) {
    case ScriptStringExpression::Literal:
        CopyCut(text, node->text);
        break;
    case ScriptStringExpression::Variable:
        if (node->variableId < FirstVariableId)
            break;
        if (node->a != nullptr)
            ReadStringVariable(node->variableId, true, EvaluateInteger(node->a), text);
        else
            ReadStringVariable(node->variableId, false, 0, text);
        break;
    case ScriptStringExpression::Integer:
        std::snprintf(text, ScriptStringExpression::TextLimit + 1, "%d", int(EvaluateInteger(node->a)));
        break;
    case ScriptStringExpression::GroupName: {
        int32_t group = EvaluateInteger(node->a);
        if (engine == nullptr)
            CopyCut(text, "<non-existing group>");
        else
            engine->GetGroupName(instrumentAddress, group, text, ScriptStringExpression::TextLimit + 1);
        break;
    }
    case ScriptStringExpression::Folder:
    case ScriptStringExpression::EngineParDisplay:
    case ScriptStringExpression::EngineParDisplayMulti:
        EvaluateEngineParameterText(*node, text);
        break;
    case ScriptStringExpression::Concatenation: {
        EvaluateString(node->left, text);
        char right[ScriptStringExpression::TextLimit + 1];
        EvaluateString(node->right, right);
        std::size_t n = std::strlen(text);
        std::size_t m = strnlen(right, ScriptStringExpression::TextLimit - n);
        std::memcpy(text + n, right, m);
        text[n + m] = '\0';
        break;
    }
    default:
        break;
    }
}
