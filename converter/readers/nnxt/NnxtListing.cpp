/*
 * Turns the named sample references of a patch into list items: ListNNXTReferences gives the chunk
 * positions, CREFEChunk and ChooseNNXTSampleFile settle the name and path, and a patch that cannot
 * be read adds nothing.
 */
#include "converter/readers/nnxt/NnxtListing.h"

#include "converter/files/FileUtil.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"
#include "converter/readers/nnxt/NnxtPatch.h"

void EnumerateNNXT(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    ByteBuffer file;
    if (!FileUtil::ReadFileToBuffer(file, path))
        return;
    for (const int32_t position : ListNNXTReferences(file)) {
        // A fresh object for each reference, because Parse clears relativePath at its start but
        // appends to libraryPath.
        CREFEChunk reference;
        reference.Parse(file, position, path);
        const std::u16string sample = ChooseNNXTSampleFile(reference, path);
        // A reference without a file name lists nothing, as it gives its
        // zones no sample.
        if (sample.empty())
            continue;
        const bool found = FileUtil::FileExists(sample);
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(reference.GetFileName(), sample);
        item->NameCopy = DuplicateString(path.c_str());
        item->LocatorL = position;
        item->FileType = found ? DetectFileType(sample) : 0;
        item->LocatorS = found ? static_cast<int32_t>(static_cast<uint32_t>(FileUtil::GetFileSize64(sample))) : 0;
        item->FlagH = 0;
        item->IsFolder = 0;
        result.push_back(std::move(item));
        // Only listed items count here: a nameless reference before the first named one does not
        // end the search.
        if (firstOnly)
            return;
    }
}
