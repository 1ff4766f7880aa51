#include "VantrelUI/frame/instopts/InstPropertyPage.h"

#include "engine/core/Engine.h"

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

void InstPropertyPage::WriteProperty(int32_t id, int32_t value) const
{
    if (engine_ != nullptr)
        engine_->SetParameter(address_, id, ValueForm::Native, std::bit_cast<float>(value), -1, -1, 0, false, false);
}
