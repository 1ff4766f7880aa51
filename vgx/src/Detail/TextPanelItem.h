#pragma once
// A panel with a text inside, kept away from the panel's edges by four
// insets: the look of labels, switches, menu buttons, text and value fields
// and lists.
//
// Record in the reader's byte order: version (2), the panel item record,
// the text item record, then the left, right, top and bottom insets.
// Version 1 stops after the text item record (the insets stay as they
// were); version 0 holds nothing after its version word.

#include "vgx/src/Detail/PanelItem.h"
#include "vgx/src/Detail/TextItem.h"

namespace OV::VGX {

class TextPanelItem : public PanelItem, public TextItem {
public:
    // The whole record, through either base. A version above 2 is a fatal
    // error.
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;

    void SetLeftInset(int32_t pixels) { leftInset_ = pixels; }
    void SetRightInset(int32_t pixels) { rightInset_ = pixels; }
    void SetTopInset(int32_t pixels) { topInset_ = pixels; }
    void SetBottomInset(int32_t pixels) { bottomInset_ = pixels; }
    int32_t GetLeftInset() const { return leftInset_; }
    int32_t GetRightInset() const { return rightInset_; }
    int32_t GetTopInset() const { return topInset_; }
    int32_t GetBottomInset() const { return bottomInset_; }

    // The insets and the measuring font's height, or 8 without a font.
    int32_t GetPreferredHeight();
    // The picture, then the font; false when the font failed, else the
    // picture's answer.
    bool AcquireResources(PictureLibrary* pictures, FontLibrary* fonts, int32_t flag);
    void ReleaseResources(PictureLibrary* pictures, FontLibrary* fonts);

    // The panel into rect (limited to clip), then the text into the box
    // left inside the insets; no text when the insets leave no box.
    void Draw(OV::UIA::Image& image, const OV::UIA::Rect& rect, int32_t frame, const OV::UIA::Rect& clip,
              const char* overrideText, bool highlight);

private:
    int32_t leftInset_ = 1;
    int32_t rightInset_ = 1;
    int32_t topInset_ = 1;
    int32_t bottomInset_ = 1;
};

} // namespace OV::VGX
