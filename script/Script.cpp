#include "script/Script.h"

#include <algorithm>
#include <cstring>

int16_t* Script::SwapGroupTable(int16_t* table, int32_t n)
{
    if (groupTable != nullptr && table != nullptr) {
        int32_t kept = std::min(groupTableCount, n);
        if (kept > 0)
            std::memcpy(table, groupTable, std::size_t(kept) * sizeof(int16_t));
    }
    int16_t* previous = groupTable;
    groupTable = table;
    groupTableCount = n;
    return previous;
}

bool Script::RunCallback(int32_t, EventRecord&) { return false; }

void Script::ResumeWait(ScriptWaitRecord&) {}
