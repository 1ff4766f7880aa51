#pragma once
// The fonts of the GUI by id, listed by a font map ("FM"): one 32-bit word
// per id, written 0 and ignored on reading. The library takes the glyph
// strips of its fonts from the picture library it is built over. It holds
// the map only; the fonts are made from their "FNT" records by the font
// reader, which builds on it.

#include "vgx/src/Framework/PictureLibrary.h"
#include "vgx/src/Framework/ResourceLibrary.h"

namespace OV::VGX {

// A font map's entry: its record word and, until fonts are made, no object.
class FontEntry final : public ResourceEntry {
public:
    int32_t RecordSize() const override { return 4; }
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;
    bool HasObject() const override { return false; }
    void DeleteObject() override {}
};

class FontLibrary : public ResourceLibrary {
public:
    explicit FontLibrary(PictureLibrary* pictures) : pictures_(pictures) {}

    std::unique_ptr<ResourceEntry> CreateEntry() override { return std::make_unique<FontEntry>(); }
    const char* GetTypeName() const override { return "FM"; }
    PictureLibrary* GetPictureLibrary() const { return pictures_; }

private:
    PictureLibrary* pictures_;
};

} // namespace OV::VGX
