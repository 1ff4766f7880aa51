#pragma once
// The window layer's key codes: a key number in the low 16 bits, flag bits
// above it for the keypad and the modifiers held. The numbers are the
// layer's own; tables tie them to the virtual-key numbers and the PC scan
// codes that native key events are expressed in.

#include <cstdint>

namespace OV::UIA {

constexpr int32_t NoKey = -1;
constexpr int32_t KeyNumberMask = 0xFFFF;
constexpr int32_t KeypadFlag = 0x00800000;
// Reported only together with at least one of the three below.
constexpr int32_t WindowsKeyFlag = 0x01000000;
constexpr int32_t ShiftFlag = 0x10000000;
constexpr int32_t CtrlFlag = 0x20000000;
constexpr int32_t AltFlag = 0x40000000;

// Key numbers (the low 16 bits of a key code) that controls act on.
enum KeyNumber : int32_t {
    KeyEscape = 1,
    KeyBackspace = 5,
    KeyTab = 6,
    KeyEnter = 13,
    KeyDelete = 21,
    KeyHome = 22,
    KeyEnd = 23,
    KeyPageUp = 24,
    KeyPageDown = 25,
    KeyUp = 129,
    KeyDown = 130,
    KeyLeft = 131,
    KeyRight = 132,
    KeyKeypad5 = 149,
    // Commits an edit as Tab does; no key of the tables gives it.
    KeyCommit = 159,
};

// Virtual-key numbers of the keys the tables and the translation name.
enum VirtualKey : uint32_t {
    VkBack = 8,
    VkTab = 9,
    VkClear = 12,
    VkReturn = 13,
    VkShift = 16,
    VkControl = 17,
    VkMenu = 18,
    VkPause = 19,
    VkCapital = 20,
    VkEscape = 27,
    VkSpace = 32,
    VkPrior = 33,
    VkNext = 34,
    VkEnd = 35,
    VkHome = 36,
    VkLeft = 37,
    VkUp = 38,
    VkRight = 39,
    VkDown = 40,
    VkInsert = 45,
    VkDelete = 46,
    VkLeftWindows = 91,
    VkRightWindows = 92,
    VkApps = 93,
    VkNumpad0 = 96,
    VkMultiply = 106,
    VkAdd = 107,
    VkSeparator = 108,
    VkSubtract = 109,
    VkDecimal = 110,
    VkDivide = 111,
    VkF1 = 112,
    VkNumLock = 144,
    VkScroll = 145,
};

// The lParam bits of a key message that the translation reads.
constexpr uint32_t ScanCodeShift = 16;
constexpr uint32_t ExtendedKeyBit = 1u << 24;

// Fills the four tables; later calls do nothing. True.
bool BuildKeyCodeTables();
int32_t VirtualKeyToKeyNumber(uint32_t virtualKey);
int32_t ScanCodeToKeyNumber(uint32_t scanCode);
// The key code of a key message (virtual key, lParam with the scan code in
// bits 16-23 and the extended flag in bit 24), -1 for a key without a
// number; `physical` gets the key number of the key's position (keypad keys
// told from the dedicated ones), also when the key code is -1.
int32_t TranslateKey(uint32_t virtualKey, uint32_t lParam, int32_t* physical);
// Modifier bits of the keys held after the last input event.
int32_t GetModifiers();
// 1 left, | 2 right, | 4 middle: the buttons down after the last input
// event.
int32_t GetMouseButtons();

} // namespace OV::UIA
