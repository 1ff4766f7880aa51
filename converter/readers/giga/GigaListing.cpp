/*
 * Answers a listing request by appending items to the caller's list: instruments first, unless the
 * request is itself for one instrument, then wave pool entries. The instrument list and the pool
 * data are read into one GigaFileInfo, from which a cursor is opened to look up each pool index.
 * An instrument item carries its list position plus instrumentListBase in LocatorL, and a later
 * request brings that number back to select the instrument. A sample item carries its pool index
 * there instead.
 */
#include "converter/readers/giga/GigaListing.h"

#include "converter/sources/CSamplerObject.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"
#include "converter/readers/giga/GigaFile.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int32_t GigaFileType = 202;
constexpr int32_t GigaInstrumentType = 242;
constexpr int32_t GigaSampleType = 370;

void AddItem(SamplerObjectList& result, std::u16string_view name, std::u16string_view path, int32_t type,
             int32_t location, int32_t size, bool convertible)
{
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(TextUtil::Trim(name), path);
    item->FileType = type;
    item->LocatorL = location;
    item->LocatorS = size;
    item->FlagH = 0;
    item->IsFolder = convertible ? 1 : 0;
    result.push_back(std::move(item));
}

// Every wave pool index the instrument's dimension regions name.
std::vector<int32_t> UsedPoolIndexes(const GigaFileInfo& info, int32_t instrument)
{
    std::vector<int32_t> used;
    for (const int32_t region : GigaRegionPositions(info.instrumentList, instrument)) {
        const GigaRegionLinks links = ReadGigaRegionLinks(info.instrumentList, region, info.slotCount);
        for (int32_t d = 0; d < links.count; ++d) {
            const int32_t w = info.instrumentList.GetInt32LE(links.PoolIndexOffset(info.slotCount, d));
            // Negative links are dropped, and an index shared by several dimension regions is kept
            // once: links 5, -1, 5, 2 give 5, 2.
            if (w >= 0 && std::find(used.begin(), used.end(), w) == used.end())
                used.push_back(w);
        }
    }
    return used;
}

} // namespace

void EnumerateGiga(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    if (request.FileType == GigaFileType && firstOnly) {
        // Only whether the file has content is asked: it has.
        result.push_back(std::make_unique<CSamplerObject>());
        return;
    }
    const std::u16string requested = request.SourcePath ? request.SourcePath : u"";
    // Instrument items keep the requested path, so their own requests also pass through this
    // extension swap and reach the same ".gig".
    const std::u16string path =
        request.FileType == GigaFileType ? requested : PathUtil::RemoveExtension(requested) + u".gig";
    if (!FileUtil::FileExists(path))
        return;
    GigaFileInfo info;
    ReadGigaInstrumentList(path, info);
    ReadGiga(path, info);
    const std::vector<int32_t> instruments = GigaInstrumentPositions(info);

    std::vector<int32_t> used;
    if (request.FileType == GigaInstrumentType) {
        // The subtraction is done in 64 bits, and the result must match a known instrument before
        // it is narrowed and used as a buffer position.
        const int64_t position = int64_t(request.LocatorL) - info.instrumentListBase;
        if (std::find(instruments.begin(), instruments.end(), position) == instruments.end())
            return;
        used = UsedPoolIndexes(info, int32_t(position));
    } else {
        for (const int32_t instrument : instruments) {
            AddItem(result, GigaInstrumentName(info.instrumentList, instrument), requested, GigaInstrumentType, int32_t(info.instrumentListBase + instrument), 0, true);
            // With no instruments the loop never gets here, and the first pool entry found becomes
            // the single result.
            if (firstOnly)
                return;
        }
    }

    GigaPoolCursor cursor;
    OpenGigaWavePool(path, info, cursor);
    for (int32_t i = 0; i < info.poolEntryCount; ++i) {
        if (request.FileType == GigaInstrumentType && std::find(used.begin(), used.end(), i) == used.end())
            continue;
        const int64_t position = GetGigaSamplePosition(cursor, i);
        if (position < 0)
            continue;
        const GigaWaveHead wave = ReadGigaWaveHead(cursor, position);
        // The path comes from the cursor, not the request, and sizes above INT32_MAX are capped to
        // fit the 32-bit field.
        AddItem(result, wave.name, cursor.path, GigaSampleType, i, int32_t(std::min<int64_t>(wave.size, INT32_MAX)), false);
        if (firstOnly)
            return;
    }
}
