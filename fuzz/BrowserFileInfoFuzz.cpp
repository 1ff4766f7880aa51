// Describes arbitrary bytes the way the browser's information box does: as
// a patch header of 170 bytes, as a patch file and a sample file, and as a
// container whose members are described as patches and samples. Every
// description must keep to what the header can say: the web address within
// its 85 bytes and the icon a patch's or one of the library pictures.

#include "VantrelUI/browser/BrowserRowInfo.h"
#include "VantrelUI/browser/BrowserViewFileList.h"
#include "formats/containers/ContainerDirectoryCache.h"
#include "fuzz/SampleFuzzFolder.h"
#include "gp/src/Files/PatchHeader.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void Check(const BrowserRowInfo& info)
{
    const bool patchIcon = info.icon == 1 || (info.icon >= 1000 && info.icon <= 1057);
    if (info.webAddress.size() > 85 || !(info.icon == 0 || info.icon == 2 || patchIcon))
        std::abort();
}

void Write(const std::string& path, const uint8_t* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

FileRowData Row(const Path& path, int16_t kind)
{
    FileRowData row;
    row.path = path;
    row.kind = kind;
    return row;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::string folder = SampleFuzzFolder();
    if (size >= std::size_t(ContainerFileHeader::Size))
        Check(DescribePatchHeader(data, "fuzz"));
    for (const char* name : {"fuzz.vqi", "fuzz.wav"}) {
        const std::string file = folder + "/" + name;
        Write(file, data, size);
        Path path;
        path.SetFromNativeText(file.c_str());
        FileRowData row = Row(path, name[5] == 'v' ? 9 : 2);
        Check(DescribeBrowserRow(&row));
    }
    const std::string containerFile = folder + "/fuzz.vqs";
    Write(containerFile, data, size);
    ClearContainerDirectories();
    Path container;
    container.SetFromNativeText(containerFile.c_str());
    for (const char16_t* member : {u"x.vqi", u"a.wav"}) {
        Path inside;
        if (!inside.MakeContainerMember(container, Path::ConstructFromFileName(member, false)))
            continue;
        FileRowData row = Row(inside, member[0] == u'x' ? 9 : 2);
        Check(DescribeBrowserRow(&row));
    }
    return 0;
}
