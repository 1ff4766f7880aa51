// The file list view's listings: the entries of a folder on disk or inside
// a container, and of a converter location, as rows.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserFileKinds.h"
#include "VantrelUI/browser/BrowserViewFileList.h"
#include "VantrelUI/browser/FolderItemArray.h"
#include "VantrelUI/browser/ListControlEx.h"
#include "engine/core/Engine.h"
#include "gp/src/Common/FatalError.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/DirectoryScanner.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "vgx/src/Lists/TreeControl.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Every entry collected before the rows are added.
struct ListingEntry {
    Path path;
    std::string name;
    int32_t kind;
    int64_t size;
    uint32_t timeHigh, timeLow;
    // False for converter objects, which carry no write time; the final loop of ListFolder then
    // passes a null date text.
    bool hasDate;
    std::string dateText;
};

// A null text becomes an empty string, because a std::string must not be built from a null
// pointer.
std::string Text(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

std::string NameWithoutExtension(const Path& path)
{
    return Text(path.GetFileNamePath().WithoutExtension().GetComponentName(0));
}

} // namespace

// Adds one row with its name, size and date cells. A null dateText shows "-" and is also passed on
// to the date key, so a row without a date is told apart from one whose write time is 0 and 0.
void BrowserViewFileList::AddFileRow(const Path& path, const std::string& name, int32_t kind, int64_t size,
                                     uint32_t writeTimeHigh, uint32_t writeTimeLow, const std::string* dateText,
                                     int32_t userValue)
{
    ListControlEx* list = GetList();
    if (list == nullptr)
        return;
    const int32_t row = list->AddRow();
    list->SetRowIcon(row, GetBrowserListIcon(kind));
    // rowData_ owns the record of each row added here; the list itself is given just a number.
    rowData_.push_back(std::make_unique<FileRowData>(FileRowData{path, userValue, int16_t(kind)}));
    // The number stored is the size after the push, so it counts from one: the first record is
    // stored as 1 but sits at rowData_[0].
    list->SetRowData(row, int32_t(rowData_.size()));
    list->SetCellText(row, 0, name.c_str(), nullptr);
    list->SetCellText(row, 1, GetSizeCellText(size).c_str(), GetSizeCellKey(size).c_str());
    list->SetCellText(row, 2, dateText != nullptr ? dateText->c_str() : "-",
                      GetDateCellKey(dateText != nullptr, writeTimeHigh, writeTimeLow).c_str());
}

// Lists a node's folder in two scans, the first for subfolders and foreign containers, the second
// for files. Rows are added once both are through, so a folder that cannot be opened for either
// scan adds none.
void BrowserViewFileList::ListFolder(void* nodeData)
{
    Path folder = GetNodePath(nodeData);
    // A node may name a file that is opened like a folder; the scan needs the folder form of its
    // path.
    if (folder.IsFile())
        folder.MakeFolder();
    std::vector<ListingEntry> folders, files;
    std::vector<Path> skipped;
    const bool foreign = ShowsForeignFormats();
    {
        // The inner block ends this scanner before the second one opens the same folder.
        DirectoryScanner scan;
        if (scan.Open(folder, false, false, false, false) != ResultOk)
            return;
        while (scan.Next() == ResultOk) {
            const Path& path = scan.GetCurrentPath();
            if (path.IsEmpty())
                continue;
            uint32_t high = 0, low = 0;
            scan.GetLastWriteTime(high, low);
            if (scan.IsFolder()) {
                // A result of 2 leaves the subfolder out, 0 gives the ordinary folder kind and
                // other values the second folder kind.
                const int32_t kind = ClassifySubfolder(nodeData, path);
                if (kind == 2)
                    continue;
                folders.push_back({path, Text(scan.GetCurrentName()), kind == 0 ? BrowserKindFolder : BrowserKindSecondFolder,
                                   0, high, low, true, Text(scan.GetDateText())});
                continue;
            }
            // Files of a known kind wait for the second scan and are not put to the converter.
            if (GetBrowserFileKind(path) != BrowserKindNone)
                continue;
            ConverterLocation location;
            // The order matters: a recognised audio file is ruled out before the converter is
            // queried, and location is read only after the query has succeeded.
            if (foreign && !GetAudioFileType(path, true) && path.QueryConverterLocation(location) &&
                location.IsFolder != 0) {
                // The path on disk is kept because the new row holds a converter location instead,
                // which the second scan could not match against the file.
                skipped.push_back(path);
                Path container;
                container.SetConverterLocation(location);
                folders.push_back({container, NameWithoutExtension(path), GetConverterObjectKind(location), 0, 0, 0,
                                   false, {}});
            }
        }
    }
    DirectoryScanner scan;
    if (scan.Open(folder, false, false, false, false) != ResultOk)
        return;
    while (scan.Next() == ResultOk) {
        const Path& path = scan.GetCurrentPath();
        if (scan.IsFolder() || path.IsEmpty())
            continue;
        bool wasSkipped = false;
        for (const Path& s : skipped)
            wasSkipped = wasSkipped || s.Equals(path);
        if (wasSkipped || !AcceptFile(nodeData, path))
            continue;
        const int32_t kind = GetBrowserFileKind(path);
        // Plain text has a kind of its own, so it must be dropped here before the test below would
        // list it.
        if (kind == BrowserKindPlainText)
            continue;
        if (kind != BrowserKindNone) {
            uint32_t high = 0, low = 0;
            scan.GetLastWriteTime(high, low);
            files.push_back({path, Text(scan.GetCurrentName()), kind, int64_t(scan.GetSizeAsDouble()), high, low, true,
                             Text(scan.GetDateText())});
            continue;
        }
        ConverterLocation location;
        // The counterpart of the first scan's test: here only objects that are not containers
        // pass, and they join the files.
        if (foreign && !GetAudioFileType(path, true) && path.QueryConverterLocation(location) &&
            location.IsFolder == 0) {
            Path item;
            item.SetConverterLocation(location);
            files.push_back({item, NameWithoutExtension(path), GetConverterObjectKind(location), 0, 0, 0, false, {}});
        }
    }
    const bool filesFirst = GetPreferences().showFilesBeforeFoldersInBrowser.load();
    const std::vector<ListingEntry>* groups[2] = {&folders, &files};
    // Swaps the two pointers, not the vectors, so each group keeps its scan order and no entry is
    // copied.
    if (filesFirst)
        std::swap(groups[0], groups[1]);
    for (const std::vector<ListingEntry>* group : groups)
        for (const ListingEntry& e : *group)
            AddFileRow(e.path, e.name, e.kind, e.size, e.timeHigh, e.timeLow, e.hasDate ? &e.dateText : nullptr, 0);
}

void BrowserViewFileList::LogLeftOut(const Path& place, int32_t leftOut)
{
    if (leftOut <= 0)
        return;
    const String shown = place.GetDisplayText();
    // This may point into shown, which therefore has to live until the print is done.
    const char* text = shown.Text() != nullptr && shown.Text()[0] != 0 ? shown.Text() : "the converter's places";
    OV::GP::DebugPrint("Browser: %d entries of \"%s\" are not listed: a listing holds at most %d.\n", int(leftOut),
                       text, BrowserListCapacity);
}

// Lists what the converter holds at a location. Without an engine the count is 0, so no record is
// read.
void BrowserViewFileList::ListConverterFolder(const Path& path)
{
    FolderItemArray records;
    if (records.Create(BrowserListCapacity) != ResultOk)
        return;
    Engine* engine = GetEngine();
    int32_t leftOut = 0;
    const int32_t filled = engine != nullptr ? ListPlaceEntries(path, records.GetData(), &leftOut) : 0;
    LogLeftOut(path, leftOut);
    if (!ShowsForeignFormats() || path.GetKind() != PathKind::ConverterLocation)
        return;
    // Programs and containers first, then samples; records without a
    // location are left out.
    for (bool programs : {true, false})
        for (int32_t i = 0; i < filled && i < records.GetCount(); ++i) {
            const BrowserListEntry& record = *records.GetItem(i);
            const ConverterLocation* location = record.path.GetConverterLocation();
            // A record with a location passes in exactly one of the two rounds, since its
            // container flag must equal the round's value.
            if (location == nullptr || (location->IsFolder != 0) != programs)
                continue;
            AddFileRow(record.path, record.name, programs ? GetConverterObjectKind(*location) : BrowserKindConverterSample,
                       record.size, 0, 0, nullptr, 0);
        }
}

// Needs the node's user data in place, as HasChildren reads the path from it. For a folder on disk
// that means a scan, so setting icons has a cost for each node.
void BrowserViewFileList::SetTreeNodeIcons(OV::VGX::TreeNode* node, int32_t index)
{
    if (node == nullptr)
        return;
    const TreeIconPair icons = GetTreeNodeIcons(HasChildren(node->userData), index, {node->iconFrame, node->openIconFrame});
    node->iconFrame = icons.icon;
    node->openIconFrame = icons.alternate;
}
