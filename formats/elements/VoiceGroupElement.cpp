/*
 * Writes a voice group record as a VoiceGroup element and applies such an element's pairs to a
 * record again. Both directions share one list of mode names, so the text in the file and the
 * number in the record stay in step. IsUntouched lets a caller leave out a record that still holds
 * its initial values.
 */
#include "formats/elements/VoiceGroupElement.h"

#include "engine/model/VoiceGroup.h"
#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlLines.h"
#include "gp/src/Files/File.h"

namespace {

// The place in this list is the stored mode, so the order must stay: "kill_newest" is read as 2,
// and 2 is written as "kill_newest".
constexpr const char* ModeNames[] = {"kill_any", "kill_oldest", "kill_newest", "kill_highest", "kill_lowest"};

bool ReadMode(VoiceGroup& v, int32_t, const char* value)
{
    int32_t mode = FindXmlName(ModeNames, value);
    // Leaves before the assignment, so an unknown name keeps the mode the record had.
    if (mode < 0)
        return false;
    v.mode = int16_t(mode);
    return true;
}

const XmlKeyTable<VoiceGroup>& Keys()
{
    static const XmlKeyTable<VoiceGroup> keys({
        {"name", &TextKey<&VoiceGroup::name>},
        {"mode", &ReadMode},
        {"preferReleased", &BoolKey<&VoiceGroup::preferReleased>},
        {"maxNumVoices", &IntegerKey<&VoiceGroup::maxNumVoices>},
        {"msFadeTime", &IntegerKey<&VoiceGroup::msFadeTime>},
        {"exclusionGroup", &IntegerKey<&VoiceGroup::exclusionGroup>},
        {"version", &VersionKey<&VoiceGroup::version>},
    });
    return keys;
}

} // namespace

int WriteXml(const VoiceGroup& v, File& file, int32_t index, int level)
{
    Stream::WriteIndentedLine(file, level, "<VoiceGroup index=\"%d\" version=\"%s\">", index,
                              XmlVersionText(VoiceGroup::CurrentVersion).text);
    if (v.name.Text() != nullptr)
        WriteXmlText(file, level + 1, "name", v.name.Text());
    int32_t mode = v.mode;
    // The record may hold a mode outside the list, so the range is tested before the name is
    // looked up.
    WriteXmlKeyword(file, level + 1, "mode", mode >= 0 && mode < int32_t(std::size(ModeNames)) ? ModeNames[mode] : "");
    WriteXmlBool(file, level + 1, "preferReleased", v.preferReleased);
    WriteXmlInteger(file, level + 1, "maxNumVoices", v.maxNumVoices);
    WriteXmlInteger(file, level + 1, "msFadeTime", v.msFadeTime);
    WriteXmlInteger(file, level + 1, "exclusionGroup", v.exclusionGroup);
    Stream::WriteIndentedLine(file, level, "</VoiceGroup>");
    return 1;
}

int32_t ReadXml(VoiceGroup& voiceGroup, const XmlAttributeList& pairs) { return Keys().ApplyPairs(voiceGroup, pairs); }

bool IsUntouched(const VoiceGroup& v)
{
    return v.mode == VoiceKillOldest && v.maxNumVoices == 1 && v.preferReleased && v.msFadeTime == 10 &&
        v.name.Text() == nullptr;
}
