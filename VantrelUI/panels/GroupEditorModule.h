#pragma once
// The group editor: chooses the edited group (chooser, group list or the
// latest played note), runs the group commands (menu, Ctrl+C/X/V, "Create
// Empty Group"), switches group solo and "Edit All Groups", edits the
// edited group's voice group and shows up to four start-criteria rows. It
// grows and shrinks with the rows it shows.

#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

class GroupListForm;
class GroupListSubFormCtrl;
class InstEditSubFormCtrl;
class Instrument;
class ValueEditEx;
class VoiceGroup;

namespace OV::VGX {
class ButtonMenu;
class Control;
class SwitchControl;
}

constexpr int32_t GroupEditorFormId = 55;

class GroupEditorModule final : public ModulePanel {
public:
    static OV::VGX::Form* Create() { return new GroupEditorModule; }

    enum ControlId : int32_t {
        EditAllSwitch = 1,
        Background = 2,
        SoloSwitch = 4,
        SelectByMidiSwitch = 7,
        CreateGroupSwitch = 9,
        BottomSeparator = 14,
        GroupMenu = 22,
        GroupChooser = 26,
        VoiceGroupMenu = 29,
        StartOptionsSwitch = 30,
        GroupListHost = 36,
        KillModeMenu = 38,
        PreferReleasedMenu = 40,
        ExclusionMenu = 44,
        VoicesField = 95,
        FadeTimeField = 96,
    };
    static constexpr int32_t RowHosts[4] = {34, 32, 10, 16};
    // Voice groups offered; a group's number outside 1..63 shows as none.
    static constexpr int32_t LastVoiceGroup = 63;
    // Undo steps of the group commands.
    static constexpr int32_t UndoGroupsDeleted = 16;
    static constexpr int32_t UndoGroupsPasted = 17;
    static constexpr int32_t UndoGroupAdded = 19;
    static constexpr int32_t VoiceGroupParameter = 202;

    void Realize() override;
    void Refresh() override;
    bool OnEvent(int32_t code, void* data) override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    // Its controls keep their places whatever its size.
    void OnResized(OV::UIA::Size) override {}
    // Ctrl+C, Ctrl+X and Ctrl+V while the panel is selected; true when
    // handled.
    bool OnGroupKey(int32_t key, bool shift, bool ctrl);

    GroupListForm* GetGroupList() const;
    InstEditSubFormCtrl* GetRowHost(int32_t row) const { return rows_[row]; }

private:
    Instrument* GetInstrument();
    void LayoutRows(Instrument& instrument);
    void RefreshVoiceGroup(Instrument& instrument);
    void RunGroupCommand(int32_t command);
    void CutGroups();
    void PasteGroups(bool withSamples);
    void Notify() { PostNotification(nullptr, true); }
    void PollPlayedNote();
    // The edited group's voice group 1..63, or 0 for none.
    int32_t ShownVoiceGroup();
    void WriteVoiceGroup(int32_t number, const VoiceGroup& record);

    bool realized_ = false;
    InstEditSubFormCtrl* rows_[4] = {};
    OV::VGX::Control* bottomSeparator_ = nullptr;
    OV::VGX::Control* background_ = nullptr;
    OV::VGX::SwitchControl* startOptions_ = nullptr;
    GroupListSubFormCtrl* listHost_ = nullptr;
    OV::VGX::SwitchControl* solo_ = nullptr;
    OV::VGX::SwitchControl* editAll_ = nullptr;
    OV::VGX::SwitchControl* selectByMidi_ = nullptr;
    OV::VGX::SwitchControl* createGroup_ = nullptr;
    OV::VGX::ButtonMenu* chooser_ = nullptr;
    OV::VGX::ButtonMenu* groupMenu_ = nullptr;
    OV::VGX::ButtonMenu* voiceGroup_ = nullptr;
    ValueEditEx* voices_ = nullptr;
    ValueEditEx* fadeTime_ = nullptr;
    OV::VGX::ButtonMenu* killMode_ = nullptr;
    OV::VGX::ButtonMenu* preferReleased_ = nullptr;
    OV::VGX::ButtonMenu* exclusion_ = nullptr;
};
