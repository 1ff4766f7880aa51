#include "VantrelUI/browser/BrowserInfo.h"

#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr uint32_t PicturePanel = 3;
constexpr int32_t ThumbPicture = 471;
constexpr int32_t TrackPicture = 470;
constexpr int32_t BarThickness = 15;
constexpr int32_t BarLayout = 0;
// Below the picture, and below the description's text.
constexpr int32_t GapBelowPicture = 8;
constexpr int32_t GapBelowText = 8;
// From the text's end to the content's end: the web line and a margin.
constexpr int32_t ContentBelowText = 20;
// Tall enough that no description needs a scroll bar of its own while it
// is measured.
constexpr int32_t MeasuringHeight = 1 << 24;

void Resize(OV::VGX::Control* control, int32_t width, int32_t height)
{
    const OV::UIA::Rect rect = control->GetRect();
    if (rect.Width() != width || rect.Height() != height)
        control->SetRect({rect.left, rect.top, rect.left + width, rect.top + height});
}

} // namespace

void BrowserInfo::Realize()
{
    if (lookedUp_) {
        ScrollForm::Realize();
        return;
    }
    lookedUp_ = true;
    OV::VGX::ScrollView& view = GetScrollView();
    view.SetVerticalThumbMode(PicturePanel);
    view.SetVerticalThumbPicture(ThumbPicture);
    view.SetVerticalTrackMode(PicturePanel);
    view.SetVerticalTrackPicture(TrackPicture);
    view.SetBarThickness(BarThickness, false);
    view.SetButtonMode(BarLayout);
    view.SetThumbMargin(0, 0);
    ScrollForm::Realize();
    description_ = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(DescriptionField));
    title_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(TitleLabel));
    picture_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(PictureLabel));
    web_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(WebLine));
    if (description_ != nullptr) {
        description_->SetEnabled(false);
        description_->SetReadOnly(true);
    }
    // No address yet: a click must not open an empty one.
    if (web_ != nullptr) {
        web_->SetVisible(false);
        web_->SetEnabled(false);
    }
}

void BrowserInfo::SetContent(int32_t width, int32_t height, const char* title, int32_t kind,
                             const char* description, const char* web)
{
    if (title_ != nullptr)
        title_->SetText(title != nullptr ? title : "");
    if (description_ != nullptr)
        description_->SetText(description != nullptr ? description : "");
    if (web_ != nullptr) {
        const bool shown = web != nullptr && web[0] != '\0';
        if (shown) {
            web_->SetText(("Web: " + std::string(web)).c_str());
            web_->SetUrl(web);
        }
        web_->SetVisible(shown);
        web_->SetEnabled(shown);
    }
    SetPicture(kind);
    Layout(width, height);
}

void BrowserInfo::ShowPicture(int32_t pictureId)
{
    if (picture_ != nullptr)
        picture_->SetPicture(pictureId);
}

int32_t BrowserInfo::WrappedTextHeight()
{
    const OV::UIA::Rect rect = description_->GetRect();
    const int32_t bottom =
        int32_t(std::min<int64_t>(int64_t(rect.top) + MeasuringHeight, std::numeric_limits<int32_t>::max()));
    description_->SetRect({rect.left, rect.top, rect.right, bottom});
    description_->Layout();
    int32_t width = 0, height = 0;
    description_->GetContentSize(width, height);
    description_->SetRect(rect);
    // The field answers 1 for a text of one line, which needs no bar; the
    // box needs the line's height.
    if (!description_->GetText().empty())
        height = std::max(height, description_->GetLineStep());
    return height;
}

void BrowserInfo::Layout(int32_t width, int32_t height)
{
    // A host narrower than the bar's room, or of no size, lays out an
    // empty content rather than rectangles turned inside out.
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int32_t contentWidth = std::max(width - BarRoom, 0);
    int32_t textTop = 0;
    int32_t textHeight = 0;
    if (description_ != nullptr) {
        const OV::UIA::Rect rect = description_->GetRect();
        textTop = picture_ != nullptr ? picture_->GetRect().bottom + GapBelowPicture : rect.top;
        // The text wraps at the width the field is about to take, so the
        // width comes before the measure.
        description_->SetRect({0, textTop, contentWidth, textTop + rect.Height()});
        textHeight = WrappedTextHeight() + description_->item.GetTopInset() + description_->item.GetBottomInset() +
                     GapBelowText;
    }
    const int32_t textBottom = textTop + textHeight;
    if (web_ != nullptr)
        web_->SetRect({0, textBottom, contentWidth, textBottom + WebLineHeight});
    SetSize({contentWidth, textBottom + ContentBelowText});
    if (description_ != nullptr) {
        Resize(description_, contentWidth, textHeight);
        description_->Layout();
    }
    if (title_ != nullptr)
        Resize(title_, contentWidth, title_->GetRect().Height());
    ResizeTo({width, height});
}

void BrowserInfoCtrl::SetRect(const OV::UIA::Rect& rect)
{
    BrowserInfo* info = GetTypedForm();
    if (info == nullptr) {
        SubFormCtrl::SetRect(rect);
        return;
    }
    Control::SetRect(rect);
    info->Layout(rect.Width(), rect.Height());
    GetManager().SyncFormSize(info);
}

OV::VGX::Form* BrowserInfoCtrl::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    if (auto* info = dynamic_cast<BrowserInfo*>(form))
        info->ResizeTo({GetRect().Width(), GetRect().Height()});
    return form;
}

bool ShowBrowserInfo(BrowserInfoCtrl* control, const char* title, int32_t kind, const char* description,
                     const char* web)
{
    BrowserInfo* info = control != nullptr ? control->GetTypedForm() : nullptr;
    if (info == nullptr)
        return false;
    const OV::UIA::Rect rect = control->GetRect();
    info->SetContent(rect.Width(), rect.Height(), title, kind, description, web);
    return true;
}
