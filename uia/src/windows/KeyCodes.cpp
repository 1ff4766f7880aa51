/*
 * Translates native key messages into the layer's key codes through lookup tables that link key
 * numbers with virtual keys and scan codes. BuildKeyCodeTables has to run first; until then both
 * lookups answer NoKey. TranslateKey looks up the virtual key, decides whether the key belongs to
 * the keypad and adds the modifiers, which come from the native connection's input state.
 */
#include "uia/src/windows/KeyCodes.h"

#include "platform/window/Connection.h"
#include "uia/src/windows/NativeDisplay.h"

#include <array>

namespace OV::UIA {

namespace {

// One more than the highest key number entered, 172.
constexpr int32_t KeyNumberCount = 173;

struct Tables {
    std::array<int32_t, KeyNumberCount> virtualKeyOf;
    std::array<int32_t, 256> keyOfVirtualKey;
    std::array<int32_t, KeyNumberCount> scanCodeOf;
    std::array<int32_t, 256> keyOfScanCode;
    bool built = false;
};

Tables tables;

// Ties one key to its two codes in both directions. Nothing is range-checked: the key must lie in
// 0 to 172 and both codes below 256, or the writes leave the arrays. If two keys shared a code,
// the later one would win in the reverse table.
void Fill(int32_t key, uint32_t virtualKey, uint32_t scanCode)
{
    tables.virtualKeyOf[size_t(key)] = int32_t(virtualKey);
    tables.keyOfVirtualKey[virtualKey] = key;
    tables.scanCodeOf[size_t(key)] = int32_t(scanCode);
    tables.keyOfScanCode[scanCode] = key;
}

// Keypad keys, and Num Lock, sit at their PC scan code plus this.
constexpr uint32_t KeypadScanOffset = 0x80;

bool IsNavigationKey(uint32_t virtualKey)
{
    return (virtualKey >= VkPrior && virtualKey <= VkDown) || virtualKey == VkInsert || virtualKey == VkDelete;
}

} // namespace

bool BuildKeyCodeTables()
{
    if (tables.built)
        return true;
    // Slots that no key claims must read NoKey; the zeros of static storage would pass for key
    // number 0.
    tables.virtualKeyOf.fill(NoKey);
    tables.keyOfVirtualKey.fill(NoKey);
    tables.scanCodeOf.fill(NoKey);
    tables.keyOfScanCode.fill(NoKey);
    struct Entry {
        int32_t key;
        uint32_t virtualKey;
        uint32_t scanCode;
    };
    static constexpr Entry named[] = {
        {1, 27, 1},    {2, 192, 41},  {3, 189, 12},  {4, 187, 13},  {5, 8, 14},    {6, 9, 15},     {7, 219, 26},
        {8, 221, 27},  {10, 186, 39}, {11, 222, 40}, {12, 220, 43}, {13, 13, 28},  {15, 188, 51},  {16, 190, 52},
        {17, 191, 53}, {19, 32, 57},  {20, 45, 82},  {21, 46, 83},  {22, 36, 71},  {23, 35, 79},   {24, 33, 73},
        {25, 34, 81},  {128, 144, 197}, {129, 38, 72}, {130, 40, 80}, {131, 37, 75}, {132, 39, 77}, {154, 111, 181},
        {155, 106, 183}, {156, 109, 202}, {157, 107, 206}, {158, 110, 211}, {171, 122, 87}, {172, 123, 88},
    };
    for (const Entry& entry : named)
        Fill(entry.key, entry.virtualKey, entry.scanCode);
    // Digits: 0 is at scan code 11, 1 to 9 at 2 to 10.
    for (uint32_t digit = 0; digit <= 9; ++digit)
        Fill(int32_t(48 + digit), 48 + digit, digit == 0 ? 11 : digit + 1);
    // Letters by their places on the keyboard.
    static constexpr uint8_t letterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (uint32_t letter = 0; letter < 26; ++letter)
        Fill(int32_t(65 + letter), 65 + letter, letterScanCodes[letter]);
    // Keypad 0 to 9, at the PC scan codes of 0, 1 2 3, 4 5 6, 7 8 9 plus 0x80.
    static constexpr uint8_t keypadScanCodes[10] = {210, 207, 208, 209, 203, 204, 205, 199, 200, 201};
    // Keypad 5, for example, gets key number 149, virtual key 101 and scan code 204, which is 76
    // plus 0x80.
    for (uint32_t digit = 0; digit <= 9; ++digit)
        Fill(int32_t(144 + digit), VkNumpad0 + digit, keypadScanCodes[digit]);
    for (uint32_t f = 0; f < 10; ++f)
        Fill(int32_t(161 + f), VkF1 + f, 59 + f);
    tables.built = true;
    return true;
}

int32_t VirtualKeyToKeyNumber(uint32_t virtualKey)
{
    // The built test matters because an unfilled table holds zeros, not NoKey.
    return tables.built && virtualKey < tables.keyOfVirtualKey.size() ? tables.keyOfVirtualKey[virtualKey] : NoKey;
}

int32_t ScanCodeToKeyNumber(uint32_t scanCode)
{
    return tables.built && scanCode < tables.keyOfScanCode.size() ? tables.keyOfScanCode[scanCode] : NoKey;
}

int32_t TranslateKey(uint32_t virtualKey, uint32_t lParam, int32_t* physical)
{
    int32_t code = VirtualKeyToKeyNumber(virtualKey);
    uint32_t scanCode = lParam >> ScanCodeShift & 0xFF;
    bool extended = (lParam & ExtendedKeyBit) != 0;
    // Return is the keypad's Enter when the extended bit is set. For the navigation keys it is the
    // reverse: without the bit they come from the keypad, as with Num Lock off. The range from
    // VkNumpad0 to VkDivide counts as keypad whatever the bit says.
    bool keypad = (virtualKey == VkReturn && extended) || (IsNavigationKey(virtualKey) && !extended) ||
                  (virtualKey >= VkNumpad0 && virtualKey <= VkDivide);
    if (keypad && code != NoKey)
        code |= KeypadFlag;
    // Home shows the effect: unextended, scan code 71 becomes 199 and the position is key 151,
    // keypad 7; extended, it stays 71 and the position is key 22. The key code holds number 22 in
    // both cases, with KeypadFlag in the first.
    if (keypad)
        scanCode += KeypadScanOffset;
    if (physical != nullptr)
        *physical = ScanCodeToKeyNumber(scanCode);
    if (code == NoKey)
        return NoKey;
    return code | GetModifiers();
}

int32_t GetModifiers()
{
    // Without a connection no key counts as held.
    const window::Connection* connection = FindNativeConnection();
    uint32_t state = connection != nullptr ? connection->InputState() : 0;
    int32_t modifiers = 0;
    if (state & window::StateShift)
        modifiers |= ShiftFlag;
    if (state & window::StateControl)
        modifiers |= CtrlFlag;
    if (state & window::StateAlt)
        modifiers |= AltFlag;
    // Shift with Super gives 0x11000000, while Super alone gives 0.
    if (modifiers != 0 && (state & window::StateSuper))
        modifiers |= WindowsKeyFlag;
    return modifiers;
}

// Left and middle held together give 1 | 4 = 5; without a connection the answer is 0.
int32_t GetMouseButtons()
{
    const window::Connection* connection = FindNativeConnection();
    uint32_t state = connection != nullptr ? connection->InputState() : 0;
    return (state & window::StateLeftButton ? 1 : 0) | (state & window::StateRightButton ? 2 : 0) |
           (state & window::StateMiddleButton ? 4 : 0);
}

} // namespace OV::UIA
