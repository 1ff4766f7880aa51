#pragma once
// The open set of GUI resources that forms draw from: one picture library
// and one font library, each filled from a map resource of the module, and
// the module's raw resources by id and type. The font library is built over
// the picture library, whose pictures hold its glyph strips, so it is always
// cleared and deleted first.

#include "gp/src/Streams/StreamReaders.h"
#include "vgx/src/Resources/FontLibrary.h"
#include "vgx/src/Resources/PictureLibrary.h"

#include <cstdint>
#include <memory>

namespace OV::VGX {

class ResourceContainer {
public:
    ResourceContainer() = default;
    ResourceContainer(const ResourceContainer&) = delete;
    ResourceContainer& operator=(const ResourceContainer&) = delete;
    // Does not close: owners call Close first.
    virtual ~ResourceContainer() = default;

    // The module's resource of this id and type name, least significant
    // byte first; null when absent.
    virtual std::unique_ptr<OV::GP::ResourceBinaryReader> OpenResourceStream(int32_t id, const char* type);
    // True at once when already open. Otherwise loads the picture map, then
    // the font map over it; a map id of 0 gives an empty library. When
    // either fails everything made is closed again and the result is false.
    virtual bool Open(int32_t pictureMapId, int32_t fontMapId);
    // Merges further maps (an id of 0 is skipped) into the open libraries;
    // false when closed, when both ids are 0 or when a merge failed.
    virtual bool AddMaps(int32_t pictureMapId, int32_t fontMapId);
    // Clears and deletes the font library, then the picture library; false
    // when not open.
    virtual bool Close();
    virtual std::unique_ptr<PictureLibrary> CreatePictureLibrary();
    virtual std::unique_ptr<FontLibrary> CreateFontLibrary(PictureLibrary* pictures);

    bool IsOpen() const { return open_; }
    PictureLibrary* GetPictureLibrary() const { return pictures_.get(); }
    FontLibrary* GetFontLibrary() const { return fonts_.get(); }

    static const char* PictureMapType() { return "PM"; }
    static const char* FontMapType() { return "FM"; }
    static const char* FormType() { return "FRM"; }

private:
    void DropLibraries();

    bool open_ = false;
    // Declared first so that it is destroyed last.
    std::unique_ptr<PictureLibrary> pictures_;
    std::unique_ptr<FontLibrary> fonts_;
};

} // namespace OV::VGX
