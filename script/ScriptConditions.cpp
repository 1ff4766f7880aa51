// The condition list that the scripts of one instrument share: names set,
// reset and tested while the scripts compile, in text and slot order.

#include "script/Script.h"

#include <algorithm>
#include <cstring>

namespace {

ScriptStringList::iterator Find(ScriptStringList& list, const char* name)
{
    return std::find_if(list.begin(), list.end(), [name](const String& entry) {
        return entry.Text() != nullptr && std::strcmp(entry.Text(), name) == 0;
    });
}

} // namespace

void Script::SetCondition(char* name)
{
    if (strings != nullptr && Find(*strings, name) == strings->end())
        strings->push_back(String(name));
    ReleaseName(name);
}

void Script::ResetCondition(char* name)
{
    if (strings != nullptr) {
        auto entry = Find(*strings, name);
        if (entry != strings->end())
            strings->erase(entry);
    }
    ReleaseName(name);
}

int Script::TestCondition(char* name)
{
    int result = strings == nullptr ? -1 : Find(*strings, name) != strings->end() ? 1 : 0;
    ReleaseName(name);
    return result;
}
