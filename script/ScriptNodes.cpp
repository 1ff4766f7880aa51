#include "script/ScriptNodes.h"

void ScriptExpression::ResetLinks()
{
    a = b = nullptr;
    next = nullptr;
}

ScriptExpression::~ScriptExpression()
{
    delete a;
    delete b;
    DeleteList(next);
}

void ScriptStringExpression::ResetLinks()
{
    a = nullptr;
    left = right = nullptr;
}

ScriptStringExpression::~ScriptStringExpression()
{
    delete a;
    delete left;
    delete right;
}

void ScriptStatement::ResetLinks()
{
    for (ScriptExpression*& operand : operands)
        operand = nullptr;
    first = second = nullptr;
    text = nullptr;
    next = nullptr;
}

ScriptStatement::~ScriptStatement()
{
    for (ScriptExpression* operand : operands)
        delete operand;
    DeleteList(first);
    DeleteList(second);
    delete text;
    DeleteList(next);
}

void ScriptCallback::ResetLinks()
{
    statements = nullptr;
    next = nullptr;
}

ScriptCallback::~ScriptCallback()
{
    DeleteList(statements);
    DeleteList(next);
}
