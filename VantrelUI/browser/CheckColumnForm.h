#pragma once
// What the browser's tree form and list form share: a scrolling form whose
// control 1 (a tree or a list) lies beside control 2, a column of check
// boxes shown only when the owning view asks for it. The form listens to
// both and passes their events on as events of the sub-form control that
// hosts it, so that a view listening to that control hears them under the
// control's id; a click on the column comes as message 100202 with the row.
// Before the tree or list redraws, the form fits its scroll area to what it
// shows.
//
// The form's size (SetSize) is its scrolled content; its frame (ResizeTo)
// is the part shown.

#include "vgx/src/Forms/ScrollForm.h"
#include "vgx/src/Framework/ControlListener.h"

#include <cstdint>

class CheckBoxArray;

namespace OV::VGX {
class SubFormControl;
}

class CheckColumnForm : public OV::VGX::ScrollForm, public OV::VGX::ControlListener {
public:
    static constexpr int32_t ContentId = 1;
    static constexpr int32_t ColumnId = 2;

    // Once: the skinned bars, the listeners, the column's picture, and the
    // column hidden and disabled unless it is shown.
    void Realize() override;
    // The content size, then the content and the column laid out in it; a
    // layout asked for from inside one is dropped.
    void SetSize(OV::UIA::Size size) override;
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;

    // The scroll area takes the size of what the content shows, the column
    // as many rows as it.
    virtual void FitToContent() = 0;

    // Shows or hides the column and fits the content again.
    void SetCheckColumnShown(bool shown);
    bool IsCheckColumnShown() const { return columnShown_; }
    void SetHostControl(OV::VGX::SubFormControl* host) { host_ = host; }
    OV::VGX::SubFormControl* GetHostControl() const { return host_; }
    CheckBoxArray* GetCheckColumn() const;

protected:
    // Places the content and the column for a content size.
    virtual void LayOut(OV::UIA::Size size) = 0;
    // Where the content starts: the column's right edge while it shows,
    // else 0.
    int32_t ContentLeft() const;
    // The column with the count and the pitch, redrawn; nothing while it is
    // hidden.
    void FitColumn(int32_t rows, int32_t rowPitch);

private:
    OV::VGX::SubFormControl* host_ = nullptr;
    bool setUp_ = false;
    bool layingOut_ = false;
    bool columnShown_ = false;
};
