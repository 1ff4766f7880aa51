#pragma once
// A row of eight effect slots of one chain of the edited instrument: the
// edited group's inserts, the instrument's inserts or its sends. An
// occupied slot shows its module's icon (whose remove button takes the
// effect out); an empty one its placeholder and its add menu, which lie
// under the icon. The panel adds an effect from an add menu or from a
// module dropped from the module browser onto an empty slot, selects a
// slot on a press on its icon, opens or closes the selected slot's effect
// panel (a double click anywhere, or the "Edit" switch), and loads or saves
// the chain's presets. It keeps no model state: the slots, the selection
// and the edit flag are the group's or the instrument's, and every change
// is announced for the edit address.

#include "VantrelUI/rack/ModulePanel.h"

#include <array>
#include <cstdint>

class EffectSlot;
class Group;
class IFXIcon;
class Instrument;

namespace OV::UIA {
struct DragEvent;
struct MouseButtonEvent;
}

namespace OV::VGX {
class ButtonMenu;
class Control;
class PopupMenu;
class SwitchControl;
}

class EffectChainPanel : public ModulePanel {
public:
    static constexpr int32_t SlotCount = 8;
    static constexpr int32_t FirstIconId = 100;
    static constexpr int32_t FirstPlaceholderId = 200;
    // Undo actions of an added group insert, instrument insert and send
    // effect.
    static constexpr int32_t UndoGroupInsertAdded = 24, UndoInstrumentInsertAdded = 25, UndoSendAdded = 26;

    enum class Chain { GroupInserts, InstrumentInserts, Sends };

    // The controls of a chain's form that differ between the forms.
    struct Layout {
        std::array<int32_t, SlotCount> addButtons;
        int32_t presetButton;
        int32_t editSwitch;
    };

    // Once: the module panel's realization; icons, placeholders, add
    // buttons, the preset button and the "Edit" switch heard by the panel
    // and never focused; the icons' remove buttons shown; the add menus
    // and the preset menu filled.
    void Realize() override;
    void Unrealize() override {}
    // Deferred while hidden; else the "Edit" switch (on while the edit flag
    // is set and the selected slot holds an effect) and one icon per
    // occupied slot, told where its effect lies.
    void Refresh() override;
    // Module drags over and onto the panel, a button-1 double click (the
    // edit flag inverted) and a button-1 press on an icon outside its
    // remove button (its slot selected; the only message taken here).
    bool OnEvent(int32_t code, void* data) override;
    // A choice in an add menu, the preset menu and the "Edit" switch.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    // The chain's selected slot; -1 without an edited instrument (or group).
    int32_t GetModuleSlot() override;

    // The slot becomes the chain's selected one, announced to every panel.
    void SelectSlot(int32_t slot);
    // Puts the effect of the 16-bit module id (kind in the high byte, the
    // filter type in the low byte) into the slot with its undo step, and
    // opens its panel. The selection and the edit flag are set even when
    // the engine refuses the effect.
    void AddEffect(int32_t slot, int32_t moduleId);
    // Empties and fills the eight add menus for the chain the panel edits
    // now.
    void BuildAddMenus();
    // Whether a dragged module of the class id may go into this chain.
    bool AcceptsModule(int32_t moduleClassId);

    Chain GetChain();
    IFXIcon* GetIcon(int32_t slot) const { return icons_[size_t(slot)]; }
    OV::VGX::SwitchControl* GetPlaceholder(int32_t slot) const { return placeholders_[size_t(slot)]; }
    OV::VGX::ButtonMenu* GetAddButton(int32_t slot) const { return addButtons_[size_t(slot)]; }
    OV::VGX::ButtonMenu* GetPresetButton() const { return presetButton_; }
    OV::VGX::SwitchControl* GetEditSwitch() const { return editSwitch_; }

protected:
    // sends: the panel edits the instrument's send chain.
    EffectChainPanel(const Layout& layout, bool sends, const char* presetFolderName);

    // The slot of the visible icon under the point (panel coordinates), -1
    // for none; inRemoveButton tells whether the point lies on the icon's
    // visible remove button.
    int32_t IconAt(int32_t x, int32_t y, bool& inRemoveButton) const;
    // A button-1 press on an icon, after its slot was selected.
    virtual void OnIconPressed(int32_t, int32_t, int32_t) {}
    Instrument* EditedInstrument();
    Group* EditedGroup();
    EffectSlot* SlotAt(int32_t slot);
    void Announce();

private:
    bool OnModuleDrag(int32_t code, OV::UIA::DragEvent& drag);
    bool OnPress(const OV::UIA::MouseButtonEvent& mouse);
    void ToggleEditFlag();
    bool GetEditFlag();
    void SetEditFlag(bool open);
    // The chain's selected-slot field; null without one.
    int32_t* SelectedSlotField();
    void ShowSlot(int32_t slot, int32_t classId, bool selected);
    void AddChosenModule(int32_t slot);
    void FillEffects(OV::VGX::PopupMenu& menu, bool instrumentEffects);

    const Layout layout_;
    const bool sends_;
    std::array<IFXIcon*, SlotCount> icons_{};
    std::array<OV::VGX::SwitchControl*, SlotCount> placeholders_{};
    std::array<OV::VGX::ButtonMenu*, SlotCount> addButtons_{};
    OV::VGX::ButtonMenu* presetButton_ = nullptr;
    OV::VGX::SwitchControl* editSwitch_ = nullptr;
};
