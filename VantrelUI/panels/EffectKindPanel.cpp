/*
 * Drives the controls of one effect kind from a table: realizing hooks them up to the panel,
 * refreshing fills them from the edited slot, and a committed change is written back through the
 * same table. Each of these paths runs the EffectPanel base first. Subclasses join in through
 * ShowsSlot, RefreshKind and OnKindControlChanged.
 */
#include "VantrelUI/panels/EffectKindPanel.h"

#include "VantrelUI/controls/ComboKnob.h"
#include "engine/core/LoadLock.h"
#include "engine/modules/EffectSlot.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Detail/ControlEvents.h"

bool ShowControl(OV::VGX::Control* control, bool shown)
{
    if (control == nullptr)
        return false;
    // Compared before SetVisible overwrites the old state; a change of the enabled state alone
    // does not count.
    const bool changed = control->IsVisible() != shown;
    control->SetVisible(shown);
    control->SetEnabled(shown);
    return changed;
}

EffectKindPanel::EffectKindPanel(int32_t effectType, const char* presetFolderName,
                                 std::span<const EffectControl> controls, int32_t presetButtonId)
    : EffectPanel(presetButtonId), effectType_(effectType), table_(controls)
{
    if (presetFolderName == nullptr)
        return;
    presetFolder = Path::ConstructFromText(String("effects"), true);
    presetFolder.Append(Path::ConstructFromText(String(presetFolderName), true));
}

void EffectKindPanel::Realize()
{
    // Sampled before the base call, after which the panel counts as realized and the table would
    // never be adopted.
    const bool first = !IsRealized();
    EffectPanel::Realize();
    if (!first)
        return;
    table_.Adopt(*this, [this](OV::VGX::Control& control) { Listen(control); }, true);
}

void EffectKindPanel::Refresh()
{
    EffectPanel::Refresh();
    if (IsRefreshPending())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    const EffectSlot* slot = FindEffectSlot();
    if (slot == nullptr || !ShowsSlot(*slot))
        return;
    table_.Refresh(*this);
    RefreshKind();
}

bool EffectKindPanel::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (EffectPanel::OnControlMessage(id, message, record))
        return true;
    if (message != OV::VGX::MessageCommitted)
        return false;
    // A refused write leaves the message unclaimed, and OnKindControlChanged runs only after a
    // successful one, so a kind's reaction can rely on the written value.
    if (!table_.Write(*this, id, record))
        return false;
    OnKindControlChanged(id);
    return true;
}

bool EffectKindPanel::ShowsSlot(const EffectSlot& slot) const { return slot.effectType == effectType_; }

OV::VGX::Control* EffectKindPanel::GetKindControl(int32_t id) const { return table_.Find(id); }

ComboKnob* EffectKindPanel::GetKnob(int32_t id) const { return dynamic_cast<ComboKnob*>(GetKindControl(id)); }
