#pragma once
// A rectangle of controls over a background panel: the unit of window
// content. The form owns its controls and keeps them sorted by drawing
// layer (ascending; within a layer in order of insertion, so a later
// control lies on top), gathers the areas to repaint, and keeps the mouse
// capture, hover and cursor controls and the control timers.
//
// The form's host (the manager that places it in a window) is not here yet:
// the requests a form passes to its host (focus, key receiver, cursor
// shown, mouse captured, layout notices) end at the form for now, as they
// do for a form that is not placed.

#include "gp/src/Common/Region.h"
#include "uia/src/EventCodes.h"
#include "uia/src/EventTarget.h"
#include "uia/src/Geometry.h"
#include "vgx/src/Detail/PanelItem.h"
#include "vgx/src/ResourceContainer.h"

#include <cstdint>
#include <vector>

namespace OV::VGX {

class Control;

// A control's timer: the control gets event 2 each time the countdown of
// form ticks has run out, and the countdown starts again from the period.
struct FormTimer {
    Control* control;
    int32_t timerId;
    uint32_t period;
    uint32_t countdown;
};

class Form : public OV::UIA::EventTarget {
public:
    // Background: solid colour.
    Form();
    // Lets go of the background, then detaches and deletes the controls,
    // the last first.
    ~Form() override;

    // Enables the control, makes it visible, inserts it by layer, attaches
    // it when the form is realized and marks it dirty; nothing for null.
    // The form owns it from then on.
    void AddControl(Control* control);
    // After the last control of its layer.
    void BringToFront(Control* control);
    // Out of the list and in again by its layer.
    void ResortControl(Control* control);
    void OnControlEnabledChanged(Control* control);
    void OnControlVisibilityChanged(Control* control);
    // A control that is no longer both visible and enabled gives up the
    // capture, the hover and the cursor.
    void OnControlStateChanged(Control* control);

    void SetDirtyFlag() { wholeDirty_ = true; }
    void InvalidateRegion(const OV::GP::Region& region);
    void InvalidateRect(const OV::UIA::Rect& rect);
    void RequestLayout();

    // Asks for the keyboard focus for the control, or to take it away.
    void RequestFocus(Control* control, bool focus);
    // Answers the request as the host would grant it.
    bool SetKeyReceiver(Control* control, bool receive);
    void SetCursor(Control* control, OV::UIA::CursorHandle cursor);
    void ResetCursor();
    void SetMouseCapture(Control* control);
    // The control that held the capture, or null.
    Control* ReleaseMouseCapture();
    void AddTimer(Control* control, int32_t timerId, uint32_t period);
    // The first timer of the control with the id.
    void RemoveTimer(Control* control, int32_t timerId);

    void SetResourceContainer(ResourceContainer* container) { resourceContainer_ = container; }
    PictureLibrary* GetPictureLibrary() const;
    FontLibrary* GetFontLibrary() const;
    void SetUseModuleResources(bool use) { useModuleResources_ = use; }
    // The flag the libraries load this form's resources with.
    int32_t GetResourceFlag() const { return useModuleResources_ ? 1 : 0; }

    // Takes the background picture and attaches every control.
    void Realize();
    // Gives up capture, hover, cursor and focus and the background picture;
    // the controls stay attached.
    void Unrealize();

    bool IsRealized() const { return realized_; }
    const std::vector<Control*>& GetControls() const { return controls_; }
    const std::vector<FormTimer>& GetTimers() const { return timers_; }
    bool IsWhollyDirty() const { return wholeDirty_; }
    const OV::GP::Region& GetDirtyRegion() const { return dirtyRegion_; }
    bool HasOrderChanged() const { return orderChanged_; }
    Control* GetCaptureControl() const { return captureControl_; }
    Control* GetCursorControl() const { return cursorControl_; }
    PanelItem& GetBackground() { return background_; }

private:
    void InsertByLayer(Control* control);
    // The control's place in the list, or the end.
    std::vector<Control*>::iterator Find(Control* control);

    bool realized_ = false;
    PanelItem background_;
    bool useModuleResources_ = false;
    ResourceContainer* resourceContainer_ = nullptr;
    std::vector<Control*> controls_;
    Control* captureControl_ = nullptr;
    Control* hoverControl_ = nullptr;
    Control* hitControl_ = nullptr;
    Control* cursorControl_ = nullptr;
    bool wholeDirty_ = true;
    OV::GP::Region dirtyRegion_;
    std::vector<FormTimer> timers_;
    bool orderChanged_ = false;
};

} // namespace OV::VGX
