#pragma once
// The content of the progress window (FRM 116): the title, four rows of a
// meter and its Cancel button, each over a frame, and the status list.
// Reports of the job's thread change the meters, the list and the title
// while the GUI thread ticks and paints the form; the form's lock keeps
// the two apart. Showing and hiding rows reaches the window manager, so a
// new row layout from another thread waits for the form's next tick.

#include "gp/src/Common/CriticalSection.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>
#include <thread>

class ProgressBar;
class ProgressWindow;

namespace OV::VGX {
class LabelControl;
class ListControl;
class SwitchControl;
} // namespace OV::VGX

class ProgressForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static constexpr int32_t ResourceId = 116;
    static constexpr int RowCount = 4;
    // Row i's controls, in row order.
    static constexpr int32_t MeterIds[RowCount] = {1, 3, 4, 5};
    static constexpr int32_t MeterFrameIds[RowCount] = {14, 15, 16, 17};
    static constexpr int32_t CancelIds[RowCount] = {23, 24, 25, 26};
    static constexpr int32_t CancelFrameIds[RowCount] = {13, 18, 19, 20};
    static constexpr int32_t StatusListId = 21;
    static constexpr int32_t StatusFrameId = 22;
    static constexpr int32_t TitleId = 2;
    // Icons of the status lines (frames of the list's row icon picture).
    static constexpr int32_t PlainLine = -1;
    static constexpr int32_t UnmarkedLine = 0;
    static constexpr int32_t MarkedLine = 1;

    // Made on the GUI thread, which becomes the form's own.
    ProgressForm();
    ~ProgressForm() override;

    // Under the lock. On a timer tick the form then takes a row layout left
    // by another thread, and ends the window once its job has finished.
    bool OnEvent(int32_t code, void* data) override;
    // Finds the controls, gives the meters their colour and font, and sets
    // up the status list's one column.
    void Realize() override;
    // Painting and gathering what to paint read what the reports write:
    // both hold the lock.
    bool PaintControls(OV::UIA::Image& image, const OV::GP::Region& region) override;
    bool GetDirtyArea(OV::GP::Region& region, uint32_t word) override;
    void ClearDirty() override;
    // The Cancel buttons' notifications are accepted here; the window
    // hears them too.
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;

    // Rows below meterCount show their meter and frame, the others hide
    // them; rows below min(meterCount, buttonCount) show their Cancel
    // button and its frame. Applied at once on the form's own thread, else
    // at its next tick (the latest layout wins). Takes the lock.
    void SetLayout(int32_t meterCount, int32_t buttonCount);
    // A layout still waiting is applied now. Takes the lock; GUI thread.
    void ApplyPendingLayout();
    // Row i's meter and frame shown or hidden (enabled or disabled with
    // them), and its Cancel button and frame; the frames are redrawn.
    void ShowRow(int row, bool meterShown, bool cancelShown);

    OV::GP::CriticalSection& GetLock() { return lock_; }
    void SetWindow(ProgressWindow* window) { window_ = window; }
    ProgressWindow* GetWindow() const { return window_; }

    // Null where the resource lacks the control or holds another type.
    ProgressBar* meters[RowCount] = {};
    OV::VGX::LabelControl* meterFrames[RowCount] = {};
    OV::VGX::SwitchControl* cancelButtons[RowCount] = {};
    OV::VGX::LabelControl* cancelFrames[RowCount] = {};
    OV::VGX::ListControl* statusList = nullptr;
    OV::VGX::LabelControl* title = nullptr;

private:
    void ApplyLayout(int32_t meterCount, int32_t buttonCount);

    ProgressWindow* window_ = nullptr;
    OV::GP::CriticalSection lock_;
    std::thread::id ownThread_;
    bool layoutPending_ = false;
    int32_t pendingMeters_ = 0;
    int32_t pendingButtons_ = 0;
};
