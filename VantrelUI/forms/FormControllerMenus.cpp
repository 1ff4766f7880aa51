// The MIDI channel and output menus the views pop up; the views act on the
// chosen id themselves.
#include "VantrelUI/forms/FormController.h"

#include "engine/core/Engine.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <string>

namespace {

// Lies below the ids both menus give their other entries, which start at 0 (omni, or output 0), so
// the default choice can't be mistaken for one of them.
constexpr int32_t DefaultEntryId = -1;
constexpr const char* DefaultEntryText = "default (instrument)  ";
constexpr int32_t MidiPortCount = 4;
constexpr int32_t ChannelsPerPort = 16;

// A String can hand back a null text, and building a std::string from null is undefined, so null
// becomes an empty text.
std::string TextOf(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

} // namespace

void FormController::FillMidiChannelMenu(OV::VGX::PopupMenu* menu, bool withDefault)
{
    if (menu == nullptr)
        return;
    // The same menu can be filled again; without this the entries would pile up.
    menu->RemoveAllItems();
    if (withDefault) {
        menu->AppendItem(DefaultEntryText, "MIDI: default", DefaultEntryId);
        menu->AppendSeparator();
    }
    menu->AppendItem("omni", nullptr, 0);
    String portNames[MidiPortCount];
    // With no engine the four ports are still listed, each with the placeholder as its name, so
    // the ids stay the same.
    if (Engine* engine = GetEngine())
        engine->GetMidiInputPortNames(portNames);
    else
        for (String& name : portNames)
            name = String("not available");
    for (int32_t port = 0; port < MidiPortCount; ++port) {
        const char letter = char('A' + port);
        const int32_t index = menu->AddItem();
        const std::string portText = std::string("Port ") + letter + " [" + TextOf(portNames[port]) + "]  ";
        menu->SetItemText(index, portText.c_str(), nullptr);
        auto* channels = new OV::VGX::PopupMenu;
        // A choice anywhere in the tree reports the id of the menu the view
        // knows.
        channels->SetId(menu->GetId());
        menu->SetItemSubMenu(index, channels);
        for (int32_t channel = 1; channel <= ChannelsPerPort; ++channel) {
            const std::string text = "  " + std::to_string(channel) + "  ";
            // The item text holds only the channel number, so the short text adds the port letter:
            // channel 3 of port B gives "MIDI: [B]  3", or "[B]  3" without the default entry.
            const std::string shortText =
                std::string(withDefault ? "MIDI: [" : "[") + letter + "]  " + std::to_string(channel);
            // Ids run on across the ports from 1 to 64, clear of omni's 0: port B (1), channel 3
            // is 16 * 1 + 3 = 19.
            channels->AppendItem(text.c_str(), shortText.c_str(), ChannelsPerPort * port + channel);
        }
    }
}

// An entry's id is the output's index in the rack, not its place in the menu. With no engine the
// menu holds at most the default entry and its separator.
void FormController::FillOutputMenu(OV::VGX::PopupMenu* menu, bool withDefault)
{
    if (menu == nullptr)
        return;
    menu->RemoveAllItems();
    if (withDefault) {
        menu->AppendItem(DefaultEntryText, nullptr, DefaultEntryId);
        menu->AppendSeparator();
    }
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    // The outputs in use form a packed list from output 0.
    for (int32_t number = 0; number < InstrumentRack::OutputCount; ++number) {
        const EngineOutputChannel& output = engine->rack.outputs[number];
        if (output.numChannels == 0)
            break;
        // Outputs with an aux index are left out, but the numbering goes on: if output 1 is one,
        // the ids run 0, 2, 3.
        if (output.auxIdx >= 0)
            continue;
        const std::string name = TextOf(output.name);
        const std::string text = name + " [" + std::to_string(output.numChannels) + " ch.]  ";
        menu->AppendItem(text.c_str(), (name + "  ").c_str(), number);
    }
}
