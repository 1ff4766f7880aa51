// The MIDI channel and output menus that the views pop up: their items,
// ids and short texts, from the engine of the controller's hub.
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/VantrelUI/frame/MenuItems.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using FrameTesting::Hub;
using MenuItems::Item;

namespace {

// The item of the channel sub-menus with that id, searched like a view
// searches the chosen one.
const OV::VGX::PopupMenuItem* FindChannelItem(OV::VGX::PopupMenu& menu, int32_t id)
{
    // Selecting moves the menu's own selection, so each search replaces the one before; an id that
    // no item has ends here with null.
    if (!menu.SelectItemById(id))
        return nullptr;
    // The chosen item may lie in a port's sub-menu, and the selected index counts within that
    // sub-menu only: id 64 is index 15 of port D's channels, not a row of the top menu.
    OV::VGX::PopupMenu* holder = menu.FindSelectionMenu();
    return holder != nullptr ? holder->GetItem(holder->GetSelectedIndex()) : nullptr;
}

} // namespace

// Fills the menu in both forms over one engine and compares the top level as a whole, then walks
// each port's sub-menu channel by channel, and last looks up the ids at both ends of the range as
// a view would.
TEST_F(Hub, ChannelMenuOffersOmniAndSixteenChannelsOnEachOfFourPorts)
{
    auto engine = MakeEngine();
    // The second host port that feeds the engine names port B.
    engine->hostPorts[5].name = String("keyboard");
    engine->hostPorts[5].enginePort = 3;
    context->SetEngine(engine.get());
    FormController* view = Make("view");

    // In the top lists -1 stands beside each entry that is no channel choice of its own: the
    // default entry, the separator and the port headings. Omni is 0, which leaves 1 to 64 for the
    // channels.
    const struct {
        const char* name;
        bool withDefault;
        std::vector<Item> top;
        const char* defaultShort;
        const char* firstShort;
        const char* lastShort;
    } cases[] = {
        {"with the default entry",
         true,
         {{"default (instrument)  ", -1},
          {"---", -1},
          {"omni", 0},
          {"Port A [from host]  ", -1},
          {"Port B [keyboard]  ", -1},
          {"Port C [not available]  ", -1},
          {"Port D [not available]  ", -1}},
         "MIDI: default",
         "MIDI: [A]  1",
         "MIDI: [D]  16"},
        {"without it",
         false,
         {{"omni", 0},
          {"Port A [from host]  ", -1},
          {"Port B [keyboard]  ", -1},
          {"Port C [not available]  ", -1},
          {"Port D [not available]  ", -1}},
         nullptr,
         "[A]  1",
         "[D]  16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OV::VGX::PopupMenu menu;
        // The id has to be set before the fill, since the sub-menus are expected to carry it too.
        menu.SetId(4711);
        // A second fill rebuilds: one set of items.
        view->FillMidiChannelMenu(&menu, !c.withDefault);
        // The fill before this one used the opposite flag, so leftovers would show: with the
        // default entry 7 items are expected, not 5 + 7.
        view->FillMidiChannelMenu(&menu, c.withDefault);
        EXPECT_EQ(MenuItems::ItemsOf(menu), c.top);
        if (c.defaultShort != nullptr) {
            EXPECT_EQ(menu.GetItem(0)->shortText, c.defaultShort);
        }
        // The ports are the last four items in both forms, with omni right before them: 7 items
        // put port A at index 3, 5 items put it at index 1.
        const size_t firstPort = menu.GetItemCount() - 4;
        EXPECT_EQ(menu.GetItem(int32_t(firstPort) - 1)->shortText, "omni");

        for (int32_t port = 0; port < 4; ++port) {
            SCOPED_TRACE(port);
            OV::VGX::PopupMenu* channels = MenuItems::SubMenuOf(menu, int32_t(firstPort) + port);
            ASSERT_NE(channels, nullptr);
            EXPECT_EQ(channels->GetId(), 4711) << "a choice in it reports the top menu's id";
            ASSERT_EQ(channels->GetItemCount(), 16u);
            for (int32_t channel = 1; channel <= 16; ++channel) {
                const OV::VGX::PopupMenuItem* item = channels->GetItem(channel - 1);
                // Ids run on across the ports, so port C (2), channel 5 is 16 * 2 + 5 = 37.
                EXPECT_EQ(item->id, 16 * port + channel);
                EXPECT_EQ(item->text, "  " + std::to_string(channel) + "  ");
                EXPECT_EQ(item->shortText,
                          std::string(c.withDefault ? "MIDI: [" : "[") + char('A' + port) + "]  " +
                              std::to_string(channel));
                EXPECT_EQ(item->subMenu, nullptr);
            }
        }
        const OV::VGX::PopupMenuItem* first = FindChannelItem(menu, 1);
        const OV::VGX::PopupMenuItem* last = FindChannelItem(menu, 64);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(first->shortText, c.firstShort) << "port A, channel 1";
        EXPECT_EQ(last->shortText, c.lastShort) << "port D, channel 16";
        // Four ports of 16 channels end at id 64, so 65 is the first id that must not be found.
        EXPECT_EQ(FindChannelItem(menu, 65), nullptr);
    }
}

// No engine is set on the context here, so even port A, otherwise fed from the host, reads as not
// available.
TEST_F(Hub, ChannelMenuWithoutEngineNamesNoPort)
{
    FormController* view = Make("view");
    OV::VGX::PopupMenu menu;
    view->FillMidiChannelMenu(&menu, false);
    ASSERT_EQ(menu.GetItemCount(), 5u);
    // Index 0 is omni, hence the start at 1 and the - 1 in the letter.
    for (int32_t index = 1; index < 5; ++index)
        EXPECT_EQ(menu.GetItem(index)->text, std::string("Port ") + char('A' + index - 1) + " [not available]  ");
}

// The list ends at the first output with 0 channels, while one whose aux index is not -1 is left
// out and the walk goes on. Ids stay output numbers, not rows: with output 1 an aux, the second
// row has id 2.
TEST_F(Hub, OutputMenuListsOrdinaryOutputsUpToTheFirstUnusedOne)
{
    auto engine = MakeEngine();
    context->SetEngine(engine.get());
    FormController* view = Make("view");

    struct Output {
        int16_t channels;
        int16_t aux;
    };
    const struct {
        const char* name;
        std::vector<Output> outputs; // the rest unused
        // Expected ids in menu order; the case with all 64 outputs leaves them empty and has them
        // filled in below.
        std::vector<int32_t> ids;
    } cases[] = {
        {"five outputs, then an unused one before more",
         {{2, -1}, {2, -1}, {1, -1}, {6, -1}, {2, -1}, {0, -1}, {2, -1}, {2, -1}},
         {0, 1, 2, 3, 4}},
        {"aux outputs are passed by, not stopped at", {{2, -1}, {2, 0}, {2, -1}, {1, 3}, {8, -1}}, {0, 2, 4}},
        {"output 0 unused", {{0, -1}, {2, -1}}, {}},
        {"all 64 in use", std::vector<Output>(64, {1, -1}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every output is written for each case, because the engine is shared and channels of an
        // earlier case would otherwise lengthen the list.
        for (int32_t number = 0; number < InstrumentRack::OutputCount; ++number) {
            EngineOutputChannel& output = engine->rack.outputs[number];
            const Output given = size_t(number) < c.outputs.size() ? c.outputs[size_t(number)] : Output{0, -1};
            output.numChannels = given.channels;
            output.auxIdx = given.aux;
            output.name = String(("out " + std::to_string(number + 1)).c_str());
        }
        std::vector<int32_t> ids = c.ids;
        if (c.outputs.size() == 64)
            for (int32_t number = 0; number < 64; ++number)
                ids.push_back(number);

        for (bool withDefault : {false, true}) {
            SCOPED_TRACE(withDefault);
            OV::VGX::PopupMenu menu;
            view->FillOutputMenu(&menu, !withDefault);
            view->FillOutputMenu(&menu, withDefault);
            std::string expected;
            if (withDefault)
                expected = "'default (instrument)  ' = -1\n---\n";
            // In the first case output 3 gives 'out 4 [6 ch.]  ' with the short text 'out 4  ' and
            // id 3. With no ids, only the default entry and separator remain, or nothing at all.
            for (int32_t id : ids) {
                const std::string name = "out " + std::to_string(id + 1);
                expected += "'" + name + " [" + std::to_string(engine->rack.outputs[id].numChannels) +
                            " ch.]  ' short '" + name + "  ' = " + std::to_string(id) + "\n";
            }
            EXPECT_EQ(MenuItems::Dump(menu), expected);
        }
    }
}
