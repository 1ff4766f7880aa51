// The evaluators' reads of variables, in their least form: variables hold
// no values yet, so every read gives 0 and every text is empty, and an
// element of a string array, which has no elements yet, lies outside it.

#include "script/Script.h"

int32_t Script::ReadVariable(int32_t, int32_t, int32_t) { return 0; }

void Script::ReadStringVariable(int32_t, bool indexed, int32_t, char* text)
{
    text[0] = '\0';
    if (indexed)
        ReportRuntimeWarning("index out of bounds!");
}
