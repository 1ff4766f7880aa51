#pragma once
// What both backends do to raw pointer and key input: X's button numbers
// become buttons, double clicks and wheel notches, and key symbols the text
// they type.

#include "platform/window/WindowEvent.h"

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

// The UTF-8 text a key symbol types: Latin-1 symbols and Unicode symbols
// (0x1000000 + code point); "" for function and modifier keys.
std::string KeysymText(uint32_t keysym);

} // namespace window
