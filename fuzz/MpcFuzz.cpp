// Reads arbitrary bytes as an Akai MPC source, chosen by the first byte:
// 0, the rest is an MPC container whose sounds are found and prepared and
// whose program's pads are walked; 1, a program file in a folder, gathered
// and listed; 2, an MPC disk whose partitions, directory and program are
// listed and read. Every offset found must lie inside its buffer.

#include "converter/hardware/mpc/MpcContainer.h"
#include "converter/hardware/mpc/MpcListing.h"
#include "converter/hardware/mpc/MpcMapping.h"
#include "converter/hardware/mpc/MpcSamples.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <cstdlib>
#include <cstring>

namespace {

void WalkContainer(const ByteBuffer& container)
{
    MpcSound sound;
    int64_t at = 0;
    for (int32_t index = 0; NextMPCSound(container, at, sound); ++index) {
        if (sound.data < 0 || sound.size < 0 || int64_t(sound.data) + sound.size > container.Size())
            std::abort();
        // The walk and the look-up by index meet the same sounds (checked
        // for the first few, as each look-up walks from the start).
        MpcSound found;
        if (index < 8 && (!FindMPCSound(container, index, found) || found.chunk != sound.chunk))
            std::abort();
        CWAVFileInfo info;
        ByteBuffer frames;
        if (index < 8)
            PrepareMPCSound(container, index, index % 2 ? 199 : 198, info, frames);
        else
            PrepareMPCSound(container, sound, index % 2 ? 199 : 198, info, frames);
    }
    int32_t program = 0, size = 0;
    if (!FindMPCProgram(container, program, size))
        return;
    for (const MpcZone& zone : WalkMPCNotes(container, program, size))
        if (zone.record < program || zone.record + 7 > program + size || zone.lowKey > zone.highKey)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 21))
        return 0;
    const int kind = data[0] % 3;
    ByteBuffer container;
    if (kind == 0) {
        container.Allocate(static_cast<int32_t>(size - 1));
        if (size > 1)
            std::memcpy(container.Data(), data + 1, size - 1);
        WalkContainer(container);
        return 0;
    }
    SamplerObjectList items;
    CSamplerObject request;
    if (kind == 1) {
        const std::u16string path = WriteFuzzFile("PROG.PGM", data + 1, size - 1);
        ReadMPC(path, container, path, 0);
        WalkContainer(container);
        request.SetPathAndName(u"PROG", path);
        request.FileType = 239;
        EnumerateMpc(items, request, false, false);
        return 0;
    }
    const std::u16string device = u"{" + WriteFuzzFile("mpc.img", data + 1, size - 1) + u"}";
    ReadMPC(device, container, device + u"\\PROG.PGM", 0);
    WalkContainer(container);
    request.SetPathAndName(u"disk", device);
    for (const int type : {8, 0}) {
        request.FileType = type;
        EnumerateMpc(items, request, false, false);
    }
    const std::size_t listed = items.size();
    for (std::size_t i = 0; i < listed && i < 8; ++i) {
        CSamplerObject inner;
        inner.CopyFrom(*items[i]);
        EnumerateMpc(items, inner, false, false);
    }
    return 0;
}
