/*
 * Lists the samples an LM-4 kit refers to, without converting anything. A size check and the
 * marker at the start of the text turn other files away before the kit is split into pads. Each
 * distinct pad sample then becomes one item, whose extension depends on which file is found on
 * disk.
 */
#include "converter/readers/lm4/Lm4Kit.h"

#include "converter/sources/FileTypes.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/text/SmallArrays.h"

namespace {

constexpr int64_t Lm4ListingSizeLimit = 1000000;
constexpr std::u16string_view Lm4Marker = u"vst samples,";

} // namespace

void EnumerateLM4(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    // The size is checked first, so a large file is never loaded just to be rejected.
    if (FileUtil::GetFileSize64(path) >= Lm4ListingSizeLimit)
        return;
    const std::u16string text = FileUtil::ReadTextFile(path);
    Lm4Kit kit;
    if (!TextUtil::ToLower(text.substr(0, Lm4Marker.size())).starts_with(Lm4Marker) || !ReadLm4Kit(path, text, kit))
        return;
    TextList listed;
    // A sample file without extension takes the kind of the item before it.
    std::u16string heldExtension;
    for (const TextList& pad : kit.pads) {
        // With the extension taken off, pads naming kick.wav and kick.aif count as one sample and
        // give one item.
        const std::u16string bare = PathUtil::AddTrailingSeparator(kit.sampleFolder) +
                                    PathUtil::RemoveExtension(pad[Lm4FieldSampleFile]);
        if (FindOrAddString(true, bare, listed) >= 0)
            continue;
        // The .wav form wins when both exist, and it also stands when no file is found, so a
        // missing sample is still listed.
        std::u16string extension = u".wav";
        if (FileUtil::FileExists(bare + u".wav"))
            extension = u".wav";
        else if (FileUtil::FileExists(bare + u".aif"))
            extension = u".aif";
        else if (FileUtil::FileExists(bare) && !heldExtension.empty())
            extension = GetFileTypeExtension(FileTypeFromExtension(heldExtension));
        heldExtension = extension;
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(PathUtil::GetFileName(bare) + extension, bare + extension);
        item->FileType = FileTypeFromExtension(extension);
        item->LocatorP = 0;
        item->LocatorV = 0;
        item->LocatorL = 0;
        item->FlagH = 0;
        item->IsFolder = 0;
        result.push_back(std::move(item));
        if (firstOnly)
            return;
    }
}
