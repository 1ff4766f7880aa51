// Reads arbitrary bytes as a first-generation patch file the way a
// conversion does: the file read as text (inflated behind a container
// header), cut into group and zone elements, every zone mapped with its
// group and handed to the patch writer. Nothing may read outside the text,
// and every zone must name a group of the patch or fall back to the first.

#include "converter/writer/CVantrel.h"
#include "converter/files/FileUtil.h"
#include "converter/readers/firstgen/FirstGenDriver.h"
#include "converter/readers/firstgen/FirstGenMarkup.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::u16string path = WriteFuzzFile("patch.vqi", data, size);
    const std::u16string text = FileUtil::ReadTextFile(path);
    const TextList groups = ReadVantrel1(text, u"Groups", u"OvSS_Group");
    const TextList zones = ReadVantrel1(text, u"Zones", u"OvSS_Zone");
    if (groups.empty() || zones.empty())
        std::abort();
    CVantrel writer;
    AddVantrel1Zones(writer, path, text, groups, zones, FileTable(FileTableRows));
    return 0;
}
