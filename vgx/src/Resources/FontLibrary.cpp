/*
 * Builds each font from its resource with the shared pictures and this library's faces, and loads
 * and clears the TrueType libraries along with the font map.
 */
#include "vgx/src/Resources/FontLibrary.h"

#include "uia/src/windows/Module.h"

namespace OV::VGX {

bool FontLibrary::LoadMap(int32_t mapId)
{
    if (!ResourceLibrary::LoadMap(mapId))
        return false;
    faceData_.LoadMap(0);
    sizes_.LoadMap(0);
    return true;
}

void FontLibrary::Clear()
{
    sizes_.Clear();
    faceData_.Clear();
    ResourceLibrary::Clear();
}

std::unique_ptr<Font> FontLibrary::CreateObject(FontEntry&, uint32_t id, int32_t)
{
    OV::UIA::Module* module = OV::UIA::GetModule();
    // Windows resource numbers have 16 bits, so a larger id is refused.
    if (pictures_ == nullptr || module == nullptr || id > 0xFFFF)
        return nullptr;
    std::unique_ptr<OV::GP::ResourceBinaryReader> reader =
        module->OpenResource(int32_t(id), "FNT", OV::GP::LeastSignificantFirst);
    if (!reader)
        return nullptr;
    auto font = std::make_unique<Font>();
    if (!font->Read(*reader))
        return nullptr;
    font->Realize(pictures_, this);
    return font;
}

} // namespace OV::VGX
