/*
 * Runs the page around the streaming settings: it chooses which content form the area shows and
 * handles the preload override itself. RealizePage shows the stored preferences and falls back to
 * the disabled form when streaming is not ready. On a change the preference is stored first and
 * the engines are told afterwards, by a reallocation for the mode and by a sample reload for the
 * preload settings.
 */
#include "VantrelUI/frame/options/OptDFDForm.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/options/OptDFDContentForms.h"
#include "engine/core/DfdBinding.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"

#include <cmath>

namespace {

constexpr int32_t PreloadStep = 6144, PreloadSpan = 39;

bool StreamingAvailable() { return DfdBinding::Get().IsReady(); }

} // namespace

int32_t PreloadSizeAt(float position)
{
    // The added 1 makes one step the smallest size. Position 0.5 gives 0.5 * 39 + 1 = 20.5, cut to
    // 20 steps, or 122880 bytes.
    return int32_t(std::trunc(double(position) * PreloadSpan + 1.0)) * PreloadStep;
}

// Gives the position where a step begins: 122880 bytes are 20 steps, so (20 - 1) / 39, about
// 0.487.
float PreloadPosition(int32_t bytes) { return float((double(bytes) / PreloadStep - 1.0) / PreloadSpan); }

void OptDFDForm::RealizePage()
{
    Listen({OverridePreload, PreloadSelector, ExpertMode});
    const Preferences& preferences = GetPreferences();
    ShowSwitch(ExpertMode, !preferences.dfdEasyMode);
    ShowContent(!preferences.dfdEasyMode);
    ShowSwitch(OverridePreload, preferences.overrideInstDFD);
    SyncPreloadSelector();
    // ShowContent has done nothing in this case, so the area gets its form here, and the mode
    // switch with its texts is hidden.
    if (!StreamingAvailable()) {
        if (auto* area = Find<OptDFDContentSubFormControl>(ContentArea)) {
            area->SetFormClassName("OptDFDContentSubFormDisabled");
            area->SetFormId(DisabledFormId);
        }
        HideControls({ExpertMode, ExpertLabel, ExpertText});
    }
}

void OptDFDForm::ShowContent(bool expert)
{
    if (!StreamingAvailable())
        return;
    if (auto* area = Find<OptDFDContentSubFormControl>(ContentArea)) {
        // The class name and the form id belong together and must be changed as a pair.
        area->SetFormClassName(expert ? "OptDFDContentSubFormExpert" : "OptDFDContentSubFormEasy");
        area->SetFormId(expert ? ExpertFormId : EasyFormId);
    }
}

void OptDFDForm::SyncPreloadSelector()
{
    if (auto* selector = Find<OV::VGX::SelectorControl>(PreloadSelector))
        selector->SetValue(PreloadPosition(GetPreferences().overrideInstPreloadSize));
    // Runs even when the selector is missing, since the label takes its size from the preference.
    UpdatePreloadLabel();
}

void OptDFDForm::UpdatePreloadLabel()
{
    if (auto* label = Find<OV::VGX::LabelControl>(PreloadLabel))
        label->SetTextString(ByteSizeText(GetPreferences().overrideInstPreloadSize));
}

bool OptDFDForm::OnControlMessage(int32_t id, int32_t message, void* data)
{
    // Message and data are passed on unchanged, because the preload case needs them to tell a
    // button release from a drag step.
    OnUserChange(id, message, data);
    return true;
}

void OptDFDForm::OnUserChange(int32_t id, int32_t message, void* data)
{
    Preferences& preferences = GetPreferences();
    switch (id) {
    case ExpertMode: {
        const bool easy = !IsSwitchOn(ExpertMode);
        // Compared before the preference is overwritten. Notifications that leave the mode as it
        // was also arrive here, and they must not cost a reallocation.
        const bool changed = easy != preferences.dfdEasyMode;
        preferences.dfdEasyMode = easy;
        ShowContent(!easy);
        if (changed)
            ReconfigureStreamingEngines();
        break;
    }
    case OverridePreload:
        preferences.overrideInstDFD = IsSwitchOn(OverridePreload);
        DfdBinding::Get().ReloadClientSamples();
        break;
    case PreloadSelector:
        if (auto* selector = Find<OV::VGX::SelectorControl>(PreloadSelector))
            preferences.overrideInstPreloadSize = PreloadSizeAt(selector->GetValue());
        UpdatePreloadLabel();
        // While the override is off, a new size is just stored and shown; the samples are reloaded
        // when the switch is turned on.
        if (preferences.overrideInstDFD && IsLeftButtonRelease(message, data))
            DfdBinding::Get().ReloadClientSamples();
        break;
    default:
        break;
    }
}
