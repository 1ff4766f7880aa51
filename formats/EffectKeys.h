#pragma once
// Key actions and lines shared by the effect elements: integers stored from
// a real truncated toward zero, and tempo-synchronised note values.

#include "effects/TempoSync.h"
#include "formats/XmlKeyTable.h"

#include <cstdint>

class File;

// The real truncated toward zero and held to the 32-bit range; a value that
// is not a finite number leaves the field.
void StoreXmlTruncatedReal(int32_t& field, const char* text);

// The note value, with sync on exactly when it is above 1e-9; the rounding
// flag stays. A value that is not a finite float leaves the setting.
void StoreXmlNoteValue(TempoSync& sync, const char* text);

// The note value line, written only while sync is on.
void WriteXmlNoteValue(File& file, int level, const char* key, const TempoSync& sync);

template <auto Member>
bool TruncatedRealKey(auto& target, int32_t, const char* value)
{
    StoreXmlTruncatedReal(XmlFields(target).*Member, value);
    return true;
}

template <auto Member>
bool NoteValueKey(auto& target, int32_t, const char* value)
{
    StoreXmlNoteValue(XmlFields(target).*Member, value);
    return true;
}

// The head "<name version="x.y">" and the closing tag of a kind element.
void WriteXmlKindHead(File& file, int level, const char* name, uint16_t version);
void WriteXmlKindEnd(File& file, int level, const char* name);
