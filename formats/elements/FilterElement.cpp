// The Filter element: one element for every filter kind, named by its type
// name in the head; the values written depend on the kind.
#include "formats/elements/EffectElements.h"

#include "formats/elements/EffectKeys.h"
#include "formats/xml/XmlLines.h"
#include "gp/src/Files/File.h"

#include <iterator>

namespace {

// Written in the head whatever FilterParams::version holds from reading.
constexpr uint16_t FilterVersion = 0x70;

// Type names by subtype; null where a number names no filter.
constexpr const char* FilterTypeNames[] = {
    nullptr,   nullptr,   "lp1pole", "hp1pole", "bp2pole",   nullptr,   "lp2pole", "hp2pole", "lp4pole",
    "hp4pole", "bp4pole", "br4pole", "lp6pole", "phaser",    "vowelA",  "vowelB",  "quorvex", "ladder",
    nullptr,   "versatile", nullptr, nullptr,   "eq1band",   "eq2band", "eq3band",
};

// These numbers are positions in FilterTypeNames and must move with it. WriteXml also relies on
// their order: up to the versatile filter come the cutoff kinds, from the one-band EQ on come the
// band kinds.
constexpr int32_t FilterVersatile = 19;
constexpr int32_t FilterEqOneBand = 22;
constexpr int32_t FilterEqTwoBands = 23;
constexpr int32_t FilterEqThreeBands = 24;

// The position of the name becomes the type, so "ladder" stores 17. An unknown name is not taken
// and the type stays as it was.
bool ReadType(FilterParams& f, int32_t, const char* value)
{
    int32_t subtype = FindXmlName(FilterTypeNames, value);
    if (subtype < 0)
        return false;
    f.type = subtype;
    return true;
}

// Ties a key to the member it stands for, so that the same arrays drive both writing and reading
// and the names cannot drift apart.
struct ValueKey {
    const char* name;
    float FilterParams::*field;
};

// The versatile filter's values after cutoff and resonance, and each EQ
// band's values, in the order written.
constexpr ValueKey VersatileKeys[] = {
    {"shiftB", &FilterParams::shiftB}, {"shiftC", &FilterParams::shiftC}, {"resB", &FilterParams::resB},
    {"resC", &FilterParams::resC},     {"typeA", &FilterParams::typeA},   {"typeB", &FilterParams::typeB},
    {"typeC", &FilterParams::typeC},   {"bypA", &FilterParams::bypA},     {"bypB", &FilterParams::bypB},
    {"bypC", &FilterParams::bypC},     {"gain", &FilterParams::gain},
};

// Three keys for each band, bands in ascending order. WriteXml writes a leading part of this
// array, so a key moved or inserted here changes what the smaller EQs store.
constexpr ValueKey BandKeys[] = {
    {"freq_1", &FilterParams::freq_1}, {"bandWidth_1", &FilterParams::bandWidth_1}, {"gain_1", &FilterParams::gain_1},
    {"freq_2", &FilterParams::freq_2}, {"bandWidth_2", &FilterParams::bandWidth_2}, {"gain_2", &FilterParams::gain_2},
    {"freq_3", &FilterParams::freq_3}, {"bandWidth_3", &FilterParams::bandWidth_3}, {"gain_3", &FilterParams::gain_3},
};

// The index is the position in VersatileKeys that ReadXml registered with the key.
bool ReadVersatile(FilterParams& f, int32_t index, const char* value)
{
    StoreXmlReal(f.*VersatileKeys[index].field, value);
    return true;
}

// As ReadVersatile, with the index counting through BandKeys.
bool ReadBand(FilterParams& f, int32_t index, const char* value)
{
    StoreXmlReal(f.*BandKeys[index].field, value);
    return true;
}

void WriteValues(const FilterParams& f, File& file, int level, const ValueKey* keys, int count)
{
    for (int i = 0; i < count; ++i)
        WriteXmlReal(file, level, keys[i].name, f.*keys[i].field);
}

} // namespace

// Answers null both for a number outside the table and for a gap inside it, so one null test
// covers the two.
const char* FilterTypeName(int32_t subtype)
{
    return subtype >= 0 && subtype < int32_t(std::size(FilterTypeNames)) ? FilterTypeNames[subtype] : nullptr;
}

// Answers 0 and writes nothing when the subtype has no name, since the head could not say which
// filter it is.
int WriteXml(const FilterParams& f, File& file, int level)
{
    const char* name = FilterTypeName(f.type);
    if (name == nullptr)
        return 0;
    Stream::WriteIndentedLine(file, level, "<Filter type=\"%s\" version=\"%s\">", name,
                              XmlVersionText(FilterVersion).text);
    if (f.type <= FilterVersatile) {
        WriteXmlReal(file, level + 1, "cutoff", f.cutoff);
        WriteXmlReal(file, level + 1, "resonance", f.resonance);
    }
    if (f.type == FilterVersatile)
        WriteValues(f, file, level + 1, VersatileKeys, int(std::size(VersatileKeys)));
    if (f.type >= FilterEqOneBand) {
        // The two-band EQ gives 23 - 22 + 1 = 2 bands and so the first 6 keys, freq_1 to gain_2.
        int bands = f.type - FilterEqOneBand + 1;
        WriteValues(f, file, level + 1, BandKeys, 3 * bands);
    }
    WriteXmlKindEnd(file, level, "Filter");
    return 1;
}

// Every filter's keys are in the one table, built at the first read, so values are stored whatever
// the type is and it does not matter whether "type" comes before or after them.
int32_t ReadXml(FilterParams& f, const XmlAttributeList& pairs)
{
    static const XmlKeyTable<FilterParams> keys([] {
        std::vector<XmlKeyTable<FilterParams>::Key> list{
            {"type", &ReadType},
            {"version", &VersionKey<&FilterParams::version>},
            {"cutoff", &RealKey<&FilterParams::cutoff>},
            {"resonance", &RealKey<&FilterParams::resonance>},
        };
        int index = 0;
        for (const ValueKey& key : VersatileKeys)
            list.push_back({key.name, &ReadVersatile, index++});
        // Counts from 0 again because ReadBand indexes BandKeys by itself; carrying on from the
        // versatile keys would start at 11, past its 9 entries.
        index = 0;
        for (const ValueKey& key : BandKeys)
            list.push_back({key.name, &ReadBand, index++});
        return list;
    }());
    return keys.ApplyPairs(f, pairs);
}
