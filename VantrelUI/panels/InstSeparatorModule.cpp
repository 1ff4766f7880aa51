/*
 * Ties the switch of a separator bar to one of three visibility flags in the edited instrument.
 * Realize chooses the section from the form's resource id and finds the switch. After that Refresh
 * copies the flag to the switch, and OnControlMessage copies the switch to the flag and posts a
 * notification. Both look the instrument up again under the load lock instead of keeping a pointer
 * to it, and while the section is still 0 neither touches flag or switch.
 */
#include "VantrelUI/panels/InstSeparatorModule.h"

#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Instrument.h"
#include "vgx/src/Controls/SwitchControl.h"

namespace {

constexpr int32_t ValueChanged = 100001;

} // namespace

void InstSeparatorModule::Realize()
{
    ModulePanel::Realize();
    // The base runs on every call; the part below runs once, so the switch gets this listener a
    // single time.
    if (realized_)
        return;
    realized_ = true;
    switch (GetResourceId()) {
    case InsertForm:
        section_ = 1;
        break;
    case SendForm:
        section_ = 2;
        break;
    case ModulatorForm:
        section_ = 3;
        break;
    default:
        break;
    }
    // A form with another id leaves the section 0 and panelMode as it was.
    if (section_ != 0)
        panelMode = section_;
    switch_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(Switch));
    if (switch_ != nullptr) {
        switch_->AddListener(this);
        switch_->focusable = false;
    }
}

Instrument* InstSeparatorModule::EditedInstrument()
{
    const int32_t address = GetEditAddress();
    Engine* engine = GetEngine();
    return address >= 0 && engine != nullptr ? engine->rack.GetInstrument(address) : nullptr;
}

bool* InstSeparatorModule::SectionFlag(Instrument& instrument) const
{
    switch (section_) {
    case 1:
        return &instrument.ifxVisible;
    case 2:
        return &instrument.sfxVisible;
    case 3:
        return &instrument.modVisible;
    default:
        return nullptr;
    }
}

void InstSeparatorModule::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // A readout: while a load on another thread holds the lock (it may
    // free the instrument), the switch skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    Instrument* instrument = EditedInstrument();
    const bool* flag = instrument != nullptr ? SectionFlag(*instrument) : nullptr;
    if (flag != nullptr && switch_ != nullptr)
        switch_->SetValue(*flag ? 1 : 0);
}

bool InstSeparatorModule::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (id != Switch || message != ValueChanged || switch_ == nullptr)
        return false;
    // Taken before the lookup, so that the instrument cannot be freed between finding it and
    // writing its flag. A click waits here, because unlike a refresh it has no next tick to make
    // up for it.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
    Instrument* instrument = EditedInstrument();
    bool* flag = instrument != nullptr ? SectionFlag(*instrument) : nullptr;
    if (flag == nullptr)
        return false;
    *flag = switch_->GetState() > 0;
    const int16_t address = int16_t(GetEditAddress());
    PostNotification(&address, false);
    return true;
}
