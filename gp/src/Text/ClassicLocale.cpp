#include "gp/src/Text/ClassicLocale.h"

namespace OV::GP {

namespace {

// Made once and kept for the life of the process; switching a thread to it
// costs no more than setting a pointer.
locale_t ClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    return classic;
}

} // namespace

ScopedClassicLocale::ScopedClassicLocale() : previous_(uselocale(ClassicLocale())) {}

ScopedClassicLocale::~ScopedClassicLocale() { uselocale(previous_); }

} // namespace OV::GP
