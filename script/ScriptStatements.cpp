// The builders of assignments, control statements and statement lists.

#include "script/Script.h"

ScriptStatement* Script::JoinStatements(ScriptStatement* first, ScriptStatement* rest)
{
    if (first == nullptr)
        return rest;
    if (rest == nullptr)
        return first;
    first->chainTail->next = rest;
    first->chainTail = rest->chainTail;
    return first;
}

ScriptExpression* Script::AppendExpression(ScriptExpression* list, ScriptExpression* expression)
{
    if (list == nullptr)
        return expression;
    if (expression == nullptr)
        return list;
    ScriptExpression* tail = list->listTail != nullptr ? list->listTail : list;
    tail->next = expression;
    list->listTail = expression->listTail != nullptr ? expression->listTail : expression;
    return list;
}

void Script::DiscardStatements(ScriptStatement* list) { DropNode(list); }

ScriptStatement* Script::BuildCommand(char code, const char* name, ScriptExpression* operand1,
                                      ScriptExpression* operand2)
{
    switch (code) {
    case 'a': {
        auto* statement = new ScriptStatement;
        statement->kind = ScriptStatement::Assignment;
        statement->target = LookupVariable(name);
        statement->operands[0] = operand1;
        statement->operands[1] = operand2;
        RegisterNode(statement);
        return statement;
    }
    case 'F':
        ReportError("functions are disabled at the moment!");
        break;
    default:
        break;
    }
    DropNode(operand1);
    DropNode(operand2);
    return nullptr;
}

ScriptStatement* Script::BuildStringAssignment(const char* name, ScriptExpression* index,
                                               ScriptStringExpression* value)
{
    auto* statement = new ScriptStatement;
    statement->kind = ScriptStatement::StringAssignment;
    statement->target = LookupVariable(name);
    statement->operands[0] = index;
    statement->text = value;
    RegisterNode(statement);
    return statement;
}

ScriptStatement* Script::BuildControlStatement(char code, ScriptExpression* expression, ScriptStatement* list,
                                               ScriptStatement* elseList)
{
    int32_t kind;
    switch (code) {
    case 'i': kind = ScriptStatement::If; break;
    case 'h': kind = ScriptStatement::While; break;
    case 's': kind = ScriptStatement::Select; break;
    default:
        DropNode(expression);
        DropNode(list);
        DropNode(elseList);
        return nullptr;
    }
    auto* statement = new ScriptStatement;
    statement->kind = kind;
    statement->operands[0] = expression;
    statement->first = list;
    statement->second = elseList;
    RegisterNode(statement);
    return statement;
}
