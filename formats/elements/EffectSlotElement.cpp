/*
 * Writes an effect slot as a V2_Effect element holding the slot's own values and one kind element
 * for its effect, and reads such a pair of elements back. The effect type is not stored as a
 * value: the tag of the kind element carries it, and KindRows maps between the two. Writing a
 * chain first asks IsWritableEffect about each slot, then writes those that pass. Reading applies
 * the slot's pairs, sets the type from the tag, and only then hands the kind's pairs to the reader
 * of that type.
 */
#include "formats/elements/EffectElements.h"

#include "engine/model/ValueRanges.h"
#include "formats/elements/EffectKeys.h"
#include "formats/elements/ModuleLists.h"
#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlLines.h"
#include "formats/xml/XmlPatchReceiver.h"
#include "gp/src/Files/File.h"

namespace {

// Goes into every V2_Effect head in place of slot.version, so a slot read with another version is
// written with this one.
constexpr uint16_t SlotElementVersion = 0x50;

// One pairing of effect type and element tag, searched from either side. A new effect needs a row
// here and a case in both WriteKind and ReadKind: without the row the chain skips it and its tag
// is not recognised, without the case its V2_Effect has no kind element or its pairs are not read.
struct KindRow {
    int32_t type;
    int32_t tag;
};

// The effect types and the tags of their kind elements.
constexpr KindRow KindRows[] = {
    {EffectCompressor, KindCompressor}, {EffectLimiter, KindLimiter},
    {EffectInverter, KindInverter},     {EffectSurroundPanner, KindSurroundPanner},
    {EffectSaturation, KindShaper},     {EffectFilter, KindFilter},
    {EffectLoFi, KindLoFi},             {EffectStereoModeller, KindStereo},
    {EffectDistortion, KindDistortion}, {EffectSendLevels, KindSendLevels},
    {EffectPhaser, KindPhaser},         {EffectFlanger, KindFlanger},
    {EffectChorus, KindChorus},         {EffectReverb, KindReverb},
    {EffectDelay, KindDelay},           {EffectConvolution, KindConvolution},
    {EffectGainer, KindGainer},
};

// The table is built on the first call and shared by all later reads. It has no key for
// effectType, which ReadXml takes from the kind's tag.
const XmlKeyTable<EffectSlot>& SlotKeys()
{
    static const XmlKeyTable<EffectSlot> keys({
        {"routersOpen", &BoolKey<&EffectSlot::routersOpen>},
        {"classID", &IntegerKey<&EffectSlot::classID>},
        {"bypass", &BoolKey<&EffectSlot::bypass>},
        {"outLevel", &RealKey<&EffectSlot::outLevel>},
        {"outLevelDry", &RealKey<&EffectSlot::outLevelDry>},
        {"sendFXOutPartition", &TruncatedRealKey<&EffectSlot::sendFXOutPartition>},
        {"version", &VersionKey<&EffectSlot::version>},
    });
    return keys;
}

// The kind element of the slot's type.
void WriteKind(const EffectSlot& s, File& file, int level, int32_t pathMode, const Path& baseFolder,
               int32_t libraryId)
{
    // Only the convolution needs the path mode, base folder and library id; the other kinds are
    // written from their parameters alone. A type without a case adds nothing.
    switch (s.effectType) {
    case EffectCompressor: WriteXml(s.compressor, file, level); break;
    case EffectLimiter: WriteXml(s.limiter, file, level); break;
    case EffectInverter: WriteXml(s.inverter, file, level); break;
    case EffectSurroundPanner: WriteXml(s.surroundPanner, file, level); break;
    case EffectSaturation: WriteXml(s.shaper, file, level); break;
    case EffectFilter: WriteXml(s.filter, file, level); break;
    case EffectLoFi: WriteXml(s.loFi, file, level); break;
    case EffectStereoModeller: WriteXml(s.stereo, file, level); break;
    case EffectDistortion: WriteXml(s.distortion, file, level); break;
    case EffectSendLevels: WriteXml(s.sendLevels, file, level); break;
    case EffectPhaser: WriteXml(s.phaser, file, level); break;
    case EffectFlanger: WriteXml(s.flanger, file, level); break;
    case EffectChorus: WriteXml(s.chorus, file, level); break;
    case EffectReverb: WriteXml(s.reverb, file, level); break;
    case EffectDelay: WriteXml(s.delay, file, level); break;
    case EffectConvolution: WriteXml(s.irc, file, level, pathMode, baseFolder, libraryId); break;
    case EffectGainer: WriteXml(s.gainer, file, level); break;
    default: break;
    }
}

// Picks the parameter block by s.effectType, so the caller must set the type from the tag first;
// otherwise the pairs would go into the block of the slot's former effect. Answers the pairs
// taken, 0 for a type without a case.
int32_t ReadKind(EffectSlot& s, const XmlAttributeList& kind, const Path& baseFolder, int32_t libraryId)
{
    switch (s.effectType) {
    case EffectCompressor: return ReadXml(s.compressor, kind);
    case EffectLimiter: return ReadXml(s.limiter, kind);
    case EffectInverter: return ReadXml(s.inverter, kind);
    case EffectSurroundPanner: return ReadXml(s.surroundPanner, kind);
    case EffectSaturation: return ReadXml(s.shaper, kind);
    case EffectFilter: return ReadXml(s.filter, kind);
    case EffectLoFi: return ReadXml(s.loFi, kind);
    case EffectStereoModeller: return ReadXml(s.stereo, kind);
    case EffectDistortion: return ReadXml(s.distortion, kind);
    case EffectSendLevels: return ReadXml(s.sendLevels, kind);
    case EffectPhaser: return ReadXml(s.phaser, kind);
    case EffectFlanger: return ReadXml(s.flanger, kind);
    case EffectChorus: return ReadXml(s.chorus, kind);
    case EffectReverb: return ReadXml(s.reverb, kind);
    case EffectDelay: return ReadXml(s.delay, kind);
    case EffectConvolution: return ReadXml(s.irc, kind, baseFolder, libraryId);
    case EffectGainer: return ReadXml(s.gainer, kind);
    default: return 0;
    }
}

} // namespace

// Answers -1 for a tag that belongs to no effect, which ReadXml takes as leaving the slot's type
// alone.
int32_t EffectTypeOfKindTag(int32_t tag)
{
    for (const KindRow& row : KindRows)
        if (row.tag == tag)
            return row.type;
    return -1;
}

// A null slot or a type without a row is not writable. A filter also needs a subtype that has a
// name, because the Filter element writes nothing without one and the V2_Effect around it would
// stay without a kind: subtype 5 has no name and is refused, subtype 6 is "lp2pole" and passes.
bool IsWritableEffect(const EffectSlot* slot)
{
    if (slot == nullptr)
        return false;
    for (const KindRow& row : KindRows)
        if (row.type == slot->effectType)
            return row.type != EffectFilter || FilterTypeName(slot->filter.type) != nullptr;
    return false;
}

// Writes the slot without testing it, so callers ask IsWritableEffect first. The index is the
// slot's position in its chain.
int WriteXml(const EffectSlot& slot, File& file, int32_t index, int level, int32_t pathMode, const Path& baseFolder,
             int32_t libraryId)
{
    Stream::WriteIndentedLine(file, level, "<V2_Effect index=\"%d\" version=\"%s\">", index,
                              XmlVersionText(SlotElementVersion).text);
    WriteXmlBool(file, level + 1, "routersOpen", slot.routersOpen);
    WriteXmlInteger(file, level + 1, "classID", slot.classID);
    WriteXmlBool(file, level + 1, "bypass", slot.bypass);
    WriteXmlReal(file, level + 1, "outLevel", slot.outLevel);
    WriteXmlReal(file, level + 1, "outLevelDry", slot.outLevelDry);
    WriteXmlInteger(file, level + 1, "sendFXOutPartition", slot.sendFXOutPartition);
    WriteKind(slot, file, level + 1, pathMode, baseFolder, libraryId);
    Stream::WriteIndentedLine(file, level, "</V2_Effect>");
    return 1;
}

int32_t ReadXml(EffectSlot& slot, const XmlAttributeList& effect, const XmlAttributeList& kind, const Path& baseFolder,
                int32_t libraryId)
{
    int32_t taken = SlotKeys().ApplyPairs(slot, effect);
    int32_t type = EffectTypeOfKindTag(kind.tag);
    // A kind tag that is not known leaves both effectType and the parameter blocks as they were;
    // the slot's own pairs still count.
    if (type >= 0) {
        slot.effectType = type;
        taken += ReadKind(slot, kind, baseFolder, libraryId);
    }
    // Runs after both lists so that it sees the values of the slot and of its kind together, and
    // also when no kind was recognised.
    HoldEffectValues(slot);
    return taken;
}

// Writes the chain under the given element name, or the short empty form when no slot can be
// written. The slots array must have count entries, and null entries are allowed.
void WriteXmlEffectChain(File& file, int level, const char* element, EffectSlot* const* slots, int count,
                         int32_t pathMode, const Path& baseFolder, int32_t libraryId)
{
    // Looked up ahead of the head line, because the choice between "<name/>" and an open element
    // has to be made before the first slot is written.
    bool any = false;
    for (int i = 0; i < count && !any; ++i)
        any = IsWritableEffect(slots[i]);
    if (!any) {
        Stream::WriteIndentedLine(file, level, "<%s/>", element);
        return;
    }
    Stream::WriteIndentedLine(file, level, "<%s>", element);
    // The index written is the place in the array, not a running count, so gaps survive: with
    // slots 0 and 2 filled and 1 null, the elements carry index 0 and 2.
    for (int i = 0; i < count; ++i)
        if (IsWritableEffect(slots[i]))
            WriteXml(*slots[i], file, i, level + 1, pathMode, baseFolder, libraryId);
    Stream::WriteIndentedLine(file, level, "</%s>", element);
}
