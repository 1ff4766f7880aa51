#pragma once
// A locale whose decimal mark is a comma, for tests that show numbers are
// written and read the same whatever locale the host process uses.

#include <locale.h>

// An installed German or French locale, else a German one built from the
// system's locale sources into a temporary folder (removed again); null when
// neither is possible here (a locale built that does not open fails the
// calling test). The caller frees it.
locale_t MakeCommaDecimalLocale();
