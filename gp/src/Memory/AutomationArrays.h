#pragma once
// The record arrays of the automation bindings: the automation objects of a
// slot, instrument or group, and a slot's lookup entries chained per MIDI
// controller or host parameter.

#include "gp/src/Memory/RecordArray.h"

#include <cstdint>

// An automation object, defined with the patch format; the array needs only
// its size and its constructor.
class AutObj;

struct AutomationEntry {
    AutObj* object = nullptr;
    int32_t next = -1;
};

using AutObjArray = RecordArray<AutObj>;
using AutomationEntryArray = RecordArray<AutomationEntry>;
