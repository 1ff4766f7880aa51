// The Shaper, LoFi, Stereo and Distortion elements.
#include "formats/elements/EffectElements.h"

#include "formats/elements/EffectKeys.h"
#include "formats/xml/XmlLines.h"

#include <iterator>

namespace {

// The position is the type number, so "tube" is 0 and "transistor" is 1. New names belong at the
// end, or the numbers held in DistortionParams change their meaning.
constexpr const char* DistortionTypes[] = {"tube", "transistor"};

// An unknown word leaves the type as it was and answers false, so the pair is refused rather than
// stored as a wrong number.
bool ReadDistortionType(DistortionParams& d, int32_t, const char* value)
{
    int32_t type = FindXmlName(DistortionTypes, value);
    if (type < 0)
        return false;
    d.type = type;
    return true;
}

} // namespace

int WriteXml(const ShaperParams& s, File& file, int level)
{
    // The kind name in the head and in the end must be the same, or the element is not closed
    // properly. The values go one level deeper than both.
    WriteXmlKindHead(file, level, "Shaper", 0x60);
    WriteXmlReal(file, level + 1, "shape", s.shape);
    WriteXmlKindEnd(file, level, "Shaper");
    return 1;
}

int32_t ReadXml(ShaperParams& s, const XmlAttributeList& pairs)
{
    // Built once, at the first call, and shared by all later ones. The keys must match the texts
    // WriteXml puts out; a key renamed on one side only would no longer bring its value back.
    static const XmlKeyTable<ShaperParams> keys({
        {"version", &VersionKey<&ShaperParams::version>},
        {"shape", &RealKey<&ShaperParams::shape>},
    });
    return keys.ApplyPairs(s, pairs);
}

int WriteXml(const LoFiParams& l, File& file, int level)
{
    WriteXmlKindHead(file, level, "LoFi", 0x70);
    WriteXmlReal(file, level + 1, "bits", l.bits);
    WriteXmlReal(file, level + 1, "downSample", l.downSample);
    // Written as a bool, so the reading table has to pair this key with BoolKey while its
    // neighbours use RealKey.
    WriteXmlBool(file, level + 1, "shIsInteger", l.shIsInteger);
    WriteXmlReal(file, level + 1, "noiseLevel", l.noiseLevel);
    WriteXmlReal(file, level + 1, "noiseColor", l.noiseColor);
    WriteXmlKindEnd(file, level, "LoFi");
    return 1;
}

int32_t ReadXml(LoFiParams& l, const XmlAttributeList& pairs)
{
    static const XmlKeyTable<LoFiParams> keys({
        {"version", &VersionKey<&LoFiParams::version>},
        {"bits", &RealKey<&LoFiParams::bits>},
        {"downSample", &RealKey<&LoFiParams::downSample>},
        {"shIsInteger", &BoolKey<&LoFiParams::shIsInteger>},
        {"noiseLevel", &RealKey<&LoFiParams::noiseLevel>},
        {"noiseColor", &RealKey<&LoFiParams::noiseColor>},
    });
    return keys.ApplyPairs(l, pairs);
}

int WriteXml(const StereoParams& s, File& file, int level)
{
    WriteXmlKindHead(file, level, "Stereo", 0x70);
    WriteXmlReal(file, level + 1, "spread", s.spread);
    WriteXmlReal(file, level + 1, "pan", s.pan);
    WriteXmlBool(file, level + 1, "pseudo", s.pseudo);
    WriteXmlKindEnd(file, level, "Stereo");
    return 1;
}

int32_t ReadXml(StereoParams& s, const XmlAttributeList& pairs)
{
    // The pan is read here without a range, unlike the rack slot's pan, which goes through
    // HeldRealKey.
    static const XmlKeyTable<StereoParams> keys({
        {"version", &VersionKey<&StereoParams::version>},
        {"spread", &RealKey<&StereoParams::spread>},
        {"pan", &RealKey<&StereoParams::pan>},
        {"pseudo", &BoolKey<&StereoParams::pseudo>},
    });
    return keys.ApplyPairs(s, pairs);
}

int WriteXml(const DistortionParams& d, File& file, int level)
{
    WriteXmlKindHead(file, level, "Distortion", 0x60);
    // A type outside the table, such as 2 or -1, has no word and gets no line; the check also
    // keeps the index inside the array.
    if (d.type >= 0 && d.type < int32_t(std::size(DistortionTypes)))
        WriteXmlKeyword(file, level + 1, "type", DistortionTypes[d.type]);
    WriteXmlReal(file, level + 1, "drive", d.drive);
    WriteXmlReal(file, level + 1, "damping", d.damping);
    WriteXmlKindEnd(file, level, "Distortion");
    return 1;
}

int32_t ReadXml(DistortionParams& d, const XmlAttributeList& pairs)
{
    // The type is stored as a word, so it needs its own handler in place of IntegerKey.
    static const XmlKeyTable<DistortionParams> keys({
        {"version", &VersionKey<&DistortionParams::version>},
        {"type", &ReadDistortionType},
        {"drive", &RealKey<&DistortionParams::drive>},
        {"damping", &RealKey<&DistortionParams::damping>},
    });
    return keys.ApplyPairs(d, pairs);
}
