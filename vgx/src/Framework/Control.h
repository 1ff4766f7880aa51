#pragma once
// The base of every widget: a rectangle inside one form, which owns it,
// keeps it in its list sorted by drawing layer, routes events to it, paints
// it and gives it timers, mouse capture, cursor and keyboard focus. A
// control reports what happens to it to its listeners, and reads and
// writes its own part of a form resource; a derived control's record
// follows that part.
//
// Control part, in the reader's byte order, written as version 6 (29
// bytes): version, left, top, right, bottom, transparent byte, anchor,
// layer. Versions 1 to 5 begin with a short string (the control's old type
// name, dropped) and carry at most the transparent flag and the anchor.

#include "gp/src/Streams/BinaryReader.h"
#include "gp/src/Streams/BinaryWriter.h"
#include "gp/src/Screen/Region.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/EventTarget.h"
#include "uia/src/graphics/Geometry.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/TextPanelItem.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/DeletionWatch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::VGX {

class Form;
class FormManager;

constexpr uint32_t DefaultLayer = 3;
constexpr uint32_t TopLayer = 7;
// A dirty mask of 0 asks for this one.
constexpr uint32_t WholeControlDirty = 0xFFFF;

class Control : public OV::UIA::EventTarget {
public:
    Control() = default;
    // Tells nobody; the owner form deletes the controls it holds.
    ~Control() override = default;

    bool OnEvent(int32_t code, void* data) override;

    virtual void SetId(int32_t id) { id_ = id; }
    // A layer above 7 becomes 6; a changed layer re-sorts the control in its
    // form.
    virtual void SetLayer(uint32_t layer);
    // On top of the other controls of its layer.
    virtual void BringToFront();
    // The part of the old area the new one leaves is repainted with what
    // lies beneath, and the control itself. Nothing is clamped.
    virtual void SetRect(const OV::UIA::Rect& rect);
    virtual bool IsTransparent() const { return transparent; }
    // An opaque control sets the region to its rectangle and answers true.
    virtual bool GetOpaqueArea(OV::GP::Region& region) const;
    virtual void SetEnabled(bool enabled);
    virtual void SetVisible(bool visible);
    virtual bool HasTags() const { return GetTag(0) > -1; }
    virtual int32_t GetTag(int32_t index) const { return index == 0 ? tag_ : -1; }
    virtual int32_t GetTagAt(int32_t x, int32_t y) const;
    virtual bool OwnsTag(int32_t tag) const;
    virtual void SetTag(int32_t tag) { tag_ = tag; }
    // The base ignores the part.
    virtual void SetDrawState(int32_t part, int32_t state);
    virtual int32_t GetDrawState(int32_t part) const;
    // A mask of 0 stands for the whole control.
    virtual void Invalidate(uint32_t mask);
    // False for mask 0; otherwise the region becomes the rectangle.
    virtual bool GetDirtyArea(OV::GP::Region& region, uint32_t mask) const;
    virtual void ClearDirty() { dirtyMask = 0; }
    // Derived controls take their fonts and pictures when attached and give
    // them back when detached.
    virtual void Attach(Form* form) { owner_ = form; }
    virtual void Detach() { owner_ = nullptr; }
    // After the form was placed or resized.
    virtual void Update() {}
    // Draws at the coordinates of the control's rectangle (the image's
    // origin is the form's corner) within the image's clip; the base draws
    // nothing.
    virtual void Draw(OV::UIA::Image& image);
    // Draw once for each rectangle of the region, clipped to it.
    virtual bool Paint(OV::UIA::Image& image, const OV::GP::Region& region);
    virtual void OnFocusLost() {}
    virtual void AddListener(ControlListener* listener) { listeners.push_back(listener); }
    // The first occurrence; nothing when absent.
    virtual void RemoveListener(ControlListener* listener);
    virtual bool Read(OV::GP::BinaryReader& reader);
    virtual bool Write(OV::GP::BinaryWriter& writer);
    virtual void Reserved(uint32_t) {}
    // The form manager a control that embeds forms holds, so that tag
    // searches descend into it.
    virtual FormManager* GetSubFormManager() { return nullptr; }
    // Each listener in order of registration, counted when the pass starts;
    // with stopAtFirst the first that handles the message ends the pass.
    // A listener that removes listeners ends the pass at the list's end;
    // one that deletes the control ends it at once.
    virtual bool NotifyListeners(int32_t message, void* record, bool stopAtFirst);
    // Message 100003 with the two words, to every listener.
    virtual bool NotifyPair(int32_t first, int32_t second);
    // A marker over the tagged zones; the base draws nothing.
    virtual void PaintMarkerOverlay(OV::UIA::Image& image, const OV::GP::Region& region);

    // These need the owner form and do nothing (or answer null, false or 0)
    // without one.
    void SetFocused(bool focused);
    uint32_t TakeDirtyMask();
    // Event 2 every period + 1 ticks of the form's timer (period 0: every
    // tick).
    void StartTimer(int32_t timerId, uint32_t period);
    void StopTimer(int32_t timerId);
    void CaptureMouse();
    bool ReleaseMouse();
    bool HasMouseCapture() const;
    void SetCursor(OV::UIA::CursorHandle cursor);
    void ResetCursor();
    // The keyboard focus, and every key event of the window first.
    void BeginKeyInput();
    void EndKeyInput();
    OV::UIA::Image* AcquirePicture(int32_t pictureId);
    void ReleasePicture(int32_t pictureId);
    bool AcquirePanelPicture(PanelItem& item);
    void ReleasePanelPicture(PanelItem& item);
    bool AcquireTextFont(TextItem& item);
    void ReleaseTextFont(TextItem& item);
    bool AcquireTextPanelResources(TextPanelItem& item);
    void ReleaseTextPanelResources(TextPanelItem& item);
    // The id is stored through the item; the resource is taken only with an
    // owner form that has a library.
    bool SetPanelPicture(PanelItem& item, int32_t pictureId);
    bool SetTextFont(TextItem& item, int32_t fontId);

    const OV::UIA::Rect& GetRect() const { return rect_; }
    int32_t GetId() const { return id_; }
    uint32_t GetLayer() const { return layer_; }
    bool IsEnabled() const { return enabled_; }
    bool IsVisible() const { return visible_; }
    Form* GetOwner() const { return owner_; }
    const std::vector<ControlListener*>& GetListeners() const { return listeners; }

    std::string typeName;
    std::string className;
    bool transparent = true;
    // Low 4 bits the horizontal mode, bits 4 to 7 the vertical mode.
    uint32_t anchor = 0;
    bool focusable = false;
    bool focused = false;
    // Cleared when the focus is lost.
    bool highlighted = false;
    uint32_t dirtyMask = 0;
    int32_t drawState = 0;

protected:
    std::vector<ControlListener*> listeners;
    // A listener may delete the control, even its whole form: what reads the
    // control after notifying watches this.
    Watchable watchable_;

private:
    bool ReadOldPart(OV::GP::BinaryReader& reader, uint32_t version);

    OV::UIA::Rect rect_;
    int32_t id_ = 0;
    uint32_t layer_ = DefaultLayer;
    bool enabled_ = false;
    bool visible_ = false;
    int32_t tag_ = -1;
    Form* owner_ = nullptr;
};

} // namespace OV::VGX
