#include "platform/window/InputTranslation.h"

#include <cstdlib>

namespace window {

namespace {

constexpr uint32_t UnicodeKeysymBase = 0x1000000;

void AppendUtf8(std::string& text, uint32_t code)
{
    if (code < 0x80) {
        text += char(code);
    } else if (code < 0x800) {
        text += char(0xC0 | code >> 6);
        text += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += char(0xE0 | code >> 12);
        text += char(0x80 | (code >> 6 & 0x3F));
        text += char(0x80 | (code & 0x3F));
    } else {
        text += char(0xF0 | code >> 18);
        text += char(0x80 | (code >> 12 & 0x3F));
        text += char(0x80 | (code >> 6 & 0x3F));
        text += char(0x80 | (code & 0x3F));
    }
}

} // namespace

bool ButtonTranslator::Translate(WindowId window, uint32_t raw, bool pressed, int32_t x, int32_t y, uint32_t state,
                                 uint64_t milliseconds, Event& out)
{
    out = Event{};
    out.window = window;
    out.x = x;
    out.y = y;
    out.state = state;
    if (raw >= 4 && raw <= 7) {
        if (!pressed)
            return false;
        out.kind = EventKind::Wheel;
        out.horizontal = raw >= 6;
        // Up and right turn positive, as the layer above counts.
        out.wheelDelta = raw == 4 || raw == 7 ? WheelNotch : -WheelNotch;
        return true;
    }
    static constexpr MouseButton buttons[] = {MouseButton::NoButton, MouseButton::Left, MouseButton::Middle,
                                              MouseButton::Right};
    if (raw < 1 || raw > 3)
        return false;
    out.button = buttons[raw];
    if (!pressed) {
        out.kind = EventKind::ButtonUp;
        return true;
    }
    bool second = lastButton_ == raw && lastWindow_ == window && milliseconds >= lastTime_ &&
                  milliseconds - lastTime_ <= DoubleClickMilliseconds && std::abs(x - lastX_) <= DoubleClickDistance &&
                  std::abs(y - lastY_) <= DoubleClickDistance;
    out.kind = second ? EventKind::DoubleClick : EventKind::ButtonDown;
    // A third press starts over: it is a single click again.
    lastButton_ = second ? 0 : raw;
    lastWindow_ = window;
    lastTime_ = milliseconds;
    lastX_ = x;
    lastY_ = y;
    return true;
}

std::string KeysymText(uint32_t keysym)
{
    std::string text;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        AppendUtf8(text, keysym);
    else if (keysym > UnicodeKeysymBase && keysym <= UnicodeKeysymBase + 0x10FFFF &&
             !(keysym >= UnicodeKeysymBase + 0xD800 && keysym <= UnicodeKeysymBase + 0xDFFF))
        AppendUtf8(text, keysym - UnicodeKeysymBase);
    return text;
}

} // namespace window
