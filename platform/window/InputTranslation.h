#pragma once
// What both backends do to raw pointer and key input: X's button numbers
// become buttons, double clicks and wheel notches, key symbols the text
// they type, and held keys their repeats.

#include "platform/window/WindowEvent.h"

#include <bitset>
#include <cstdint>
#include <string>

namespace window {

// A second press counts as a double click within this time and distance.
constexpr uint64_t DoubleClickMilliseconds = 500;
constexpr int32_t DoubleClickDistance = 4;

class ButtonTranslator {
public:
    // Raw buttons: 1 left, 2 middle, 3 right, 4/5 wheel up/down, 6/7 wheel
    // left/right. False when the input means nothing to the layer above (a
    // wheel button's release, an unknown button). `milliseconds` is the
    // input's time stamp.
    bool Translate(WindowId window, uint32_t raw, bool pressed, int32_t x, int32_t y, uint32_t state,
                   uint64_t milliseconds, Event& out);

private:
    WindowId lastWindow_ = 0;
    uint32_t lastButton_ = 0;
    uint64_t lastTime_ = 0;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
};

// The UTF-8 text a key symbol types with the modifiers in `state`, by X's
// own rules: Latin-1 symbols and Unicode symbols (0x1000000 + code point)
// type themselves; Backspace, Tab, Return and Escape type their control
// characters, the keypad's symbols the characters they show; with Ctrl
// held, a character from '@' to '~' or space types its control code
// (Ctrl+A 0x01). "" for function and modifier keys, and for Delete, which
// edits rather than types (X alone would type DEL).
std::string KeyText(uint32_t keysym, uint32_t state);

// Tells auto-repeated key presses from first ones: the keyboard repeats a
// held key as further presses without releases between them.
class KeyRepeatTracker {
public:
    // Sets `repeat` on a KeyDown whose key is down already; a KeyUp lets
    // the key go.
    void Note(Event& key);
    // Every key counts as up again (the releases of keys held while the
    // focus left went to another program).
    void ReleaseAll() { down_.reset(); }

private:
    std::bitset<256> down_;
};

// The state bits after an input event: its buttons and modifier keys
// count as they are once the event has happened (the event's own state is
// the one before it). Other events leave `state` as it is. `heldKeys`
// follows which modifier keys are down, as a modifier has a key on each
// side: releasing one keeps the bit while the other is held.
uint32_t StateAfter(const Event& event, uint32_t state, uint32_t& heldKeys);

} // namespace window
