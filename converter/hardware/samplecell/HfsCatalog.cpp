/*
 * Finds the catalog of an HFS volume, reads its nodes into memory and hands the records of its
 * leaves to a visitor. The master block tells where the catalog lies, and the catalog's first node
 * tells how many nodes there are and which leaf comes first. ReadHfsMasterBlock therefore has to
 * fill the block before ReadHfsCatalog uses it, and the walk needs the catalog that this second
 * call fills. Counts, offsets and links come from the medium, so they are checked against the node
 * or catalog before they are followed.
 */
#include "converter/hardware/samplecell/HfsCatalog.h"

#include "converter/files/DiskSectors.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t SectorBytes = 512;
constexpr int32_t DescriptorBytes = 14;
constexpr int LeafKind = 0xFF;
// The record offsets at the node's end may not reach into its descriptor.
constexpr int32_t MostRecords = (HfsNodeBytes - DescriptorBytes) / 2;
// A catalog larger than this is taken as damaged rather than read.
constexpr int64_t MostNodes = 1 << 18;

std::u16string Number(int64_t value) { return TextUtil::IntToString(value); }

// The bytes a record of the kind needs after its key.
int32_t DataBytes(int kind)
{
    // Other kinds need only the kind byte itself, which was read to tell them apart.
    return kind == HfsFileRecord ? 90 : kind == HfsFolderRecord ? 10 : 1;
}

} // namespace

// The block is filled only after both checks, so a false return leaves it as it was.
bool ReadHfsMasterBlock(std::u16string_view device, int64_t sector, HfsMasterBlock& block)
{
    ByteBuffer mdb;
    if (ReadDiskSectors(device, sector, 1, mdb) != 2 || mdb.Size() < SectorBytes) {
        WriteLogLine(u"HFS master directory block at sector " + Number(sector) + u" could not be read");
        return false;
    }
    const uint32_t blockBytes = mdb.GetUInt32BE(20);
    if (blockBytes < SectorBytes) {
        WriteLogLine(u"HFS allocation block size " + Number(blockBytes) + u" is below one sector");
        return false;
    }
    block.sector = sector;
    // The length is capped at 27 so that a damaged one cannot draw later fields into the name.
    block.name = mdb.GetText(1, 37, std::min<int32_t>(mdb.Data()[36], 27));
    block.created = mdb.GetUInt32BE(2);
    block.sectorsPerBlock = static_cast<int32_t>(blockBytes / SectorBytes);
    // The master block is sector 2 of its volume, so sector - 2 is the volume's start on the
    // device. Read at sector 98 with 16 in the field, the allocation blocks start at 112.
    block.allocationStart = sector - 2 + mdb.GetInt16BE(28);
    block.rootFiles = mdb.GetUInt16BE(12);
    block.rootFolders = mdb.GetUInt16BE(82);
    // Place and size come from the catalog's first extent: block 10, at 2 sectors per block from
    // sector 112, is sector 132.
    block.catalogSector = block.allocationStart + int64_t(mdb.GetUInt16BE(150)) * block.sectorsPerBlock;
    block.catalogSectors = int64_t(mdb.GetUInt16BE(152)) * block.sectorsPerBlock;
    return true;
}

bool ReadHfsCatalog(std::u16string_view device, const HfsMasterBlock& block, HfsCatalog& catalog)
{
    ByteBuffer header;
    if (ReadDiskSectors(device, block.catalogSector, 1, header) != 2 || header.Size() < SectorBytes) {
        WriteLogLine(u"HFS catalog at sector " + Number(block.catalogSector) + u" could not be read");
        return false;
    }
    catalog.firstSector = block.catalogSector;
    catalog.firstLeaf = static_cast<int32_t>(header.GetUInt32BE(24));
    const uint32_t counted = header.GetUInt32BE(36);
    // One sector is read per node, so the extent's sectors also bound the node count.
    int64_t nodes = std::min<int64_t>(counted, std::min(block.catalogSectors, MostNodes));
    if (nodes < counted)
        WriteLogLine(u"HFS catalog node count " + Number(counted) + u" cut to " + Number(nodes));
    ReadDiskSectors(device, block.catalogSector, static_cast<int32_t>(nodes), catalog.nodes);
    // An image ends where its file does: only whole nodes count.
    const int32_t read = catalog.nodes.Size() / HfsNodeBytes;
    if (read < nodes) {
        WriteLogLine(u"HFS catalog holds " + Number(read) + u" of its " + Number(nodes) + u" nodes");
        nodes = read;
    }
    catalog.nodeCount = static_cast<int32_t>(nodes);
    return true;
}

// False means a node outside the buffer or a damaged record, and the records before that one have
// already been visited. A visitor that stops early still gives true.
bool ForEachNodeRecord(const ByteBuffer& nodes, int32_t node, const std::function<bool(const HfsRecord&)>& visit)
{
    const int32_t base = node * HfsNodeBytes;
    const int32_t end = base + HfsNodeBytes;
    if (node < 0 || end > nodes.Size())
        return false;
    int32_t count = nodes.GetInt16BE(base + 10);
    if (count > MostRecords) {
        WriteLogLine(u"HFS catalog node " + Number(node) + u" record count " + Number(count) + u" cut to " +
                     Number(MostRecords));
        count = MostRecords;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Offsets are stored backwards from the node's end: record 0's in the last two bytes,
        // record 1's in the two before.
        const int32_t r = base + nodes.GetUInt16BE(end - 2 - 2 * i);
        HfsRecord record;
        record.node = node;
        bool inside = r >= base + DescriptorBytes && r + 7 <= end;
        if (inside) {
            record.keyLength = nodes.Data()[r];
            const int32_t nameLength = nodes.Data()[r + 6];
            // Data starts at an even distance from the record: key lengths 10 and 11 both end in
            // data at r + 12.
            record.data = r + 2 + 2 * (record.keyLength / 2);
            inside = r + 7 + nameLength <= end && record.data < end;
            if (inside) {
                record.kind = nodes.Data()[record.data];
                inside = record.data + DataBytes(record.kind) <= end;
                record.parent = static_cast<int32_t>(nodes.GetUInt32BE(r + 2));
                record.firstNameByte = nameLength > 0 ? nodes.Data()[r + 7] : 0;
                record.name = nodes.GetText(1, r + 7, nameLength);
            }
        }
        if (!inside) {
            WriteLogLine(u"HFS catalog node " + Number(node) + u" record " + Number(i) + u" lies outside the node");
            return false;
        }
        if (!visit(record))
            return true;
    }
    return true;
}

void WalkHfsLeaves(const HfsCatalog& catalog, const std::function<bool(const HfsRecord&)>& visit)
{
    // Each node is entered at most once, so links that form a ring cannot keep the walk going.
    std::vector<bool> seen(static_cast<std::size_t>(catalog.nodeCount), false);
    int64_t node = catalog.firstLeaf;
    bool stopped = false;
    const auto forward = [&](const HfsRecord& record) {
        // ForEachNodeRecord returns true for a stop as well as for a finished node, so the stop is
        // remembered here to end the outer loop.
        stopped = !visit(record);
        return !stopped;
    };
    while (!stopped) {
        if (node < 0 || node >= catalog.nodeCount) {
            WriteLogLine(u"HFS catalog link to node " + Number(node) + u" lies outside its " +
                         Number(catalog.nodeCount) + u" nodes");
            return;
        }
        if (seen[static_cast<std::size_t>(node)]) {
            WriteLogLine(u"HFS catalog node " + Number(node) + u" is linked to twice");
            return;
        }
        seen[static_cast<std::size_t>(node)] = true;
        const int32_t base = static_cast<int32_t>(node) * HfsNodeBytes;
        // A node of another kind is not visited, but its forward link is still followed.
        if (catalog.nodes.Data()[base + 8] == LeafKind && !ForEachNodeRecord(catalog.nodes, static_cast<int32_t>(node), forward))
            return;
        node = catalog.nodes.GetUInt32BE(base);
        // Forward link 0 ends the chain of leaves.
        if (node == 0)
            return;
    }
}
