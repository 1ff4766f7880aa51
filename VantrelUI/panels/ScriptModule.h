#pragma once
// The script slot panel: five tabs for script slots 0..4 of an instrument
// (or of the multi, at address -1), the controls the selected slot's script
// declares in the one of three areas whose height they need, and below it,
// while the slot's source editor is open, the editor. It polls the script
// for changed controls (rebuild) and changed values (update).

#include "VantrelUI/panels/ScriptPanel.h"

#include <cstdint>

namespace OV::VGX {
class SwitchControl;
}
class ScriptSlotUIModule;

class ScriptModule final : public ScriptPanel {
public:
    static OV::VGX::Form* Create() { return new ScriptModule; }

    static constexpr int32_t Form = 45;
    // The tab switches of slots 0..4.
    static constexpr int32_t TabControls[TabCount] = {3, 5, 6, 7, 4};
    // The controls areas of height levels 1..3.
    static constexpr int32_t AreaControls[3] = {9, 8, 2};
    static constexpr int32_t EditorControl = 1;

    void Realize() override;
    void SetEditAddress(int32_t address) override;
    void SelectScriptSlot(int32_t slot);
    void Refresh() override;
    // Refreshes for its own address, compared as 16 bits.
    void OnNotify(const int16_t* address, int32_t kind) override;
    // A tab pressed selects its slot.
    bool OnControlMessage(int32_t id, int32_t code, void* data) override;
    // Timer ticks poll the script while the panel shows.
    bool OnEvent(int32_t code, void* data) override;

    // The area of level 1..3 and its controller; null before they exist.
    ScriptUISubFormCtrl* GetArea(int32_t level) const;
    ScriptSlotUIModule* GetAreaModule(int32_t level) const;
    // The level of the area shown, 0 for none.
    int32_t GetActiveLevel() const { return activeLevel_; }

private:
    void PollScript();

    bool realized_ = false;
    OV::VGX::SwitchControl* tabs_[TabCount] = {};
    ScriptUISubFormCtrl* areas_[3] = {};
    ScriptEditSubFormCtrl* editor_ = nullptr;
    int32_t activeLevel_ = 0;
};
