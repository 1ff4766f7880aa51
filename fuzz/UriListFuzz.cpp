// Feeds arbitrary bytes to the reader of dropped-file lists. Every name it
// takes must be an absolute, well-bounded name without a zero byte, and
// must make an absolute path of the program's own.

#include "gp/src/Paths/Path.h"
#include "platform/window/UriList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view list(reinterpret_cast<const char*>(data), size);
    for (const std::string& name : window::ParseUriList(list)) {
        if (name.empty() || name[0] != '/' || name.size() > window::MaxDroppedNameBytes ||
            name.find('\0') != std::string::npos)
            std::abort();
        Path path;
        path.SetFromNativeText(name.c_str());
        if (!path.IsAbsolute())
            std::abort();
    }
    return 0;
}
