#pragma once
// Places forms in a coordinate space and is the host of every form it
// places: routes events to the form under the point with coordinates made
// relative to it, keeps which form holds the mouse capture, which one the
// mouse is over and which one set the cursor, ticks the forms' timers, and
// answers the forms' requests. What only a window or an enclosing form can
// answer (focus, key receiver, conversions to the screen and the window,
// control state notices) is left to the classes that derive from it.
//
// A manager holds at most MaxPlacedForms placements; one more is refused.

#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/EventTarget.h"
#include "uia/src/graphics/Geometry.h"

#include <array>
#include <cstdint>

namespace OV::VGX {

class Control;
class Form;
class ResourceContainer;

constexpr uint32_t MaxPlacedForms = 128;

// A form's placement in manager coordinates; right and bottom exclusive.
struct FormEntry {
    Form* form = nullptr;
    uint32_t reserved = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class FormManager : public OV::UIA::EventTarget {
public:
    FormManager() = default;
    FormManager(const FormManager&) = delete;
    FormManager& operator=(const FormManager&) = delete;
    // Removes every form (deleting them when it owns them).
    ~FormManager() override;

    virtual void SetParentHost(FormManager* manager) { parentHost_ = manager; }
    // Hosts the form in the rectangle; the new count, or the count as it
    // was when the manager is full.
    virtual uint32_t AddForm(Form* form, int32_t left, int32_t top, int32_t right, int32_t bottom, bool shown);
    // At the left edge below the shown forms, at the form's own size.
    virtual uint32_t AddFormBelow(Form* form, bool shown);
    virtual uint32_t LoadAndAddForm(Form* form, int32_t resourceId, int32_t left, int32_t top, int32_t right,
                                    int32_t bottom, bool shown);
    virtual uint32_t LoadAndAddFormBelow(Form* form, int32_t resourceId, bool shown);
    uint32_t AddFormFromResource(Form* form, int32_t resourceId, bool shown)
    {
        return LoadAndAddFormBelow(form, resourceId, shown);
    }
    // Every placement of the form goes; the form is unrealized, leaves the
    // manager and is deleted when the manager owns its forms.
    virtual void RemoveForm(Form* form);
    // What RemoveForm does but the deleting, which is the caller's; what a
    // placed form's destructor asks. False when the form was not placed.
    bool DetachForm(Form* form);
    virtual void RemoveAllForms();
    virtual void OnFormsChanged(Form* form) { Relayout(form); }
    virtual void ShowForm(Form* form, bool shown);
    virtual void SwitchForms(Form* hide, Form* show);
    // False when the form is not placed.
    virtual bool ResizeForm(Form* form, int32_t width, int32_t height);
    virtual void OnControlEnabledChanged(Control* control) = 0;
    virtual void OnControlVisibilityChanged(Control* control) = 0;
    virtual void RequestKeyboardFocus(Control* control, Form* form, bool focus) = 0;
    virtual bool SetKeyReceiver(Control* control, bool receive) = 0;
    virtual void OnLayoutChanged() {}
    // False when the form holds it already.
    virtual bool SetCaptureForm(Form* form);
    // False when no form holds it.
    virtual bool ReleaseCaptureForm();
    virtual void SetCursorForm(Form* form, OV::UIA::CursorHandle cursor);
    virtual void ResetCursorForm() { cursorForm_ = nullptr; }
    virtual void DropKeyReceiver();
    // A control leaves its form; nothing of the host may name it afterwards.
    virtual void OnControlLeaving(Control*) {}
    // The placement follows a form whose size changed; the form's controls
    // are updated in any case.
    virtual void SyncFormSize(Form* form);
    // Marks every placed form wholly dirty.
    virtual void Relayout(Form* form);
    virtual void OnTimerTick(void* data);
    virtual void FormRectToManager(const Form* form, OV::UIA::Rect& rect) const;
    virtual void FormPointToManager(const Form* form, OV::UIA::Point& point) const;
    virtual void ManagerPointToForm(const Form* form, OV::UIA::Point& point) const;
    virtual bool FormRectToScreen(const Form* form, OV::UIA::Rect& rect) = 0;
    virtual bool FormRectToWindow(const Form* form, OV::UIA::Rect& rect) = 0;
    virtual bool FormPointToScreen(const Form* form, OV::UIA::Point& point) = 0;
    virtual bool FormPointToWindow(const Form* form, OV::UIA::Point& point) = 0;
    // The container that forms placed here without one of their own get:
    // the parent host's, none without parent; a window's manager answers
    // with its window's.
    virtual ResourceContainer* GetResourceContainer();
    virtual Control* FindTaggedControlAt(int32_t x, int32_t y, int32_t& tag);
    virtual Control* FindControlByTag(int32_t tag);
    bool OnEvent(int32_t code, void* data) override;
    virtual bool HandleMouse(int32_t code, void* data);

    // The largest right and bottom edges of the shown forms.
    OV::UIA::Size GetExtent() const;
    // The first shown form in entry order whose placement holds the point.
    Form* FormAt(OV::UIA::Point point) const;
    Form* GetForm(uint32_t index) const { return index < count_ ? entries_[index].form : nullptr; }
    uint32_t GetCount() const { return count_; }
    // The placement of the form's first entry, or null.
    const FormEntry* GetEntry(const Form* form) const;
    // Keeps the width and height.
    void MoveForm(const Form* form, OV::UIA::Point point);
    void EnsureResourceContainer(Form* form);
    // Each shown form in entry order; with stopAtFirst the first that
    // handles the event ends it.
    bool Broadcast(int32_t code, void* data, bool stopAtFirst);

    void SetOwnsForms(bool owns) { ownsForms_ = owns; }
    FormManager* GetParentHost() const { return parentHost_; }
    Form* GetCaptureForm() const { return captureForm_; }
    Form* GetHoverForm() const { return hoverForm_; }
    Form* GetCursorForm() const { return cursorForm_; }
    int32_t GetUpdateDepth() const { return updateDepth_; }

protected:
    bool IsPlaced(const Form* form) const { return GetEntry(form) != nullptr; }

    int32_t timerDepth_ = 0;
    int32_t updateDepth_ = 0;

private:
    // The forms to visit, shown ones in entry order, taken before the
    // first is called: a form removed meanwhile is skipped.
    uint32_t ShownForms(std::array<Form*, MaxPlacedForms>& forms) const;
    bool IsPlacedAndShown(const Form* form) const;
    // Sends the event to the form with the point of the record (its first
    // two words) made relative to it, and puts the point back.
    bool SendRelative(Form* form, int32_t code, void* data);
    // The form leaves everything the manager keeps of it.
    void Forget(const Form* form);

    FormManager* parentHost_ = nullptr;
    std::array<FormEntry, MaxPlacedForms> entries_{};
    uint32_t count_ = 0;
    bool ownsForms_ = false;
    Form* captureForm_ = nullptr;
    Form* hoverForm_ = nullptr;
    Form* cursorForm_ = nullptr;
};

} // namespace OV::VGX
