/*
 * Converts a kit text into one program in two passes over its layers. CollectPercivoKitSamples
 * locates each distinct sample and gives it a table row; AddPercivoKitZones then resolves the
 * layers' files again and finds their rows through KitRows. Both passes must resolve a path alike,
 * or a layer loses its row and is skipped. ConvertPercivoKit prepares the options, folders and
 * search request, runs the passes in that order and writes the program only if the writer accepted
 * a zone.
 */
#include "converter/readers/kits/KitConversion.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/model/ZoneSteps.h"
#include "converter/readers/kits/KitText.h"
#include "converter/readers/kits/KitZoneMapping.h"

#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int32_t KitSourceKind = 263;

// The row of a layer's sample: the row whose path zones refer to is the
// layer's (ignoring case), else, for a sample found elsewhere, the row of
// the path the kit names.
class KitRows {
public:
    explicit KitRows(const FileTable& table)
    {
        // Runs from the last row to the first, so where rows share a path the assignment of the
        // earliest one stands.
        for (std::size_t r = table.size(); r-- > 0;) {
            referred_[TextUtil::ToLower(table[r][0])] = static_cast<int>(r);
            named_[table[r][3]] = static_cast<int>(r);
        }
    }

    int Find(const std::u16string& path) const
    {
        // A sample the kit names as D:\Kit samples\Kick.wav but found in another folder has a
        // different path in column 0, so only the second lookup, which minds case, reaches it.
        if (const auto at = referred_.find(TextUtil::ToLower(path)); at != referred_.end())
            return at->second;
        const auto at = named_.find(path);
        return at != named_.end() ? at->second : -1;
    }

private:
    std::unordered_map<std::u16string, int> referred_, named_;
};

} // namespace

int CollectPercivoKitSamples(std::u16string_view text, std::u16string_view kitPath, MissingSampleRequest request,
                             TextList& searchFolders, FileTable& table)
{
    std::unordered_set<std::u16string> seen;
    for (KitEntry entry = GetKitAttribute(text, KitLayerKey, 0); entry.at != KitNotFound;
         entry = GetKitAttribute(text, KitLayerKey, entry.at + 1)) {
        const std::u16string resolved = ResolvePercivoKitSample(KitLayerFile(text, entry.at), kitPath);
        // Distinct means the exact resolved text: two spellings that differ in case are searched
        // for separately and get a row each.
        if (resolved.empty() || !seen.insert(resolved).second)
            continue;
        const std::u16string name = PathUtil::RemoveExtension(PathUtil::GetFileName(resolved));
        request.displayName = name;
        // Taken before the push, so the number equals the index of the row to come; skipped and
        // repeated layers use up none.
        request.sampleNumber = static_cast<int>(table.size());
        // The search works on a copy, so column 3 keeps the path as the kit names it, which
        // KitRows needs.
        std::u16string samplePath = resolved;
        std::u16string outputPath;
        const int result = LocateMissingSample(request, samplePath, outputPath, searchFolders);
        if (result != ResultDone)
            return result;
        table.push_back({outputPath, name, TextUtil::IntToString(request.sampleNumber), resolved});
    }
    return ResultDone;
}

bool AddPercivoKitZones(CSampler& writer, std::u16string_view text, std::u16string_view kitPath,
                        const FileTable& table)
{
    const KitRows rows(table);
    // Once true it stays true. AddZone stands to the left of the || below, so it still runs for
    // each later layer; the other order would drop the zones after the first accepted one.
    bool added = false;
    for (std::size_t cellAt = text.find(KitCellKey); cellAt != KitNotFound;) {
        const std::size_t nextCell = text.find(KitCellKey, cellAt + 1);
        const std::size_t cellEnd = nextCell == KitNotFound ? text.size() : nextCell;
        const KitElement cell = ReadKitElement(text, cellAt);
        // A failed find returns the largest position, so the test against cellEnd also ends the
        // loop when no layer is left. Layers ahead of the first cell are not visited.
        for (std::size_t layerAt = text.find(KitLayerKey, cellAt); layerAt < cellEnd;
             layerAt = text.find(KitLayerKey, layerAt + 1)) {
            const KitElement layer = ReadKitElement(text, layerAt);
            const std::u16string file = KitLayerFile(text, layerAt);
            const int row = file.empty() ? -1 : rows.Find(ResolvePercivoKitSample(file, kitPath));
            if (row < 0)
                continue;
            // An instrument is written only for a zone the writer took: one
            // of zones it refused all would be empty.
            added = AddZone(writer, [&](CVantrelStruct& zone) {
                        return MapPercivoKitZone(zone, cell, layer, table, row);
                    }) == ResultDone ||
                added;
        }
        cellAt = nextCell;
    }
    return added;
}

int ConvertPercivoKit(TranslationCall& call)
{
    DriverFrame frame(call, ProgramNameOf(call.sourcePath));
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &KitSourceKind) != ResultDone)
        return ResultFailed;
    std::u16string outputPath;
    DriverSwitches switches;
    if (!ReadConversionOptions(outputPath, *call.options, &KitSourceKind, call.programFolder, u"", switches))
        return 0;

    TextList written;
    // The exits from here on go through this, so files already in written are reported on failure
    // too. It refers to the list itself, which AddProgram is handed further down.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    const std::u16string& kitPath = call.sourcePath;
    const std::u16string text = FileUtil::ReadTextFile(kitPath);
    if (frame.ReportName(0.0))
        return finish(ResultFailed);
    if (const std::size_t at = FindUnclosedKitQuote(text); at != KitNotFound) {
        WriteLogLine(kitPath + u": a quoted value in the element at character " + TextUtil::IntToString(at + 1) +
                     u" is never closed; the kit is not converted");
        return finish(ResultFailed);
    }

    std::u16string sampleFolder = call.sampleFolder;
    if (SourceSubfolders(call))
        sampleFolder = PathUtil::AddTrailingSeparator(sampleFolder) + PathUtil::MakeFolderComponent(frame.programName);
    const std::u16string sourceFolder = PathUtil::GetFolder(kitPath);
    FileUtil::CreateFolderTree(sampleFolder, true);

    MissingSampleRequest request;
    request.owner = call.owner;
    request.outputFolder = sampleFolder;
    request.sourceFolder = sourceFolder;
    request.programPath = kitPath;
    request.sourceType = KitSourceKind;
    request.targetType = *call.targetKind;
    request.expectedSampleType = GetSampleFileType(*call.targetKind, switches.writeAiff != 0);
    ReadVantrelSearchFolders(sourceFolder);
    TextList searchFolders = GetVantrelSearchFolders();
    FileTable table;
    const int result = CollectPercivoKitSamples(text, kitPath, request, searchFolders, table);
    // A search that did not settle the samples ends the conversion before any zone is made, and
    // its answer becomes the driver's.
    if (result != ResultDone)
        return finish(result);
    writer->SetFileTable(table);
    // A kit that names no samples, or whose zones were all refused, writes no program and still
    // ends with ResultDone.
    if (!table.empty() && AddPercivoKitZones(*writer, text, kitPath, table))
        writer->AddProgram(call.programFolder, PathUtil::MakeFileNameComponent(frame.programName), true, written);
    return finish(ResultDone);
}
