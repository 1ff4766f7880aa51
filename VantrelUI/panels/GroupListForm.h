#pragma once
// The grid of the edited instrument's groups in the group editor: per group
// a name switch (choose the edited group; Ctrl and Shift build the
// selection the group commands act on; a double click renames) and an edit
// switch (whether the group takes part in parameter edits). While shown it
// marks on every tick which groups sound. It reaches the engine through
// its owner, the group editor.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/forms/OwnerCheck.h"
#include "vgx/src/Forms/ScrollForm.h"
#include "vgx/src/Framework/ControlListener.h"

#include <cstdint>
#include <mutex>
#include <vector>

class Engine;
class FormController;
class Instrument;

namespace OV::VGX {
class SwitchControl;
class TextEditControl;
}

constexpr int32_t GroupListFormId = 140;

class GroupListForm final : public OV::VGX::ScrollForm, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new GroupListForm; }

    static constexpr int32_t EditSwitchBase = 100000;
    static constexpr int32_t RenameFieldId = 200000;
    static constexpr int32_t Columns = 4;
    static constexpr int32_t CellWidth = 145;
    static constexpr int32_t RowHeight = 16;

    // The cell rectangles of group k.
    static OV::UIA::Rect NameRect(int32_t k);
    static OV::UIA::Rect EditRect(int32_t k);

    void Realize() override;
    bool OnEvent(int32_t code, void* data) override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // Cells in line with the instrument's groups, names and edit marks
    // read, the edited group scrolled into view.
    void Rebuild();
    void SetOwner(FormController* owner) { owner_ = owner; }

    size_t GetCellCount() const { return names_.size(); }
    OV::VGX::SwitchControl* GetNameSwitch(int32_t k) const;
    OV::VGX::SwitchControl* GetEditSwitch(int32_t k) const;
    OV::VGX::TextEditControl* GetRenameField() const { return rename_; }
    int32_t GetRenameTarget() const { return renameTarget_; }
    // Nothing when a load replaced the groups the owner last showed (the
    // owner shows them again on its next tick).
    void StartRenaming(int32_t k);
    // A stored name goes only into the instrument the rename began in.
    void EndRenaming(bool store);

private:
    int32_t EditAddress() const;
    Engine* GetEngine() const;
    Instrument* GetInstrument() const;
    void StyleNames();
    void OnNameClicked(int32_t k, uint32_t modifiers);
    // The owner's load lock for a write, or none when a load replaced the
    // group or instrument the owner last showed.
    std::unique_lock<std::recursive_mutex> LockLoadsForClick();
    void Notify();
    void DeselectZonesWhenLimited(Instrument& instrument);
    // The name switch under the point of the frame, -1 for none.
    int32_t NameAt(int32_t x, int32_t y);

    FormController* owner_ = nullptr;
    bool realized_ = false;
    int32_t renameTarget_ = -1;
    // The instrument the rename began in.
    ShownInstrument renamed_;
    std::vector<OV::VGX::SwitchControl*> names_;
    std::vector<OV::VGX::SwitchControl*> edits_;
    OV::VGX::TextEditControl* rename_ = nullptr;
};

// Keeps its own rectangle and gives the list's frame its size: the list
// scrolls inside the host rather than the host taking the list's size.
class GroupListSubFormCtrl final : public SubFormCtrl<GroupListForm> {
public:
    static OV::VGX::Control* Create() { return new GroupListSubFormCtrl; }
    void Attach(OV::VGX::Form* form) override;
};
