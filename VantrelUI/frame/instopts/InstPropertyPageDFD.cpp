#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/instopts/InstPropertyPage.h"
#include "VantrelUI/frame/options/OptDFDContentForms.h"
#include "VantrelUI/frame/options/OptDFDForm.h"
#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Instrument.h"
#include "gp/src/Screen/CursorScope.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"

#include <mutex>

namespace {

// Sizes between two steps show at the step below.
constexpr int32_t PreloadStep = 6144;
// The labels that go with the selector when the global size rules.
constexpr int32_t SelectorLabel = 20, ExpertNote1 = 27, ExpertNote2 = 28;

} // namespace

void InstPropertyPageDFD::RealizePage()
{
    Listen({PreloadSelector});
    if (GetPreferences().overrideInstDFD) {
        HideControls({PreloadSelector});
        for (int32_t id : {SelectorLabel, ExpertNote1, ExpertNote2})
            if (OV::VGX::Control* control = FindControl(id))
                control->SetVisible(false);
    } else if (OV::VGX::Control* note = FindControl(GlobalNote)) {
        note->SetVisible(false);
    }
}

void InstPropertyPageDFD::Refresh()
{
    const Instrument* instrument = GetInstrument();
    if (instrument == nullptr)
        return;
    if (auto* selector = Find<OV::VGX::SelectorControl>(PreloadSelector))
        selector->SetValue(PreloadPosition(instrument->dfdChannelPreloadSize / PreloadStep * PreloadStep));
    ShowSize();
}

void InstPropertyPageDFD::ShowSize()
{
    const Preferences& preferences = GetPreferences();
    const Instrument* instrument = GetInstrument();
    auto* label = Find<OV::VGX::LabelControl>(SizeLabel);
    if (label == nullptr || instrument == nullptr)
        return;
    label->SetTextString(ByteSizeText(preferences.overrideInstDFD ? preferences.overrideInstPreloadSize.load()
                                                                  : instrument->dfdChannelPreloadSize));
}

bool InstPropertyPageDFD::OnControlMessage(int32_t id, int32_t message, void* data)
{
    OnUserChange(id, message, data);
    return true;
}

void InstPropertyPageDFD::OnUserChange(int32_t id, int32_t message, void* data)
{
    auto* selector = Find<OV::VGX::SelectorControl>(PreloadSelector);
    Engine* engine = GetEngine();
    if (id != PreloadSelector || selector == nullptr || engine == nullptr)
        return;
    // The size shown is the one written, and the samples reloaded are
    // those of the instrument it was written into.
    const std::unique_lock<std::recursive_mutex> loading = LockLoadsForWrite();
    if (!loading.owns_lock())
        return;
    engine->SetInstrumentPreloadSize(GetAddress(), PreloadSizeAt(selector->GetValue()));
    ShowSize();
    if (IsLeftButtonRelease(message, data))
        ReloadSamples();
}

void InstPropertyPageDFD::ReloadSamples()
{
    Engine* engine = GetEngine();
    const int32_t slot = GetAddress() / InstrumentRack::ProgramCount;
    // The reload walks every slot's instruments, which a load on the worker
    // (a script's) may add and free meanwhile: the write's lock is held.
    CursorScope wait(CursorWait);
    SuspensionScope suspended(*engine, slot);
    engine->ReloadZoneSample(Path(), GetAddress());
}
