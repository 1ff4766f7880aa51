/*
 * Redirects VANTREL_HOST_FOLDER for the object's lifetime; the variable is process-wide, so nested
 * objects must end in reverse order.
 */
#include "tests/support/ConverterHostFolder.h"

#include "tests/support/Commands.h"

#include <cstdlib>
#include <filesystem>

ConverterHostFolder::ConverterHostFolder(const std::string& folder, const std::string& ini)
{
    // A variable set to empty text still counts as set, so the destructor restores it instead of
    // unsetting it.
    if (const char* current = std::getenv("VANTREL_HOST_FOLDER")) {
        previous_ = current;
        hadPrevious_ = true;
    }
    std::filesystem::create_directories(folder);
    if (!ini.empty())
        WriteBytes(folder + "/vconvert.ini", ini);
    setenv("VANTREL_HOST_FOLDER", folder.c_str(), 1);
}

ConverterHostFolder::~ConverterHostFolder()
{
    if (hadPrevious_)
        setenv("VANTREL_HOST_FOLDER", previous_.c_str(), 1);
    else
        unsetenv("VANTREL_HOST_FOLDER");
}
