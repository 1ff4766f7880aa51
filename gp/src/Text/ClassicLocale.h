#pragma once
// Texts that the program writes or parses (numbers in patch files, display
// values) use the "C" conventions whatever locale the host process has set:
// while a ScopedClassicLocale lives, the C library's formatting and parsing on
// this thread use the "C" locale.

#include <locale.h>

namespace OV::GP {

class ScopedClassicLocale {
public:
    ScopedClassicLocale();
    ~ScopedClassicLocale();
    ScopedClassicLocale(const ScopedClassicLocale&) = delete;
    ScopedClassicLocale& operator=(const ScopedClassicLocale&) = delete;

private:
    locale_t previous_;
};

} // namespace OV::GP
