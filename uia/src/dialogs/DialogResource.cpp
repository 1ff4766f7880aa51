#include "uia/src/dialogs/DialogResource.h"

#include "gp/src/Streams/StreamReaders.h"
#include "uia/src/windows/Module.h"

namespace OV::UIA {

namespace {

constexpr const char* FormType = "FRM";
// A form that stores no size has this one.
constexpr Size UnstoredFormSize{300, 200};
// The background panel record that versions 2 and later store first.
constexpr size_t PanelRecordBytes = 20;
// The largest side a native window can have.
constexpr uint32_t LargestSide = 32767;

bool SideFits(uint32_t side) { return side >= 1 && side <= LargestSide; }

} // namespace

bool ReadDialogResourceSize(uint16_t id, Size& size)
{
    Module* module = GetModule();
    std::unique_ptr<OV::GP::ResourceBinaryReader> reader =
        module != nullptr ? module->OpenResource(id, FormType, OV::GP::LeastSignificantFirst) : nullptr;
    if (reader == nullptr)
        return false;
    uint32_t version = reader->ReadUInt32();
    Size found = UnstoredFormSize;
    if (version == 1) {
        // The background picture's id.
        reader->ReadInt32();
    } else if (version >= 2 && version <= 5) {
        unsigned char panel[PanelRecordBytes];
        if (reader->ReadBytes(panel, sizeof panel) != sizeof panel)
            return false;
        if (version >= 3) {
            uint32_t width = reader->ReadUInt32();
            uint32_t height = reader->ReadUInt32();
            if (!SideFits(width) || !SideFits(height))
                return false;
            found = {int32_t(width), int32_t(height)};
        }
    } else {
        return false;
    }
    if (!OV::GP::StreamIsGood(reader->GetStream()))
        return false;
    size = found;
    return true;
}

} // namespace OV::UIA
