#pragma once
// The wave editor's scrolling frame around the sample view and its time
// ruler: lays them out from the current zone's zoom and scroll state (kept
// in the zone, so every zone reopens as it was left), zooms with the four
// square buttons of its bars, keeps a dragged marker in view, passes every
// notice of the sample view on to its panel, and shows "Sample Updated"
// after an external edit until the next click.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/controls/WaveFormDisplay.h"
#include "gp/src/Paths/Path.h"
#include "vgx/src/Forms/ScrollForm.h"
#include "vgx/src/Framework/ControlListener.h"

#include <cstdint>

class FormController;
class SampleTimeScale;
class Zone;

class WaveFormForm : public OV::VGX::ScrollForm, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new WaveFormForm; }

    using EventCallback = void (*)(const WaveFormNotice& notice, void* context);

    static constexpr int32_t DisplayId = 13, RulerId = 14, NoticeId = 1;
    // Zooming in stops once the vertical zoom reaches this.
    static constexpr float MostZoomY = 64.0f;

    void Realize() override;
    bool OnEvent(int32_t code, void* data) override;
    void ResizeTo(OV::UIA::Size size) override;
    // Unless the form is laying itself out, the position is kept in the
    // zone as fractions of the content, and the layout follows.
    void SetScrollPosition(int32_t x, int32_t y, bool unclamped) override;
    // Button 1 zooms in horizontally, 2 out, 3 in vertically, 4 out.
    int32_t OnScrollButton(int32_t index) override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // Lays the view and the ruler out from the current zone.
    void UpdateFromZone();
    // Each false when nothing could change: no current zone, or, for the
    // horizontal ones, the loop edit mode.
    bool ZoomOutHorizontal();
    bool ZoomInHorizontal();
    bool ZoomOutVertical();
    bool ZoomInVertical();
    void ShowUpdatedNotice(bool show);

    WaveFormDisplay* GetDisplay() const { return display_; }
    SampleTimeScale* GetRuler() const { return ruler_; }
    OV::VGX::Control* GetNotice() const { return notice_; }
    int32_t GetShownZone() const { return shownZone_; }
    const Path& GetShownSamplePath() const { return shownSamplePath_; }

    // Set by the panel: the engine and the edit address come from it, the
    // notices go to the callback.
    FormController* owner = nullptr;
    EventCallback eventCallback = nullptr;
    void* eventContext = nullptr;

private:
    // The current zone with a sample at the owner's edit address, or null;
    // its index in z.
    Zone* CurrentZone(int32_t& z) const;
    bool InLoopEditMode() const;
    // The view's size, each at least 1: the zoom divides by them.
    int32_t ViewWidth() const;
    int32_t ViewHeight() const;
    bool ZoomHorizontal(bool in);
    bool ZoomVertical(bool in);

    bool realized_ = false;
    bool updating_ = false;
    // A layout, or a scroll's store and layout, skipped while a load held
    // the lock: the next tick does it.
    bool layOutOnTick_ = false;
    bool scrollOnTick_ = false;
    Path shownSamplePath_;
    int32_t shownZone_ = -1;
    WaveFormDisplay* display_ = nullptr;
    SampleTimeScale* ruler_ = nullptr;
    OV::VGX::Control* notice_ = nullptr;
};

class WaveFormSubFormCtrl final : public SubFormCtrl<WaveFormForm> {
public:
    static OV::VGX::Control* Create() { return new WaveFormSubFormCtrl; }

    // Keeps the rectangle of the panel's form: the scrolling form shows as
    // much as the rectangle holds, whatever its content's size.
    void Attach(OV::VGX::Form* form) override;
    void SetRect(const OV::UIA::Rect& rect) override;
};
