#include "converter/readers/machfive/MachFiveListing.h"

#include "converter/FileUtil.h"
#include "converter/PathUtil.h"
#include "converter/SourceDetection.h"
#include "converter/readers/machfive/MachFiveLayout.h"

void EnumerateMachFive(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    ByteBuffer source;
    if (!FileUtil::ReadFileToBuffer(source, path))
        return;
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
            if (!keygroup.referencesSample)
                continue;
            const std::u16string sample = base + MachFiveSampleName(program, keygroup, separator);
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
