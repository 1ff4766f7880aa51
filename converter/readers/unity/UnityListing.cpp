/*
 * Turns one walk of a bank into list items that hold just the path, a name and a locator for the
 * converters. EnumerateUnity adds nothing for a request that is not a whole bank. With firstOnly
 * it stops after one item, which is a sample only when no program was found.
 */
#include "converter/readers/unity/UnityListing.h"

#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/readers/unity/UnityBank.h"

#include <algorithm>

void EnumerateUnity(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    if (request.FileType != UnityFileType)
        return;
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    const UnityBankLayout layout = ReadUnityLayout(path);
    if (!layout.problem.empty())
        WriteLogLine(path + u": " + layout.problem + u"; the bank is listed up to there");
    for (std::size_t i = 0; i < layout.programs.size(); ++i) {
        ByteBuffer program;
        FileUtil::ReadFileRange(path, program, layout.programs[i], UnityProgramBytes);
        // A length with its top bit set turns negative here and is read as an empty name.
        const int32_t length = static_cast<int32_t>(program.GetUInt32BE(4));
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(TextUtil::TrimRight(program.GetText(1, 8, std::max(length, 0))), path);
        // Counted from 1, which ConvertUnity undoes with position - 1; a position of 0 asks it for
        // the whole bank.
        item->LocatorV = item->LocatorL = static_cast<int32_t>(i + 1);
        item->FileType = UnityProgramFileType;
        result.push_back(std::move(item));
        if (firstOnly)
            return;
    }
    for (const UnitySampleHeader& sample : layout.samples) {
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(sample.name, path);
        item->LocatorL = sample.offset;
        item->FileType = UnitySampleFileType;
        item->FlagH = 0;
        item->IsFolder = 0;
        result.push_back(std::move(item));
        if (firstOnly)
            return;
    }
}
