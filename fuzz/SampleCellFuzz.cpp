// Reads arbitrary bytes as SampleCell data: as a bank buffer whose "dfID"
// entries are looked up and whose instruments are laid onto the zone table
// and mapped, as a SampleCell I instrument converted to SampleCell II form
// and then laid as a lone instrument, and as a lone instrument wrapped into
// a bank buffer, whose own entry must then be found where the wrapping put
// it.

#include "converter/files/ChunkFinder.h"
#include "converter/hardware/samplecell/SampleCellFiles.h"
#include "converter/hardware/samplecell/SampleCellSc1.h"
#include "converter/hardware/samplecell/SampleCellZones.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Lays the bank's first instruments and maps every zone; the written-files
// table names the samples of the buffer's first "dfID" chunks, so that
// layers can find rows.
void LayBank(const ByteBuffer& bank)
{
    FileTable files(FileTableRows);
    int64_t chunk = FindChunkFrom(bank, u"dfID", SampleCellNameHeader, true);
    for (std::size_t row = 0; row < 8 && chunk >= 0; ++row) {
        const DfIDRecord record = ParseDfIDRecord(bank, static_cast<int32_t>(chunk));
        files[row] = {u"", record.name, TextUtil::IntToString(record.number), u""};
        chunk = FindChunkFrom(bank, u"dfID", chunk + 8, true);
    }
    const int64_t filp = FindChunkFrom(bank, u"FILP", SampleCellNameHeader + 12, true);
    const int64_t placements = FindChunkFrom(bank, u"InsP", SampleCellNameHeader + 12, true);
    if (filp < 0 || placements < 0)
        return;
    const SampleCellReaders read = SampleCellReadersOf(bank);
    SampleCellZoneTable table, copy;
    const int64_t count = std::min<int64_t>(bank.GetUInt32BE(static_cast<int32_t>(placements) + 8), 4);
    for (int64_t b = 0; b < count; ++b) {
        const int64_t entry = filp + 16 + 68 * b, placement = placements + 16 + 18 * b;
        if (entry + 68 > bank.Size() || placement + 18 > bank.Size())
            break;
        const SampleCellInstrument instrument = LaySampleCellInstrument(
            read, static_cast<int32_t>(entry), static_cast<int32_t>(placement), files, table, copy);
        for (const SampleCellZone& zone : instrument.zones) {
            if (zone.plane < 0 || zone.plane >= SampleCellPlanes || zone.lowKey < 0 || zone.highKey > 127 ||
                zone.lowKey > zone.highKey || zone.lowVelocity < 0 || zone.highVelocity > 127 ||
                zone.lowVelocity > zone.highVelocity)
                std::abort();
            if (instrument.general >= 0) {
                CVantrelStruct record;
                MapSampleCellZone(read, record, zone, table, files, instrument.general);
            }
        }
    }
}

} // namespace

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
    LayBank(bytes);
    WrapSampleCellFile(u"/Volume/Folder/Old.sc1", form);
    LayBank(form);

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
