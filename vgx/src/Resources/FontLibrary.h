#pragma once
// The fonts of the GUI, by id from "FM" maps: each font is built from the
// "FNT" resource of its id, realised over the picture library its strips
// come from, and shared and counted like pictures. The library also keeps
// the TrueType faces its fonts of kind 2 draw with.

#include "vgx/src/Resources/Font.h"
#include "vgx/src/Resources/TrueTypeFaces.h"
#include "vgx/src/Resources/PictureLibrary.h"

namespace OV::VGX {

using FontEntry = WordEntry<Font>;

class FontLibrary : public ResourceLibraryOf<Font, FontEntry> {
public:
    // The picture library must outlive this one.
    explicit FontLibrary(PictureLibrary* pictures) : pictures_(pictures) {}
    // The fonts go first, letting go of their faces and pictures.
    ~FontLibrary() override { DeleteEntries(); }

    const char* GetTypeName() const override { return "FM"; }
    PictureLibrary* GetPictureLibrary() const { return pictures_; }
    // The generic load; a loaded map opens the TrueType libraries empty.
    bool LoadMap(int32_t mapId) override;
    // The faces first, then their data, then the fonts.
    void Clear() override;

    // A face at a pixel size (key: face id | size << 24), counted; null when
    // it cannot be opened.
    TrueTypeFace* AcquireFace(uint32_t key) { return sizes_.Acquire(key, 0); }
    void ReleaseFace(uint32_t key) { sizes_.Release(key); }
    const TrueTypeSizeLibrary& GetSizeLibrary() const { return sizes_; }
    const TrueTypeFaceDataLibrary& GetFaceDataLibrary() const { return faceData_; }

protected:
    // The font of the "FNT" resource of the id, realised; null without a
    // picture library or a readable record. A font that fails to realise is
    // returned all the same and draws nothing.
    std::unique_ptr<Font> CreateObject(FontEntry& entry, uint32_t id, int32_t flag) override;

private:
    PictureLibrary* pictures_;
    // Declared in this order so that the faces close before their data.
    TrueTypeFaceDataLibrary faceData_;
    TrueTypeSizeLibrary sizes_{faceData_};
};

} // namespace OV::VGX
