// Reads arbitrary bytes as SampleCell data: as a bank buffer whose "dfID"
// entries are looked up, as a SampleCell I instrument converted to
// SampleCell II form, and as a lone instrument wrapped into a bank buffer,
// whose own entry must then be found where the wrapping put it.

#include "converter/hardware/samplecell/SampleCellFiles.h"
#include "converter/hardware/samplecell/SampleCellSc1.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    ByteBuffer bytes;
    bytes.Allocate(static_cast<int32_t>(size));
    if (size > 0)
        std::memcpy(bytes.Data(), data, size);

    for (const auto& [type, number] : {std::pair{u"AIFF", 1040}, std::pair{u"SCin", -78}}) {
        const int64_t found = FindDfIDEntry(bytes, type, number, u"Piano C3");
        if (found < -1 || found > bytes.Size())
            std::abort();
    }

    ByteBuffer form;
    if (ConvertSC1ToSC2(bytes, form) != 2 || form.Size() < 8 || form.GetUInt32BE(4) + 8u != uint32_t(form.Size()))
        std::abort();

    ByteBuffer wrapped;
    wrapped.Allocate(static_cast<int32_t>(size));
    if (size > 0)
        std::memcpy(wrapped.Data(), data, size);
    WrapSampleCellFile(u"/Volume/Folder/Lead.sci", wrapped);
    const std::u16string type = wrapped.ReadText(1, SampleCellNameHeader + 196 + 9, 4, true, false);
    const int64_t lead = FindDfIDEntry(wrapped, type, SampleCellOwnNumber, u"Lead");
    if (wrapped.Size() != int64_t(size) + SampleCellNameHeader + 196 + 22 || (lead != -1 && lead != wrapped.Size() - int64_t(size)))
        std::abort();
    return 0;
}
