/*
 * Sets up a scrolling form around a content control and an optional check column, and relays what
 * they report to the hosting control. A redraw notice from the content calls FitToContent, which
 * derived forms supply and which can lead to SetSize; that sizes the scroll area and calls LayOut.
 * A guard flag keeps this cycle from feeding itself.
 */
#include "VantrelUI/browser/CheckColumnForm.h"

#include "VantrelUI/browser/BrowserLists.h"
#include "VantrelUI/controls/CheckBoxArray.h"
#include "vgx/src/Controls/SubFormControl.h"

namespace {

constexpr uint32_t PicturePanel = 3;
constexpr int32_t VerticalThumbPicture = 471, VerticalTrackPicture = 470;
constexpr int32_t HorizontalThumbPicture = 473, HorizontalTrackPicture = 472;
constexpr int32_t BarThickness = 15;
constexpr int32_t BarLayout = 0;
constexpr int32_t BarAlways = 2;
constexpr int32_t CheckBoxPicture = 581;

} // namespace

CheckBoxArray* CheckColumnForm::GetCheckColumn() const { return dynamic_cast<CheckBoxArray*>(FindControl(ColumnId)); }

void CheckColumnForm::Realize()
{
    if (setUp_) {
        ScrollForm::Realize();
        return;
    }
    // Set before the work, so that a repeated Realize takes the short path and the form isn't
    // added as a listener twice.
    setUp_ = true;
    OV::VGX::ScrollView& view = GetScrollView();
    view.SetVerticalThumbMode(PicturePanel);
    view.SetVerticalThumbPicture(VerticalThumbPicture);
    view.SetVerticalTrackMode(PicturePanel);
    view.SetVerticalTrackPicture(VerticalTrackPicture);
    view.SetHorizontalThumbMode(PicturePanel);
    view.SetHorizontalThumbPicture(HorizontalThumbPicture);
    view.SetHorizontalTrackMode(PicturePanel);
    view.SetHorizontalTrackPicture(HorizontalTrackPicture);
    view.SetBarThickness(BarThickness, false);
    view.SetButtonMode(BarLayout);
    view.SetVerticalBarMode(BarAlways);
    view.SetThumbMargin(0, 0);
    ScrollForm::Realize();
    if (OV::VGX::Control* content = FindControl(ContentId))
        content->AddListener(this);
    if (CheckBoxArray* column = GetCheckColumn()) {
        column->AddListener(this);
        column->SetPictureId(CheckBoxPicture);
        if (!columnShown_) {
            column->SetEnabled(false);
            column->SetVisible(false);
        }
    }
}

void CheckColumnForm::SetSize(OV::UIA::Size size)
{
    // LayOut may redraw the content, whose notice calls FitToContent and so SetSize again; the
    // flag ends that loop at the second entry.
    if (layingOut_)
        return;
    layingOut_ = true;
    // The destructor clears the flag on any way out, an exception included; left set, it would
    // block later layouts for good.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{layingOut_};
    ScrollForm::SetSize(size);
    LayOut(size);
}

void CheckColumnForm::SetCheckColumnShown(bool shown)
{
    // Kept even when no column is found, because Realize reads it to decide whether to hide the
    // column.
    columnShown_ = shown;
    if (CheckBoxArray* column = GetCheckColumn()) {
        column->SetEnabled(shown);
        column->SetVisible(shown);
    }
    FitToContent();
}

int32_t CheckColumnForm::ContentLeft() const
{
    const CheckBoxArray* column = columnShown_ ? GetCheckColumn() : nullptr;
    return column != nullptr ? column->GetRect().right : 0;
}

void CheckColumnForm::FitColumn(int32_t rows, int32_t rowPitch)
{
    CheckBoxArray* column = columnShown_ ? GetCheckColumn() : nullptr;
    if (column == nullptr)
        return;
    column->SetCount(rows);
    column->rowPitch = rowPitch;
    column->Invalidate(0);
}

bool CheckColumnForm::OnControlMessage(int32_t controlId, int32_t message, void* record)
{
    if (controlId == ContentId) {
        // Fitting comes before the notice is passed on, so the host's listeners run after
        // FitToContent has returned.
        if (message == MessageAboutToRedraw)
            FitToContent();
        return host_ != nullptr && host_->NotifyListeners(message, record, false);
    }
    if (controlId == ColumnId && record != nullptr && host_ != nullptr) {
        // The row is copied to a local, so the pointer that listeners get is good only while this
        // call lasts.
        int32_t row = static_cast<const CheckBoxClick*>(record)->row;
        return host_->NotifyListeners(MessageCheckBoxClicked, &row, false);
    }
    return false;
}
