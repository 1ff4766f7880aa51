// The wave editor's View, Snap and Command menus, what their items do, and
// the editing of the current zone's sample in the user's external wave
// editor.
#include "VantrelUI/panels/SampleEditorModule.h"

#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/panels/WaveFormForm.h"
#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/Zone.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Screen/CursorScope.h"
#include "platform/os/Shell.h"
#include "platform/rtas/ViewInputHooks.h"
#include "samples/core/Sample.h"
#include "uia/src/windows/NativeDisplay.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <optional>

namespace {

constexpr uint32_t Checked = 1, Unchecked = 2;
constexpr int32_t LoopEndUndo = 2, LoopsUndo = 12;
constexpr int32_t ShortSearch = 3200, LongSearch = 40000;
constexpr const char* NoZone = "<no zone selected>";

constexpr const char* DcWarning = "WARNING: DC removal is a destructive process and\nwill alter your sample data "
                                  "permanently.\n\nremove anyway?";
constexpr const char* NotEditable = "external editing is not possible for this sample";
constexpr const char* NoEditor = "you did not yet configure an external wave editor.\nyou can set an external wave "
                                 "editor in the options dialog";
constexpr const char* NotWritten = "Could not write temporary file!\nMaybe the file is in still use in the editor?";
constexpr const char* NotApplied = "The instrument was changed while the sample was being edited,\nso the edit was not "
                                   "applied. The edited file was kept at\n< ";
// The loader has asked about the file's fault already, when it knows one.
constexpr const char* NotLoaded = "The edited file could not be loaded back into the zone,\nso the edit was not "
                                  "applied. The edited file was kept at\n< ";
constexpr const char* NotTakenBack = "An error broke off the edit's return into the zone,\nso the edit was not "
                                     "applied. The edited file was kept at\n< ";

bool LoopInUse(const SampleLoop& loop)
{
    return loop.mode == SampleLoopOneShot || loop.mode == SampleLoopUntilEnd || loop.mode == SampleLoopUntilRelease;
}

const SampleLoop* CurrentLoop(const Zone& zone)
{
    return zone.selectedLoopIdx >= 0 && zone.selectedLoopIdx < Zone::LoopCount ? &zone.loops[zone.selectedLoopIdx]
                                                                               : nullptr;
}

bool CurrentLoopSustained(const Zone& zone)
{
    const SampleLoop* loop = CurrentLoop(zone);
    return loop != nullptr && loop->mode > 2;
}

OV::VGX::PopupMenu* Cleared(OV::VGX::ButtonMenu* button)
{
    if (button == nullptr)
        return nullptr;
    button->GetMenu().RemoveAllItems();
    return &button->GetMenu();
}

// Samples in a container, converted from another library (imported, not
// saved yet) or without a plain file of their own are never handed out.
bool ExternallyEditable(const Sample& sample)
{
    return sample.filePath.GetKind() == PathKind::FileSystem && sample.inContainer == 0 && sample.isVolatile == 0;
}

// One of the windows of this program, or the host's window that holds the
// editor's, has the keyboard focus: a window manager gives the focus to the
// top-level window the user clicked, which is the host's.
bool FocusIsOurs(window::Connection& connection)
{
    return OV::UIA::IsOursOrHoldsOurs(connection.GetFocus());
}

// The folder an external edit's copy was written into, with the copy;
// nothing when none was made.
void RemoveCopy(const Path& folder)
{
    if (folder.IsEmpty())
        return;
    DeleteFolderTree(folder, true);
    RemoveFolder(folder);
}

} // namespace

void SampleEditorModule::BuildViewMenu()
{
    OV::VGX::PopupMenu* menu = Cleared(GetMenuButton(ViewMenu));
    if (menu == nullptr)
        return;
    int32_t z = -1;
    const Zone* zone = CurrentZone(z);
    if (zone == nullptr) {
        menu->AppendItem(NoZone, nullptr, -1);
        return;
    }
    menu->AppendItem("go to sample start", nullptr, 0);
    menu->AppendItem("go to sample end", nullptr, 1);
    if (!CurrentLoopSustained(*zone))
        return;
    menu->AppendItem("go to loop start", nullptr, 2);
    menu->AppendItem("go to loop end", nullptr, 3);
    menu->AppendSeparator();
    const int32_t index = menu->AppendItem("loop edit mode", nullptr, 4);
    menu->SetItemFlags(index, EditedInstrument()->loopEditMode ? Checked : Unchecked);
}

void SampleEditorModule::BuildSnapMenu()
{
    OV::VGX::PopupMenu* menu = Cleared(GetMenuButton(SnapMenu));
    if (menu == nullptr)
        return;
    int32_t z = -1;
    const Zone* zone = CurrentZone(z);
    if (zone == nullptr) {
        menu->AppendItem(NoZone, nullptr, -1);
        return;
    }
    menu->SetItemFlags(menu->AppendItem("snap loop to zero crossing  ", nullptr, 5),
                       zone->snapMode == 1 ? Checked : Unchecked);
    menu->SetItemFlags(menu->AppendItem("snap loop to value crossing  ", nullptr, 6),
                       zone->snapMode == 2 ? Checked : Unchecked);
}

void SampleEditorModule::BuildCommandMenu()
{
    OV::VGX::PopupMenu* menu = Cleared(GetMenuButton(CommandMenu));
    if (menu == nullptr)
        return;
    int32_t z = -1;
    const Zone* zone = CurrentZone(z);
    if (zone == nullptr) {
        menu->AppendItem(NoZone, nullptr, -1);
        return;
    }
    if (CurrentLoop(*zone) != nullptr) {
        menu->AppendItem("find loop end (short)  ", nullptr, 7);
        menu->AppendItem("find loop end (long)  ", nullptr, 8);
        menu->AppendSeparator();
    }
    menu->AppendItem("restore loops from sample  ", nullptr, 9);
    menu->AppendItem("remove DC offset  ", nullptr, 10);
    const int32_t all = menu->AppendItem("to all selected zones  ", nullptr, AllZonesItem);
    auto* sub = new OV::VGX::PopupMenu;
    sub->AppendItem("copy current zone's loop settings  ", nullptr, 13);
    sub->AppendItem("restore loops from samples  ", nullptr, 14);
    sub->AppendItem("adjust loop ends - 1  ", nullptr, 15);
    sub->AppendItem("adjust loop ends + 1  ", nullptr, 16);
    sub->AppendSeparator();
    sub->AppendItem("DC removal  ", nullptr, 12);
    if (!menu->SetItemSubMenu(all, sub))
        delete sub;
}

void SampleEditorModule::RunViewCommand(int32_t id)
{
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    WaveFormForm* wave = GetWaveForm();
    if (zone == nullptr || wave == nullptr)
        return;
    if (id == 4) {
        Instrument* instrument = EditedInstrument();
        instrument->loopEditMode = !instrument->loopEditMode;
        Refresh();
        return;
    }
    int64_t position = 0;
    switch (id) {
    case 0:
        position = zone->sampleStart;
        break;
    case 1:
        position = int64_t(zone->sample->frameCount) + zone->sampleEnd;
        break;
    case 2:
    case 3:
        if (!CurrentLoopSustained(*zone))
            return;
        position = CurrentLoop(*zone)->loopStart + (id == 3 ? int64_t(CurrentLoop(*zone)->loopLength) : 0);
        break;
    default:
        return;
    }
    // The zoom and the rate factor divide and scale: ones that cannot leave
    // the view where it is.
    const int64_t perPixel = std::max(zone->zoomScaleX, 1);
    const double rate = zone->sample->fileFramesPerStoredFrame;
    if (!std::isfinite(rate) || rate <= 0.0)
        return;
    const int32_t width = waveArea_ != nullptr ? waveArea_->GetRect().Width() : 0;
    const double x = std::trunc(double(-position / perPixel) * rate + double(width / 2));
    const int32_t left = int32_t(std::clamp(x, double(INT32_MIN), 0.0));
    wave->SetScrollPosition(left, wave->GetScrollView().GetScrollPosition().y, false);
}

void SampleEditorModule::RunSnapCommand(int32_t id)
{
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    if (zone == nullptr || (id != 5 && id != 6))
        return;
    const int16_t mode = id == 5 ? 1 : 2;
    zone->snapMode = zone->snapMode == mode ? 0 : mode;
}

void SampleEditorModule::RunCommand(int32_t id)
{
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    if (zone == nullptr)
        return;
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    switch (id) {
    case 7:
    case 8: {
        const int32_t l = zone->selectedLoopIdx;
        if (!CurrentLoopSustained(*zone))
            return;
        const int32_t end = engine->SearchZoneLoop(address, z, true, true, l, id == 7 ? ShortSearch : LongSearch);
        if (end < 0)
            return;
        // The end found is kept as it is, whatever the zone snaps to.
        const int16_t snap = zone->snapMode;
        zone->snapMode = 0;
        engine->SetZoneLoopLength(address, z, l, end - zone->loops[l].loopStart, false, false);
        zone->snapMode = snap;
        engine->RecordUndoStep(address, LoopEndUndo, z, l);
        return;
    }
    case 9:
    case 14:
        if (id == 9)
            engine->ApplySampleFileLoops(address, -1, z);
        else
            engine->ApplySampleFileLoops(address, -1);
        break;
    case 15:
    case 16:
        engine->MoveZoneLoopEnds(address, -1, id == 15 ? -1 : 1);
        break;
    case 13: {
        Instrument* instrument = EditedInstrument();
        for (int32_t t = 0; t < instrument->GetZoneCount(); ++t) {
            const Zone& target = *instrument->GetZone(t);
            if (t == z || !target.selected)
                continue;
            for (int32_t g = 0; g < Zone::LoopCount; ++g) {
                SampleLoop copy = zone->loops[g];
                if (LoopInUse(target.loops[g])) {
                    copy.loopStart = target.loops[g].loopStart;
                    copy.loopLength = target.loops[g].loopLength;
                }
                engine->SetZoneLoop(address, t, g, copy);
            }
        }
        engine->RecordUndoStep(address, LoopsUndo, 0, 0);
        return;
    }
    case 10:
    case 12: {
        if (ShowMessageBox(DcWarning, MessageButtonsOkCancel | MessageIconInformation, 0) != MessageAnswerOk)
            return;
        CursorScope wait(CursorWait);
        // The engine suspends itself around the rewrite.
        if (id == 10)
            engine->RemoveZoneDcOffset(address, -1, z);
        else
            engine->RemoveZoneDcOffset(address, -1);
        return;
    }
    default:
        return;
    }
    engine->RecordUndoStep(address, LoopsUndo, 0, 0);
    AnnounceChange(true);
}

void SampleEditorModule::EditInExternalEditor()
{
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    if (zone == nullptr)
        return;
    Sample* sample = zone->sample;
    if (!ExternallyEditable(*sample)) {
        ShowMessageBox(NotEditable, MessageButtonsOk | MessageIconInformation, 0);
        return;
    }
    const Path editor = GetPreferences().GetWaveEditorPath();
    if (editor.IsEmpty()) {
        ShowMessageBox(NoEditor, MessageButtonsOk | MessageIconStop, 0);
        return;
    }
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    const int32_t slot = address / InstrumentRack::ProgramCount;
    const bool streamed = sample->streamed != 0;
    const Path original = sample->filePath;
    Path folder;
    Path file;
    // Given back on every way out, a throw included.
    std::optional<SuspensionScope> suspended;
    // Set as the editor is started: from then on the copy may hold the
    // user's work, and it is the only record of it until the zone has taken
    // it back.
    bool handedOut = false;
    bool applied = false;
    // Until the editor is started the copy holds only the sample's own data:
    // a throw removes its folder. After that a throw keeps the copy and
    // tells the user where it is. Removing the folder can throw, so it is no
    // scope guard's action.
    try {
        if (streamed) {
            // Edited in place: nothing may read the file meanwhile.
            suspended.emplace(*engine, slot);
            sample->CloseStreamFile();
            file = sample->filePath;
        } else {
            Path stem;
            stem.SetToTempFolder();
            if (CreateFreshFolder(stem, folder) != ResultOk) {
                ShowMessageBox(NotWritten, MessageButtonsOk | MessageIconStop, 0);
                return;
            }
            Path name = sample->filePath.GetFileNamePath().WithoutExtension();
            file = folder;
            if (!name.AppendExtension(String("wav"), 0) || !file.Append(name) ||
                engine->WriteZoneSampleWav(address, z, file, 0, zone->loops, false) != 0) {
                RemoveCopy(folder);
                ShowMessageBox(NotWritten, MessageButtonsOk | MessageIconStop, 0);
                return;
            }
        }
        {
            InputHooksAway away;
            RunExternalEditor(editor, file, handedOut);
        }
        const auto showUpdated = [this] {
            if (WaveFormForm* wave = GetWaveForm())
                wave->ShowUpdatedNotice(true);
        };
        if (streamed) {
            showUpdated();
            // The reload walks the slots' instruments, which a load on the
            // worker (a script's) may add and free: it takes the load lock, but
            // only now, not across the program's run. The lock comes before any
            // suspension, so the slot is let go and suspended again under it; a
            // note started between finds the file closed, and its stream's reads
            // fail as for a file gone.
            suspended.reset();
            std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
            {
                // Given back on every way out: a reload that throws must not
                // leave the slot silent.
                SuspensionScope reloading(*engine, slot);
                engine->ReloadZoneSample(file, address);
            }
            engine->RebuildZoneOverview(address, z);
        } else {
            // A load on another thread may have replaced the instrument while
            // the editor ran: the edit goes back only into a zone that still
            // plays the file it was made from. Otherwise, or when the edited
            // file does not load, the edited copy is the user's only record of
            // the work, so it stays where the user is told.
            bool sameFile = false;
            {
                std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
                const Instrument* instrument = engine->rack.GetInstrument(address);
                const Zone* now = instrument != nullptr ? instrument->GetZone(z) : nullptr;
                sameFile = now != nullptr && now->sample != nullptr && now->sample->filePath.Equals(original);
                if (sameFile) {
                    showUpdated();
                    applied = engine->ReplaceZoneSample(address, z, file, true, false) == 0;
                }
            }
            if (!applied) {
                const std::string text = std::string(sameFile ? NotLoaded : NotApplied) + file.ToNativeText() + " >";
                ShowMessageBox(text.c_str(), MessageButtonsOk | MessageIconExclamation, 0);
            }
        }
    } catch (...) {
        if (!handedOut) {
            RemoveCopy(folder);
        } else if (!folder.IsEmpty()) {
            // A second failure here (memory, again) must not hide the first.
            try {
                const std::string text = std::string(NotTakenBack) + file.ToNativeText() + " >";
                ShowMessageBox(text.c_str(), MessageButtonsOk | MessageIconExclamation, 0);
            } catch (...) {
            }
        }
        throw;
    }
    // Once the zone holds the edit its copy has done its work.
    if (applied)
        RemoveCopy(folder);
    Refresh();
}

void SampleEditorModule::RunExternalEditor(const Path& editor, const Path& file, bool& started)
{
    const std::string program = editor.ToNativeText(), argument = file.ToNativeText();
    std::future<bool> ended;
    // Nothing allocates between here and the program's start.
    started = true;
    if (!os::StartProgram(program.c_str(), argument.c_str(), ended))
        return;
    window::Connection* connection = OV::UIA::FindNativeConnection();
    if (connection == nullptr) {
        ended.wait();
        return;
    }
    // First the editor comes to the front, then the user comes back to one
    // of our windows; an editor that ends (or never started a window) ends
    // the wait as well.
    bool left = false;
    connection->RunModalLoop([&] {
        if (ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            return true;
        const bool ours = FocusIsOurs(*connection);
        left = left || !ours;
        return left && ours;
    });
}
