/*
 * Adds a type menu and a response graph to the table-driven knobs of a filter effect. The menu is
 * built once from TypeGroups; choosing an item writes the filter type parameter and posts a
 * notification, and Refresh selects the current type again. The graph is recomputed on Refresh,
 * and on a timer tick when the engine flagged a shape parameter. Derived panels say through
 * OwnsFilterType which types their knobs can show.
 */
#include "VantrelUI/panels/FilterPanel.h"

#include "VantrelUI/controls/GraphDisplay.h"
#include "effects/base/ModuleClassId.h"
#include "effects/base/ModuleNames.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/modules/EffectSlot.h"
#include "formats/elements/ModulePresetElement.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// The type menu's groups of filter types; a group's item chooses nothing.
struct TypeGroup {
    const char* text;
    const char* shortText;
    std::initializer_list<int32_t> types;
};

const TypeGroup TypeGroups[] = {
    {"Sampler Filters", "Sampler", {2, 3, 4, 6, 7, 8, 9, 10, 11, 12}},
    {"Synth Filters", "Synth", {16, 17, 19}},
    {"Effect Filters", "Effect", {13, 14, 15}},
    {"EQs", "EQs", {22, 23, 24}},
};

constexpr int32_t GroupItemId = -1;

// The type sits in the low byte, from which ChooseFilterType recovers it with & 0xFF.
int32_t FilterClassId(int32_t filterType) { return EffectClassId(EffectFilter) | filterType; }

} // namespace

double ResponseGraphLevel(double gain)
{
    // Gains within about 0.1% of unity snap to the exact middle, so a neutral response draws as a
    // flat line.
    if (gain > 0.999 && gain < 1.001)
        return 0.5;
    // Also keeps zero and negative gains away from the logarithm below, where HighestGain maps to
    // 1.0 and its square root to 0.75.
    if (gain < FilterPanel::LowestGain)
        return 0.0;
    return 0.5 + 0.5 * std::log(gain) / std::log(FilterPanel::HighestGain);
}

FilterPanel::FilterPanel(std::span<const EffectControl> knobs)
    : EffectKindPanel(EffectFilter, nullptr, knobs, FilterPresetButtonId)
{
}

bool FilterPanel::ShowsSlot(const EffectSlot& slot) const
{
    // The effect type is tested first, so filter.type is consulted only for a slot that holds a
    // filter.
    return slot.effectType == EffectFilter && OwnsFilterType(slot.filter.type);
}

bool FilterPanel::OnEvent(int32_t code, void* data)
{
    Engine* engine = GetEngine();
    if (code == OV::UIA::EventTimerTick && engine != nullptr) {
        const int32_t address = GetEditAddress();
        // One flagged parameter is enough, because the update recomputes the whole curve; hence
        // the break.
        for (int32_t parameter = FirstShapeParameter; parameter <= LastShapeParameter; ++parameter)
            if (engine->TestFlagBit(address, parameter)) {
                UpdateResponseGraph();
                break;
            }
    }
    return EffectKindPanel::OnEvent(code, data);
}

void FilterPanel::Realize()
{
    const bool first = !IsRealized();
    EffectKindPanel::Realize();
    if (!first)
        return;
    graph_ = dynamic_cast<GraphDisplay*>(FindControl(GraphId));
    if (graph_ != nullptr)
        graph_->focusable = false;
    typeMenu_ = Adopt<OV::VGX::ButtonMenu>(TypeMenuId);
    BuildTypeMenu();
}

void FilterPanel::BuildTypeMenu()
{
    if (typeMenu_ == nullptr)
        return;
    OV::VGX::PopupMenu& menu = typeMenu_->GetMenu();
    menu.RemoveAllItemsRecursive(false);
    for (const TypeGroup& group : TypeGroups) {
        const int32_t index = menu.AppendItem(group.text, group.shortText, GroupItemId);
        auto* sub = new OV::VGX::PopupMenu;
        menu.SetItemSubMenu(index, sub);
        for (int32_t type : group.types) {
            const int32_t id = FilterClassId(type);
            sub->AppendItem(GetModuleSubtypeName(id, false), GetModuleSubtypeName(id, true), id);
        }
    }
}

void FilterPanel::Refresh()
{
    EffectKindPanel::Refresh();
    if (IsRefreshPending())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    // Drawn before the slot is checked, so an empty slot still gets its neutral line.
    UpdateResponseGraph();
    const EffectSlot* slot = FindEffectSlot();
    if (typeMenu_ != nullptr && slot != nullptr && slot->effectType == EffectFilter) {
        typeMenu_->GetMenu().SelectItemById(FilterClassId(slot->filter.type));
        typeMenu_->UpdateCaption();
    }
}

bool FilterPanel::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (id == TypeMenuId && typeMenu_ != nullptr) {
        // Handled entirely here: other messages of this menu return false without reaching the
        // base class.
        if (message == OV::VGX::MessageCommitted)
            ChooseFilterType();
        return message == OV::VGX::MessageCommitted;
    }
    return EffectKindPanel::OnControlMessage(id, message, record);
}

void FilterPanel::ChooseFilterType()
{
    OV::VGX::PopupMenu* holder = typeMenu_->GetMenu().FindSelectionMenu();
    const OV::VGX::PopupMenuItem* item = holder != nullptr ? holder->GetItem(holder->GetSelectedIndex()) : nullptr;
    // Group headings carry GroupItemId, -1, and are rejected here along with a missing selection.
    if (item == nullptr || item->id < 0)
        return;
    SetParameter(FilterTypeParameter, ParameterValue::Integer(item->id & 0xFF));
    const int32_t address = GetEditAddress();
    // Output section addresses are replaced by -1: 8194 is notified as -1, instrument 3 as 3.
    const int16_t notified = int16_t(address < OutputSectionAddress ? address : -1);
    PostNotification(&notified, true);
}

void FilterPanel::UpdateResponseGraph()
{
    if (graph_ == nullptr)
        return;
    const std::span<float> samples = graph_->GetSamples();
    const size_t count = samples.size() / GraphDisplay::SamplesPerColumn;
    if (count == 0)
        return;
    // Where no filter runs the engine leaves the buffer alone: the middle
    // line then shows an unchanged signal.
    std::vector<double> gains(count, 1.0);
    if (Engine* engine = GetEngine())
        engine->GetFilterResponse(GetEditAddress(), GetModuleIndex(), GetModuleSlot(), int32_t(count), gains.data());
    // Each column ramps from the previous point's level to its own, so the
    // line joins the points.
    double previous = ResponseGraphLevel(gains[0]);
    for (size_t i = 0; i < count; ++i) {
        const double level = ResponseGraphLevel(gains[i]);
        // k stops short of the full step, so a column's own level appears as the first sample of
        // the next. With four samples, going from 0.5 to 0.7 gives 0.5, 0.55, 0.6 and 0.65. The
        // first column is flat, as previous starts at its own level.
        for (int32_t k = 0; k < GraphDisplay::SamplesPerColumn; ++k)
            samples[i * GraphDisplay::SamplesPerColumn + size_t(k)] =
                graph_->StoredValue(float(previous + (level - previous) * k / GraphDisplay::SamplesPerColumn));
        previous = level;
    }
    graph_->Invalidate(0);
}
