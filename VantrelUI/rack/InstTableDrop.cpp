// Files dropped on a program number of the bank table, from another
// program or from the browser: instrument patches load into the program
// dropped on and the ones after it, one program each, as the rack loads
// several files into consecutive slots (those past the bank's last program
// are left out); audio files alone build one new instrument there from all
// of them. A program whose instrument has undo steps is replaced only after
// the user said Yes.
#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/forms/EditorFileGroups.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/rack/InstTableSubForm.h"
#include "VantrelUI/rack/RackSlotPanel.h"
#include "engine/core/Engine.h"
#include "engine/model/InstrumentRack.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Paths/FileList.h"
#include "uia/src/windows/DragDrop.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The browser's kinds of the items a table takes.
constexpr int16_t FirstSampleKind = 2, LastSampleKind = 6;
constexpr int16_t FirstPatchKind = 9, LastPatchKind = 37;

// The editor's path of a file dropped by another program, whose text is
// in the base library's backslash style.
Path EditorPath(const OV::GP::Path& dropped)
{
    std::string text = dropped.Text();
    std::replace(text.begin(), text.end(), '\\', '/');
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

// What a drop brings: patch files, and the sample files taken when it
// brings no patch.
struct DroppedFiles {
    std::vector<Path> patches;
    std::vector<Path> samples;
};

// Up to the first file the table takes when only asked.
bool CollectShellFiles(const OV::GP::FileList& files, bool all, DroppedFiles& found)
{
    OV::GP::Path file;
    size_t position = 0;
    if (OV::GP::FileTypeFilter* instruments = GetInstrumentFileGroup())
        while (files.FindNextOfType(instruments, position, file) != 0) {
            found.patches.push_back(EditorPath(file));
            if (!all)
                return true;
        }
    position = 0;
    while (files.FindNextOfType(OV::GP::GetFileTypeFilter(1), position, file) != 0) {
        found.samples.push_back(EditorPath(file));
        if (!all)
            return true;
    }
    return !found.patches.empty() || !found.samples.empty();
}

bool CollectBrowserItems(const BrowserDragItems& items, bool all, DroppedFiles& found)
{
    for (const BrowserDragItem& item : items) {
        if (item.kind >= FirstPatchKind && item.kind <= LastPatchKind)
            found.patches.push_back(item.path);
        else if (item.kind >= FirstSampleKind && item.kind <= LastSampleKind)
            found.samples.push_back(item.path);
        else
            continue;
        if (!all)
            return true;
        // A place inside a foreign sample library is converted on its own.
        if (found.patches.empty() && found.samples.size() == 1 &&
            found.samples.front().GetKind() == PathKind::ConverterLocation)
            break;
    }
    return !found.patches.empty() || !found.samples.empty();
}

bool Loaded(int32_t result) { return result == PatchLoaded; }

} // namespace

bool InstTableSubForm::HandleDrop(const OV::UIA::DragEvent& drag, bool perform)
{
    if (drag.data == nullptr || dropCell_ < 0)
        return false;
    DroppedFiles found;
    if (drag.format == OV::UIA::ShellFileFormat) {
        if (!CollectShellFiles(*static_cast<const OV::GP::FileList*>(drag.data), perform, found))
            return false;
    } else if (drag.format == GetFileDragFormat() && drag.format != 0) {
        if (!CollectBrowserItems(*static_cast<const BrowserDragItems*>(drag.data), perform, found))
            return false;
    } else {
        return false;
    }
    if (!perform)
        return true;

    Engine* engine = GetEngine();
    const int32_t slot = Slot();
    if (engine == nullptr || slot < 0)
        return true;
    const int32_t base = slot * InstrumentRack::ProgramCount;
    bool changed = false;
    if (!found.patches.empty()) {
        // One program each, from the one dropped on; those past the bank's
        // last program are not loaded.
        // A program kept at the question or a file that failed to load
        // costs only its own program; a load the user aborted ends the drop.
        GuiContextOwner* owner = host_->GetContext() != nullptr ? host_->GetContext()->GetOwner() : nullptr;
        int32_t program = dropCell_;
        for (const Path& patch : found.patches) {
            if (program >= ProgramCount)
                break;
            if (host_->ConfirmReplace(slot, program)) {
                if (owner != nullptr)
                    owner->ClearLoadCancel();
                changed = Loaded(engine->LoadPatch(base + program, false, patch, false)) || changed;
                if (owner != nullptr && owner->IsLoadCancelled())
                    break;
            }
            ++program;
        }
    } else if (host_->ConfirmReplace(slot, dropCell_)) {
        changed = engine->CreateInstrumentFromSamples(base + dropCell_, found.samples) == 0;
    }
    if (changed)
        NotifyHost();
    return true;
}
