#include "VantrelUI/rack/InstAuxLevelsModule.h"

#include "VantrelUI/controls/ComboFader.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/InstrumentRack.h"
#include "vgx/src/Controls/LabelControl.h"

#include <string>

void InstAuxLevelsModule::Realize()
{
    ModulePanel::Realize();
    if (realized_)
        return;
    realized_ = true;
    for (int32_t j = 0; j < SendCount; ++j) {
        faders_[j] = dynamic_cast<ComboFader*>(FindControl(FirstSendFader + j));
        if (faders_[j] != nullptr) {
            faders_[j]->AddListener(this);
            faders_[j]->focusable = false;
            faders_[j]->controller = this;
        }
        names_[j] = dynamic_cast<OV::VGX::LabelControl*>(FindControl(FirstNameLabel + j));
        if (names_[j] != nullptr)
            names_[j]->focusable = false;
    }
}

bool InstAuxLevelsModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (message == 100001 && id >= FirstSendFader && id < FirstSendFader + SendCount && record != nullptr)
        OnComboFaderEvent(*static_cast<const ComboFaderEvent*>(record));
    return false;
}

void InstAuxLevelsModule::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // The buses are named by the outputs, which a multi load on another
    // thread writes anew: while it holds the lock the row skips its turn
    // for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    std::string names[SendCount] = {UnservedName, UnservedName, UnservedName, UnservedName};
    if (Engine* engine = GetEngine())
        for (const EngineOutputChannel& output : engine->rack.outputs)
            // Several outputs on one aux bus: the last one names it.
            if (output.numChannels > 0 && output.auxIdx >= 0 && output.auxIdx < SendCount)
                names[output.auxIdx] = output.name.Text() != nullptr ? output.name.Text() : "";
    for (int32_t j = 0; j < SendCount; ++j) {
        if (faders_[j] != nullptr)
            UpdateComboKnobValue(faders_[j]);
        if (names_[j] != nullptr)
            names_[j]->SetText(names[j].c_str());
    }
}
