// The slot views' work on a bank: its current program shown and watched,
// the program table switched, and the neighbouring programs stepped to.
#include "VantrelUI/rack/RackSlotPanel.h"

#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"

namespace {

constexpr int32_t ValueChanged = 100001;
// No slot's current program: the name readout skipped its turn, and the
// next tick's watch shows the program again.
constexpr int32_t ProgramNotShown = -2;

} // namespace

int32_t RackSlotPanel::OccupiedCurrentProgram()
{
    Engine* engine = GetEngine();
    if (editAddress < 0 || engine == nullptr)
        return -1;
    // A slot that holds one instrument answers -1: its address would be
    // the last program of the slot before.
    const int32_t program = engine->GetActiveSlotProgram(Slot());
    if (program < 0 || program >= InstrumentRack::ProgramCount)
        return -1;
    return engine->HasInstrument(Slot() * InstrumentRack::ProgramCount + program) ? program : -1;
}

void RackSlotPanel::ShowBankProgram(OV::VGX::LabelControl* number, OV::VGX::TextEditControl* name)
{
    Engine* engine = GetEngine();
    if (editAddress < 0 || engine == nullptr)
        return;
    currentProgram = engine->GetActiveSlotProgram(Slot());
    String text;
    if (number != nullptr) {
        text.Format("%03d", currentProgram + 1);
        number->SetText(text.Text());
    }
    if (name == nullptr)
        return;
    // A readout: while a load on another thread holds the lock (it may
    // free the instrument named), the name waits for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(engine);
    if (LoadHeld(loading)) {
        currentProgram = ProgramNotShown;
        return;
    }
    const int32_t program = OccupiedCurrentProgram();
    if (program < 0) {
        name->SetText("-");
        return;
    }
    const String held = engine->GetInstrumentName(Slot() * InstrumentRack::ProgramCount + program);
    name->SetText(held.Text() != nullptr ? held.Text() : "");
}

void RackSlotPanel::WatchBankProgram()
{
    Engine* engine = GetEngine();
    if (editAddress < 0 || engine == nullptr)
        return;
    const int32_t program = engine->GetActiveSlotProgram(Slot());
    if (program == currentProgram)
        return;
    currentProgram = program;
    PostNotification(nullptr, true);
}

void RackSlotPanel::OnBankControlEvent(int32_t id, int32_t message)
{
    Engine* engine = GetEngine();
    if (message != ValueChanged || editAddress < 0 || engine == nullptr)
        return;
    const int32_t slot = Slot();
    if (id == TableSwitch) {
        if (InstrumentSlot* holder = engine->rack.GetSlot(slot)) {
            holder->tableOpen = edit_ != nullptr && edit_->GetState() > 0;
            PostNotification(&MultiAddress, false);
        }
        return;
    }
    if (id != NextSwitch && id != PreviousSwitch)
        return;
    const int32_t current = engine->GetActiveSlotProgram(slot);
    if (current < 0)
        return;
    const int32_t step = id == NextSwitch ? 1 : -1;
    for (int32_t program = current + step; program >= 0 && program < InstrumentRack::ProgramCount; program += step)
        if (engine->HasInstrument(slot * InstrumentRack::ProgramCount + program)) {
            engine->SetSlotProgram(slot, int16_t(program));
            PostNotification(nullptr, true);
            return;
        }
}
