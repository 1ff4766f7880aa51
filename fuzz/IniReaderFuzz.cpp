// Reads arbitrary bytes as the converter's ini file. Every key found must
// be lower case without spaces at its ends, and looking it up must find its
// first value.

#include "converter/files/FileUtil.h"
#include "converter/files/Settings.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::u16string path = WriteFuzzFile("vconvert.ini", data, size);
    CCollection collection;
    ParseIniText(FileUtil::ReadTextFile(path), collection);
    if (collection.Keys().size() != collection.Values().size())
        std::abort();
    const TextList& keys = collection.Keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != TextUtil::ToLower(keys[i]) || keys[i].starts_with(u' ') || keys[i].ends_with(u' '))
            std::abort();
        const std::size_t first = static_cast<std::size_t>(std::find(keys.begin(), keys.end(), keys[i]) - keys.begin());
        if (collection.Lookup(keys[i]) != collection.Values()[first])
            std::abort();
    }
    return 0;
}
