#pragma once
// A static text on a background that reacts to no input: a control of one
// text panel, on the lowest drawing layer.
//
// Record after the control part: version (2), the text panel record, the
// picture frame drawn in panel modes 2 and 3. Version 1 has no frame.

#include "vgx/src/Framework/Control.h"

#include <cstdint>
#include <string>

namespace OV::VGX {

class LabelControl : public Control {
public:
    LabelControl();

    static const char* GetTypeName() { return "Label"; }
    static Control* Create() { return new LabelControl; }

    bool IsTransparent() const override { return item.IsTransparent(); }
    void Attach(Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;

    // Each answers whether anything changed; a change refits the label to
    // its picture and redraws it.
    bool SetFont(int32_t fontId);
    bool SetHorizontalAlignment(uint32_t alignment);
    bool SetVerticalAlignment(uint32_t alignment);
    bool SetText(const char* text);
    bool SetTextString(const std::string& text);
    bool SetPanelMode(uint32_t mode);
    bool SetPicture(int32_t pictureId);
    bool SetPanelColor(uint32_t colour);
    // Always refits and redraws.
    bool SetTopInset(int32_t pixels);

    const std::string& GetText() const { return item.GetText(); }
    int32_t GetFontId() const { return item.GetFontId(); }
    void FitToPicture();

    TextPanelItem item;
    bool highlight = false;
    int32_t frameIndex = 0;

private:
    bool Changed(bool changed);
};

// Under "Label".
void RegisterLabelControl();

} // namespace OV::VGX
