// The Compressor, Limiter, Gainer, Inverter and SendLevels elements.
#include "formats/elements/EffectElements.h"

#include "formats/elements/EffectKeys.h"
#include "formats/xml/XmlLines.h"

#include <iterator>
#include <string>

namespace {

// The position in this table is the model number, for the writer and ReadModel alike: model 2 is
// written as "pro" and read back as 2. Reordering the names would change the model that stored
// words lead to.
constexpr const char* CompressorModels[] = {"classic", "enhanced", "pro"};

bool ReadModel(CompressorParams& c, int32_t, const char* value)
{
    int32_t model = FindXmlName(CompressorModels, value);
    // A word outside the table is refused and the block keeps the model it had.
    if (model < 0)
        return false;
    c.model = model;
    return true;
}

bool ReadLevel(SendLevelsParams& s, int32_t index, const char* value)
{
    // The index comes from the key's own table entry and not from the file's text, so it stays
    // below SendLevelCount without a test here.
    StoreXmlReal(s.level[index], value);
    return true;
}

// Writer and key table both build their names here, which keeps the two spellings the same; 0
// gives "level_0".
std::string LevelKey(int i) { return "level_" + std::to_string(i); }

} // namespace

int WriteXml(const CompressorParams& c, File& file, int level)
{
    WriteXmlKindHead(file, level, "Compressor", 0x60);
    // Guards the table lookup on both sides: a negative model, or one of 3 and above, is written
    // without its key. The cast keeps the comparison signed.
    if (c.model >= 0 && c.model < int32_t(std::size(CompressorModels)))
        WriteXmlKeyword(file, level + 1, "model", CompressorModels[c.model]);
    WriteXmlReal(file, level + 1, "threshold", c.threshold);
    WriteXmlReal(file, level + 1, "ratio", c.ratio);
    WriteXmlReal(file, level + 1, "attack", c.attack);
    WriteXmlReal(file, level + 1, "release", c.release);
    WriteXmlBool(file, level + 1, "stereoLink", c.stereoLink);
    WriteXmlKindEnd(file, level, "Compressor");
    return 1;
}

int32_t ReadXml(CompressorParams& c, const XmlAttributeList& pairs)
{
    // Built on the first call and kept for later ones. A field added to the block needs an entry
    // here and a line in the writer under the same name.
    static const XmlKeyTable<CompressorParams> keys({
        {"version", &VersionKey<&CompressorParams::version>},
        {"model", &ReadModel},
        {"threshold", &RealKey<&CompressorParams::threshold>},
        {"ratio", &RealKey<&CompressorParams::ratio>},
        {"attack", &RealKey<&CompressorParams::attack>},
        {"release", &RealKey<&CompressorParams::release>},
        {"stereoLink", &BoolKey<&CompressorParams::stereoLink>},
    });
    return keys.ApplyPairs(c, pairs);
}

int WriteXml(const LimiterParams& l, File& file, int level)
{
    WriteXmlKindHead(file, level, "Limiter", 0x50);
    WriteXmlReal(file, level + 1, "inGain", l.inGain);
    WriteXmlReal(file, level + 1, "rlsTime", l.rlsTime);
    WriteXmlKindEnd(file, level, "Limiter");
    return 1;
}

int32_t ReadXml(LimiterParams& l, const XmlAttributeList& pairs)
{
    // A name changed here but not in the writer would leave its field at whatever the block held
    // before the read.
    static const XmlKeyTable<LimiterParams> keys({
        {"version", &VersionKey<&LimiterParams::version>},
        {"inGain", &RealKey<&LimiterParams::inGain>},
        {"rlsTime", &RealKey<&LimiterParams::rlsTime>},
    });
    return keys.ApplyPairs(l, pairs);
}

int WriteXml(const GainerParams& g, File& file, int level)
{
    WriteXmlKindHead(file, level, "Gainer", 0x50);
    WriteXmlReal(file, level + 1, "gain", g.gain);
    WriteXmlKindEnd(file, level, "Gainer");
    return 1;
}

int32_t ReadXml(GainerParams& g, const XmlAttributeList& pairs)
{
    static const XmlKeyTable<GainerParams> keys({
        {"version", &VersionKey<&GainerParams::version>},
        {"gain", &RealKey<&GainerParams::gain>},
    });
    return keys.ApplyPairs(g, pairs);
}

int WriteXml(const InverterParams& i, File& file, int level)
{
    WriteXmlKindHead(file, level, "Inverter", 0x60);
    WriteXmlBool(file, level + 1, "phase", i.phase);
    WriteXmlBool(file, level + 1, "panorama", i.panorama);
    WriteXmlKindEnd(file, level, "Inverter");
    return 1;
}

int32_t ReadXml(InverterParams& i, const XmlAttributeList& pairs)
{
    // Both flags use BoolKey because the writer stores them with WriteXmlBool; the kind of key has
    // to follow the kind of write.
    static const XmlKeyTable<InverterParams> keys({
        {"version", &VersionKey<&InverterParams::version>},
        {"phase", &BoolKey<&InverterParams::phase>},
        {"panorama", &BoolKey<&InverterParams::panorama>},
    });
    return keys.ApplyPairs(i, pairs);
}

int WriteXml(const SendLevelsParams& s, File& file, int level)
{
    WriteXmlKindHead(file, level, "SendLevels", 0x50);
    for (int i = 0; i < SendLevelCount; ++i)
        WriteXmlReal(file, level + 1, LevelKey(i).c_str(), s.level[i]);
    WriteXmlKindEnd(file, level, "SendLevels");
    return 1;
}

int32_t ReadXml(SendLevelsParams& s, const XmlAttributeList& pairs)
{
    // The number of level keys follows SendLevelCount, so a lambda, run once, builds the list: the
    // version first, then a key for each index. The third member of an entry is the index
    // ReadLevel receives, so "level_1" ends up in s.level[1].
    static const XmlKeyTable<SendLevelsParams> keys([] {
        std::vector<XmlKeyTable<SendLevelsParams>::Key> list{{"version", &VersionKey<&SendLevelsParams::version>}};
        for (int i = 0; i < SendLevelCount; ++i)
            list.push_back({LevelKey(i), &ReadLevel, i});
        return list;
    }());
    return keys.ApplyPairs(s, pairs);
}
