/*
 * Opens, extends and closes a picture library and the font library built on it as one unit. The
 * container counts as open only once both maps have loaded, and AddMaps and Close refuse to work
 * before that. The font library gets a plain pointer to the picture library, which the container
 * owns.
 */
#include "vgx/src/Resources/ResourceContainer.h"

#include "uia/src/windows/Module.h"

namespace OV::VGX {

std::unique_ptr<OV::GP::ResourceBinaryReader> ResourceContainer::OpenResourceStream(int32_t id, const char* type)
{
    OV::UIA::Module* module = OV::UIA::GetModule();
    if (module == nullptr)
        return nullptr;
    return module->OpenResource(id, type, OV::GP::LeastSignificantFirst);
}

bool ResourceContainer::Open(int32_t pictureMapId, int32_t fontMapId)
{
    if (open_)
        return true;
    pictures_ = CreatePictureLibrary();
    if (pictures_->LoadMap(pictureMapId)) {
        fonts_ = CreateFontLibrary(pictures_.get());
        open_ = fonts_->LoadMap(fontMapId);
    }
    // The font library is still null here when the picture map failed, hence the null tests in
    // DropLibraries.
    if (!open_)
        DropLibraries();
    return open_;
}

bool ResourceContainer::AddMaps(int32_t pictureMapId, int32_t fontMapId)
{
    if (!open_ || (pictureMapId == 0 && fontMapId == 0))
        return false;
    bool merged = true;
    if (pictureMapId != 0)
        merged = pictures_->AddMap(pictureMapId) && merged;
    // AddMap stands left of the &&, so the font map is merged even when the picture map failed.
    if (fontMapId != 0)
        merged = fonts_->AddMap(fontMapId) && merged;
    return merged;
}

bool ResourceContainer::Close()
{
    if (!open_)
        return false;
    DropLibraries();
    open_ = false;
    return true;
}

void ResourceContainer::DropLibraries()
{
    if (fonts_)
        fonts_->Clear();
    fonts_.reset();
    if (pictures_)
        pictures_->Clear();
    pictures_.reset();
}

std::unique_ptr<PictureLibrary> ResourceContainer::CreatePictureLibrary() { return std::make_unique<PictureLibrary>(); }

std::unique_ptr<FontLibrary> ResourceContainer::CreateFontLibrary(PictureLibrary* pictures)
{
    return std::make_unique<FontLibrary>(pictures);
}

} // namespace OV::VGX
