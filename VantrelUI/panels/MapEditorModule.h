#pragma once
// The mapping editor: the zones of the edited instrument on the zone map
// (in its map or list view, the zone list beside the latter), above it a
// row of fields with the key range, velocity range, root key, volume, pan
// and tune the selected zones share ("???" where they differ), the current
// zone's sample name, a row of switches and the Edit menu. It keeps no
// engine objects: every operation finds the instrument at the edit address
// afresh, and the view mode and scroll positions live in the instrument so
// that each instrument reopens in its own view.

#include "VantrelUI/rack/ModulePanel.h"
#include "uia/src/graphics/Geometry.h"

#include <array>
#include <cstdint>

class Instrument;
class ValueEditEx;
class ZoneList;
class ZoneMapForm;
class ZoneMapSubFormCtrl;
struct ZoneMapNotification;

namespace OV::VGX {
class ButtonMenu;
class LabelControl;
class PopupMenu;
class SwitchControl;
}

class MapEditorModule final : public ModulePanel {
public:
    static OV::VGX::Form* Create() { return new MapEditorModule; }

    static constexpr int32_t FormId = 33;
    // Control ids of the form.
    static constexpr int32_t ListViewSwitch = 4, SoloSwitch = 5, SelectViaMidiSwitch = 6, SampleLabel = 8,
                             ZoneListId = 16, SelectedGroupsSwitch = 17, AutoSelectSwitch = 19, EditMenu = 22,
                             FrameLabel = 33, LearnVelocitySwitch = 34, LearnKeySwitch = 35, LockSwitch = 36,
                             PreviousSampleSwitch = 40, NextSampleSwitch = 41, ListLabel = 52, MapArea = 60,
                             FirstField = 61, LastField = 68;
    // Edit menu items with sub-menus.
    static constexpr int32_t ExistingGroupItem = 8, BatchToolsItem = 11;
    // The list view's row height.
    static constexpr int32_t ListRowHeight = 11;
    // How far every control moves left in the floating window.
    static constexpr int32_t FloatingShift = 7;
    static constexpr int32_t FloatingBackground = 477;

    // Once: every control found, heard and kept from the keyboard focus,
    // the map form given its owner and callbacks, the list its resources,
    // the fields their types and ranges, the Edit menu its items.
    void Realize() override;
    // Keeps what it acquired.
    void Unrealize() override {}
    // The group menu, the fields, the switches, and the map and list laid
    // out for the instrument's view mode.
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    // The timer applies learned ranges and notes played to select zones and
    // shows the sample's path as a hint after the pointer rested on its
    // name; a right-button release opens the Edit menu. Nothing of it
    // while the panel edits no instrument or its host is hidden.
    bool OnEvent(int32_t code, void* data) override;
    // The floating window's look: every control 7 pixels further left, the
    // map still reaching the same right margin.
    void AdaptToFloatingWindow();

    // The fields, the sample name and the solo switch from the selected
    // zones.
    void RefreshZoneFields();
    // The field's value into every selected zone; with final the map is
    // rebuilt and range edits record an undo step.
    void ApplyZoneField(int32_t id, bool final);
    // One item per group in the Edit menu's "move to existing group" menu.
    void RefreshGroupMenu();
    void FillBatchToolsMenu();
    // One check mark on the map mode the preferences hold.
    void UpdateMapModeChecks();
    // Other views hear of the change; the panel does not.
    void AnnounceZoneChange();
    void OpenSampleEditor();
    // A change of the zone selection hides every form's selection frame.
    void UpdateSelectionFrames();

    static void OnZoneMapScrolled(OV::UIA::Point position, void* panel);
    static void OnZoneMapEvent(const ZoneMapNotification& event, void* panel);

    ZoneMapForm* GetMapForm() const;
    ZoneMapSubFormCtrl* GetMapArea() const { return mapArea_; }
    ZoneList* GetZoneList() const { return zoneList_; }
    ValueEditEx* GetField(int32_t id) const;
    OV::VGX::SwitchControl* GetSwitch(int32_t id) const;
    OV::VGX::PopupMenu* GetEditMenu() const;
    OV::VGX::PopupMenu* GetSubMenu(int32_t itemId) const;
    OV::VGX::PopupMenu* GetExistingGroupMenu() const { return GetSubMenu(ExistingGroupItem); }
    OV::VGX::PopupMenu* GetBatchToolsMenu() const { return GetSubMenu(BatchToolsItem); }

    // One command of the Edit menu on the selected zones; ids outside
    // 0..25, and 11 (the batch tools' own item), do nothing.
    void RunEditCommand(int32_t id);

    // 0 the pointer is off the sample name, 1..14 ticks counted, 15 the
    // hint shows.
    int32_t GetHintCounter() const { return hintCounter_; }

private:
    // What the map shows a view of: the instrument, its slot's load count
    // (a load may make a new instrument at the freed one's address) and the
    // view, list or map, whose scroll position it keeps.
    struct ShownView {
        const Instrument* instrument = nullptr;
        uint32_t loads = 0;
        bool list = false;
        bool operator==(const ShownView&) const = default;
    };

    Instrument* EditedInstrument();
    // The view of the instrument at the edit address, as it stands now.
    ShownView ViewOf(const Instrument& instrument);
    // Keeps the map's scroll in the edited instrument, or on the next tick
    // that no load holds, and then only in the view it was a scroll of.
    void KeepScrollPosition(OV::UIA::Point position);
    // True when the timer changed the selection or a zone's range.
    bool OnTimerTick(Instrument& instrument);
    bool ApplyLearnedRange(Instrument& instrument);
    bool SelectZonesOfPlayedKeys(Instrument& instrument);
    void OnPointerMoved(int32_t x, int32_t y);
    void SetUpValueField(ValueEditEx* field, int32_t type);
    void SetSwitch(int32_t id, bool on);
    void LayOutMapArea(Instrument& instrument);
    // The Edit menu's choice: an item of the group menu, else of the batch
    // tools, else of the menu itself; false when none is chosen.
    bool ChosenEditCommand(int32_t& id) const;
    // Every view hears of the change, this panel too.
    void NotifyAll();
    void DeleteZones(bool copyFirst);
    void RebuildAfterMoves();
    void MoveZonesToNewGroup(bool clone);
    void MoveZonesToExistingGroup();
    void MoveZonesToOwnGroups(bool clone);
    void ApplyCrossfades(bool remove, bool velocity);
    void MoveRootKeys(int32_t id);
    void TogglePreferenceItem(int32_t id);

    bool realized_ = false;
    ZoneMapSubFormCtrl* mapArea_ = nullptr;
    ZoneList* zoneList_ = nullptr;
    OV::VGX::ButtonMenu* editMenu_ = nullptr;
    OV::VGX::LabelControl* listLabel_ = nullptr;
    OV::VGX::LabelControl* frameLabel_ = nullptr;
    OV::VGX::LabelControl* sampleLabel_ = nullptr;
    std::array<ValueEditEx*, LastField - FirstField + 1> fields_{};
    // Margins taken when realized.
    int32_t mapLeft_ = 0, mapRightMargin_ = 0, mapBottomMargin_ = 0;
    int32_t frameRightMargin_ = 0, frameBottomMargin_ = 0;
    int32_t listLabelOffset_ = 0;
    int32_t hintCounter_ = 0;
    bool scrollOnTick_ = false;
    // The view the last refresh showed, and the one a scroll kept for the
    // next tick belongs to.
    ShownView shownView_, scrollView_;
    // Per key: its press has selected zones; cleared when it is released.
    uint8_t keyLatch_[128] = {};
};
