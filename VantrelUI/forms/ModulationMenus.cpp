// The menus from which the editor adds modulation to a group. They only
// offer choices; the control or panel that owns a menu turns the chosen id
// into an editing operation.
#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/ModulationMenus.h"
#include "VantrelUI/forms/ModulationTargetNames.h"

#include "effects/base/ModuleClassId.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <string>

namespace {

struct SourceItem {
    const char* text;
    int32_t id;
};

// Source 5 is never offered.
constexpr SourceItem ExternalSources[] = {
    {"pitch bend", ExtModSourcePitchBend},
    {"poly. aftertouch", ExtModSourcePolyAfterTouch},
    {"mono. aftertouch", ExtModSourceMonoAfterTouch},
    {"midi CC", ExtModSourceMidiCC},
    {"key position", ExtModSourceKeyPos},
    {"velocity", ExtModSourceVelocity},
    {"rls. velocity", ExtModSourceReleaseVelocity},
    {"rls. trig. counter", ExtModSourceRlsTrigCounter},
};

// Triangle is offered before rectangle although its waveform number is the
// higher one.
constexpr SourceItem Lfos[] = {
    {"sine", IntModClassId(IntModLfo, 0)},     {"triangle", IntModClassId(IntModLfo, 2)},
    {"rectangle", IntModClassId(IntModLfo, 1)}, {"sawtooth", IntModClassId(IntModLfo, 3)},
    {"random", IntModClassId(IntModLfo, 4)},   {"multi", IntModClassId(IntModLfo, 5)},
};

constexpr SourceItem Envelopes[] = {
    {"ahdsr", IntModClassId(IntModEnvelope, EnvelopeAhdsr)},
    {"flexible envelope", IntModClassId(IntModEnvelope, EnvelopeFlexible)},
    {"dbd", IntModClassId(IntModEnvelope, EnvelopeDbd)},
};

constexpr SourceItem Others[] = {
    {"32x step modulator", IntModClassId(IntModStepModulator, 0)},
    {"envelope follower", IntModClassId(IntModEnvelopeFollower, 0)},
    {"glide", IntModClassId(IntModGlide, 0)},
};

// A new sub-menu under a new group item of the menu.
OV::VGX::PopupMenu* AppendGroupItem(OV::VGX::PopupMenu* menu, const char* text)
{
    const int32_t index = menu->AppendItem(text, nullptr, ModulationGroupItemId);
    auto* sub = new OV::VGX::PopupMenu;
    menu->SetItemSubMenu(index, sub);
    return sub;
}

template <typename Items>
void AppendItems(OV::VGX::PopupMenu* menu, const Items& items)
{
    for (const SourceItem& item : items)
        menu->AppendItem(item.text, nullptr, item.id);
}

// "name [-> target & others]": the first target's name, whether or not
// that target is the one that makes the modulator count.
std::string DescribeModulator(const IntMod& modulator)
{
    std::string text = modulator.name.Text() != nullptr ? modulator.name.Text() : "";
    text += " [-> ";
    if (const char* target = GetModulationTargetName(modulator.targets[0].target))
        text += target;
    if (modulator.targetCount >= 2)
        text += " & others";
    return text + "]";
}

} // namespace

void FormController::FillExternalSourceMenu(OV::VGX::PopupMenu* menu)
{
    if (menu == nullptr)
        return;
    menu->RemoveAllItems();
    AppendItems(menu, ExternalSources);
}

void FormController::FillModulationSourceMenu(OV::VGX::PopupMenu* menu)
{
    if (menu == nullptr)
        return;
    menu->RemoveAllItemsRecursive(true);
    FillExternalSourceMenu(AppendGroupItem(menu, "External Sources"));
    AppendItems(AppendGroupItem(menu, "LFOs"), Lfos);
    AppendItems(AppendGroupItem(menu, "Envelopes"), Envelopes);
    AppendItems(AppendGroupItem(menu, "Others"), Others);

    // Without the group the owners assume, nothing exists to offer.
    Engine* engine = GetEngine();
    const Instrument* instrument = engine != nullptr ? engine->rack.GetInstrument(GetEditAddress()) : nullptr;
    const Group* group = instrument != nullptr ? instrument->GetGroup(GetModuleIndex()) : nullptr;
    if (group == nullptr)
        return;
    OV::VGX::PopupMenu* existing = nullptr;
    for (int32_t slot = 0; slot < Group::IntModCount; ++slot) {
        const IntMod* modulator = group->intMods[slot];
        if (modulator == nullptr || !modulator->IsUsed())
            continue;
        if (existing == nullptr)
            existing = AppendGroupItem(menu, "Existing");
        existing->AppendItem(DescribeModulator(*modulator).c_str(), nullptr, ExistingModulatorId(slot));
    }
}
