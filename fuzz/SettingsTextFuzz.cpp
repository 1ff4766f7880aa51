// Parses arbitrary bytes as the text of a settings file, then writes what
// was read and parses that again: the second reading must write the very
// same text, so that nothing a damaged file holds changes or is lost once
// the file has been rewritten.

#include "platform/registry/SettingsText.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string written = registry::FormatSettings(registry::ParseSettings(text));
    if (registry::FormatSettings(registry::ParseSettings(written)) != written)
        std::abort();
    return 0;
}
