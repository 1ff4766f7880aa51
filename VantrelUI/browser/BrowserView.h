#pragma once
// The base of the browser's five views: a form controller whose title label
// (control 1000) and two rows of up to five buttons stretch with the view's
// width, which hands the view's mouse moves, left presses and releases to
// three operations of its own while it is shown, and which takes the
// preferences again when asked. A hidden view keeps its controls and its
// state: switching tabs only hides it.
//
// Its sub-form control keeps the view it made.

#include "VantrelUI/browser/ButtonRow.h"
#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/forms/FormController.h"

#include <array>
#include <cstdint>

class BrowserView : public FormController {
public:
    static constexpr int32_t TitleLabelId = 1000;
    static constexpr int32_t ButtonRowCapacity = 5;

    // The controller's own handling first; what it left, while the view is
    // shown: mouse moves, and left presses, double clicks and releases.
    bool OnEvent(int32_t code, void* data) override;
    // The title label's right edge follows the width; each button row is
    // stretched across it.
    void SetSize(OV::UIA::Size size) override;
    // The controller's realization; the first time also the title label,
    // which takes no keyboard focus, and its margin to the right edge.
    // Derived views call this first, then find their own controls.
    void Realize() override;
    // Views answer no control by default.
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }

    virtual void ApplyPreferences() {}
    // Form coordinates; true when handled.
    virtual bool OnMouseMove(int32_t, int32_t, bool, bool) { return false; }
    virtual bool OnMouseDown(int32_t, int32_t, bool, bool) { return false; }
    virtual bool OnMouseUp(int32_t, int32_t, bool, bool) { return false; }

    // A view's realization puts its buttons into the rows (0 or 1), then
    // records them. False when the row is full or the control null.
    bool AddToButtonRow(int32_t row, OV::VGX::Control* button);
    // Each button's width and each row's edges, at the form's width.
    void RecordButtonRows();

    OV::VGX::Control* GetTitleLabel() const { return titleLabel_; }
    int32_t GetButtonCount(int32_t row) const { return rows_[size_t(row)].count; }

private:
    struct Row {
        std::array<OV::VGX::Control*, ButtonRowCapacity> buttons{};
        std::array<int32_t, ButtonRowCapacity> widths{};
        int32_t count = 0;
        ButtonRowLayout layout;
    };

    bool setUp_ = false;
    OV::VGX::Control* titleLabel_ = nullptr;
    int32_t titleRightMargin_ = 0;
    std::array<Row, 2> rows_;
};

class BrowserViewSubFormControl : public SubFormCtrl<BrowserView> {
public:
    static OV::VGX::Control* Create() { return new BrowserViewSubFormControl; }

    // The view of a hidden tab counts as not shown: it holds its refreshes
    // until its tab is chosen again.
    void SetVisible(bool visible) override;
};
