#pragma once
// The predefined names of the script language: 269 integer constants with
// fixed values (ids 0..268) and 35 run-time variables (ids 269..303), each
// written with its sigil in upper case. A script refers to a run-time
// variable by its variable id, its name's id less 269; constants are folded
// into their values when a script is compiled.

#include <cstdint>

constexpr int32_t BuiltinConstantCount = 269;
constexpr int32_t BuiltinNameCount = 304;

// The constants' values by id; filled once when the module starts, before
// any script is compiled, and only read afterwards.
extern int32_t BuiltinConstantValues[BuiltinConstantCount];
void InitBuiltinConstantTable();

// The id of a predefined name, or -1: only the whole name, byte for byte,
// matches ("$event_id", "$EVENT_ID2" and "EVENT_ID" are no predefined
// names). Constant time; the table is shared and never changes.
int32_t LookupBuiltinName(const char* name);
// The name of an id 0..303; null for any other.
const char* GetBuiltinName(int32_t id);
