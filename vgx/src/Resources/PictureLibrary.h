#pragma once
// The pictures of the GUI: "PICTURE" resources holding TGA images, decoded
// into Images on first use and shared by id. A "PM" map gives each known id
// its attributes (alpha, frames, borders); an id missing from the map has
// its alpha found from its pixels on its first load, and kept.

#include "uia/src/graphics/Image.h"
#include "vgx/src/Resources/ResourceLibrary.h"

namespace OV::VGX {

class PictureEntry final : public ResourceEntryOf<OV::UIA::Image>, public OV::UIA::PictureAttributes {
public:
    // Every attribute is passed on to the loaded picture.
    void SetObject(std::unique_ptr<OV::UIA::Image> image) override;
    int32_t RecordSize() const override { return OV::UIA::PictureAttributesRecordSize; }
    // The map's record decides the alpha from now on.
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override { return PictureAttributes::Write(writer); }

    // Each setter also changes the loaded picture at once.
    void SetHasAlpha(bool hasAlpha) override;
    void SetHorizontalFrames(bool horizontal) override;
    void SetFrameLayout(int32_t layout) override;
    void SetFrameCount(int32_t count) override;
    void SetTopBottomBorders(bool on) override;
    void SetLeftRightBorders(bool on) override;
    void SetTopBorder(int32_t pixels) override;
    void SetBottomBorder(int32_t pixels) override;
    void SetLeftBorder(int32_t pixels) override;
    void SetRightBorder(int32_t pixels) override;

    bool DetectsAlpha() const { return detectAlpha_; }
    void SetDetectsAlpha(bool detect) { detectAlpha_ = detect; }

private:
    bool detectAlpha_ = true;
};

class PictureLibrary : public ResourceLibraryOf<OV::UIA::Image, PictureEntry> {
public:
    const char* GetTypeName() const override { return "PM"; }

protected:
    // Decodes the "PICTURE" resource of the id; null when it is missing or
    // cannot be decoded.
    std::unique_ptr<OV::UIA::Image> CreateObject(PictureEntry& entry, uint32_t id, int32_t flag) override;
};

} // namespace OV::VGX
