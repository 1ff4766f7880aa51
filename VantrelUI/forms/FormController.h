#pragma once
// The base of every form of the editor that shows or edits engine state: a
// widget-library form bound to the editor's hub when it is realized inside
// the GUI lock. It keeps instrument addresses, never engine objects, and
// resolves them through the hub's engine on each use; it hears the
// address-changed notifications it registered for, posts and broadcasts
// its own, defers a refresh asked for while it is hidden, and may show a
// selection frame that clicks toggle and that at most one form of the
// editor shows at a time.
//
// A controller realized outside every GUI lock has no hub: it registers
// for nothing, posts nothing and sees no engine.

#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/OwnerRecord.h"
#include "engine/parametertable/ParameterValue.h"
#include "gp/src/Paths/Path.h"
#include "platform/window/WindowEvent.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/DeletionWatch.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>
#include <mutex>
#include <vector>

class ComboControl;
class ComboKnob;
class Engine;
class Instrument;
class ValueEditEx;
struct ComboEvent;
struct ComboFaderEvent;
struct QuickSearchFolder;
struct ValueEditExEvent;

namespace OV::VGX {
class ButtonMenu;
class LabelControl;
class PopupMenu;
class SwitchControl;
}

// The picture the selection frame is drawn with, stretched over the form.
constexpr int32_t SelectionFramePicture = 580;
// The frame's control id: negative ids are never written with a form, and
// no control read from a form resource shares it.
constexpr int32_t SelectionFrameId = -580;
// The frame stands this far in from the form's left and right edges.
constexpr int32_t SelectionFrameInset = 8;

class FormController : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    FormController() = default;
    // Leaves every list of its hub, and the library menus it listens to,
    // before the form and its controls go.
    ~FormController() override;

    // After the form's own handling: a timer tick refreshes the knobs and
    // faders (RefreshComboControls), a left press or double click on what
    // no control took toggles the selection frame, and Delete or Backspace
    // that no control took reach OnKey while the frame shows.
    bool OnEvent(int32_t code, void* data) override;
    // Showing runs a refresh that was asked for while hidden.
    void SetShown(bool shown) override;
    // Takes the current hub when it has none yet.
    void Realize() override;
    // Keeps what it acquired when it was realized.
    void Unrealize() override {}

    // False: module presets of this form are saved without the panel that
    // asks whether to take their samples along.
    virtual bool PresetsCarrySamples() { return false; }
    // Delete or Backspace while the selection frame shows.
    virtual void OnKey() {}
    // After a bound control changed its engine parameter.
    virtual void OnParameterChanged() {}
    // Rebuilds every control from the engine. Implementations begin with
    // DeferRefreshWhileHidden.
    virtual void Refresh() = 0;
    // The instrument address edited (slot * 128 + program, or 8192 +
    // output number), -1 for none.
    virtual int32_t GetEditAddress() { return -1; }
    // The group whose parameters are edited, -1 for none.
    virtual int32_t GetModuleIndex() { return -1; }
    // The group GetModuleIndex last gave and whose it is, or for a form of
    // an instrument's own settings (group -1) whose those settings are: the
    // instrument at the edit address then and its slot's load count. A load
    // may make a new instrument at the address of the one it freed, with
    // the same group number, and only these tell them apart. Nothing for a
    // form whose GetModuleIndex is not ReadModuleIndex.
    OwnerRecord GetModuleIndexOwner() const { return lastOwner_; }
    // The edited module's place in its chain, -1 for none.
    virtual int32_t GetModuleSlot() { return -1; }
    // The panel mode (1 an instrument-level module, 2 the output section),
    // -1 for none.
    virtual int32_t GetPanelMode() { return -1; }
    // The module class id (category << 16 | kind << 8 | subtype) of the
    // module the form edits, 0 for a form of none.
    virtual int32_t GetModuleClassId() const { return 0; }
    // A notification for the address, heard under the kind registered.
    virtual void OnNotify(const int16_t*, int32_t) {}
    // After a click toggled the selection frame.
    virtual void OnSelectionToggled() {}

    // Hears notifications under the kind (0 to 7) from now on.
    void Register(int32_t kind);
    Engine* GetEngine() const;
    GuiContext* GetContext() const { return context_; }
    // The editor's native window, owner of the choosers this form opens; 0
    // without hub or window.
    window::WindowId GetOwnerWindow() const;
    // Queued for the next tick (Post) or told at once (Broadcast). A null
    // address stands for the edit address cut to 16 bits (-1: the multi).
    // Without includeSelf this controller is not told; with it the post is
    // dropped while a notification for the address waits.
    void PostNotification(const int16_t* address, bool includeSelf);
    void BroadcastNotification(const int16_t* address, bool includeSelf);

    // Creates the frame (hidden) or removes it; a second create or a
    // removal without frame does nothing.
    void EnableSelectionFrame(bool enable);
    // Showing the frame hides every other one, clears the zone selection
    // of every instrument and posts the edit address to the others.
    void UpdateSelection(bool selected);
    // Moves the frame's edges by these amounts from their usual places.
    void SetSelectionFrameRect(int32_t dl, int32_t dt, int32_t dr, int32_t db);
    // Exclusive selection among the hub's selectable controllers; nothing
    // for a controller that is not one of them.
    void SetSelected(bool selected);
    // A click on the form: toggles the frame, or without frame deselects
    // every selectable controller. Answers 0.
    int32_t HandleClick(int32_t x, int32_t y, bool shift, bool ctrl);

    // The menus the views share. Each fill empties the menu first.
    // Omni (0), then a sub-menu of 16 channels (16 * port + channel) for
    // each of the four ports; with the default entry, -1 comes first.
    void FillMidiChannelMenu(OV::VGX::PopupMenu* menu, bool withDefault);
    // The ordinary outputs by number, up to the first output not in use;
    // with the default entry, -1 comes first.
    void FillOutputMenu(OV::VGX::PopupMenu* menu, bool withDefault);
    // Makes sure the module's library menu of the kind (28, 29 or 30) is
    // built from the quick-search database, anew when the hub found the
    // menus stale; nothing for another kind, or while the menus do not exist
    // and are not marked stale.
    void FillLibraryMenu(int32_t kind);
    // The library menu of the kind, filled and reporting a choice to this
    // controller (and to no other) until another prepares it; null for
    // another kind or before the menus exist.
    OV::VGX::PopupMenu* PrepareLibraryMenu(int32_t kind);
    // The items of one database folder: its sub-folders that lead to files
    // of the kind, then its files of the kind, whose full paths are
    // appended to paths (an item's id is its path's index there).
    static void AddLibraryMenuLevel(OV::VGX::PopupMenu* menu, int32_t kind, const QuickSearchFolder& folder,
                                    std::vector<Path>& paths);
    // Whether a file of the kind lies in the folder or any folder below.
    static bool FolderHasLibraryEntries(const QuickSearchFolder& folder, int32_t kind);
    // Every modulation source that can be added to the group at the edit
    // address and module index: the external sources, new internal
    // modulators by kind, and the group's modulators that drive something.
    void FillModulationSourceMenu(OV::VGX::PopupMenu* menu);
    // The external sources only, ids their source numbers.
    static void FillExternalSourceMenu(OV::VGX::PopupMenu* menu);

    // --- Loading and saving patches from the views ---
    // Every failure ends with one message box. A load into a slot that
    // failed after the slot was emptied leaves it empty.
    //
    // Asks whether the multi file replaces the rack or merges its
    // instruments in; true when something was loaded.
    bool LoadMulti(const Path& path);
    // Asks "Really replace? (changes will be lost)" when an instrument
    // about to be replaced has undo steps: the one under the program of
    // the slot, or for program -1 any of the slot's. True when nothing
    // would be lost or the user answered Yes.
    bool ConfirmReplace(int32_t slot, int32_t program);
    // Into slot 0..63, or the first empty slot of the rack page shown for
    // -1: audio files make one new instrument with a zone per file, else the
    // first file loads as a patch. A slot with edited instruments asks
    // first; the new slot keeps the rack's compact or full look. True when
    // something was loaded.
    bool LoadPatchIntoSlot(const std::vector<Path>& paths, int32_t slot);
    // The file behind the menu's selected item (its id indexes paths) into
    // the address, -1 standing for the edit address.
    void LoadFromLibraryMenu(OV::VGX::PopupMenu* menu, const std::vector<Path>& paths, int32_t address);
    // Saves the instrument of the slot (a program of it, or -1 for the
    // slot's own) without asking, over its file and with the sample folder,
    // save mode and absolute-paths choice of its last save, when the slot
    // has been saved, is no bank, holds no imported samples never saved and
    // its file path is absolute. Otherwise SavePatchAs decides: for the
    // instrument in the editor when that belongs to the slot, else for the
    // slot.
    void SavePatch(int32_t slot, int32_t program);
    // Asks where and how, then saves: the instrument at address x (with
    // isAddress; the slot when it holds only that one), slot x (its bank or
    // its instrument), or the multi for -1. The chooser opens in the folder
    // of the current file, else in the last save's folder, and suggests the
    // current file name. Imported samples never saved must go with the
    // patch (an information box says so when the preferred mode is patch
    // only); samples of an installed library never go, so patch only is
    // forced; when both meet, an error box says why and nothing is saved.
    // A chosen file is told to every view, the controller included, and
    // becomes the last save path; a save that fails is reported by the
    // engine.
    void SavePatchAs(int32_t x, bool isAddress);

    // --- Engine parameters of the bound controls ---
    // Knobs and faders carry their parameter id, value fields theirs in
    // their sub-form; menu buttons and switches find theirs in the binding
    // table by (this form's resource id, control id), 0 when it names none.
    // Every access goes to the edit address, module slot and group of the
    // moment; a variant below 0 stands for the panel mode. Without engine
    // a read answers the integer 0 (an empty text) and a write does nothing.
    //
    // The control value (access mode 2): a float for knobs and faders, an
    // integer for fields and menus, the low byte for switches.
    ParameterValue GetParameterValue(int32_t id, int32_t variant = -1);
    // The drawing value (access mode 1).
    ParameterValue GetParameterValueRaw(int32_t id, int32_t variant = -1);
    // The display text (access mode 3), valid until this thread's next read.
    const char* GetParameterDisplay(int32_t id, int32_t variant = -1);
    // False when no write was made: without engine, or when the group or
    // the instrument edited is no longer the one the form's last readout
    // showed (a load on another thread replaced it); the form then
    // refreshes on its next tick and shows the engine's values again.
    bool SetParameter(int32_t id, ParameterValue value, int32_t variant = -1);
    // The load lock for a write into what the form shows, held only while
    // the group and the instrument at the edit address are still those of
    // the form's last readout; else no lock, the form refreshes on its next
    // tick and writes nothing until a readout has shown it the new ones.
    // No lock without engine either. A handler that keeps it makes its
    // write and what follows it of one instrument.
    std::unique_lock<std::recursive_mutex> LockLoadsForWrite();
    // Reading the engine into a control: the knob's value, value text and,
    // with a second parameter, its caption-menu item.
    void UpdateComboKnob(ComboKnob* knob);
    // The value only, of a knob or a fader.
    void UpdateComboKnobValue(ComboControl* control);
    // Not while the user edits the field (unless its sub-form updates
    // always): the integer value over the field's divisor.
    void UpdateValueEdit(ValueEditEx* field);
    // Selects the item whose id is the value and shows it on the button.
    void UpdateButtonMenu(OV::VGX::ButtonMenu* button);
    // On (1) when the value's low byte is not 0, else off.
    void UpdateSwitch(OV::VGX::SwitchControl* control);
    // Writing a control's change back. A knob's new value: the parameter,
    // its text on the knob, the change hook, the undo step when the gesture
    // ended, then parameter 327 with the parameter as variant, so that the
    // automation bound to it follows. A caption-menu choice: the second
    // parameter (tempo-sync menus) or the send target 277. A write not
    // made (SetParameter false) is followed by none of these.
    void OnComboKnobEvent(const ComboEvent& event);
    // As a knob's value, without text; parameters kept per rack slot
    // (142..147) record no undo step.
    void OnComboFaderEvent(const ComboFaderEvent& event);
    // The field's value times its divisor, plus 0.5, truncated toward zero
    // (0.125 at divisor 100 writes 13, -0.125 writes -12).
    void OnValueEditEvent(const ValueEditExEvent& event);
    // The selected item's id of the menu (a button's menu carries the
    // button's id); nothing without a selection.
    void OnButtonMenuEvent(OV::VGX::PopupMenu* menu);
    void OnSwitchEvent(OV::VGX::SwitchControl* control);
    // On every timer tick: each knob's indicator follows live modulation
    // (with showModulation), and each knob and fader whose parameter
    // automation or a parameter job changed is read again.
    void RefreshComboControls();

    // --- The module preset menu ---
    // The installation folder's "presets" with presetFolder below it; empty
    // without presetFolder, and when the installation folder is empty or
    // relative.
    Path GetModulePresetFolder();
    // Empties the menu; with a presetFolder, lists its presets and ends
    // with "save preset...   " (after a separator when items precede it).
    // The preset paths start afresh with each fill.
    void FillModulePresetMenu(OV::VGX::PopupMenu* menu);
    // One folder level: sub-folders that hold presets at any depth (each a
    // sub-menu, id -1), then the .vqp files (any case), each item's id its
    // index in the preset paths.
    void AddPresetFolderItems(const Path& folder, OV::VGX::PopupMenu* menu);
    // Carries out the menu's chosen item: loads that preset into the
    // panel's module, or asks where to save a new preset, saves it and
    // fills the menu again. kind is the panel's module preset kind.
    void ShowModulePresetMenu(OV::VGX::PopupMenu* menu, int32_t kind);
    const std::vector<Path>& GetPresetPaths() const { return presetPaths_; }

    OV::VGX::LabelControl* GetSelectionFrame() const { return selectionFrame_; }
    bool IsSelectionFrameShown() const;
    bool IsSelected() const { return selected_; }
    bool IsRegistered() const { return registered_; }
    bool IsRefreshPending() const { return refreshPending_; }
    // A refresh of the form, or of a view it holds, that found a load on
    // another thread holding the load lock skips its turn: the form's next
    // tick refreshes it again.
    void RefreshOnNextTick() { refreshOnTick_ = true; }
    // The load lock for such a refresh, which reads what a load may free:
    // while a load on another thread holds it, no lock (LoadHeld) and the
    // next tick asked for, and the refresh returns.
    std::unique_lock<std::recursive_mutex> TryLockLoadsForRefresh();

    // Module panels set it: the periodic knob refresh then shows each
    // knob's live modulation too.
    bool showModulation = false;
    // Knobs and faders of the form take a dropped modulation source; the
    // output section's panels clear it.
    bool acceptsModulationDrops = true;
    // The folder of the panel's module presets below "presets" (for
    // example "modulators" then "LFO"); empty for a form without presets.
    Path presetFolder;

protected:
    // The refresh protocol: while the form is hidden, remembers the refresh
    // for when it is shown and answers true (the caller returns);
    // otherwise forgets any remembered one and answers false.
    bool DeferRefreshWhileHidden();
    // GetModuleIndex of a form that edits a group of the instrument at its
    // edit address (ofGroup: the instrument's shown group, 0 with no
    // instrument there, the last answer while a load on another thread
    // holds the load lock) or that instrument's own settings (not ofGroup,
    // which answers -1). Either notes the instrument it finds at the edit
    // address and the slot's load count, unless a load on another thread
    // holds the load lock, so that a write can tell that a load replaced
    // the instrument the form showed.
    int32_t ReadModuleIndex(bool ofGroup);

private:
    void PlaceSelectionFrame(int32_t dl, int32_t dt, int32_t dr, int32_t db);

    // Re-reads one knob's or fader's parameter into it.
    void ReloadComboControl(ComboControl* control, int32_t id, int32_t address, int32_t slot, int32_t group,
                            int32_t variant);

    // The files the preset menu lists; an item's id indexes it.
    std::vector<Path> presetPaths_;
    bool registered_ = false;
    bool refreshPending_ = false;
    bool refreshOnTick_ = false;
    OV::VGX::LabelControl* selectionFrame_ = nullptr;
    GuiContext* context_ = nullptr;
    bool selected_ = false;
    // A handler may delete the form while it handles an event.
    OV::VGX::Watchable lifetime_;
    int32_t lastModuleIndex_ = 0;
    OwnerRecord lastOwner_;
};
