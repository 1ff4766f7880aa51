#pragma once
// Key actions and lines shared by the effect elements: integers stored from
// a real truncated toward zero, and the heads and closing tags of the kind
// elements. Tempo-synced note values are formats/xml/XmlTempoSync.h's.

#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlTempoSync.h"

#include <cstdint>

class File;

// The real truncated toward zero and held to the 32-bit range; a value that
// is not a finite number leaves the field.
void StoreXmlTruncatedReal(int32_t& field, const char* text);

template <auto Member>
bool TruncatedRealKey(auto& target, int32_t, const char* value)
{
    StoreXmlTruncatedReal(XmlFields(target).*Member, value);
    return true;
}

// The head "<name version="x.y">" and the closing tag of a kind element.
void WriteXmlKindHead(File& file, int level, const char* name, uint16_t version);
void WriteXmlKindEnd(File& file, int level, const char* name);
