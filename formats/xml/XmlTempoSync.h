#pragma once
// A tempo-synced value in a patch: only its note value is stored, under a
// key of its own, written only while sync is on; reading enables sync
// exactly when the value is above 1e-9 and leaves the rounding flag alone.

#include "effects/base/TempoSync.h"
#include "formats/xml/XmlKeyTable.h"

class File;

void WriteXmlNoteValue(File& file, int level, const char* key, const TempoSync& sync);
// False (nothing changed) for a value that is not a finite float.
bool StoreXmlNoteValue(TempoSync& sync, const char* text);

template <auto Member>
bool NoteValueKey(auto& target, int32_t, const char* value)
{
    StoreXmlNoteValue(XmlFields(target).*Member, value);
    return true;
}
