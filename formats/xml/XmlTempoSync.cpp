/*
 * Carries a tempo sync through patch text as one real number, from which loading derives the
 * enabled flag again.
 */
#include "formats/xml/XmlTempoSync.h"

#include "formats/xml/XmlLines.h"
#include "formats/xml/XmlValues.h"

#include <cfloat>
#include <cmath>

void WriteXmlNoteValue(File& file, int level, const char* key, const TempoSync& sync)
{
    if (sync.enabled)
        WriteXmlReal(file, level, key, sync.noteValue);
}

bool StoreXmlNoteValue(TempoSync& sync, const char* text)
{
    double value;
    // Checked before narrowing: 1e39 is a finite double but exceeds float.
    if (!ParseXmlReal(text, value) || std::fabs(value) > FLT_MAX)
        return false;
    sync.noteValue = float(value);
    sync.enabled = value > 1e-9 ? 1 : 0;
    return true;
}
