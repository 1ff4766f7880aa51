/*
 * Carries out the ownership of the program tree. A destructor frees its operands recursively and
 * its lists through DeleteList, while ResetLinks merely forgets the links, after which deleting
 * the node frees that node alone.
 */
#include "script/ScriptNodes.h"

void ScriptExpression::ResetLinks()
{
    a = b = c = nullptr;
    textOperand = nullptr;
    statement = nullptr;
    next = nullptr;
}

ScriptExpression::~ScriptExpression()
{
    delete a;
    delete b;
    delete c;
    delete textOperand;
    DeleteList(statement);
    // DeleteList clears an entry's next before deleting it, so this finds null there and a long
    // list does not recurse.
    DeleteList(next);
}

void ScriptStringExpression::ResetLinks()
{
    a = b = c = d = nullptr;
    left = right = nullptr;
}

ScriptStringExpression::~ScriptStringExpression()
{
    delete a;
    delete b;
    delete c;
    delete d;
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
