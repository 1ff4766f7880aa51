// Files dropped on a program number of the bank table, from another
// program or from the browser: instrument patches load into the program
// dropped on and the ones after it, one program each, as the rack loads
// several files into consecutive slots (those past the bank's last program
// are left out); audio files alone build one new instrument there from all
// of them. A program whose instrument has undo steps is replaced only after
// the user said Yes.
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/rack/DroppedFiles.h"
#include "VantrelUI/rack/InstTableSubForm.h"
#include "VantrelUI/rack/RackSlotPanel.h"
#include "engine/core/Engine.h"
#include "engine/model/InstrumentRack.h"
#include "formats/PatchFileLoading.h"

namespace {

bool Loaded(int32_t result) { return result == PatchLoaded; }

} // namespace

bool InstTableSubForm::HandleDrop(const OV::UIA::DragEvent& drag, bool perform)
{
    if (dropCell_ < 0)
        return false;
    DroppedFiles found;
    if (!CollectDroppedFiles(drag, DropTarget::Program, perform, found))
        return false;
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
