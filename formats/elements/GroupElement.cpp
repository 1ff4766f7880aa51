/*
 * Writes a group as a V2_Group element and reads the pairs of its Parameters back. Most pairs go
 * straight into the group through the key table, while the routing texts and the output reference
 * are only noted in a GroupReading. ReadXmlParameters applies those after all pairs have been
 * seen, together with the correction that depends on the version. The output is stored as a
 * reference made by the engine's rack, so both directions need the group's engine to translate it.
 */
#include "formats/elements/GroupElement.h"

#include "engine/model/EngineServices.h"
#include "engine/model/Group.h"
#include "engine/model/InstrumentRack.h"
#include "formats/elements/ModuleLists.h"
#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlLines.h"
#include "gp/src/Files/File.h"

#include <charconv>

namespace {

// The position is the number kept in interpQuality, used for both reading and writing.
constexpr const char* InterpQualityNames[] = {"normal", "high", "ultra"};
// Groups before this version stored "all channels" as 0 where they mean none.
constexpr uint16_t MidiChannelNoneVersion = 0x80;

// The group being read and what is applied after the walk: the routing
// texts given and the output reference.
struct GroupReading {
    // The texts below are kept as pointers, not copies, so the pair list must stay alive until
    // ReadXmlParameters has used them. Null means the key was not given.
    Group& group;
    const char* routing[RoutingMatrixCount] = {};
    const char* outputReference = nullptr;
};

// Lets the shared key actions, which name a member of Group, work on a GroupReading by leading
// them to the group inside it.
Group& XmlFields(GroupReading& reading) { return reading.group; }

bool ReadOutputReference(GroupReading& r, int32_t, const char* value)
{
    r.outputReference = value;
    return true;
}

// Matrices are numbered from 1 in the keys and from 0 in the array, so "outRouting_1" lands in
// routing[0].
bool ReadRouting(GroupReading& r, int32_t k, const char* value)
{
    r.routing[k - 1] = value;
    return true;
}

// An unknown name is refused and the group keeps its quality.
bool ReadInterpQuality(GroupReading& r, int32_t, const char* value)
{
    int32_t quality = FindXmlName(InterpQualityNames, value);
    if (quality < 0)
        return false;
    r.group.interpQuality = quality;
    return true;
}

// Built once at the first read. The number in each outRouting key is passed to ReadRouting as k,
// which lets one action serve all the matrices.
const XmlKeyTable<GroupReading>& Keys()
{
    using G = Group;
    static const XmlKeyTable<GroupReading> keys([] {
        std::vector<XmlKeyTable<GroupReading>::Key> list = {
            {"volume", &HeldRealKey<&G::volume, VolumeRange>},
            {"pan", &HeldRealKey<&G::pan, PanRange>},
            {"tune", &HeldRealKey<&G::tune, TuneRange>},
            {"keyTracking", &BoolKey<&G::keyTracking>},
            {"reverse", &BoolKey<&G::reverse>},
            {"releaseTrigger", &BoolKey<&G::releaseTrigger>},
            {"releaseTriggerNoteMonophonic", &BoolKey<&G::releaseTriggerNoteMonophonic>},
            {"rlsTrigCounter", &IntegerKey<&G::rlsTrigCounter>},
            {"outputMask", &ReadOutputReference},
            {"midiChannel", &IntegerKey<&G::midiChannel>},
            {"voiceGroup", &IntegerKey<&G::voiceGroup>},
        };
        for (int32_t k = 1; k <= RoutingMatrixCount; ++k)
            list.push_back({"outRouting_" + std::to_string(k), &ReadRouting, k});
        list.insert(list.end(),
                    {
                        {"fxIdxAmpSplitPoint", &IntegerKey<&G::fxIdxAmpSplitPoint>},
                        {"selectedForEdit", &BoolKey<&G::selectedForEdit>},
                        {"selectedInGroupEditor", &BoolKey<&G::selectedInGroupEditor>},
                        {"zonesVisibleInMapListView", &BoolKey<&G::zonesVisibleInMapListView>},
                        {"fxBeingEdited", &BoolKey<&G::fxBeingEdited>},
                        {"idxFXBeingEdited", &IntegerKey<&G::idxFXBeingEdited>},
                        {"interpQuality", &ReadInterpQuality},
                        {"version", &VersionKey<&G::version>},
                    });
        return list;
    }());
    return keys;
}

// The stored reference of the group's output; -1 for none.
int32_t OutputReference(const Group& g)
{
    // Making a reference takes the rack, which is reached through the engine, so a group without
    // an engine is written as having no output.
    if (g.outputMask < 0 || g.GetEngine() == nullptr)
        return -1;
    return g.GetEngine()->GetRack().MakeOutputRef(g.outputMask);
}

void WriteParameters(const Group& g, File& file, int level)
{
    WriteXmlReal(file, level, "volume", g.volume);
    WriteXmlReal(file, level, "pan", g.pan);
    WriteXmlReal(file, level, "tune", g.tune);
    WriteXmlBool(file, level, "keyTracking", g.keyTracking);
    WriteXmlBool(file, level, "reverse", g.reverse);
    WriteXmlBool(file, level, "releaseTrigger", g.releaseTrigger);
    WriteXmlBool(file, level, "releaseTriggerNoteMonophonic", g.releaseTriggerNoteMonophonic);
    WriteXmlInteger(file, level, "rlsTrigCounter", g.rlsTrigCounter);
    WriteXmlInteger(file, level, "outputMask", OutputReference(g));
    WriteXmlInteger(file, level, "midiChannel", g.midiChannel);
    WriteXmlInteger(file, level, "voiceGroup", g.voiceGroup);
    for (int k = 1; k <= RoutingMatrixCount; ++k) {
        char key[32] = "outRouting_";
        *std::to_chars(key + 11, key + sizeof key - 1, k).ptr = '\0';
        WriteXmlKeyword(file, level, key, g.outputRouting.FormatText(k).Text());
    }
    WriteXmlInteger(file, level, "fxIdxAmpSplitPoint", g.fxIdxAmpSplitPoint);
    WriteXmlBool(file, level, "selectedForEdit", g.selectedForEdit);
    WriteXmlBool(file, level, "selectedInGroupEditor", g.selectedInGroupEditor);
    WriteXmlBool(file, level, "zonesVisibleInMapListView", g.zonesVisibleInMapListView);
    WriteXmlBool(file, level, "fxBeingEdited", g.fxBeingEdited);
    WriteXmlInteger(file, level, "idxFXBeingEdited", g.idxFXBeingEdited);
    // A number without a name writes an empty keyword instead of indexing outside the table.
    int32_t quality = g.interpQuality;
    WriteXmlKeyword(file, level, "interpQuality",
                    quality >= 0 && quality < int32_t(std::size(InterpQualityNames)) ? InterpQualityNames[quality]
                                                                                     : "");
}

} // namespace

int WriteXml(const Group& group, File& file, int32_t index, int level)
{
    // The name goes inside a quoted attribute, where a quote or an ampersand would break the
    // element if it were not escaped.
    String name = EscapeXmlText(group.name.Text());
    Stream::WriteIndentedLine(file, level, "<V2_Group index=\"%d\" name=\"%s\" version=\"%s\">", index, name.Text(),
                              XmlVersionText(Group::CurrentVersion).text);
    Stream::WriteIndentedLine(file, level + 1, "<Parameters>");
    // Only what lies inside Parameters has a reader here; automation and modules follow as sibling
    // elements.
    WriteParameters(group, file, level + 2);
    Stream::WriteIndentedLine(file, level + 1, "</Parameters>");
    WriteXmlAutomation(file, level + 1, group.automation);
    WriteXmlGroupModules(file, level + 1, group);
    Stream::WriteIndentedLine(file, level, "</V2_Group>");
    return 1;
}

// The steps after ApplyPairs depend on its results, so they cannot move ahead of it. The group
// should already be attached to its engine, or an output reference of 0 or more cannot be looked
// up.
int32_t ReadXmlParameters(Group& group, const XmlAttributeList& pairs)
{
    GroupReading reading{group};
    int32_t taken = Keys().ApplyPairs(reading, pairs);
    // A text of some rows but not all (the converter writes one row for
    // every matrix) leaves the rest to be completed once the group's channels
    // are known.
    for (int k = 1; k <= RoutingMatrixCount; ++k) {
        int rows = group.outputRouting.ParseText(k, reading.routing[k - 1]);
        // Notes how many rows the text gave, or k when the parse yields none: for matrix 4 a
        // two-row text stores 2, a result of 0 stores 4.
        group.storedRoutingRows[k - 1] = uint8_t(rows > 0 ? rows : k);
    }
    // Version and channel are both pairs and may come in either order, so the test waits until all
    // are applied. Version 0x70 with channel 0 becomes -1; version 0x80 with channel 0 stays 0.
    if (group.version < MidiChannelNoneVersion && group.midiChannel == 0)
        group.midiChannel = -1;
    if (reading.outputReference != nullptr) {
        int32_t reference = int32_t(ParseXmlInteger(reading.outputReference));
        // A negative reference means no output and needs no engine. Without the key, or without an
        // engine for a reference of 0 or more, the group keeps the output it has.
        if (reference < 0)
            group.outputMask = -1;
        else if (group.GetEngine() != nullptr)
            group.outputMask = group.GetEngine()->GetRack().FindOutputByRef(reference);
    }
    return taken;
}
