// Key codes: the four tables as the layer's key list fixes them, key
// messages translated with their keypad and modifier bits, and native key
// events (symbol and hardware code) expressed as key messages.
#include "platform/window/HeadlessConnection.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/NativeKeys.h"

#include <gtest/gtest.h>

using namespace OV::UIA;

namespace {

// The layer's state queries read the connection's last input state, which
// a motion event with the wanted state sets.
class KeyCodeState : public ::testing::Test {
protected:
    // Builds the tables before anything is translated and leaves a connection installed, because
    // the modifier queries read their state from it. The window is there only as the target of
    // injected events.
    void SetUp() override
    {
        BuildKeyCodeTables();
        auto headless = std::make_unique<window::HeadlessConnection>();
        // The plain pointer has to be taken before the move, which empties `headless`. From then
        // on the fixture only borrows the connection.
        connection = headless.get();
        SetNativeConnection(std::move(headless));
        window = connection->Create({window::WindowKind::TopLevel, 0, {0, 0, 10, 10}, ""});
    }
    void TearDown() override { SetNativeConnection(nullptr); }

    // Replaces the whole held state rather than adding to it, so Hold(0) lets go of everything an
    // earlier case held. The state counts only once Dispatch has delivered the motion.
    void Hold(uint32_t state)
    {
        connection->InjectMotion(window, 1, 1, state);
        connection->Dispatch();
    }

    window::HeadlessConnection* connection = nullptr;
    window::WindowId window = 0;
};

// Packs a scan code the way a key message's lParam carries it. Scan(71) is the keypad's 7/Home
// key, and Scan(71, true) is the dedicated Home key with the same code plus the extended bit.
constexpr uint32_t Scan(uint32_t code, bool extended = false)
{
    return code << ScanCodeShift | (extended ? ExtendedKeyBit : 0);
}

} // namespace

TEST(KeyCodeTables, EveryListedKeyMapsBothWaysAndNothingElseDoes)
{
    BuildKeyCodeTables();
    EXPECT_TRUE(BuildKeyCodeTables()) << "a second call does nothing and succeeds";
    struct Listed {
        int32_t key;
        uint32_t virtualKey;
        uint32_t scanCode;
    };
    // A sample from each group of keys, not the full list. Digits and letters use their character
    // code as key number. Keypad keys and Num Lock sit in the scan table at their code plus 128,
    // which keeps them apart from the dedicated keys: Home is 71, while keypad 7 is 71 + 128 =
    // 199.
    std::vector<Listed> listed = {
        {1, 27, 1},     {2, 192, 41},   {3, 189, 12},   {4, 187, 13},   {5, 8, 14},     {6, 9, 15},
        {7, 219, 26},   {8, 221, 27},   {10, 186, 39},  {11, 222, 40},  {12, 220, 43},  {13, 13, 28},
        {15, 188, 51},  {16, 190, 52},  {17, 191, 53},  {19, 32, 57},   {20, 45, 82},   {21, 46, 83},
        {22, 36, 71},   {23, 35, 79},   {24, 33, 73},   {25, 34, 81},   {48, 48, 11},   {49, 49, 2},
        {57, 57, 10},   {65, 65, 30},   {77, 77, 50},   {81, 81, 16},   {90, 90, 44},   {128, 144, 197},
        {129, 38, 72},  {130, 40, 80},  {131, 37, 75},  {132, 39, 77},  {144, 96, 210}, {147, 99, 209},
        {151, 103, 199}, {153, 105, 201}, {154, 111, 181}, {155, 106, 183}, {156, 109, 202}, {157, 107, 206},
        {158, 110, 211}, {161, 112, 59}, {170, 121, 68}, {171, 122, 87}, {172, 123, 88},
    };
    std::vector<bool> virtualKeyListed(256), scanCodeListed(256);
    for (const Listed& entry : listed) {
        EXPECT_EQ(VirtualKeyToKeyNumber(entry.virtualKey), entry.key) << entry.key;
        EXPECT_EQ(ScanCodeToKeyNumber(entry.scanCode), entry.key) << entry.key;
    }
    // Every letter and digit is listed; count them in for the check below.
    for (uint32_t c = '0'; c <= '9'; ++c)
        virtualKeyListed[c] = true;
    for (uint32_t c = 'A'; c <= 'Z'; ++c)
        virtualKeyListed[c] = true;
    for (uint32_t vk = 96; vk <= 111; ++vk)
        virtualKeyListed[vk] = vk != 108; // the keypad separator has no number
    for (uint32_t vk = 112; vk <= 123; ++vk)
        virtualKeyListed[vk] = true;
    // Adds the keys outside the ranges above, such as Enter (13), Num Lock (144) and the
    // punctuation keys from 186 up.
    for (const Listed& entry : listed)
        virtualKeyListed[entry.virtualKey] = true;
    for (uint32_t vk = 0; vk < 256; ++vk)
        if (!virtualKeyListed[vk])
            EXPECT_EQ(VirtualKeyToKeyNumber(vk), NoKey) << "virtual key " << vk;
    // Scan codes: the dedicated keys below 0x80, the keypad and Num Lock above.
    int32_t mapped = 0;
    // Each comparison adds 0 or 1, so this counts the scan codes that have a key number, whichever
    // number that is.
    for (uint32_t scan = 0; scan < 256; ++scan)
        mapped += ScanCodeToKeyNumber(scan) != NoKey;
    // The terms are the 22 editing, punctuation and navigation keys numbered 1 to 25, then 10
    // digits, 26 letters, Num Lock, 4 arrows, 10 keypad digits, 5 other keypad keys and 12
    // function keys, 90 in all. A key added to the scan table changes this sum.
    EXPECT_EQ(mapped, 22 + 10 + 26 + 1 + 4 + 10 + 5 + 12);
    EXPECT_EQ(ScanCodeToKeyNumber(58), NoKey) << "Caps Lock";
    EXPECT_EQ(ScanCodeToKeyNumber(69), NoKey) << "Num Lock's own scan code";
    // Codes past the end of the 256 entries must answer NoKey too; 256 is the first such scan
    // code.
    EXPECT_EQ(VirtualKeyToKeyNumber(1000), NoKey);
    EXPECT_EQ(ScanCodeToKeyNumber(256), NoKey);
}

// Key messages: the examples and edge cases of the key list.
TEST_F(KeyCodeState, KeyMessagesTranslateWithKeypadAndModifierBits)
{
    // `code` comes from the virtual key and carries the keypad and modifier bits. `physical` comes
    // from the scan code and carries no bits, so the two can name different keys.
    struct Case {
        const char* what;
        uint32_t virtualKey;
        uint32_t lParam;
        uint32_t held;
        int32_t code;
        int32_t physical;
    };
    // The extended bit does not mean the same for every key. For code 71 it marks the dedicated
    // Home key (22), and its absence the keypad key (151). For codes 28 and 53 it marks the
    // keypad's Enter and slash instead. A key without a number gives plain NoKey even while Shift
    // is held, with no modifier bit added.
    const Case cases[] = {
        {"dedicated Home", 36, Scan(71, true), 0, 22, 22},
        {"keypad Home, Num Lock off", 36, Scan(71), 0, 22 | KeypadFlag, 151},
        {"keypad 7, Num Lock on", 103, Scan(71), 0, 151 | KeypadFlag, 151},
        {"keypad Enter", 13, Scan(28, true), 0, 13 | KeypadFlag, NoKey},
        {"main Enter", 13, Scan(28), 0, 13, 13},
        {"dedicated Delete", 46, Scan(83, true), 0, 21, 21},
        {"keypad Delete, Num Lock off", 46, Scan(83), 0, 21 | KeypadFlag, 158},
        {"keypad /", 111, Scan(53, true), 0, 154 | KeypadFlag, 154},
        {"main /", 191, Scan(53), 0, 17, 17},
        {"keypad *", 106, Scan(55), 0, 155 | KeypadFlag, 155},
        {"Num Lock: its own scan code has no number", 144, Scan(69, true), 0, 128, NoKey},
        {"Caps Lock", 20, Scan(58), window::StateShift, NoKey, NoKey},
        {"Shift itself", 16, Scan(42), window::StateShift, NoKey, NoKey},
        {"the context-menu key", 93, Scan(93, true), 0, NoKey, NoKey},
        {"Shift+A", 65, Scan(30), window::StateShift, 65 | ShiftFlag, 65},
        {"Windows+A alone", 65, Scan(30), window::StateSuper, 65, 65},
        {"Ctrl+Windows+A", 65, Scan(30), window::StateControl | window::StateSuper, 65 | CtrlFlag | WindowsKeyFlag,
         65},
        {"Alt+F4", 115, Scan(62), window::StateAlt, 164 | AltFlag, 164},
        {"Ctrl+Alt+Shift+F12", 123, Scan(88), window::StateControl | window::StateAlt | window::StateShift,
         172 | CtrlFlag | AltFlag | ShiftFlag, 172},
        {"Caps Lock and Num Lock held add nothing", 65, Scan(30), window::StateCapsLock | window::StateNumLock, 65,
         65},
    };
    for (const Case& c : cases) {
        // A key message has no modifier state of its own, so it must be in the connection before
        // the translation.
        Hold(c.held);
        // A value no case expects, so a translation that leaves `physical` unwritten fails, also
        // where NoKey is the right answer.
        int32_t physical = 12345;
        EXPECT_EQ(TranslateKey(c.virtualKey, c.lParam, &physical), c.code) << c.what;
        EXPECT_EQ(physical, c.physical) << c.what;
    }
}

// Native key events: the virtual key from the key's own symbol (the
// keypad's from the symbol Num Lock gave), the scan code and the extended
// flag from the hardware code (X's codes are the kernel's plus 8).
TEST_F(KeyCodeState, NativeKeyEventsBecomeKeyMessages)
{
    // `keysym` is the symbol with Shift and Num Lock applied, `baseKeysym` the one without them:
    // '!' and '1' for Shift+1, 0xFFB7 and 0xFF95 for keypad 7.
    struct Case {
        const char* what;
        uint32_t keycode;
        uint32_t keysym;
        uint32_t baseKeysym;
        uint32_t state;
        int32_t code;
        int32_t physical;
    };
    // For the main block, the hardware code minus 8 is already the scan code: 38 - 8 = 30, the A
    // key. Dedicated keys do not follow this: Home has 110 - 8 = 102, yet must come out as the key
    // with scan code 71. Where a layout swaps letters, `code` follows the symbol and `physical`
    // the place: 'z' on hardware code 29 gives 90 and 89.
    const Case cases[] = {
        {"Home", 110, 0xFF50, 0xFF50, 0, 22, 22},
        {"keypad Home, Num Lock off", 79, 0xFF95, 0xFF95, 0, 22 | KeypadFlag, 151},
        {"keypad 7, Num Lock on", 79, 0xFFB7, 0xFF95, window::StateNumLock, 151 | KeypadFlag, 151},
        {"keypad Enter", 104, 0xFF8D, 0xFF8D, 0, 13 | KeypadFlag, NoKey},
        {"keypad /", 106, 0xFFAF, 0xFFAF, 0, 154 | KeypadFlag, 154},
        {"Shift+A", 38, 'A', 'a', window::StateShift, 65 | ShiftFlag, 65},
        {"Shift+1 is the 1 key", 10, '!', '1', window::StateShift, 49 | ShiftFlag, 49},
        {"Ctrl+Super+A", 38, 'a', 'a', window::StateControl | window::StateSuper, 65 | CtrlFlag | WindowsKeyFlag, 65},
        {"F10", 76, 0xFFC7, 0xFFC7, 0, 170, 170},
        {"Alt+F4", 70, 0xFFC1, 0xFFC1, window::StateAlt, 164 | AltFlag, 164},
        {"F12", 96, 0xFFC9, 0xFFC9, 0, 172, 172},
        {"Caps Lock", 66, 0xFFE5, 0xFFE5, 0, NoKey, NoKey},
        {"Alt alone", 64, 0xFFE9, 0xFFE9, 0, NoKey, NoKey},
        {"Down", 116, 0xFF54, 0xFF54, 0, 130, 130},
        {"keypad 2 as Down, Num Lock off", 88, 0xFF99, 0xFF99, 0, 130 | KeypadFlag, 146},
        {"keypad Delete, Num Lock off", 91, 0xFF9F, 0xFF9F, 0, 21 | KeypadFlag, 158},
        {"keypad . , Num Lock on", 91, 0xFFAE, 0xFF9F, window::StateNumLock, 158 | KeypadFlag, 158},
        {"the key left of 1", 49, '`', '`', 0, 2, 2},
        {"a key without a scan code (Super)", 133, 0xFFEB, 0xFFEB, 0, NoKey, NoKey},
        // Layouts without Latin letters: the letter at the key's place on
        // the US layout, so that Ctrl+C, V and X work.
        {"Ctrl+C, Cyrillic es", 54, 0x6D3, 0x6D3, window::StateControl, 67 | CtrlFlag, 67},
        {"Ctrl+V, Cyrillic em", 55, 0x6CD, 0x6CD, window::StateControl, 86 | CtrlFlag, 86},
        {"Ctrl+X, Greek chi", 53, 0x7F7, 0x7F7, window::StateControl, 88 | CtrlFlag, 88},
        {"the 2 key giving e acute", 11, 0xE9, 0xE9, 0, 50, 50},
        {"a Latin letter keeps its own key (Z where Y is)", 29, 'z', 'z', 0, 90, 89},
    };
    for (const Case& c : cases) {
        window::Event key;
        key.kind = window::EventKind::KeyDown;
        key.window = window;
        key.keycode = c.keycode;
        key.keysym = c.keysym;
        key.baseKeysym = c.baseKeysym;
        key.state = c.state;
        // The event is built by hand and never passes through the connection, so the same state is
        // put there separately to keep the two in agreement.
        Hold(c.state);
        int32_t physical = 12345;
        EXPECT_EQ(TranslateKeyEvent(key, &physical), c.code) << c.what;
        EXPECT_EQ(physical, c.physical) << c.what;
    }
}

// The state queries follow the events: a button counts from its press to
// its release, a modifier key from its press.
TEST_F(KeyCodeState, ModifiersAndButtonsFollowTheLastEvent)
{
    EXPECT_EQ(GetModifiers(), 0);
    EXPECT_EQ(GetMouseButtons(), 0);
    Hold(window::StateSuper);
    EXPECT_EQ(GetModifiers(), 0) << "the Windows key alone counts for nothing";
    // The Windows key is reported once another modifier is held with it, here Alt.
    Hold(window::StateSuper | window::StateAlt);
    EXPECT_EQ(GetModifiers(), AltFlag | WindowsKeyFlag);
    // The event's state is 0 because X reports the state from before the key went down. Control
    // must therefore come from the key itself, and the Alt and Windows bits of the last Hold are
    // gone.
    connection->InjectKey(window, 37, 0xFFE3, true, 0); // Control_L
    connection->Dispatch();
    EXPECT_EQ(GetModifiers(), CtrlFlag) << "the modifier pressed by the last event";
    // As with keys, the state does not yet include the button being pressed, which still has to
    // count.
    connection->InjectButton(window, 1, true, 2, 2, window::StateControl);
    connection->Dispatch();
    EXPECT_EQ(GetMouseButtons(), 1);
    // X numbers the right button 3 and the middle one 2, while the layer's bits are 2 for right
    // and 4 for middle.
    connection->InjectButton(window, 3, true, 2, 2, window::StateControl | window::StateLeftButton);
    connection->Dispatch();
    EXPECT_EQ(GetMouseButtons(), 1 | 2);
    connection->InjectButton(window, 2, true, 2, 2,
                            window::StateControl | window::StateLeftButton | window::StateRightButton);
    connection->Dispatch();
    EXPECT_EQ(GetMouseButtons(), 1 | 2 | 4);
    // The state of a release still includes the released button, so its bit has to be taken out: 1
    // | 2 | 4 becomes 2 | 4. Control is no longer in the state, so the modifiers drop to 0.
    connection->InjectButton(window, 1, false, 2, 2,
                            window::StateLeftButton | window::StateRightButton | window::StateMiddleButton);
    connection->Dispatch();
    EXPECT_EQ(GetMouseButtons(), 2 | 4);
    EXPECT_EQ(GetModifiers(), 0);
    // `connection` must not be used after this line. TearDown passes null a second time.
    SetNativeConnection(nullptr);
    EXPECT_EQ(GetMouseButtons(), 0) << "without a connection nothing is held";
}
