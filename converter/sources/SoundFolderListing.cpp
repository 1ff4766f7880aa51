#include "converter/sources/SoundFolderListing.h"

#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"

namespace {

constexpr int32_t RecordSize = 52;
constexpr int32_t NameSize = 54;

} // namespace

void EnumerateSoundFolder(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    ByteBuffer file;
    if (!FileUtil::ReadFileToBuffer(file, path))
        return;
    // Leading "SOU1" records are stepped over by the word at their start.
    // That word is the marker itself, so a file starting with one steps
    // past its end and lists nothing.
    int64_t at = 0;
    while (at + 4 <= file.Size() && file.GetText(1, static_cast<int32_t>(at), 4) == u"SOU1")
        at += file.GetUInt32BE(static_cast<int32_t>(at));
    if (at >= file.Size())
        return;
    const auto base = static_cast<int32_t>(at);
    const int32_t count = file.GetUInt16BE(base + 18);
    const int64_t names = base + 33 + int64_t(RecordSize) * file.GetUInt16BE(base + 16);
    const std::u16string waves = PathUtil::GetFolder(PathUtil::RemoveTrailingSeparator(PathUtil::GetFolder(path))) +
                                 u"waves" + PathUtil::DetectSeparator(path);
    for (int32_t i = 0; i < count && names + int64_t(NameSize) * i < file.Size(); ++i) {
        const std::u16string name = file.GetText(1, static_cast<int32_t>(names + NameSize * i), NameSize);
        // An entry without a name would stand for the "waves" folder itself.
        if (TextUtil::TrimRight(name).empty())
            continue;
        auto item = std::make_unique<CSamplerObject>();
        // The name comes from the file: it is one component of the path.
        item->SetPathAndName(name, waves + PathUtil::MakePathComponent(name));
        item->FileType = 199;
        result.push_back(std::move(item));
        if (firstOnly)
            return;
    }
}
