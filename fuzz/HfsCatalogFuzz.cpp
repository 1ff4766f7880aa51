// Reads arbitrary bytes as a disk image holding a Mac HFS volume: finds the
// volume, reads its master directory block and catalog, walks the leaves
// into the converter's listing and the folder listing of the volume's root,
// and scans every node's records. Every record handed out must lie with its
// fields inside its node.

#include "converter/hardware/samplecell/HfsCatalog.h"
#include "converter/hardware/samplecell/HfsListing.h"
#include "converter/hardware/samplecell/HfsVolume.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <cstdlib>

namespace {

int32_t FieldBytes(int kind) { return kind == HfsFileRecord ? 90 : kind == HfsFolderRecord ? 10 : 1; }

bool Inside(const HfsRecord& record)
{
    const int32_t end = (record.node + 1) * HfsNodeBytes;
    return record.data >= record.node * HfsNodeBytes && record.data + FieldBytes(record.kind) <= end;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 21))
        return 0;
    const std::u16string device = u"{" + WriteFuzzFile("volume.img", data, size) + u"}";
    HfsMasterBlock block;
    if (!ReadHfsMasterBlock(device, FindHFSVolumeStart(device), block))
        return 0;
    MakeHFSCatalogListing(device, block);
    CSamplerObject request;
    request.SetPathAndName(u"", device);
    SamplerObjectList items;
    EnumerateMacHfs(items, request, false, false);
    HfsCatalog catalog;
    if (!ReadHfsCatalog(device, block, catalog))
        return 0;
    if (catalog.nodeCount * HfsNodeBytes > catalog.nodes.Size())
        std::abort();
    WalkHfsLeaves(catalog, [](const HfsRecord& record) {
        if (!Inside(record))
            std::abort();
        return true;
    });
    for (int32_t node = 0; node < catalog.nodeCount; ++node)
        ForEachNodeRecord(catalog.nodes, node, [](const HfsRecord& record) {
            if (!Inside(record))
                std::abort();
            return true;
        });
    return 0;
}
