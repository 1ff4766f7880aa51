// The SurroundPanner element: the speakers and sources with their places and
// roles, the room and LFE settings and the speaker layout preset, which
// replaces the speakers read when it names a layout.
#include "formats/elements/EffectElements.h"

#include "formats/elements/EffectKeys.h"
#include "formats/xml/XmlLines.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// Written in every head, whatever version the parameters were read with.
constexpr uint16_t PannerVersion = 0x60;

// The position is the algorithm number held in the parameters, so the order must stay:
// "volume_algorithm_sinusoid" is 1.
constexpr const char* VolumeAlgorithms[] = {"volume_algorithm_const_power", "volume_algorithm_sinusoid",
                                            "volume_algorithm_logarithmic"};

bool ReadVolumeAlgorithm(SurroundPannerParams& p, int32_t, const char* value)
{
    int32_t algorithm = FindXmlName(VolumeAlgorithms, value);
    // An unknown word keeps the former algorithm and refuses the pair.
    if (algorithm < 0)
        return false;
    p.volumeAlgorithm = algorithm;
    return true;
}

// The entry keys: the key's index is entry number * 2, plus 1 for a source.
SpeakerEntry& EntryOf(SurroundPannerParams& p, int32_t index)
{
    // Index 6 is speaker 3 and index 7 is source 3. There is no range check here; the indices come
    // from Keys(), which makes them only for existing entries.
    return (index & 1) != 0 ? p.sources[index >> 1] : p.speakers[index >> 1];
}

bool ReadX(SurroundPannerParams& p, int32_t index, const char* value)
{
    StoreXmlReal(EntryOf(p, index).x, value);
    return true;
}

bool ReadY(SurroundPannerParams& p, int32_t index, const char* value)
{
    StoreXmlReal(EntryOf(p, index).y, value);
    return true;
}

// Serves both the "role" and the "flags" keys, so either name fills the same field.
bool ReadRole(SurroundPannerParams& p, int32_t index, const char* value)
{
    StoreXmlInteger(EntryOf(p, index).role, value);
    return true;
}

// Entry 3 of "spk" with field "x" gives "spk_03_x". The writer and the key table both build their
// names here, which keeps them in step.
std::string EntryKey(const char* prefix, int32_t entry, const char* field)
{
    char key[32];
    std::snprintf(key, sizeof key, "%s_%02d_%s", prefix, int(entry), field);
    return key;
}

// The number of entries to write of a count that may lie outside the table.
int32_t EntriesInUse(int32_t count) { return std::clamp(count, 0, SurroundSpeakerCount); }

void WriteEntries(File& file, int level, const char* prefix, const SpeakerEntry* entries, int32_t count)
{
    // The count is clamped so that the loop stays inside the arrays: 20 writes 16 entries and -1
    // writes none.
    for (int32_t i = 0; i < EntriesInUse(count); ++i) {
        WriteXmlReal(file, level, EntryKey(prefix, i, "x").c_str(), entries[i].x);
        WriteXmlReal(file, level, EntryKey(prefix, i, "y").c_str(), entries[i].y);
        WriteXmlInteger(file, level, EntryKey(prefix, i, "role").c_str(), entries[i].role);
    }
}

const XmlKeyTable<SurroundPannerParams>& Keys()
{
    using P = SurroundPannerParams;
    // The lambda runs once, at the first call, because the entry keys have to be generated and
    // cannot be listed like the fixed ones.
    static const XmlKeyTable<P> keys([] {
        std::vector<XmlKeyTable<P>::Key> list{
            {"version", &VersionKey<&P::version>},
            {"numSpk", &IntegerKey<&P::numSpk>},
            {"numSrc", &IntegerKey<&P::numSrc>},
            {"presetSpeakerSetup", &IntegerKey<&P::presetSpeakerSetup>},
            {"lfeXOverFreq", &RealKey<&P::lfeXOverFreq>},
            {"lfeVolume", &RealKey<&P::lfeVolume>},
            {"size", &RealKey<&P::size>},
            {"divergence", &RealKey<&P::divergence>},
            {"amountAir", &RealKey<&P::amountAir>},
            {"amountDelay", &RealKey<&P::amountDelay>},
            {"amountDoppler", &RealKey<&P::amountDoppler>},
            {"offsetDistance", &RealKey<&P::offsetDistance>},
            {"offsetAzimuth", &RealKey<&P::offsetAzimuth>},
            {"offsetX", &RealKey<&P::offsetX>},
            {"offsetY", &RealKey<&P::offsetY>},
            {"volumeAlgorithm", &ReadVolumeAlgorithm},
            {"useSpeakerDelays", &BoolKey<&P::useSpeakerDelays>},
            {"useAirAbsorption", &BoolKey<&P::useAirAbsorption>},
            {"useDopplerEffect", &BoolKey<&P::useDopplerEffect>},
        };
        // Four keys for each of the 16 speakers and 16 sources, 128 in all.
        for (int32_t i = 0; i < SurroundSpeakerCount; ++i) {
            for (int32_t source = 0; source < 2; ++source) {
                const char* prefix = source != 0 ? "src" : "spk";
                // Packs entry and kind into the one number a handler receives; EntryOf takes it
                // apart again. Source 5 becomes 5 * 2 + 1 = 11.
                int32_t index = i * 2 + source;
                list.push_back({EntryKey(prefix, i, "x"), &ReadX, index});
                list.push_back({EntryKey(prefix, i, "y"), &ReadY, index});
                // The older name of the role.
                list.push_back({EntryKey(prefix, i, "flags"), &ReadRole, index});
                list.push_back({EntryKey(prefix, i, "role"), &ReadRole, index});
            }
        }
        return list;
    }());
    return keys;
}

} // namespace

int WriteXml(const SurroundPannerParams& p, File& file, int level)
{
    WriteXmlKindHead(file, level, "SurroundPanner", PannerVersion);
    // The entries can come before their counts because the reader finds each by the number in its
    // key and looks at the counts only after all pairs.
    WriteEntries(file, level + 1, "spk", p.speakers, p.numSpk);
    WriteEntries(file, level + 1, "src", p.sources, p.numSrc);
    WriteXmlInteger(file, level + 1, "numSpk", p.numSpk);
    WriteXmlInteger(file, level + 1, "numSrc", p.numSrc);
    WriteXmlReal(file, level + 1, "lfeXOverFreq", p.lfeXOverFreq);
    WriteXmlReal(file, level + 1, "lfeVolume", p.lfeVolume);
    WriteXmlReal(file, level + 1, "size", p.size);
    WriteXmlReal(file, level + 1, "divergence", p.divergence);
    WriteXmlReal(file, level + 1, "amountAir", p.amountAir);
    WriteXmlReal(file, level + 1, "amountDelay", p.amountDelay);
    WriteXmlReal(file, level + 1, "amountDoppler", p.amountDoppler);
    // A number without a name is left out, which also keeps the index inside the table.
    if (p.volumeAlgorithm >= 0 && p.volumeAlgorithm < int32_t(std::size(VolumeAlgorithms)))
        WriteXmlKeyword(file, level + 1, "volumeAlgorithm", VolumeAlgorithms[p.volumeAlgorithm]);
    WriteXmlBool(file, level + 1, "useSpeakerDelays", p.useSpeakerDelays);
    WriteXmlBool(file, level + 1, "useAirAbsorption", p.useAirAbsorption);
    WriteXmlBool(file, level + 1, "useDopplerEffect", p.useDopplerEffect);
    WriteXmlReal(file, level + 1, "offsetDistance", p.offsetDistance);
    WriteXmlReal(file, level + 1, "offsetAzimuth", p.offsetAzimuth);
    WriteXmlReal(file, level + 1, "offsetX", p.offsetX);
    WriteXmlReal(file, level + 1, "offsetY", p.offsetY);
    // Stored beside the speakers' own places; on reading, a preset that names a layout wins over
    // them.
    WriteXmlInteger(file, level + 1, "presetSpeakerSetup", p.presetSpeakerSetup);
    WriteXmlKindEnd(file, level, "SurroundPanner");
    return 1;
}

int32_t ReadXml(SurroundPannerParams& p, const XmlAttributeList& pairs)
{
    // All pairs are applied before anything is derived from them, so the order of counts, entries
    // and preset in the document does not matter.
    int32_t taken = Keys().ApplyPairs(p, pairs);
    // Only 16 entries of each exist, and the writer and the running panner
    // walk them by these counts.
    p.numSpk = EntriesInUse(p.numSpk);
    p.numSrc = EntriesInUse(p.numSrc);
    // Must come last: it needs the clamped count, and run before the walk its speakers would be
    // overwritten by the stored ones. The sources are not passed, so they stay as read.
    GetSpeakerLayout(p.speakers, p.numSpk, p.presetSpeakerSetup);
    return taken;
}
