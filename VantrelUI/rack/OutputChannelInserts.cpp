// The insert rows of a channel strip: the effect menu they offer, and how a
// slot shows its effect (pictures, font and a caption that fits).
#include "VantrelUI/rack/OutputChannel.h"

#include "effects/base/ModuleClassId.h"
#include "effects/base/ModuleNames.h"
#include "engine/core/Engine.h"
#include "engine/model/InstrumentRack.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <cstring>
#include <string>

namespace {

constexpr int32_t EmptyId = -1;

// The effects an output offers, in menu order; the surround panner, the
// send levels and the gainer are not among them.
constexpr int32_t OfferedTypes[] = {2, 3, 4, 6, 8, 9, 10, 14, 15, 16, 17, 18, 19};
// Filters are offered one by one in a sub-menu, which is why their type, 7, is left out of the
// list of types above.
constexpr int32_t OfferedFilters[] = {2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 22, 23, 24};

// A missing long name becomes an empty one, since a std::string must not be built from null.
void AppendModule(OV::VGX::PopupMenu* menu, int32_t classId, const char* longName, const char* shortName)
{
    const std::string text = std::string(longName != nullptr ? longName : "") + "  ";
    menu->AppendItem(text.c_str(), shortName, classId);
}

} // namespace

void FillInsertEffectMenu(OV::VGX::PopupMenu* menu)
{
    if (menu == nullptr)
        return;
    // Clears the menu first, so filling it again does not double the entries.
    menu->RemoveAllItemsRecursive(false);
    // This must stay the first entry: SlotIsEmpty recognises it by index 0, because the "filters"
    // entry further down carries the same id.
    menu->AppendItem("Empty", nullptr, EmptyId);
    menu->AppendSeparator();
    for (int32_t type : OfferedTypes) {
        const int32_t id = EffectClassId(type);
        AppendModule(menu, id, GetModuleTypeName(id, false), GetModuleTypeName(id, true));
    }
    auto* filters = new OV::VGX::PopupMenu;
    for (int32_t subtype : OfferedFilters) {
        const int32_t id = EffectClassId(EffectFilter, subtype);
        AppendModule(filters, id, GetModuleSubtypeName(id, false), GetModuleSubtypeName(id, true));
    }
    // The returned index, not the id, ties the sub-menu to its entry.
    const int32_t index = menu->AppendItem("filters", nullptr, EmptyId);
    menu->SetItemSubMenu(index, filters);
}

// The selection may sit in the main menu or in the filters' sub-menu. The index counts within the
// menu that holds it, so both must come from the same menu object.
const OV::VGX::PopupMenuItem* OutputChannel::SelectedItem(int32_t slot)
{
    OV::VGX::PopupMenu* menu = slotMenus_[slot] != nullptr ? slotMenus_[slot]->GetMenu().FindSelectionMenu() : nullptr;
    return menu != nullptr ? menu->GetItem(menu->GetSelectedIndex()) : nullptr;
}

bool OutputChannel::SlotIsEmpty(int32_t slot)
{
    return slotMenus_[slot] != nullptr && slotMenus_[slot]->GetMenu().GetSelectedIndex() == 0;
}

// Measures the item's short text, not the caption now on the switch, so the answer stays the same
// after the caption has been shortened. A switch 50 wide with insets of 4 on each side has room
// for 42: a text of 42 fits, one of 43 does not.
bool OutputChannel::CaptionOverflows(int32_t slot)
{
    OV::VGX::SwitchControl* control = slotSwitches_[slot];
    const OV::VGX::PopupMenuItem* item = SelectedItem(slot);
    OV::VGX::Font* font = control != nullptr ? control->GetFont() : nullptr;
    if (font == nullptr || item == nullptr)
        return false;
    const int32_t space = control->GetRect().Width() - control->GetLeftInset() - control->GetRightInset();
    return font->GetTextWidth(item->shortText.c_str(), int32_t(item->shortText.size())) > space;
}

// For each slot the menu selection and the font are set before the caption, because
// UpdateSlotCaption reads the selected item and measures it in the switch's current font.
void OutputChannel::UpdateInsertSlots()
{
    Engine* engine = GetEngine();
    if (engine == nullptr || channel < 0 || channel >= InstrumentRack::OutputCount)
        return;
    const EngineOutputChannel& output = engine->rack.outputs[channel];
    const bool aux = IsAuxChannel();
    for (int32_t i = 0; i < SlotCount; ++i) {
        OV::VGX::SwitchControl* control = slotSwitches_[i];
        OV::VGX::ButtonMenu* menu = slotMenus_[i];
        if (control == nullptr || menu == nullptr)
            continue;
        // Set anew on each pass, so a slot that is no longer selected loses the inset of 0 given
        // to it below.
        control->SetTopInset(-1);
        if (!output.effects[i].IsEmpty()) {
            menu->GetMenu().SelectItemById(output.effects[i].GetModuleClassId());
            // Tested only for slots with an effect: an empty slot keeps its empty pictures even
            // when it is the selected insert.
            if (engine->selectedOutputInsert == (channel << 8 | i)) {
                menu->SetPicture(SelectedMenuPicture);
                control->SetPicture(SelectedSwitchPicture);
                control->SetFont(SelectedSlotFont);
                control->SetTopInset(0);
            } else {
                menu->SetPicture(EffectMenuPicture);
                control->SetPicture(EffectSwitchPicture);
                control->SetFont(SlotFont);
            }
        } else {
            menu->GetMenu().SelectItemById(EmptyId);
            menu->SetPicture(aux ? AuxEmptyMenuPicture : MainEmptyMenuPicture);
            control->SetPicture(aux ? AuxEmptySwitchPicture : MainEmptySwitchPicture);
            control->SetFont(SlotFont);
        }
        UpdateSlotCaption(i);
    }
}

// The slot must have a switch, as it is used here without a test; UpdateInsertSlots skips the
// slots that lack one. Without a font or a selected item the old caption stays.
void OutputChannel::UpdateSlotCaption(int32_t slot)
{
    OV::VGX::SwitchControl* control = slotSwitches_[slot];
    const OV::VGX::PopupMenuItem* item = SelectedItem(slot);
    if (control->GetFont() == nullptr || item == nullptr)
        return;
    if (!CaptionOverflows(slot)) {
        control->SetText(item->shortText.c_str());
        return;
    }
    // Reached only when the short text is too wide, so "-" stands for an empty slot on narrow
    // strips alone.
    if (SlotIsEmpty(slot)) {
        control->SetText("-");
        return;
    }
    // The code is looked up by the item's id, which is the module's class id; a module without a
    // code gets a blank caption.
    const char* code = GetModuleCode(item->id);
    control->SetText(code != nullptr ? code : "");
}
