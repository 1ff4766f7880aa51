// Feeds arbitrary bytes to the stored path reader in both name modes. The
// reader must never read past the end of its text, and whatever it makes of
// the bytes must be a valid path whose stored text is plain ASCII.

#include "gp/src/Paths/Path.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool raw : {false, true}) {
        Path path;
        path.SetFromStoredText(text, raw);
        if (path.Hash() != Path::FromComponents(path.Components()).Hash())
            std::abort();
        // A location that cannot be stored answers the empty text.
        const String stored = path.ToStoredText();
        for (const char* c = stored.Text() ? stored.Text() : ""; *c; ++c)
            if ((unsigned char)*c < 0x20 || (unsigned char)*c > 0x7F)
                std::abort();
    }
    return 0;
}
