/*
 * Lists the samples a kit's layers name, resolving each reference against the kit's path as the
 * conversion does and handing one item per distinct path over to result.
 */
#include "converter/readers/kits/KitListing.h"

#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/text/SmallArrays.h"
#include "converter/sources/SourceDetection.h"
#include "converter/readers/kits/KitText.h"

void EnumerateKit(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string kitPath = request.SourcePath ? request.SourcePath : u"";
    const std::u16string text = FileUtil::ReadTextFile(kitPath);
    // With a quote never closed no value can be told from the text around
    // it: such a kit lists nothing, as it converts into nothing.
    if (FindUnclosedKitQuote(text) != KitNotFound)
        return;
    TextList listed;
    for (KitEntry entry = GetKitAttribute(text, KitLayerKey, 0); entry.at != KitNotFound;
         entry = GetKitAttribute(text, KitLayerKey, entry.next)) {
        const std::u16string path = ResolvePercivoKitSample(KitLayerFile(text, entry.at), kitPath);
        // The lookup also records a new path, so a result of 0 or more means an earlier layer has
        // already listed it.
        if (path.empty() || FindOrAddString(true, path, listed) >= 0)
            continue;
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(PathUtil::GetFileName(path), path);
        item->NameCopy = DuplicateString(kitPath.c_str());
        // One more than the one-based position of the layer's key: a layer at index 0 gets 2.
        item->LocatorL = static_cast<int32_t>(entry.at + 2);
        item->FileType = DetectFileType(path);
        item->FlagH = 0;
        item->IsFolder = 0;
        result.push_back(std::move(item));
        // Tested after the push, so layers without a file do not count as the first.
        if (firstOnly)
            return;
    }
}
