// The mapping editor's Edit menu: cut, copy, paste and delete of the
// selected zones, the selection, moving zones between groups, the batch
// tools on cross-fades and root keys, and the map's preferences.
#include "VantrelUI/panels/MapEditorModule.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/panels/ZoneMapForm.h"
#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <mutex>

namespace {

// Undo actions: "zone(s) modified", "zone(s) deleted", "zone(s) pasted",
// "zone(s) moved to new group".
constexpr int32_t ZonesModified = 13, ZonesDeleted = 14, ZonesPasted = 15, ZonesMovedToNewGroup = 18;
constexpr int32_t RootKeyCode = 4;
constexpr uint32_t Checked = 1, Unchecked = 2;
// The ids from FirstMapMode up to this one, 21 to 25, choose the map modes 0 to 4; a further mode
// needs this limit raised.
constexpr int32_t LastCommand = 25;

enum Command : int32_t {
    Cut = 0,
    Copy = 1,
    Paste = 2,
    Delete = 3,
    SelectAll = 4,
    DeselectAll = 5,
    NewEmptyGroup = 6,
    NewCloneGroup = 7,
    ExistingGroup = 8,
    OwnEmptyGroups = 9,
    OwnCloneGroups = 10,
    AutoFadesKey = 12,
    AutoFadesVelocity = 13,
    RemoveFadesKey = 14,
    RemoveFadesVelocity = 15,
    RootToLower = 16,
    RootToCenter = 17,
    RootToUpper = 18,
    ShowSampleNames = 19,
    AutoMoveRootKey = 20,
    FirstMapMode = 21,
};

// The chosen item's id of a menu, when it has a chosen item.
bool ChosenId(const OV::VGX::PopupMenu* menu, int32_t& id)
{
    const OV::VGX::PopupMenuItem* item = menu != nullptr ? menu->GetItem(menu->GetSelectedIndex()) : nullptr;
    if (item == nullptr)
        return false;
    id = item->id;
    return true;
}

bool AnySelected(const Instrument& instrument)
{
    for (int32_t z = 0; z < instrument.GetZoneCount(); ++z)
        if (instrument.GetZone(z)->selected)
            return true;
    return false;
}

} // namespace

// The items of the existing group menu carry group indices, which would be mistaken for command
// ids. A choice there is therefore reported as ExistingGroupItem, and MoveZonesToExistingGroup
// reads the index from the menu again. The other two menus carry command ids and are asked in
// turn.
bool MapEditorModule::ChosenEditCommand(int32_t& id) const
{
    int32_t group = 0;
    if (ChosenId(GetExistingGroupMenu(), group)) {
        id = ExistingGroupItem;
        return true;
    }
    return ChosenId(GetBatchToolsMenu(), id) || ChosenId(GetEditMenu(), id);
}

void MapEditorModule::NotifyAll()
{
    const int16_t address = int16_t(GetEditAddress());
    PostNotification(&address, true);
}

// Runs one command from start to end under the load lock. The helpers it calls fetch the engine
// and the instrument again without testing for null: they rely on the tests made here and on the
// lock still being held, so they must not be called from elsewhere without both.
void MapEditorModule::RunEditCommand(int32_t id)
{
    Engine* engine = GetEngine();
    if (id < 0 || id > LastCommand || id == BatchToolsItem || engine == nullptr)
        return;
    // The command works on the instrument it takes here, which a load on
    // another thread (a script's, on the worker) may free meanwhile.
    std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
    // Looked up after the lock is taken; a pointer fetched earlier could already be freed.
    Instrument* instrument = EditedInstrument();
    if (instrument == nullptr)
        return;
    const int32_t address = GetEditAddress();
    switch (id) {
    case Cut:
        DeleteZones(true);
        break;
    case Copy:
        engine->CopySelectedZones(address);
        Refresh();
        break;
    case Paste:
        engine->PasteZones(address, GetModuleIndex());
        engine->RecordUndoStep(address, ZonesPasted, 0, 0);
        Refresh();
        break;
    case Delete:
        // With nothing selected, Delete records no undo step and sends no notification.
        if (AnySelected(*instrument))
            DeleteZones(false);
        break;
    case SelectAll:
        engine->SelectAllZones(address);
        NotifyAll();
        break;
    case DeselectAll:
        engine->DeselectZones(address);
        NotifyAll();
        break;
    case NewEmptyGroup:
    case NewCloneGroup:
        MoveZonesToNewGroup(id == NewCloneGroup);
        break;
    case ExistingGroup:
        MoveZonesToExistingGroup();
        break;
    case OwnEmptyGroups:
    case OwnCloneGroups:
        MoveZonesToOwnGroups(id == OwnCloneGroups);
        break;
    case AutoFadesKey:
    case AutoFadesVelocity:
        ApplyCrossfades(false, id == AutoFadesVelocity);
        break;
    case RemoveFadesKey:
    case RemoveFadesVelocity:
        ApplyCrossfades(true, id == RemoveFadesVelocity);
        break;
    case RootToLower:
    case RootToCenter:
    case RootToUpper:
        MoveRootKeys(id);
        break;
    case ShowSampleNames:
    case AutoMoveRootKey:
        TogglePreferenceItem(id);
        break;
    default:
        // Id 23, for example, stores map mode 2. The check marks are then set again from the new
        // mode.
        GetPreferences().mapEditMapMode = id - FirstMapMode;
        UpdateMapModeChecks();
        break;
    }
}

// Serves Cut and Delete. The copy has to come before the removal, which takes away the very zones
// that are to be copied.
void MapEditorModule::DeleteZones(bool copyFirst)
{
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    if (copyFirst)
        engine->CopySelectedZones(address);
    engine->RemoveSelectedZones(address);
    // Recorded after the change, as in the other commands here, and before the notification.
    engine->RecordUndoStep(address, ZonesDeleted, 0, 0);
    NotifyAll();
}

void MapEditorModule::RebuildAfterMoves()
{
    // Moving a zone leaves the instrument's group and zone index as it was;
    // the zone list and the map's group filter read that index.
    GetEngine()->RebuildGroupZoneMaps(GetEditAddress());
}

// Audio processing waits while zones change groups. The commands that
// suspend run from RunEditCommand alone, inside its load lock: the lock
// comes before the suspension, as everywhere.
void MapEditorModule::MoveZonesToNewGroup(bool clone)
{
    Engine* engine = GetEngine();
    Instrument* instrument = EditedInstrument();
    const int32_t address = GetEditAddress();
    {
        // The inner block ends the suspension before NotifyAll, so audio processing does not also
        // wait for whatever the notification sets off.
        const SuspensionScope suspended(*engine);
        // A clone is made from the active group; -1 asks for an empty one. All the selected zones
        // go into this one group.
        const int32_t target = engine->AddGroup(address, clone ? instrument->activeGroupIdx : -1);
        // A negative target means there is no group to move to, and the loop then does not run at
        // all.
        for (int32_t z = 0; target >= 0 && z < instrument->GetZoneCount(); ++z)
            if (instrument->GetZone(z)->selected)
                engine->MoveZoneToGroup(address, z, target);
        // Done while audio processing still waits, so that it does not resume on an index from
        // before the moves.
        RebuildAfterMoves();
        engine->RecordUndoStep(address, ZonesMovedToNewGroup, 0, 0);
    }
    NotifyAll();
}

void MapEditorModule::MoveZonesToExistingGroup()
{
    // Stays -1 when the menu has no chosen item, which keeps the loop below from moving anything.
    int32_t target = -1;
    const OV::VGX::PopupMenu* menu = GetExistingGroupMenu();
    if (menu == nullptr)
        return;
    ChosenId(menu, target);
    Engine* engine = GetEngine();
    Instrument* instrument = EditedInstrument();
    const int32_t address = GetEditAddress();
    {
        const SuspensionScope suspended(*engine);
        for (int32_t z = 0; target >= 0 && z < instrument->GetZoneCount(); ++z)
            if (instrument->GetZone(z)->selected)
                engine->MoveZoneToGroup(address, z, target);
        RebuildAfterMoves();
        engine->RecordUndoStep(address, ZonesMovedToNewGroup, 0, 0);
    }
    NotifyAll();
}

// Makes one new group for each zone it moves: three selected zones in a group of five end up in
// three new groups, and the other two stay where they are.
void MapEditorModule::MoveZonesToOwnGroups(bool clone)
{
    Engine* engine = GetEngine();
    Instrument* instrument = EditedInstrument();
    const int32_t address = GetEditAddress();
    {
        const SuspensionScope suspended(*engine);
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
            const Zone& zone = *instrument->GetZone(z);
            // Fetched anew on each turn, because AddGroup may have changed the instrument's groups
            // since the last one.
            const Group* group = instrument->GetGroup(zone.groupIndex);
            // A zone alone in its group already has its own.
            if (!zone.selected || group == nullptr || group->zoneCount <= 1)
                continue;
            // A clone copies the active group, whichever group the zone itself comes from.
            const int32_t target = engine->AddGroup(address, clone ? instrument->activeGroupIdx : -1);
            if (target >= 0)
                engine->MoveZoneToGroup(address, z, target);
        }
        RebuildAfterMoves();
        engine->RecordUndoStep(address, ZonesMovedToNewGroup, 0, 0);
    }
    NotifyAll();
}

// One routine for four commands: remove chooses between clearing and creating fades, velocity
// between the velocity and the key direction. Only selected zones are touched.
void MapEditorModule::ApplyCrossfades(bool remove, bool velocity)
{
    Engine* engine = GetEngine();
    Instrument* instrument = EditedInstrument();
    const int32_t address = GetEditAddress();
    for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
        if (!instrument->GetZone(z)->selected)
            continue;
        if (remove)
            engine->ClearZoneFades(address, z, velocity);
        else
            engine->AutoCrossfadeZone(address, z, velocity, false);
    }
    // One step for the whole batch, so a single undo takes back the change to all the zones.
    engine->RecordUndoStep(address, ZonesModified, 0, 0);
    NotifyAll();
}

void MapEditorModule::MoveRootKeys(int32_t id)
{
    Engine* engine = GetEngine();
    Instrument* instrument = EditedInstrument();
    const int32_t address = GetEditAddress();
    for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
        const Zone& zone = *instrument->GetZone(z);
        if (!zone.selected)
            continue;
        // The default serves RootToLower. The center is rounded down by the integer division: keys
        // 60 to 71 give 60 + 11 / 2 = 65.
        int32_t root = zone.lowKey;
        if (id == RootToCenter)
            root = zone.lowKey + (zone.highKey - zone.lowKey) / 2;
        else if (id == RootToUpper)
            root = zone.highKey;
        engine->SetZoneRangeValue(address, z, RootKeyCode, float(root), false);
    }
    engine->RecordUndoStep(address, ZonesModified, 0, 0);
    NotifyAll();
}

void MapEditorModule::TogglePreferenceItem(int32_t id)
{
    Preferences& preferences = GetPreferences();
    // A reference to the preference itself, so the assignment below changes the stored setting and
    // not a copy.
    Preferences::Bool& flag = id == ShowSampleNames ? preferences.showSampleNames : preferences.autoMoveRootKey;
    const bool on = !flag;
    flag = on;
    // The menu's check mark is set from the same value as the preference, which keeps the two in
    // step; without a menu the preference still changes.
    if (OV::VGX::PopupMenu* menu = GetEditMenu())
        menu->SetItemFlags(menu->FindItemById(id), on ? Checked : Unchecked);
    // Sample names are drawn on the map, so that item needs a repaint; the root key item asks for
    // none.
    if (id == ShowSampleNames && GetMapArea() != nullptr)
        GetMapArea()->Invalidate(0);
}
