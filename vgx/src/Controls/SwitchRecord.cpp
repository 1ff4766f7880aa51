// The switch's part of a form resource: the present layout and the older
// ones that forms still hold.
#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Controls/SwitchControl.h"

namespace OV::VGX {

namespace {

constexpr uint32_t SwitchVersion = 10;
// Older records make the form's child read fail.
constexpr uint32_t OldestSwitchVersion = 5;

// Fields after the version word, one letter each: s state, i picture id,
// x an ignored word, y an ignored byte, t toggle, h hover frames, r pressed
// frames, f disabled frame, l left button only, a action type, p repeat
// period, d repeat delay, c double-click as press, u URL. The flags are
// bytes from version 7 on and words before.
const char* Layout(uint32_t version)
{
    switch (version) {
    case 10: return "sthrflapdcu";
    case 9: return "sthrflapdc";
    case 8: return "sithrflapdc";
    case 7: return "sixxxythrfylapdc";
    case 6: return "sixxxxthrfxlapd";
    default: return "xsixxxxthrfxlapd";
    }
}

} // namespace

bool SwitchControl::Read(OV::GP::BinaryReader& reader)
{
    if (!Control::Read(reader))
        return false;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, SwitchVersion, "SwitchControl_VGX", 41,
                           "Invalid Switch control resource version!"))
        return false;
    if (version < OldestSwitchVersion)
        return false;
    if (version >= 9 && !item.Read(reader))
        return false;
    bool byteFlags = version >= 7;
    int32_t pictureId = 0;
    for (const char* field = Layout(version); *field != '\0'; ++field) {
        char kind = *field;
        if (kind == 'u') {
            std::string text = reader.ReadString();
            if (!OV::GP::StreamIsGood(reader.GetStream()))
                return false;
            url = std::move(text);
            continue;
        }
        bool isFlag = kind == 't' || kind == 'h' || kind == 'r' || kind == 'f' || kind == 'l';
        bool isByte = kind == 'y' || kind == 'c' || (isFlag && byteFlags);
        uint32_t value = isByte ? reader.ReadUInt8() : reader.ReadUInt32();
        if (!OV::GP::StreamIsGood(reader.GetStream()))
            return false;
        // A flag word of the older records is set when nonzero; a flag byte
        // is kept as it was.
        uint8_t flag = isByte ? uint8_t(value) : uint8_t(value != 0 ? 1 : 0);
        switch (kind) {
        case 's': state = value; break;
        case 'i': pictureId = int32_t(value); break;
        case 't': toggle = flag; break;
        case 'h': hasHoverFrames = flag; break;
        case 'r': hasPressedFrames = flag; break;
        case 'f': hasDisabledFrame = flag; break;
        case 'l': leftButtonOnly = flag; break;
        case 'a': actionType = value; break;
        case 'p': repeatPeriod = value; break;
        case 'd': repeatDelay = value; break;
        case 'c': doubleClickAsPress = flag; break;
        default: break;
        }
    }
    // The older records carry a bare picture and no caption.
    if (version <= 8) {
        SetPanelMode(PanelPicture);
        SetPicture(pictureId);
    }
    return true;
}

bool SwitchControl::Write(OV::GP::BinaryWriter& writer)
{
    if (!Control::Write(writer))
        return false;
    writer.WriteUInt32(SwitchVersion);
    if (!item.Write(writer))
        return false;
    writer.WriteUInt32(state);
    for (uint8_t flag : {toggle, hasHoverFrames, hasPressedFrames, hasDisabledFrame, leftButtonOnly})
        writer.WriteUInt8(flag);
    writer.WriteUInt32(actionType);
    writer.WriteUInt32(repeatPeriod);
    writer.WriteUInt32(repeatDelay);
    writer.WriteUInt8(doubleClickAsPress);
    writer.WriteString(url);
    return OV::GP::StreamIsGood(writer.GetStream());
}

} // namespace OV::VGX
