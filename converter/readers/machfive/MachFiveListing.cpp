#include "converter/readers/machfive/MachFiveListing.h"

#include "converter/files/FileUtil.h"
#include "converter/drivers/MissingSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"
#include "converter/readers/machfive/MachFiveLayout.h"

namespace {

// A conversion into our own format takes the samples where they lie.
constexpr FileType OwnTarget = 271;

// Where a conversion plays the sample from: the file as the disk spells
// it, one found beside the program, or the stored place when none is
// found. Such a search opens no file box and writes nothing.
std::u16string LocatedSample(const std::u16string& sample, const std::u16string& requestPath, TextList& searchFolders)
{
    MissingSampleRequest request;
    request.displayName = PathUtil::GetFileName(PathUtil::RemoveExtension(sample));
    request.sourceFolder = PathUtil::GetFolder(requestPath);
    request.programPath = requestPath;
    request.sourceType = MachFiveFileType;
    request.targetType = OwnTarget;
    std::u16string searched = sample, located;
    LocateMissingSample(request, searched, located, searchFolders);
    return located;
}

} // namespace

void EnumerateMachFive(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    ByteBuffer source;
    if (!FileUtil::ReadFileToBuffer(source, path))
        return;
    TextList searchFolders;
    for (const std::u16string& programPath : MachFiveProgramList(source, path)) {
        if (programPath.empty())
            continue;
        ByteBuffer program;
        if (!FileUtil::ReadFileToBuffer(program, programPath))
            continue;
        // A program stored with "/" between its folders keeps that
        // separator in the sample paths.
        const std::u16string separator = PathUtil::DetectSeparator(programPath) == u"/" ? u"/" : u"\\";
        const std::u16string base = MachFiveSampleBase(programPath);
        for (const MachFiveKeygroup& keygroup : WalkMachFiveKeygroups(program).keygroups) {
            if (!keygroup.NamesSample())
                continue;
            std::u16string sample =
                LocatedSample(base + MachFiveSampleName(program, keygroup, separator), path, searchFolders);
            if (separator == u"/")
                sample = TextUtil::ReplaceAll(sample, u"\\", u"/", true);
            auto item = std::make_unique<CSamplerObject>();
            item->SetPathAndName(PathUtil::GetFileName(sample), sample);
            item->NameCopy = DuplicateString(path.c_str());
            item->LocatorL = keygroup.offset;
            item->LocatorS = static_cast<int32_t>(static_cast<uint32_t>(FileUtil::GetFileSize64(sample)));
            item->FileType = DetectFileType(sample);
            item->FlagH = 0;
            item->IsFolder = 0;
            result.push_back(std::move(item));
            if (firstOnly)
                return;
        }
    }
}
