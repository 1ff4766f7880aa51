#pragma once
// The preview strip along the bottom of the file views (form 3): a volume
// fader, an automatic-preview switch and a play switch, through which the
// engine's preview voice auditions the selected sample. Starts and stops
// are asked for on the timer tick: a start waits until the engine reports
// the preview idle, stopping a preview that still plays first.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/forms/FormController.h"
#include "gp/src/Paths/Path.h"

#include <cstdint>

class ComboFader;
struct FileRowData;

namespace OV::VGX {
class SwitchControl;
}

class BrowserPreviewSubForm : public FormController {
public:
    static constexpr int32_t FaderId = 4, PlayId = 7, AutoId = 11, AutoBackId = 6, PlayBackId = 8;
    enum Action : int32_t { NoAction = 0, StartAction = 1, StopAction = 2 };

    static OV::VGX::Form* Create() { return new BrowserPreviewSubForm; }

    void Realize() override;
    void SetSize(OV::UIA::Size size) override;
    bool OnEvent(int32_t code, void* data) override;
    // Value changes of the fader and the play switch.
    bool OnControlMessage(int32_t controlId, int32_t message, void* data) override;
    void Refresh() override {}

    // The sample to preview (null: none). With automatic preview on, a new
    // entry is started on the next tick unless started says the selecting
    // click did it already. Answers whether the entry changed, or with
    // automatic preview on, started.
    bool SetEntry(const FileRowData* entry, bool started);
    // The fader shows the engine's preview gain (as its cube root).
    void UpdateVolumeDisplay();

    int32_t GetPendingAction() const { return pending_; }
    bool HasEntry() const { return hasEntry_; }

private:
    bool setUp_ = false;
    ComboFader* fader_ = nullptr;
    OV::VGX::SwitchControl* auto_ = nullptr;
    OV::VGX::SwitchControl* play_ = nullptr;
    // The four controls kept at their distance from the right edge.
    OV::VGX::Control* rightAligned_[4] = {};
    int32_t rightDistance_[4] = {};
    // A copy of the entry's path: the rows it came from go at every refill.
    Path entry_;
    bool hasEntry_ = false;
    int32_t pending_ = NoAction;
};

// Passes its size on to the strip and its volume display.
class BrowserPreviewSubFormControl : public SubFormCtrl<BrowserPreviewSubForm> {
public:
    static OV::VGX::Control* Create() { return new BrowserPreviewSubFormControl; }

    void SetRect(const OV::UIA::Rect& rect) override;
    void UpdateVolumeDisplay();
};
