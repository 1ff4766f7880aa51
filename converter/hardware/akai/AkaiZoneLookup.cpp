/*
 * Chooses the row of the written-files table that a keygroup zone plays. A 12-character name
 * ending in a left or right suffix is half of a pair; other names are looked up as they stand. For
 * a half, the keygroup's four zone names are counted per side, and a half whose side has no
 * surplus takes the route of the pair's stereo record. A surplus half may instead get a row of its
 * own, filled by splitting one channel off the stereo file.
 */
#include "converter/hardware/akai/AkaiZoneLookup.h"

#include "converter/samples/AkaiNames.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/StereoChannelFiles.h"
#include "converter/text/TextUtil.h"

#include <array>

namespace akai {

namespace {

// The order matters: IsLeft takes the even positions for left halves.
constexpr std::array<std::u16string_view, 4> StereoSuffixes = {u"-L", u"-R", u" L", u" R"};
constexpr int32_t ZoneNames = 34;
constexpr int32_t ZoneStride = 24;
constexpr int32_t ZonePan = 18;

const std::u16string& Field(const FileTable& table, int row, int field)
{
    // Rows past the table's end read as empty, so the loops may run to ZoneLookupRows whatever the
    // table's size; static keeps the returned reference valid.
    static const std::u16string empty;
    return row < int(table.size()) ? table[row][field] : empty;
}

int SuffixIndex(std::u16string_view name)
{
    const std::u16string suffix = TextUtil::Right(2, name);
    for (std::size_t i = 0; i < StereoSuffixes.size(); ++i)
        if (suffix == StereoSuffixes[i])
            return int(i);
    return -1;
}

bool IsLeft(int suffix) { return suffix == 0 || suffix == 2; }

std::u16string BaseName(std::u16string_view name) { return TextUtil::TrimRight(TextUtil::Left(10, name)); }

int FindFullName(const FileTable& table, std::u16string_view name, bool last)
{
    int found = -1;
    for (int row = 0; row < ZoneLookupRows; ++row)
        if (Field(table, row, 1) == name) {
            if (!last)
                return row;
            found = row;
        }
    return found;
}

// The pair's stereo record for the left half, none for the right half; a
// name without a base-name record plays its own record when it has one.
int PairLookup(const FileTable& table, std::u16string_view name, std::u16string_view base, bool left)
{
    // An empty base, from a name that is blank before its suffix, would match the first unused
    // row.
    if (!base.empty())
        for (int row = 0; row < ZoneLookupRows; ++row)
            if (Field(table, row, 1) == base)
                return left ? row : -1;
    return FindFullName(table, name, true);
}

} // namespace

int FindZoneSampleRecord(FileTable& table, std::u16string_view name, bool panRule, const ByteBuffer& bytes, int zone,
                         int32_t keygroupOffset)
{
    const int suffix = name.size() == 12 ? SuffixIndex(name) : -1;
    if (suffix < 0)
        return FindFullName(table, name, false);
    const bool left = IsLeft(suffix);
    const std::u16string base = BaseName(name);

    std::array<std::u16string, 4> zones;
    int lefts = 0, rights = 0;
    for (int z = 0; z < 4; ++z) {
        zones[z] = AkaiNameToString(bytes, keygroupOffset + ZoneNames + ZoneStride * z);
        const int s = zones[z].size() == 12 ? SuffixIndex(zones[z]) : -1;
        if (s >= 0 && BaseName(zones[z]) == base)
            ++(IsLeft(s) ? lefts : rights);
    }
    if (!((lefts > rights && left) || (rights > lefts && !left)))
        return PairLookup(table, name, base, left);

    // An unpaired half, unless a partner zone is left over after the earlier
    // zones of the same name took theirs.
    std::u16string partner(name);
    partner.back() = partner.back() == u'L' ? u'R' : u'L';
    // Each earlier zone of this name uses up one partner: with zones L, R, L of one base, zone 0
    // finds the R at zone 1, while zone 2 skips it and counts as unpaired.
    int skip = 0;
    for (int z = 0; z < zone && z < 4; ++z)
        if (zones[z] == name)
            ++skip;
    for (int z = 0; z < 4; ++z)
        if (zones[z] == partner && skip-- <= 0)
            return PairLookup(table, name, base, left);

    const int64_t panAt = int64_t(keygroupOffset) + ZoneNames + ZonePan + ZoneStride * int64_t(zone);
    const int pan = panAt >= 0 && panAt < bytes.Size() ? static_cast<int8_t>(bytes.Data()[panAt]) : 0;
    const bool playsStereo = panRule && pan == (left ? -50 : 50);
    int stereo = -1;
    int free = -1;
    // The walk ends at the first nameless row, which becomes the free one; a row already standing
    // under this half's name is returned before a second is made.
    for (int row = 0; row < ZoneLookupRows; ++row) {
        const std::u16string& field = Field(table, row, 1);
        if (field.empty()) {
            free = row;
            break;
        }
        if (field == name)
            return row;
        if (field == base) {
            if (playsStereo)
                return row;
            stereo = row;
        }
    }
    // No row is free, or there is no stereo file to split.
    if (free < 0 || stereo < 0)
        return -1;
    if (int(table.size()) <= free)
        table.resize(free + 1);
    const std::u16string stereoPath = table[stereo][0];
    // A .stw file is not split: the new row names the same stereo file under the half's own name.
    if (PathUtil::GetExtensionLower(stereoPath) == u".stw") {
        table[free][0] = stereoPath;
        table[free][1] = std::u16string(name);
        return free;
    }
    ChannelFileRequest request{stereoPath, std::u16string(name), &table, free, !left};
    if (ExtractStereoChannelFile(request) != 2 || table[free][0].empty())
        return -1;
    return free;
}

} // namespace akai
