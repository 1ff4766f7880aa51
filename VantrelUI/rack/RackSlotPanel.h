#pragma once
// The base of the rack's slot views: a form controller showing the
// instrument (or the bank) at one instrument address. It carries what the
// four views share: solo and mute, the volume and pan faders, the output
// meters, the remove and size switches, the previous and next patch
// buttons, the slot menu and the slot's selection; and, for the full-size
// views, the MIDI channel and output menus, the voice and memory read-outs,
// the maximum-voices field, the purge menu and the status lights. It keeps
// no engine object: the slot and the instrument are found from the edit
// address on every use.

#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/rack/PurgeMenu.h"

#include <cstdint>

class ComboFader;
class LevelMeter;
class ValueEditEx;

namespace OV::VGX {
class ButtonMenu;
class Control;
class LabelControl;
class LevelMonitorControl;
class SwitchControl;
class TextEditControl;
}

class RackSlotPanel : public FormController {
public:
    // Controls every slot view's form holds.
    static constexpr int32_t EditSwitch = 1;
    // In a bank view the same place shows or hides the program table.
    static constexpr int32_t TableSwitch = 1;
    static constexpr int32_t SoloSwitch = 2;
    static constexpr int32_t MuteSwitch = 3;
    static constexpr int32_t RemoveSwitch = 10;
    static constexpr int32_t SizeSwitch = 18;
    static constexpr int32_t PreviousSwitch = 40;
    static constexpr int32_t NextSwitch = 41;
    static constexpr int32_t VolumeFader = 100;
    static constexpr int32_t PanFader = 101;
    static constexpr int32_t SlotMenuSwitch = 1000;
    // The meters: two lying ones for one or two channels, eight upright ones
    // for three to eight, sixteen narrow upright ones for nine to sixteen.
    static constexpr int32_t FirstStereoMeter = 200;
    static constexpr int32_t FirstOctetMeter = 202;
    static constexpr int32_t FirstSixteenMeter = 210;
    static constexpr int32_t MeterCount = 26;
    // The full-size views' own controls.
    static constexpr int32_t VoicesLabel = 14;
    static constexpr int32_t MidiChannelMenu = 17;
    static constexpr int32_t StatusLight1 = 22;
    static constexpr int32_t OutputMenu = 23;
    static constexpr int32_t ActivityLight = 24;
    static constexpr int32_t PurgeMenu = 25;
    static constexpr int32_t StatusLight2 = 33;
    static constexpr int32_t StatusLight3 = 34;
    static constexpr int32_t MemoryLabel = 49;
    static constexpr int32_t MaxVoicesField = 60;
    // Levels of the status lights: none purged, some, all, and the change
    // flash.
    static constexpr uint32_t NonePurgedLevel = 1;
    static constexpr uint32_t SomePurgedLevel = 2;
    static constexpr uint32_t AllPurgedLevel = 3;
    static constexpr uint32_t ChangeFlashLevel = 5;
    static constexpr int32_t ChangeFlashTicks = 5;
    static constexpr const char* RemoveQuestion = "Really remove? (changes will be lost)";

    // Until the view is realized: only the compact behaviour.
    bool OnEvent(int32_t code, void* data) override;
    void Realize() override { RealizeCommon(); }
    // Delete or Backspace on the selected view.
    void OnKey() override { Remove(); }
    void Refresh() override { RefreshCommon(); }
    int32_t GetEditAddress() override { return editAddress; }
    // None: the view's parameters are the instrument's or the slot's own.
    int32_t GetModuleIndex() override { return ReadModuleIndex(false); }
    // Tells the engine which rack slot is selected.
    void OnSelectionToggled() override { PublishSelection(); }
    bool OnControlMessage(int32_t id, int32_t message, void* record) override
    {
        return OnControlEvent(id, message, record);
    }

    // --- What the views call ---
    void RealizeCommon();
    void RealizeFull();
    // Each begins with the shown test: a hidden view only marks its
    // refresh as pending.
    void RefreshCommon();
    void RefreshFull();
    // The tick's meters (and in full size the activity, change flash and
    // read-outs), then the form controller's handling.
    bool HandleTickCompact(int32_t code, void* data);
    bool HandleTickFull(int32_t code, void* data);
    bool OnControlEvent(int32_t id, int32_t message, void* record);
    bool OnControlEventFull(int32_t id, int32_t message, void* record);
    // Asks first when an instrument of the slot has undo steps; No keeps
    // everything. Closes the editor, clears mute and solo and empties the
    // slot. A load that changes the slot while the question is up has it
    // asked again, or nothing done when it emptied the slot.
    void Remove();
    // The previous (0) or next (1) patch file of the instrument's folder
    // into the same address; nothing in a bank view.
    void StepPatch(int32_t direction);
    // The three lights from the purge state: level 1, 2 or 3 on light 1, 2
    // or 3 (one light in a bank view).
    void UpdatePurgeLights();
    // The selected rack slot: this one while its frame shows, else none.
    void PublishSelection();

    // --- What the bank views share ---
    // The slot's current program, remembered in the current-program field,
    // with its number counted from 1 ("%03d") and the name of its
    // instrument ("-" for an empty program).
    void ShowBankProgram(OV::VGX::LabelControl* number, OV::VGX::TextEditControl* name);
    // On a tick: a current program changed elsewhere (a MIDI program
    // change) is remembered and the view refreshed on the next tick.
    void WatchBankProgram();
    // The table switch (the slot's table-open flag; the list rebuilds), and
    // next and previous: the nearest program above or below the current
    // one that holds an instrument becomes current, none changes nothing.
    void OnBankControlEvent(int32_t id, int32_t message);
    // The bank's current program that holds an instrument, or -1.
    int32_t OccupiedCurrentProgram();

    // Whether the view's hosting sub-form control shows it; a view without
    // host shows nothing and takes every message.
    bool IsHostVisible() const;

    int32_t GetMeterCount() const { return meterCount_; }
    int32_t GetChangeFlashCountdown() const { return changeFlash_; }

    // Instrument address shown (slot * 128 + program); negative: nothing.
    int32_t editAddress = -1;
    // Last seen current program of a bank slot.
    int32_t currentProgram = -1;
    // The slot has its own header picture.
    bool skinned = false;
    // Shown above the instrument editor: the size switch does nothing.
    bool highlight = false;
    // The view shows a whole bank.
    bool bankView = false;
    // The sub-form control that shows the view; set by it when it creates
    // the view.
    OV::VGX::Control* host = nullptr;

protected:
    // The slot the edit address names.
    int32_t Slot() const { return editAddress / 128; }
    // The meter showing output channel i of the visible group.
    LevelMeter* MeterForChannel(int32_t i) const;
    // Solo and mute changed: every slot view shows its switches again.
    void BroadcastOccupiedSlots();
    // The edit switch of a view of one instrument: on, the instrument opens
    // in the editor (and the view is no longer the selected one); off, the
    // editor closes. The switch goes back to off and the rack hears it.
    void ToggleEditor();

    OV::VGX::SwitchControl* remove_ = nullptr;
    OV::VGX::SwitchControl* size_ = nullptr;
    OV::VGX::SwitchControl* edit_ = nullptr;
    OV::VGX::SwitchControl* slotMenu_ = nullptr;
    OV::VGX::SwitchControl* next_ = nullptr;
    OV::VGX::SwitchControl* previous_ = nullptr;
    OV::VGX::SwitchControl* solo_ = nullptr;
    OV::VGX::SwitchControl* mute_ = nullptr;
    ComboFader* pan_ = nullptr;
    ComboFader* volume_ = nullptr;
    LevelMeter* meters_[MeterCount] = {};

    // Full size only.
    OV::VGX::ButtonMenu* purge_ = nullptr;
    OV::VGX::LevelMonitorControl* lights_[3] = {};
    OV::VGX::LabelControl* voices_ = nullptr;
    OV::VGX::LabelControl* memory_ = nullptr;
    OV::VGX::LevelMonitorControl* activity_ = nullptr;
    ValueEditEx* maxVoices_ = nullptr;
    OV::VGX::ButtonMenu* midiChannel_ = nullptr;
    OV::VGX::ButtonMenu* output_ = nullptr;

private:
    void ShowMeterGroup(int32_t count);
    void ShowMaxVoices();
    // The engine's peaks into the meters of the visible group.
    void UpdateMeters();

    int32_t meterCount_ = 0;
    int32_t changeFlash_ = 0;
    bool realizedCommon_ = false;
    bool realizedFull_ = false;
};
