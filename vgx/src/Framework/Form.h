#pragma once
// A rectangle of controls over a background panel: the unit of window
// content, read from an "FRM" resource or built in code. The form owns its
// controls and keeps them sorted by drawing layer (ascending; within a
// layer in order of insertion, so a later control lies on top), routes the
// window layer's events to them from the top down, gathers the areas to
// repaint and paints them, and keeps the mouse capture, hover and cursor
// controls and the control timers. The form manager that places it is its
// host; a form without host skips what it would ask of one.
//
// Form record, in the reader's byte order: version (1 to 5); version 1 a
// background picture id, later versions a background panel record;
// versions 3 to 5 the width and height; version 5 a resizable byte and,
// when set, the minimum width and height; then the control count and one
// child record per control: id and rectangle then the control's record
// (versions 1 to 3), or child version, id, type name and class name then
// the control's record (versions 4 and 5).

#include "gp/src/Streams/BinaryReader.h"
#include "gp/src/Streams/BinaryWriter.h"
#include "gp/src/Screen/Region.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/EventTarget.h"
#include "uia/src/graphics/Geometry.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/PanelItem.h"
#include "vgx/src/Framework/DeletionWatch.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::VGX {

class Control;
class FormManager;

constexpr uint32_t FormVersion = 5;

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
    // 300 × 200 over a solid colour.
    Form();
    // Leaves its host (its placements too), lets go of the background, then
    // detaches and deletes the controls, the last first.
    ~Form() override;

    bool OnEvent(int32_t code, void* data) override;
    // Reads the form of the id through the resource container and realizes
    // it; false (the form empty and unrealized) when there is no such
    // resource.
    virtual bool LoadFromResource(int32_t resourceId);
    // Whether a form of the id is being loaded on this thread, further out
    // on the present chain of loads: a sub-form of that id would load
    // itself without end.
    static bool IsBeingLoaded(int32_t resourceId);
    // A resizable form keeps at least its minimum size and moves its
    // controls by their anchors.
    virtual void SetSize(OV::UIA::Size size);
    // Hiding gives up the capture, the cursor and the hover.
    virtual void SetShown(bool shown);
    virtual OV::UIA::Size GetSize() const { return size_; }
    virtual void ResizeTo(OV::UIA::Size size) { SetSize(size); }
    virtual OV::UIA::Size GetDefaultSize() const { return defaultSize_; }
    virtual void SetDefaultSize(OV::UIA::Size size) { defaultSize_ = size; }
    virtual bool IsTransparent() const { return transparent_; }
    // An opaque form sets the region to its area and answers true.
    virtual bool GetOpaqueArea(OV::GP::Region& region) const;
    virtual void SetResourceContainer(ResourceContainer* container) { resourceContainer_ = container; }
    virtual void SetHost(FormManager* host) { host_ = host; }
    // Takes the background picture, fits the size to it, and attaches every
    // control the first time.
    virtual void Realize();
    // Gives up capture, hover, cursor (telling the host) and focus and the
    // background picture; the controls stay attached.
    virtual void Unrealize();
    virtual void SetDirtyFlag() { wholeDirty_ = true; }
    virtual void InvalidateRegion(const OV::GP::Region& region);
    // Nothing for an empty rectangle.
    virtual void InvalidateRect(const OV::UIA::Rect& rect);
    // Takes what is to repaint (the whole form, or the gathered region and
    // the dirty controls) into the region; true when it is not empty.
    virtual bool GetDirtyArea(OV::GP::Region& region, uint32_t word);
    virtual void ClearDirty();
    // Enables the control, makes it visible, inserts it by layer, attaches
    // it when the form is realized and marks it dirty; nothing for null.
    // The form owns it from then on.
    virtual void AddControl(Control* control);
    // After the last control of its layer.
    virtual void BringToFront(Control* control);
    // The first control in list order with the id leaves the form; Remove
    // hands it back to the caller, Delete deletes it.
    virtual Control* RemoveControl(int32_t id);
    virtual void DeleteControl(int32_t id);
    // The capture and the cursor are given up at the host too.
    virtual void RemoveAllControls();
    // Out of the list and in again by its layer.
    virtual void ResortControl(Control* control);
    virtual void OnControlEnabledChanged(Control* control);
    virtual void OnControlVisibilityChanged(Control* control);
    // Asks the host for the keyboard focus for the control, or to take it
    // away.
    virtual void RequestFocus(Control* control, bool focus);
    // Without host the answer is the request.
    virtual bool SetKeyReceiver(Control* control, bool receive);
    virtual void SetCursor(Control* control, OV::UIA::CursorHandle cursor);
    virtual void ResetCursor();
    virtual void UpdateControls();
    // The background, then each visible control the region touches, lowest
    // layer first.
    virtual bool PaintControls(OV::UIA::Image& image, const OV::GP::Region& region);
    virtual bool Read(OV::GP::BinaryReader& reader);
    // Controls of a negative id, and controls without a type name, are left
    // out.
    virtual bool Write(OV::GP::BinaryWriter& writer);
    // Form coordinates to the screen's or the window's, through the host;
    // false without one.
    virtual bool PointToScreen(OV::UIA::Point& point);
    virtual bool PointToWindow(OV::UIA::Point& point);
    virtual bool RectToScreen(OV::UIA::Rect& rect);
    virtual bool RectToWindow(OV::UIA::Rect& rect);
    // The top-most enabled control at the point with a tag there (looking
    // into embedded form managers); the tag goes to tag.
    virtual Control* FindTaggedControlAt(int32_t x, int32_t y, int32_t& tag);
    virtual Control* FindControlByTag(int32_t tag);
    virtual void Reserved(uint32_t) {}
    virtual bool HandleMouse(int32_t code, void* data);
    // Moves and stretches the controls by their anchors.
    virtual void OnResized(OV::UIA::Size oldSize);
    virtual void PaintBackgroundRect(OV::UIA::Image& image, const OV::UIA::Rect& bounds, const OV::UIA::Rect& clip);
    virtual void PaintBackground(OV::UIA::Image& image, const OV::GP::Region& region);

    // The control of the id, the later one of duplicates; null when none.
    Control* FindControl(int32_t id) const;
    void SetMouseCapture(Control* control);
    // The control that held the capture, or null.
    Control* ReleaseMouseCapture();
    // Event 2 to the control every period + 1 ticks.
    void AddTimer(Control* control, int32_t timerId, uint32_t period);
    // The first timer of the control with the id.
    void RemoveTimer(Control* control, int32_t timerId);
    void SetBackgroundMode(uint32_t mode);
    void SetBackgroundPicture(int32_t pictureId);
    void SetBackgroundColor(uint32_t colour);
    // Not resizable: the minimum is the present size.
    void SetResizable(bool resizable, OV::UIA::Size minimum);
    void MoveControls(int32_t dx, int32_t dy);
    // A transparent form tells its host that what shows through may have
    // changed.
    void RequestLayout();
    OV::UIA::Rect GetBackgroundBounds() const;
    // A control that is no longer both visible and enabled gives up the
    // capture, the hover and the cursor.
    void OnControlStateChanged(Control* control);

    PictureLibrary* GetPictureLibrary() const;
    FontLibrary* GetFontLibrary() const;
    ResourceContainer* GetResourceContainer() const { return resourceContainer_; }
    void SetUseModuleResources(bool use) { useModuleResources_ = use; }
    // The flag the libraries load this form's resources with.
    int32_t GetResourceFlag() const { return useModuleResources_ ? 1 : 0; }

    FormManager* GetHost() const { return host_; }
    bool IsRealized() const { return realized_; }
    bool IsShown() const { return shown_; }
    bool IsResizable() const { return resizable_; }
    int32_t GetResourceId() const { return resourceId_; }
    OV::UIA::Size GetMinimumSize() const { return minimumSize_; }
    const std::vector<Control*>& GetControls() const { return controls_; }
    // Timers stopped during a tick stay listed, without control, until the
    // tick ends.
    const std::vector<FormTimer>& GetTimers() const { return timers_; }
    bool IsWhollyDirty() const { return wholeDirty_; }
    const OV::GP::Region& GetDirtyRegion() const { return dirtyRegion_; }
    bool HasOrderChanged() const { return orderChanged_; }
    Control* GetCaptureControl() const { return captureControl_; }
    Control* GetHoverControl() const { return hoverControl_; }
    Control* GetCursorControl() const { return cursorControl_; }
    PanelItem& GetBackground() { return background_; }

protected:
    // Reads one child record and adds its control; false when no control
    // could be made or read.
    virtual bool ReadChild(OV::GP::BinaryReader& reader, bool oldLayout);
    // Controls from the top down; invisible ones skipped, disabled ones too
    // unless disabledToo.
    bool RouteToControls(int32_t code, void* data, bool stopAtFirst, bool disabledToo);
    // Each visible, enabled control under the point, from the top down and
    // at most once, until one handles the event.
    bool DispatchAtPoint(int32_t code, void* data, int32_t x, int32_t y);

private:
    void InsertByLayer(Control* control);
    // The control's place in the list, or the end.
    std::vector<Control*>::iterator Find(Control* control);
    // The index of the control in the list, or -1.
    int64_t IndexOf(const Control* control) const;
    // Takes the control out of the list and everything the form keeps of
    // it (hover, capture, cursor, focus, timers); detached, not deleted.
    Control* TakeOut(int32_t id);
    // Gives up the capture and the cursor (telling the host) and the hover.
    void LetGoOfMouse();
    // A control leaving the form (taken out, deleted, or the form
    // unrealized) gives up the focus, and the host forgets it: a control
    // that takes key input without being focusable never carries the
    // focused flag, yet the host names it.
    void Leaving(Control* control);
    void TickTimers(void* data);
    void DropTimersOf(const Control* control);
    bool ReadBackground(OV::GP::BinaryReader& reader, uint32_t version);
    // The control of the class name (when given) or else of the type name.
    static Control* CreateChild(const std::string& typeName, const std::string& className);
    void OnBackgroundChanged(bool changed);

    bool realized_ = false;
    int32_t resourceId_ = -1;
    OV::UIA::Size size_{300, 200};
    OV::UIA::Size minimumSize_;
    OV::UIA::Size defaultSize_;
    PanelItem background_;
    bool shown_ = false;
    bool resizable_ = false;
    bool transparent_ = false;
    bool useModuleResources_ = false;
    ResourceContainer* resourceContainer_ = nullptr;
    FormManager* host_ = nullptr;
    std::vector<Control*> controls_;
    Control* captureControl_ = nullptr;
    Control* hoverControl_ = nullptr;
    Control* hitControl_ = nullptr;
    Control* cursorControl_ = nullptr;
    bool wholeDirty_ = true;
    OV::GP::Region dirtyRegion_;
    std::vector<FormTimer> timers_;
    // Ticks in progress: stopped timers are swept when the last one ends.
    int32_t tickDepth_ = 0;
    bool orderChanged_ = false;
    Control* resumeControl_ = nullptr;
    // A handler may delete the form: the walks over it watch this.
    Watchable watchable_;
};

} // namespace OV::VGX
