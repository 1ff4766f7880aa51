#include "uia/src/NativeKeys.h"

#include "platform/window/WindowEvent.h"
#include "uia/src/windows/KeyCodes.h"

#include <string_view>

namespace OV::UIA {

namespace {

// X's key codes are the kernel's input codes plus 8.
constexpr uint32_t KernelCodeOffset = 8;
// Kernel codes 1 to 88 are the set-1 scan codes themselves.
constexpr uint32_t LastPlainScanCode = 88;

bool IsKeypadKeysym(uint32_t keysym) { return keysym >= 0xFF80 && keysym <= 0xFFBD; }

// The letter or digit at a key's place on the US layout, by kernel code;
// 0 for other places.
uint32_t UsLetterOrDigit(uint32_t keycode)
{
    struct Row {
        uint32_t first;
        const char* keys;
    };
    static constexpr Row rows[] = {{2, "1234567890"}, {16, "QWERTYUIOP"}, {30, "ASDFGHJKL"}, {44, "ZXCVBNM"}};
    uint32_t code = keycode >= KernelCodeOffset ? keycode - KernelCodeOffset : 0;
    for (const Row& row : rows) {
        std::string_view keys = row.keys;
        if (code >= row.first && code < row.first + keys.size())
            return uint32_t(keys[code - row.first]);
    }
    return 0;
}

} // namespace

uint32_t KeysymToVirtualKey(uint32_t keysym)
{
    if (keysym >= 'a' && keysym <= 'z')
        return keysym - 'a' + 'A';
    if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9'))
        return keysym;
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9) // KP_0 .. KP_9
        return VkNumpad0 + (keysym - 0xFFB0);
    if (keysym >= 0xFFBE && keysym <= 0xFFC9) // F1 .. F12
        return VkF1 + (keysym - 0xFFBE);
    struct Pair {
        uint32_t keysym;
        uint32_t virtualKey;
    };
    static constexpr Pair pairs[] = {
        {' ', VkSpace},           {'`', 192},               {'-', 189},
        {'=', 187},               {'[', 219},               {']', 221},
        {';', 186},               {'\'', 222},              {'\\', 220},
        {',', 188},               {'.', 190},               {'/', 191},
        {0xFF08, VkBack},         {0xFF09, VkTab},          {0xFE20, VkTab} /* ISO_Left_Tab */,
        {0xFF0B, VkClear},        {0xFF0D, VkReturn},       {0xFF13, VkPause},
        {0xFF14, VkScroll},       {0xFF1B, VkEscape},       {0xFF50, VkHome},
        {0xFF51, VkLeft},         {0xFF52, VkUp},           {0xFF53, VkRight},
        {0xFF54, VkDown},         {0xFF55, VkPrior},        {0xFF56, VkNext},
        {0xFF57, VkEnd},          {0xFF63, VkInsert},       {0xFF67, VkApps},
        {0xFF7F, VkNumLock},      {0xFFFF, VkDelete},       {0xFF8D, VkReturn} /* KP_Enter */,
        {0xFF95, VkHome},         {0xFF96, VkLeft},         {0xFF97, VkUp},
        {0xFF98, VkRight},        {0xFF99, VkDown},         {0xFF9A, VkPrior},
        {0xFF9B, VkNext},         {0xFF9C, VkEnd},          {0xFF9D, VkClear} /* KP_Begin */,
        {0xFF9E, VkInsert},       {0xFF9F, VkDelete},       {0xFFAA, VkMultiply},
        {0xFFAB, VkAdd},          {0xFFAC, VkSeparator},    {0xFFAD, VkSubtract},
        {0xFFAE, VkDecimal},      {0xFFAF, VkDivide},       {0xFFE1, VkShift},
        {0xFFE2, VkShift},        {0xFFE3, VkControl},      {0xFFE4, VkControl},
        {0xFFE5, VkCapital},      {0xFFE7, VkMenu},         {0xFFE8, VkMenu},
        {0xFFE9, VkMenu},         {0xFFEA, VkMenu},         {0xFFEB, VkLeftWindows},
        {0xFFEC, VkRightWindows},
    };
    for (const Pair& pair : pairs)
        if (pair.keysym == keysym)
            return pair.virtualKey;
    return 0;
}

uint32_t VirtualKeyOf(const window::Event& key)
{
    uint32_t base = key.baseKeysym != 0 ? key.baseKeysym : key.keysym;
    if (IsKeypadKeysym(base) && IsKeypadKeysym(key.keysym))
        return KeysymToVirtualKey(key.keysym);
    // A layout without Latin letters (Cyrillic, Greek) or with other
    // symbols on the digit keys: the key counts as the letter or digit at
    // its place, so that Ctrl+C, V and X work.
    uint32_t virtualKey = KeysymToVirtualKey(base);
    return virtualKey != 0 ? virtualKey : UsLetterOrDigit(key.keycode);
}

uint32_t KeyMessageParameter(const window::Event& key)
{
    uint32_t code = key.keycode >= KernelCodeOffset ? key.keycode - KernelCodeOffset : 0;
    uint32_t scanCode = 0;
    bool extended = false;
    if (code >= 1 && code <= LastPlainScanCode) {
        scanCode = code;
    } else {
        // The keys the PC keyboard sends with the 0xE0 prefix, at the scan
        // codes of their keypad twins.
        struct Pair {
            uint32_t code;
            uint32_t scanCode;
        };
        static constexpr Pair extendedKeys[] = {
            {96, 28},  // keypad Enter
            {98, 53},  // keypad /
            {102, 71}, // Home
            {103, 72}, // Up
            {104, 73}, // Page Up
            {105, 75}, // Left
            {106, 77}, // Right
            {107, 79}, // End
            {108, 80}, // Down
            {109, 81}, // Page Down
            {110, 82}, // Insert
            {111, 83}, // Delete
        };
        for (const Pair& pair : extendedKeys)
            if (pair.code == code) {
                scanCode = pair.scanCode;
                extended = true;
            }
    }
    return scanCode << ScanCodeShift | (extended ? ExtendedKeyBit : 0);
}

int32_t TranslateKeyEvent(const window::Event& key, int32_t* physical)
{
    return TranslateKey(VirtualKeyOf(key), KeyMessageParameter(key), physical);
}

} // namespace OV::UIA
