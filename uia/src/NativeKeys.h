#pragma once
// Native key events expressed as key messages: the virtual key of the key's
// symbol and a message parameter with the key's PC scan code and extended
// flag, which `TranslateKey` turns into the layer's key codes.

#include <cstdint>

namespace window {
struct Event;
}

namespace OV::UIA {

// The virtual key of a key's symbol; 0 for a key without one.
uint32_t KeysymToVirtualKey(uint32_t keysym);
// The virtual key of a key event: from the key's own symbol (so Shift+1
// is the 1 key), except on the keypad, where the symbol with Num Lock as
// the window system applied it decides (keypad 7 or Home). A symbol
// without a virtual key on a letter or digit key gives the US layout's
// letter or digit there.
uint32_t VirtualKeyOf(const window::Event& key);
// The parameter of the key message: the set-1 scan code in bits 16-23 and
// the extended flag in bit 24, from the key's hardware code.
uint32_t KeyMessageParameter(const window::Event& key);
// The key code and the physical key code of a key event.
int32_t TranslateKeyEvent(const window::Event& key, int32_t* physical);

} // namespace OV::UIA
