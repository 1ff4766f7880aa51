#pragma once
// The multi rack: in rack mode the rack header bar on top and, below it,
// the instrument list of the current rack page (one list per page of 16
// slots); in edit mode the edit header and the instrument edit view of the
// engine's edit address. It follows the edit address through its
// notifications, lays its lists out to its size (in the mini view's compact
// mode to their content), takes patch and sample files dropped from the
// browser or from other programs, and polls the engine's change bits 213
// and 197 at the edit address on every tick.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/forms/FormController.h"

#include <cstdint>

class InstEditHost;
class InstList;
class InstListSubFormControl;
class MultiControlsEditForm;
class MultiControlsNonEditForm;

namespace OV::UIA {
struct DragEvent;
}

// Form resource of the rack.
constexpr int32_t MultiForm = 133;

class Multi final : public FormController {
public:
    static OV::VGX::Form* Create() { return new Multi; }

    // Controls of form 133.
    static constexpr int32_t HeaderControl = 1;
    static constexpr int32_t EditHeaderControl = 2;
    static constexpr int32_t BackgroundControl = 9;
    static constexpr int32_t ScriptEditorControl = 10;
    static constexpr int32_t EditorControl = 20;
    static constexpr int32_t ListControls[4] = {5, 7, 13, 19};
    static constexpr int32_t PageCount = 4;
    static constexpr int32_t SlotsPerPage = 16;

    // Once: listeners, owners, pages and slots of the lists, the stored
    // geometry, page 0 shown in rack mode, notifications of kinds 0 and 7,
    // and a notification for the multi posted to itself.
    void Realize() override;
    // The header bar's name and AUX switch.
    void Refresh() override;
    void OnNotify(const int16_t* address, int32_t kind) override;
    // The timer tick polls the change bits; drags and drops of files.
    bool OnEvent(int32_t code, void* data) override;
    // Lays the rack out for the size.
    void SetSize(OV::UIA::Size size) override;
    // The children's messages are heard and ignored.
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }

    // Rack mode (false) or edit mode (true): the headers, the lists and the
    // edit view shown accordingly.
    void SetEditMode(bool editing);
    // Shows page n of the rack (the engine's current page): its list unless
    // editing, the page switches, the edit view exactly while editing.
    void ShowPage(int32_t page);
    // The mini view's compact mode: lists fit their content; the size
    // becomes the stored form size; the page of the compact view's slot is
    // shown.
    void SetCompactMode(int32_t width, int32_t height, bool compact);
    // Every list rebuilds its slot views.
    void RebuildAllLists();
    // The editor moves to the next (forward) or previous instrument of the
    // rack, address by address through banks and slots, keeping the
    // editor's panes, and the rack shows that instrument's page; nothing
    // when no instrument is edited or none lies that way.
    void StepEditedInstrument(bool forward);

    // The slot of the current page's list under a point of the form: false
    // outside the list, true with -1 on no view.
    bool FindDropSlot(int32_t x, int32_t y, int32_t& slot);
    // Whether the drag carries something loadable; with perform, loads it
    // into the slot (and the following ones).
    bool HandleDrop(const OV::UIA::DragEvent& drag, bool queryOnly, int32_t slot);

    bool IsEditMode() const { return editMode_; }
    bool IsCompactMode() const { return compactMode_; }
    MultiControlsNonEditForm* GetHeaderBar() const;
    MultiControlsEditForm* GetEditHeader() const;
    InstListSubFormControl* GetListControl(int32_t page) const;
    // The host of the instrument edit view (control 20).
    InstEditHost* GetEditView() const;
    InstList* GetList(int32_t page) const;
    // The engine's current rack page, 0 without engine.
    int32_t GetCurrentPage() const;

private:
    // Drag over (1300) and drop (1301); the point of a drop comes in window
    // coordinates.
    bool OnDragOver(OV::UIA::DragEvent& drag);
    bool OnDrop(OV::UIA::DragEvent& drag);
    // The slot a drop at the point goes to: the slot under it, else the
    // first empty slot of the page; -1 when the drop is refused there.
    int32_t ResolveDropSlot(int32_t x, int32_t y);
    // A notification for the edited instrument: the edit view rebuilds its
    // panels (kind 0) or stacks them (kind 7).
    void OnEditedNotify(int16_t address, int32_t kind);
    // slot * 128 of every occupied slot: delivered now (Broadcast) or
    // queued.
    void NotifyOccupiedSlots(bool now, bool includeSelf);
    bool ScriptEditorShown() const;
    OV::UIA::Size ScriptEditorSize() const;

    bool realized_ = false;
    bool compactMode_ = false;
    bool editMode_ = false;
    OV::UIA::Size scriptEditorSize_{0, 0};
    // The geometry as the resource gives it, read when realized.
    int32_t backgroundTop_ = 0;
    int32_t backgroundWidth_ = 0;
    OV::UIA::Size storedSize_{0, 0};
};

// The rack area's sub-form control that embeds the rack.
class MultiSubFormControl final : public SubFormCtrl<Multi> {
public:
    static OV::VGX::Control* Create() { return new MultiSubFormControl; }
};
