/*
 * Gives the option pages their way to the instrument: it is looked up by address on each use, and
 * a property is written only under a load lock that is refused once the instrument noted in shown_
 * has been replaced. ShowInstrument renews that note and reloads the page; the timer tick runs it
 * again after a refusal.
 */
#include "VantrelUI/frame/instopts/InstPropertyPage.h"

#include "engine/core/Engine.h"
#include "uia/src/windows/EventCodes.h"

#include <bit>

Instrument* InstPropertyPage::GetInstrument() const
{
    if (engine_ == nullptr || address_ < 0 || address_ >= InstrumentRack::AddressLimit)
        return nullptr;
    return engine_->GetRack().GetInstrument(address_);
}

ParameterValue InstPropertyPage::ReadProperty(int32_t id) const
{
    if (engine_ == nullptr)
        return ParameterValue::Integer(0);
    return engine_->GetParameter(address_, id, ValueForm::Native, -1, -1, 0);
}

void InstPropertyPage::WriteProperty(int32_t id, int32_t value)
{
    const std::unique_lock<std::recursive_mutex> loading = LockLoadsForWrite();
    // The call takes a float, so the integer travels as its bit pattern: -12 goes in as the bits
    // 0xFFFFFFF4, not as -12.0f.
    if (loading.owns_lock())
        engine_->SetParameter(address_, id, ValueForm::Native, std::bit_cast<float>(value), -1, -1, 0, false, false);
}

void InstPropertyPage::ShowInstrument()
{
    if (engine_ != nullptr)
        shown_.Note(*engine_, address_);
    Refresh();
}

bool InstPropertyPage::OnEvent(int32_t code, void* data)
{
    const bool handled = OptionPage::OnEvent(code, data);
    if (code == OV::UIA::EventTimerTick)
        shown_.CatchUpOnTick(engine_, [this] { ShowInstrument(); });
    return handled;
}

std::unique_lock<std::recursive_mutex> InstPropertyPage::LockLoadsForWrite()
{
    return shown_.LockLoadsForWrite(engine_, address_);
}
