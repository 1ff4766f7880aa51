/*
 * Lists one folder of a Mac HFS volume as sampler objects. The volume start, master block and
 * catalog are read in that order, then the leaf records are walked and those whose parent is the
 * wanted folder become items. A folder item carries its id in LocatorL and its entry count in
 * LocatorS, the two fields a request is read from, so such an item can serve as the request for
 * its own contents. A file item carries the place and extent of one fork there instead.
 */
#include "converter/hardware/samplecell/HfsListing.h"

#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/samplecell/HfsCatalog.h"
#include "converter/hardware/samplecell/HfsVolume.h"

#include <array>

namespace {

// Kept in lower case because IsHidden lowers the name before comparing.
constexpr std::array<std::u16string_view, 5> HiddenNames = {u"desktop folder", u"icon", u"thefindbycontentfolder",
                                                            u"trash", u"temporary items"};

struct TypeCode {
    std::u16string_view type;
    FileType code;
};
// Sample files: listed, not containers.
constexpr std::array<TypeCode, 5> SampleTypes = {
    TypeCode{u"AIFF", 199}, TypeCode{u"WAVE", 198}, TypeCode{u"Sd2a", 218}, TypeCode{u"Sd2f", 231},
    TypeCode{u"SFIL", 230}};
// Other files, holding programs; SampleCell's kinds and the rest 227.
constexpr std::array<TypeCode, 5> ContainerTypes = {TypeCode{u".exs", 225}, TypeCode{u".M5p", 292},
                                                    TypeCode{u".M5m", 292}, TypeCode{u"AFxP", 251},
                                                    TypeCode{u"DATA", 274}};
constexpr FileType OtherMacFile = 227;

// The comparison is exact, case included; null means the type is not in this table, and the caller
// then falls through to the next choice.
template <std::size_t N>
const TypeCode* Find(const std::array<TypeCode, N>& table, std::u16string_view type)
{
    for (const TypeCode& entry : table)
        if (entry.type == type)
            return &entry;
    return nullptr;
}

bool IsHidden(std::u16string_view name)
{
    const std::u16string lower = TextUtil::ToLower(name);
    for (std::u16string_view hidden : HiddenNames)
        if (lower == hidden)
            return true;
    return false;
}

} // namespace

void EnumerateMacHfs(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    const std::u16string device = PathUtil::GetHead(path);
    HfsMasterBlock block;
    HfsCatalog catalog;
    const int64_t start = FindHFSVolumeStart(device);
    if (start == 0 || !ReadHfsMasterBlock(device, start, block) || !ReadHfsCatalog(device, block, catalog))
        return;
    // The root has no item to bring its entry count, so the count comes from the master block: 3
    // files and 2 folders give 5.
    const int32_t folder = request.LocatorL != 0 ? request.LocatorL : HfsRootFolderId;
    int64_t wanted = request.LocatorS;
    if (request.LocatorL == 0) {
        wanted = int64_t(block.rootFiles) + block.rootFolders;
        WriteLogLine(u"Mac FileSize: " + TextUtil::IntToString(wanted));
    }
    if (wanted <= 0)
        return;
    const std::u16string prefix = PathUtil::AddTrailingSeparator(path);
    // Turns an allocation block into a sector: block 10 with 8 sectors per block and a start of 20
    // gives 100.
    const auto place = [&](uint16_t allocationBlock) {
        return static_cast<int32_t>(int64_t(allocationBlock) * block.sectorsPerBlock + block.allocationStart);
    };
    int64_t considered = 0;
    WalkHfsLeaves(catalog, [&](const HfsRecord& record) {
        const bool isFolder = record.kind == HfsFolderRecord;
        if ((!isFolder && record.kind != HfsFileRecord) || record.parent != folder || record.name.empty())
            return true;
        // Counted before the type and name filters, since the folder's entry count includes files
        // that are not listed. Counting accepted items only would keep the walk going past the
        // folder's last entry.
        ++considered;
        const std::u16string type = isFolder ? u"" : record.FileType(catalog.nodes);
        const bool accepted = isFolder ? record.firstNameByte >= 32 : IsListedMacFileType(type, 0);
        if (accepted) {
            const std::u16string name = TextUtil::ReplaceMacQuote(record.name);
            WriteLogLine(name);
            if (!IsHidden(name)) {
                auto item = std::make_unique<CSamplerObject>();
                item->SetPathAndName(name, prefix + name);
                item->LocatorP = folder;
                if (isFolder) {
                    item->FileType = MacFolderItem;
                    item->LocatorL = record.FolderId(catalog.nodes);
                    item->LocatorS = record.Valence(catalog.nodes);
                } else {
                    const TypeCode* sample = Find(SampleTypes, type);
                    const TypeCode* container = Find(ContainerTypes, type);
                    item->FileType = sample ? sample->code : container ? container->code : OtherMacFile;
                    // Sample files get 0 and files that hold programs get 1, in step with the
                    // table the type was found in.
                    item->FlagH = sample ? 0 : 1;
                    item->IsFolder = 0;
                    const int32_t resource = place(record.ResourceBlock(catalog.nodes));
                    const uint32_t dataLength = record.DataLength(catalog.nodes);
                    item->LocatorV = resource;
                    // The unit of LocatorS depends on the fork. With data it is the offset of the
                    // last byte, so 1000 bytes give 999; without data the item points at the
                    // resource fork and LocatorS is a sector count, so 3 blocks of 8 sectors give
                    // 24.
                    if (dataLength != 0) {
                        item->LocatorL = place(record.DataBlock(catalog.nodes));
                        item->LocatorS = static_cast<int32_t>(dataLength - 1);
                    } else {
                        item->LocatorL = resource;
                        item->LocatorS = record.ResourceBlocks(catalog.nodes) * block.sectorsPerBlock;
                    }
                }
                result.push_back(std::move(item));
                if (firstOnly)
                    return false;
            }
        }
        // Ends the walk once the folder's entries have all been seen, which spares the remaining
        // leaves.
        return considered < wanted;
    });
}
