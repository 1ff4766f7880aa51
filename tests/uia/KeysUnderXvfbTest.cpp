// Keys typed through the X server reach the layer as the key list's codes:
// xdotool presses each key on this process's own Xvfb, and every key press
// the connection delivers is translated while it is handled.
#include "platform/window/Connection.h"
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/XvfbSession.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/NativeKeys.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>

using namespace OV::UIA;

namespace {

struct TranslatedKey {
    uint32_t keysym;
    uint32_t state;
    int32_t code;
    int32_t physical;
};

// Translates inside the handler because modifiers are read from the connection's last input state,
// which later events replace. Only presses are kept; those of modifier keys count as well.
class KeyTranslator : public window::EventHandler {
public:
    void OnEvent(const window::Event& event) override
    {
        if (event.kind == window::EventKind::KeyDown) {
            int32_t physical = 0;
            int32_t code = TranslateKeyEvent(event, &physical);
            keys.push_back({event.keysym, event.state, code, physical});
        }
    }
    std::vector<TranslatedKey> keys;
};

class XvfbKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XvfbDisplay();
        ASSERT_FALSE(display.empty());
        // Set before Open, replacing any inherited value, so that the connection goes to the
        // test's own server.
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("VANTREL_WINDOW");
        std::string error;
        std::unique_ptr<window::Connection> opened = window::Connection::Open(error);
        ASSERT_NE(opened, nullptr) << error;
        connection = opened.get();
        SetNativeConnection(std::move(opened));
        // The key presses come here instead of to the layer's windows.
        connection->SetHandler(&translator);
        BuildKeyCodeTables();
        id = connection->Create({window::WindowKind::TopLevel, 0, {0, 0, 120, 80}, "keys"});
        connection->Show(id, true);
        // xdotool is a separate client that addresses the window by its id, so the server must
        // have handled the create and show requests before any key is typed.
        connection->Sync();
    }
    // Runs before the fixture's members are destroyed, so the connection is given up while its
    // handler, `translator`, still exists.
    void TearDown() override { SetNativeConnection(nullptr); }

    // Types on the window and dispatches until `count` presses arrived.
    void Type(const std::string& keys, size_t count)
    {
        // Makes the count and the indices refer to this call's presses alone.
        translator.keys.clear();
        RunCommand("DISPLAY=" + display + " xdotool windowfocus --sync " + std::to_string(id) + " key " + keys);
        auto end = std::chrono::steady_clock::now() + HangCeiling;
        // Ends as soon as enough presses are in; the time limit matters only when some never
        // arrive.
        while (translator.keys.size() < count && std::chrono::steady_clock::now() < end) {
            connection->Dispatch();
            // Dispatch comes first, since events already read from the socket would not make it
            // readable again. The 20 ms bound lets the loop look at the clock again.
            pollfd descriptor{connection->Descriptor(), POLLIN, 0};
            poll(&descriptor, 1, 20);
        }
        // Picks up any surplus press, so the exact count below also fails on too many.
        connection->Dispatch();
        ASSERT_EQ(translator.keys.size(), count) << keys;
    }

    std::string display;
    window::Connection* connection = nullptr;
    KeyTranslator translator;
    window::WindowId id = 0;
};

} // namespace

TEST_F(XvfbKeys, TypedKeysGiveTheListedCodesAndPhysicalCodes)
{
    // Num Lock starts off, whatever an earlier test left.
    Type("Home", 1);
    // The state sent with the Home press shows whether Num Lock is on. The key toggles, so it is
    // pressed only then.
    if (translator.keys[0].state & window::StateNumLock)
        Type("Num_Lock", 1);

    // Of the 13 entries, shift+a and alt+F4 give two presses each and ctrl+super+a gives three,
    // which makes 17. Num Lock and Caps Lock are pressed in pairs to end as they began.
    Type("Home KP_Home Num_Lock KP_Home Num_Lock KP_Enter shift+a ctrl+super+a F10 alt+F4 Caps_Lock Caps_Lock alt",
         17);
    struct Expected {
        const char* what;
        uint32_t keysym;
        int32_t code;
        int32_t physical;
    };
    // One row per press, in typing order, with each modifier ahead of the key it modifies. KP_Home
    // is typed twice: Num Lock changes its symbol and code, but the physical code stays 151.
    const Expected expected[] = {
        {"Home", 0xFF50, 22, 22},
        {"keypad Home, Num Lock off", 0xFF95, 22 | KeypadFlag, 151},
        {"Num Lock", 0xFF7F, 128, NoKey},
        {"keypad 7, Num Lock on", 0xFFB7, 151 | KeypadFlag, 151},
        {"Num Lock", 0xFF7F, 128, NoKey},
        {"keypad Enter", 0xFF8D, 13 | KeypadFlag, NoKey},
        {"Shift", 0xFFE1, NoKey, NoKey},
        {"Shift+A", 'A', 65 | ShiftFlag, 65},
        {"Ctrl", 0xFFE3, NoKey, NoKey},
        {"Super", 0xFFEB, NoKey, NoKey},
        {"Ctrl+Super+A", 'a', 65 | CtrlFlag | WindowsKeyFlag, 65},
        {"F10", 0xFFC7, 170, 170},
        {"Alt", 0xFFE9, NoKey, NoKey},
        {"Alt+F4", 0xFFC1, 164 | AltFlag, 164},
        {"Caps Lock", 0xFFE5, NoKey, NoKey},
        {"Caps Lock", 0xFFE5, NoKey, NoKey},
        {"Alt alone", 0xFFE9, NoKey, NoKey},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TranslatedKey& got = translator.keys[i];
        EXPECT_EQ(got.keysym, expected[i].keysym) << expected[i].what;
        // Hexadecimal in the failure message makes the flag bits easier to tell from the key
        // number.
        EXPECT_EQ(got.code, expected[i].code) << expected[i].what << std::hex << " 0x" << got.code;
        EXPECT_EQ(got.physical, expected[i].physical) << expected[i].what;
    }
}
