#pragma once
// The browser's "Auto" tab (form 130): the automation bindings of the whole
// multi seen from their sources, either the host-automation parameters or
// the 128 MIDI controllers. The upper list names each source and the first
// parameter bound to it; the lower list shows every binding of the selected
// source; under it the range and soft take-over of the selected bindings
// are edited and bindings removed. A source row dragged onto a knob or
// fader binds it there. Sources that moved during the last tick show the
// active image.
//
// The view keeps no engine objects between refills: both lists are read
// from the engine's automation lookup under the engine lock, and a binding
// of the lower list is looked up again, under the lock, each time it is
// read or edited, so that one a loader or another editor removed meanwhile
// is never touched.

#include "VantrelUI/browser/BrowserView.h"
#include "VantrelUI/forms/EditorDragFormats.h"

#include <cstdint>
#include <functional>
#include <vector>

class AutObj;
class ListControlEx;
class ListForm;
class ListSubFormCtrl;
class ValueEditEx;

namespace OV::VGX {
class SwitchControl;
}

// Form resource of the view.
constexpr int32_t AutomationViewFormId = 130;

class BrowserViewAutomation final : public BrowserView {
public:
    static constexpr int32_t HostSwitch = 18, MidiSwitch = 19, SourceListHost = 13, AssignmentListHost = 12,
                             RemoveButton = 11, SoftTakeOverSwitch = 20, RangeStartField = 67, RangeEndField = 68,
                             SoftTakeOverCover = 8, RemoveCover = 10, RangeCover = 14, SourceFrame = 5,
                             AssignmentFrame = 4;
    // The list rows' image strip: frame 0 inactive, 1 active.
    static constexpr int32_t ActivityPicture = 661;
    static constexpr int32_t LitFont = 15, UnlitFont = 24;
    static constexpr int32_t ControllerCount = 128;

    static OV::VGX::Form* Create() { return new BrowserViewAutomation; }

    // The timer tick shows the sources' activity first.
    bool OnEvent(int32_t code, void* data) override;
    void SetSize(OV::UIA::Size size) override;
    void Realize() override;
    // Both lists again from the engine, the selected source kept.
    void Refresh() override;
    void OnNotify(const int16_t*, int32_t) override { Refresh(); }
    bool OnControlMessage(int32_t controlId, int32_t message, void* data) override;

    bool IsHostMode() const;
    int32_t GetSelectedSource() const { return selectedSource_; }
    ListControlEx* GetSourceList() const;
    ListControlEx* GetAssignmentList() const;
    ListForm* GetSourceListForm() const;
    // The data a drag of the source list carries.
    const AutomationDragData& GetDragData() const { return dragData_; }

    void UpdateSourceHeader();
    void UpdateModeFonts();
    void FillSourceList();
    // The bindings of source n of the mode's kind; none for n below 0.
    void FillAssignmentList(int32_t n);
    void StartSourceDrag();
    void UpdateAssignmentControls();
    // Control 67 or 68 sets the range start or end, 20 the soft take-over,
    // 11 removes: each for every selected binding.
    void ApplyToSelectedAssignments(int32_t controlId);

private:
    struct Anchor {
        OV::VGX::Control* control;
        int32_t bottom;
        int32_t right;
    };

    void OnModeSwitch(int32_t controlId);
    void OnSourceListEvent(int32_t message);
    void ShowActivity();
    void Layout(OV::UIA::Size size);
    void RecordAnchors();
    // Each selected row's binding that the lookup still holds, in row
    // order, visited under the engine lock.
    void ForEachSelectedAssignment(const std::function<void(AutObj&)>& visit);
    bool HasSelectedAssignment() const;

    bool setUp_ = false;
    AutomationDragData dragData_{0, 0};
    int32_t selectedSource_ = -1;
    OV::VGX::SwitchControl* hostSwitch_ = nullptr;
    OV::VGX::SwitchControl* midiSwitch_ = nullptr;
    ListSubFormCtrl* sourceHost_ = nullptr;
    ListSubFormCtrl* assignmentHost_ = nullptr;
    OV::VGX::SwitchControl* removeButton_ = nullptr;
    OV::VGX::SwitchControl* softTakeOver_ = nullptr;
    ValueEditEx* rangeStart_ = nullptr;
    ValueEditEx* rangeEnd_ = nullptr;
    OV::VGX::Control* covers_[3] = {};
    OV::VGX::Control* sourceFrame_ = nullptr;
    OV::VGX::Control* assignmentFrame_ = nullptr;
    std::vector<Anchor> bottomAnchors_;
    std::vector<Anchor> cornerAnchors_;
    int32_t rightMargin_ = 0;
    int32_t sourceBottomMargin_ = 0;
    int32_t assignmentOffset_ = 0;
    // The bindings of the assignment list's rows (a row's value is its
    // index here) and the source and kind they were read for.
    std::vector<AutObj*> assignments_;
    int32_t assignmentSource_ = -1;
    int32_t assignmentKind_ = 0;
};
