// Lists arbitrary bytes as three sources read only as far as their
// directories: byte 0 picks a Fairlight medium (its volumes and each
// volume's files, or the directory of the medium of code 25), a plug-in
// data file ("PluG": its banks, each bank's entries and each entry's
// sub-entries) or a ".sou" sound index in a "Sounds" folder. The rest is
// the medium or file. Every listing must end, and every item it lists is
// listed in turn, a few per level.

#include "converter/sources/CSamplerObject.h"
#include "converter/sources/FairlightListing.h"
#include "converter/sources/PluginDataListing.h"
#include "converter/sources/SoundFolderListing.h"
#include "fuzz/ConverterFuzzFiles.h"

namespace {

// Each level looks at no more than this many items, to keep runs short.
constexpr std::size_t ItemsPerLevel = 4;

using Listing = void (*)(SamplerObjectList&, const SamplerObject&, bool, bool);

void ListDown(Listing list, const SamplerObject& request, int depth)
{
    for (const bool firstOnly : {true, false}) {
        SamplerObjectList items;
        list(items, request, false, firstOnly);
        if (firstOnly || depth == 0)
            continue;
        for (std::size_t i = 0; i < items.size() && i < ItemsPerLevel; ++i)
            ListDown(list, *items[i], depth - 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 21))
        return 0;
    CSamplerObject request;
    switch (data[0] % 4) {
    case 0:
    case 1: {
        const std::u16string device = u"{" + WriteFuzzFile("fairlight.img", data + 1, size - 1) + u"}";
        request.SetPathAndName(u"", device);
        request.FileType = data[0] % 4 == 0 ? 24 : 25;
        ListDown(data[0] % 4 == 0 ? EnumerateFairlight : EnumerateFairlightDirectory, request, 2);
        break;
    }
    case 2:
        request.SetPathAndName(u"plugin", WriteFuzzFile("plugin.fxb", data + 1, size - 1));
        request.FileType = 291;
        ListDown(EnumeratePluginData, request, 3);
        break;
    default:
        request.SetPathAndName(u"index", WriteFuzzFile("Sounds/index.sou", data + 1, size - 1));
        request.FileType = 220;
        ListDown(EnumerateSoundFolder, request, 0);
        break;
    }
    return 0;
}
