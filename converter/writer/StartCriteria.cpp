// Start criteria of a group and the instrument's polyphony block.
#include "converter/writer/CVantrel.h"
#include "converter/files/SessionLog.h"

#include <algorithm>

namespace {

// Only the first generation numbers its criteria: an index of -1 makes OpenElement leave the
// attribute out.
void OpenStartCriteria(const CVantrel& writer, TextBuffer& buffer, int index)
{
    bool current = writer.dialect == CurrentDialect;
    OpenElement(buffer, writer.dialect, u"StartCriteria", current ? -1 : index, u"", current ? u"0.50" : u"0.70",
                ElementGroupRef);
}

} // namespace

// Writes at most one criterion per call: the first of key switch, controller and cycle that the
// zone uses and flags does not mark as done. A zone with all three needs three calls, and the
// fourth returns false.
bool CVantrel::SCMap(int index, const CVantrelStruct& zone, TextBuffer& buffer, std::array<bool, 3>& flags,
                     int& cycleClass)
{
    WriteLogLine(u"In SCMap");
    int kind = -1;
    if (zone.keySwitchHigh >= 1 && !flags[0])
        kind = 0;
    else if (zone.startController >= 1 && !flags[1])
        kind = 1;
    else if (zone.cycleMode != 0 && !flags[2])
        kind = 2;
    if (kind < 0)
        return false;
    bool current = dialect == CurrentDialect;
    OpenStartCriteria(*this, buffer, index);
    if (kind == 0) {
        WriteValue(buffer, "mode", "on_key");
        WriteIntValue(buffer, current ? u"cc_min" : u"key_min", zone.keySwitchLow);
        WriteIntValue(buffer, current ? u"cc_max" : u"key_max", zone.keySwitchHigh);
    } else if (kind == 1) {
        WriteValue(buffer, "mode", "on_controller");
        WriteIntValue(buffer, "controller", zone.startController);
        WriteIntValue(buffer, "cc_min", zone.startControllerLow);
        WriteIntValue(buffer, "cc_max", zone.startControllerHigh);
    } else if (zone.cycleMode > 0) {
        WriteValue(buffer, "mode", "cycle_round_robin");
        // Each round-robin criterion takes the next class number, and the caller's counter moves
        // on with it.
        WriteIntValue(buffer, "cycleClass", cycleClass++);
    } else if (zone.cycleMode == -1) {
        WriteValue(buffer, "mode", "cycle_random");
    }
    if (!current)
        WriteValue(buffer, "nextCriteria", "and");
    buffer.Append("</StartCriteria>\r\n");
    // Marks this kind as written, so the next call with the same flags goes on to the next kind.
    flags[kind] = true;
    return true;
}

void CVantrel::RenderPolyphony(TextBuffer& buffer, bool appendVoiceGroups) const
{
    buffer.Append("<Polyphony>\r\n");
    OpenElement(buffer, dialect, u"VoiceGroup", 0, u"", u"0.60", ElementIndexed);
    // The name is given already escaped, because WriteValue copies values without escaping them.
    WriteValue(buffer, "name", "&lt;instrument>");
    WriteValue(buffer, "mode", polyphonyMode == 1 ? u"kill_any" : u"kill_oldest");
    WriteValue(buffer, "preferReleased", "yes");
    // -1 gives the default of 32 voices and 0 the full 256; other values are limited to 1..256, so
    // 300 becomes 256.
    int voices = maxVoicesSeen == -1 ? 32 : maxVoicesSeen == 0 ? 256 : std::clamp(maxVoicesSeen, 1, 256);
    WriteIntValue(buffer, "maxNumVoices", voices);
    WriteValue(buffer, "msFadeTime", "10");
    WriteValue(buffer, "exclusionGroup", "-1");
    buffer.Append("</VoiceGroup>\r\n");
    // AddProgram asks for these only when the program has more than one voice group.
    if (appendVoiceGroups)
        buffer.AppendBuffer(voiceGroupText);
    buffer.Append("</Polyphony>\r\n");
}
