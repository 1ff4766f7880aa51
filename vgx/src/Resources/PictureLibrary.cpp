/*
 * Makes pictures from module resources and keeps each picture's attributes in step with those of
 * its library entry. The entry's attributes outlive the picture: they are stored there first, then
 * copied to a picture when it is attached or when a setter runs. CreateObject may fill in the
 * entry's alpha before the picture is attached.
 */
#include "vgx/src/Resources/PictureLibrary.h"

#include "uia/src/windows/Module.h"

namespace OV::VGX {

namespace {

constexpr const char* PictureType = "PICTURE";

} // namespace

void PictureEntry::SetObject(std::unique_ptr<OV::UIA::Image> image)
{
    // The base takes ownership first, so GetObject then returns the new picture, or null when none
    // was given.
    ResourceEntryOf::SetObject(std::move(image));
    if (OV::UIA::Image* loaded = GetObject())
        loaded->ApplyAttributes(*this);
}

bool PictureEntry::Read(OV::GP::BinaryReader& reader)
{
    // Cleared before reading, so detection stays off even when the record cannot be read.
    detectAlpha_ = false;
    return PictureAttributes::Read(reader);
}

// Each setter stores the value and, when a picture is loaded, gives it the
// same value.
#define OV_VGX_PASS_ON(Setter, Type)                                                                                  \
    void PictureEntry::Setter(Type value)                                                                             \
    {                                                                                                                 \
        PictureAttributes::Setter(value);                                                                             \
        if (OV::UIA::Image* loaded = GetObject())                                                                     \
            loaded->Setter(value);                                                                                    \
    }

OV_VGX_PASS_ON(SetHasAlpha, bool)
OV_VGX_PASS_ON(SetHorizontalFrames, bool)
OV_VGX_PASS_ON(SetFrameLayout, int32_t)
OV_VGX_PASS_ON(SetFrameCount, int32_t)
OV_VGX_PASS_ON(SetTopBottomBorders, bool)
OV_VGX_PASS_ON(SetLeftRightBorders, bool)
OV_VGX_PASS_ON(SetTopBorder, int32_t)
OV_VGX_PASS_ON(SetBottomBorder, int32_t)
OV_VGX_PASS_ON(SetLeftBorder, int32_t)
OV_VGX_PASS_ON(SetRightBorder, int32_t)

#undef OV_VGX_PASS_ON

std::unique_ptr<OV::UIA::Image> PictureLibrary::CreateObject(PictureEntry& entry, uint32_t id, int32_t)
{
    OV::UIA::Module* module = OV::UIA::GetModule();
    if (module == nullptr)
        return nullptr;
    std::unique_ptr<OV::GP::ResourceBinaryReader> reader =
        module->OpenResource(int32_t(id), PictureType, OV::GP::LeastSignificantFirst);
    if (!reader)
        return nullptr;
    auto image = std::make_unique<OV::UIA::Image>();
    if (!image->ReadTGA(*reader, entry.DetectsAlpha()))
        return nullptr;
    // Reached only after a successful decode, so a failed one leaves detection on for the next
    // try. Acquire has not attached the picture yet, so SetHasAlpha changes just the entry here. A
    // reload after the last Release then uses the stored alpha.
    if (entry.DetectsAlpha()) {
        entry.SetHasAlpha(image->HasAlpha());
        entry.SetDetectsAlpha(false);
    }
    return image;
}

} // namespace OV::VGX
