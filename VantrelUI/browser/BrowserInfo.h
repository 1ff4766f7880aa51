#pragma once
// The information box under the browser's file lists and module list: a
// picture, a title, a description of any length and, when there is one, a
// web address on a line that follows the description's end. The box
// scrolls vertically when its content is taller than the space it has.
// The file box and the module box differ only in their forms and in the
// pictures their kinds name.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "vgx/src/Forms/ScrollForm.h"

#include <cstdint>

namespace OV::VGX {
class LabelControl;
class SwitchControl;
class TextEditControl;
}

class BrowserInfo : public OV::VGX::ScrollForm {
public:
    static constexpr int32_t WebLine = 1;
    static constexpr int32_t PictureLabel = 20;
    static constexpr int32_t TitleLabel = 25;
    static constexpr int32_t DescriptionField = 26;
    // The room the vertical scroll bar keeps at the right.
    static constexpr int32_t BarRoom = 16;
    static constexpr int32_t WebLineHeight = 12;

    // Once: the scroll form realized, the controls looked up and the
    // scroll bar given its look. The description shows its text only; the
    // web line stays hidden until an address comes.
    void Realize() override;
    // Title and description, the web line shown with "Web: " and the
    // address or hidden when the address is empty or null, the kind's
    // picture, then the layout for the visible size.
    void SetContent(int32_t width, int32_t height, const char* title, int32_t kind, const char* description,
                    const char* web);
    // The description below the picture, as tall as its text wrapped to
    // width - 16, the web line under it, the title as wide as the text;
    // the content that tall and the box width x height, with a scroll bar
    // when the content is taller.
    void Layout(int32_t width, int32_t height);
    // The picture of the kind; kinds without one leave the picture as it
    // is.
    virtual void SetPicture(int32_t kind) = 0;

    OV::VGX::TextEditControl* GetDescription() const { return description_; }
    OV::VGX::LabelControl* GetTitle() const { return title_; }
    OV::VGX::LabelControl* GetPicture() const { return picture_; }
    OV::VGX::SwitchControl* GetWebLine() const { return web_; }

protected:
    // Shows the picture on the picture label.
    void ShowPicture(int32_t pictureId);

private:
    // The height of the description's text wrapped to the field's width.
    int32_t WrappedTextHeight();

    OV::VGX::TextEditControl* description_ = nullptr;
    OV::VGX::LabelControl* title_ = nullptr;
    OV::VGX::LabelControl* picture_ = nullptr;
    OV::VGX::SwitchControl* web_ = nullptr;
    bool lookedUp_ = false;
};

// The control that hosts an information box in a view's form: a new
// rectangle lays the box out for its size.
class BrowserInfoCtrl : public SubFormCtrl<BrowserInfo> {
public:
    void SetRect(const OV::UIA::Rect& rect) override;
    // The box's visible area takes the control's size before the form is
    // loaded into it, so the control keeps the place its form gives it.
    OV::VGX::Form* CreateForm() override;
};

// Fills the box the control hosts for the control's size; false, doing
// nothing, when the control hosts no box.
bool ShowBrowserInfo(BrowserInfoCtrl* control, const char* title, int32_t kind, const char* description,
                     const char* web);
