// The condition list that the scripts of one instrument share: names set,
// reset and tested while the scripts compile, in text and slot order.

#include "script/Script.h"

#include <algorithm>
#include <cstring>

namespace {

ScriptStringList::iterator Find(ScriptStringList& list, const char* name)
{
    return std::find_if(list.begin(), list.end(), [name](const String& entry) {
        // Entries without text are skipped, since strcmp must not be given a null pointer.
        return entry.Text() != nullptr && std::strcmp(entry.Text(), name) == 0;
    });
}

void Edit(ScriptStringList& list, const char* name, bool set)
{
    auto entry = Find(list, name);
    // Setting a name that is present and resetting one that is absent both change nothing, so a
    // name gets at most one entry here.
    if (set && entry == list.end())
        list.push_back(String(name));
    else if (!set && entry != list.end())
        list.erase(entry);
}

} // namespace

void Script::SetCondition(char* name)
{
    if (strings != nullptr) {
        Edit(*strings, name, true);
        // The edit is logged with its flag while the name is still held, so that ReplayConditions
        // can repeat it.
        conditionEdits.push_back({String(name), true});
    }
    ReleaseName(name);
}

void Script::ResetCondition(char* name)
{
    if (strings != nullptr) {
        Edit(*strings, name, false);
        conditionEdits.push_back({String(name), false});
    }
    ReleaseName(name);
}

void Script::ReplayConditions()
{
    if (strings == nullptr)
        return;
    // Order decides the outcome: set then reset leaves a name absent, reset then set leaves it
    // present.
    for (const ConditionEdit& edit : conditionEdits)
        Edit(*strings, edit.name.Text(), edit.set);
}

int Script::TestCondition(char* name)
{
    // Answers -1 without a list, 1 for a name that is set and 0 for one that is not.
    int result = strings == nullptr ? -1 : Find(*strings, name) != strings->end() ? 1 : 0;
    ReleaseName(name);
    return result;
}
