/*
 * Tries locales by name first and runs localedef only when none opens, pointing the C library at
 * the scratch folder through LOCPATH for one newlocale call.
 */
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

locale_t MakeCommaDecimalLocale()
{
    for (const char* name : {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "fr_FR"})
        if (locale_t installed = newlocale(LC_ALL_MASK, name, nullptr))
            return installed;
    // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
    // real path.
    char folder[] = "/tmp/vantrel-locale-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return nullptr;
    std::string command = std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    locale_t built = nullptr;
    if (std::system(command.c_str()) == 0) {
        setenv("LOCPATH", folder, 1);
#ifdef __SANITIZE_ADDRESS__
        // The C library keeps a copy of the search path for good.
        __lsan_disable();
#endif
        built = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
#ifdef __SANITIZE_ADDRESS__
        __lsan_enable();
#endif
        unsetenv("LOCPATH");
        if (built == nullptr)
            ADD_FAILURE() << "a German locale was built but does not open";
    }
    // Reached after a failed localedef too, so a half-written folder goes as well.
    std::filesystem::remove_all(folder);
    return built;
}
