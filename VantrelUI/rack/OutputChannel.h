#pragma once
// The channel strip of one engine output in the output section: the
// output's name, a level fader with its value in dB, one meter per channel
// with a mark over each channel that reaches no host output, four insert
// effect slots with their effect menus, and "Config", which opens the
// output configuration dialog. The strip row creates, places and refreshes
// the strips; a strip reads and changes its output through the engine and
// moves its meters on every timer tick. It is shown on one of four forms:
// 77 and 89 for a main output, 88 and 91 for an aux channel, the second of
// each pair without the insert rows.

#include "VantrelUI/forms/FormController.h"

#include <cstdint>
#include <string>

class ComboFader;

namespace OV::VGX {
class ButtonMenu;
class Control;
class LabelControl;
class PopupMenu;
struct PopupMenuItem;
class SwitchControl;
class TextEditControl;
}

// Fills the menu with the insert effects an output offers: "Empty" (-1), a
// separator, the effect types by module class id (type << 8 | 0x40000), and
// "filters" with the filter types in its sub-menu (0x40700 | filter type).
// Each item's text is the long name and two blanks, its short text the
// short name.
void FillInsertEffectMenu(OV::VGX::PopupMenu* menu);

// The level text of a strip: "-oo" below 0.000001, else the signed value
// in dB with one decimal (six per doubling of the linear level); with
// " dB" after it on strips of four or more channels.
std::string OutputLevelText(float level, int32_t channels);
// The fader's position of a linear level and back: level = position^3 * 4,
// so that the fader's top is +12 dB and 0 dB sits at 2^(-2/3).
float OutputLevelToFader(float level);
float OutputFaderToLevel(float position);

class OutputChannel final : public FormController {
public:
    static OV::VGX::Form* Create() { return new OutputChannel; }

    static constexpr int32_t MainInsertsForm = 77;
    static constexpr int32_t AuxInsertsForm = 88;
    static constexpr int32_t MainPlainForm = 89;
    static constexpr int32_t AuxPlainForm = 91;
    static constexpr int32_t SlotCount = 4;
    static constexpr int32_t MeterCount = 16;
    static constexpr int32_t LevelLabel = 1;
    static constexpr int32_t Fader = 2;
    static constexpr int32_t MeterPanel = 3;
    static constexpr int32_t NameField = 5;
    static constexpr int32_t FirstMeter = 7;
    static constexpr int32_t ConfigPanel = 23;
    static constexpr int32_t ConfigSwitch = 29;
    static constexpr int32_t FirstMark = 1001;
    static constexpr int32_t SlotSwitches[SlotCount] = {4, 6, 28, 30};
    static constexpr int32_t SlotMenus[SlotCount] = {33, 34, 35, 36};
    static constexpr int32_t SlotRows[SlotCount] = {24, 25, 26, 27};
    // The fader's position of 0 dB.
    static constexpr float UnityPosition = 0.62996054f;
    // Pictures of the slots' menus and switches: an empty slot of a main
    // output and of an aux channel, a slot with an effect, the selected one.
    static constexpr int32_t MainEmptyMenuPicture = 739, MainEmptySwitchPicture = 742;
    static constexpr int32_t AuxEmptyMenuPicture = 740, AuxEmptySwitchPicture = 741;
    static constexpr int32_t EffectMenuPicture = 743, EffectSwitchPicture = 744;
    static constexpr int32_t SelectedMenuPicture = 746, SelectedSwitchPicture = 747;
    static constexpr int32_t SlotFont = 15, SelectedSlotFont = 19;
    // The pointer rests over a slot row this many ticks before its hint.
    static constexpr int32_t HintDelay = 14;

    // Finds and prepares the controls, once: the meters of the channels
    // the output lacks hidden and disabled, the insert rows wired (forms
    // 77 and 88), the fader upright with 0 dB as its default, and the
    // selection frame of a main output's strip (forms 77 and 89).
    void Realize() override;
    // Name, meters, marks, fader, level text and insert slots as the engine
    // holds them.
    void Refresh() override;
    // The strip is refreshed only through its row.
    void OnNotify(const int16_t*, int32_t) override {}
    // A left double click on a slot switch, the hint over a slot row whose
    // caption does not fit, the meters and the host-output check on every
    // tick; then the controller's own handling.
    bool OnEvent(int32_t code, void* data) override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    int32_t GetModuleSlot() override { return channel; }

    // Sizes the strip (and its host) to the output's channel count and
    // places the rows, the meter panel and the texts to match.
    void Layout();
    // The leading meters shown, 0..16.
    int32_t GetShownChannelCount() const;
    // Makes slot (channel << 8 | slot) the selected output insert, turns
    // effect editing over when toggle is set, and tells every view.
    void SelectInsertSlot(int32_t slot, bool toggle);
    // Runs the output configuration dialog for this output; every view is
    // told afterwards.
    void OpenConfiguration();

    ComboFader* GetFader() const { return fader_; }
    OV::VGX::Control* GetMeter(int32_t k) const { return meters_[k]; }
    OV::VGX::LabelControl* GetMark(int32_t k) const { return marks_[k]; }
    OV::VGX::SwitchControl* GetSlotSwitch(int32_t slot) const { return slotSwitches_[slot]; }
    OV::VGX::ButtonMenu* GetSlotMenu(int32_t slot) const { return slotMenus_[slot]; }
    OV::VGX::LabelControl* GetSlotRow(int32_t slot) const { return slotRows_[slot]; }
    OV::VGX::TextEditControl* GetNameField() const { return name_; }
    OV::VGX::LabelControl* GetLevelLabel() const { return level_; }
    OV::VGX::SwitchControl* GetConfigSwitch() const { return config_; }
    int32_t GetHoveredRow() const { return hoveredRow_; }
    int32_t GetHintCounter() const { return hintCounter_; }

    // The output channel 0..63 shown; set by the host control before the
    // form is loaded.
    int32_t channel = -1;
    // The sub-form control that shows the strip; it takes the strip's size.
    OV::VGX::Control* host = nullptr;

private:
    bool HasInsertRows() const;
    bool IsAuxChannel() const;
    int32_t ChannelCount() const;
    // The first flat channel of the output.
    int32_t FirstFlatChannel() const;
    void UpdateLevelText();
    void UpdateInsertSlots();
    // The slot's caption: the selected item's short text, else (when it is
    // wider than the switch's text space) the module's short code, or "-"
    // for "Empty".
    void UpdateSlotCaption(int32_t slot);
    // Whether the selected item's short text is wider than the switch's
    // text space; false without font or selection.
    bool CaptionOverflows(int32_t slot);
    // The selected item of the slot's menu or its sub-menu; null for none.
    const OV::VGX::PopupMenuItem* SelectedItem(int32_t slot);
    bool SlotIsEmpty(int32_t slot);
    void OnMouseMove(int32_t x, int32_t y);
    void OnTick();
    void OnSlotMenu(int32_t slot);
    void NotifyEveryView();

    ComboFader* fader_ = nullptr;
    OV::VGX::Control* meters_[MeterCount] = {};
    OV::VGX::LabelControl* marks_[MeterCount] = {};
    OV::VGX::SwitchControl* slotSwitches_[SlotCount] = {};
    OV::VGX::ButtonMenu* slotMenus_[SlotCount] = {};
    OV::VGX::LabelControl* slotRows_[SlotCount] = {};
    OV::VGX::TextEditControl* name_ = nullptr;
    OV::VGX::LabelControl* level_ = nullptr;
    OV::VGX::LabelControl* meterPanel_ = nullptr;
    OV::VGX::SwitchControl* config_ = nullptr;
    OV::VGX::LabelControl* configPanel_ = nullptr;
    int32_t rightMargin_ = 0;
    int32_t hoveredRow_ = -1;
    int32_t hintCounter_ = 0;
};
