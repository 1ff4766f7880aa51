/*
 * Turns raw pointer and key input into what window events carry: kinds, wheel turns, typed text,
 * repeat marks and state bits. ButtonTranslator and KeyRepeatTracker judge an input by what they
 * remember of earlier ones, so each must see inputs in the order they happened. KeyText keeps
 * nothing between calls, and StateAfter keeps its memory in the caller's heldKeys, which must be
 * handed back from one event to the next.
 */
#include "platform/window/InputTranslation.h"

#include <cstdlib>

namespace window {

namespace {

constexpr uint32_t UnicodeKeysymBase = 0x1000000;

// Does not check the code itself: KeyText lets no surrogate or value above 0x10FFFF through.
// U+20AC, for example, becomes E2 82 AC.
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
    out.time = milliseconds;
    if (raw >= 4 && raw <= 7) {
        // A wheel button's press is the whole notch. Wheel input leaves the remembered press
        // alone, so a notch between two clicks does not stop them pairing.
        if (!pressed)
            return false;
        out.kind = EventKind::Wheel;
        out.horizontal = raw >= 6;
        // Up and right turn positive, as the layer above counts.
        out.wheelDelta = raw == 4 || raw == 7 ? WheelNotch : -WheelNotch;
        return true;
    }
    // The first entry only fills index 0, so that raw numbers 1 to 3 index the table directly.
    static constexpr MouseButton buttons[] = {MouseButton::NoButton, MouseButton::Left, MouseButton::Middle,
                                              MouseButton::Right};
    if (raw < 1 || raw > 3)
        return false;
    out.button = buttons[raw];
    if (!pressed) {
        out.kind = EventKind::ButtonUp;
        return true;
    }
    // The stamps are unsigned, so an earlier one is ruled out before the subtraction could wrap.
    // Both limits are inclusive and distance counts per axis: presses at 1000 and 1500 ms, 4
    // pixels apart in x and in y, still pair, while one at 1501 ms does not.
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

std::string KeyText(uint32_t keysym, uint32_t state)
{
    std::string text;
    // Code point 0 and the surrogates fail this test and match no range further down, so they type
    // nothing. Unicode symbols return before the Ctrl step and ignore the modifiers.
    if (keysym > UnicodeKeysymBase && keysym <= UnicodeKeysymBase + 0x10FFFF &&
        !(keysym >= UnicodeKeysymBase + 0xD800 && keysym <= UnicodeKeysymBase + 0xDFFF)) {
        AppendUtf8(text, keysym - UnicodeKeysymBase);
        return text;
    }
    uint32_t c;
    // Latin-1 keysyms equal their character codes. For the function and keypad symbols listed
    // below, the low seven bits are the character: 0xFFB1 gives 0x31, '1', and 0xFF8D gives 0x0D.
    // KP_Space needs its own case because its low bits are 0.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        c = keysym;
    else if (keysym == 0xFF80) // KP_Space
        c = ' ';
    else if ((keysym >= 0xFF08 && keysym <= 0xFF0B) /* BackSpace, Tab, Linefeed, Clear */ || keysym == 0xFF0D ||
             keysym == 0xFF1B || keysym == 0xFF89 /* KP_Tab */ || keysym == 0xFF8D /* KP_Enter */ ||
             (keysym >= 0xFFAA && keysym <= 0xFFB9) /* KP_Multiply .. KP_9 */ || keysym == 0xFFBD /* KP_Equal */)
        c = keysym & 0x7F;
    else
        return text;
    // Ctrl+[ gives 0x5B & 0x1F = 0x1B. The digits 3 to 7 slide down by 0x18 to 0x1B to 0x1F, and 2
    // gives code 0, so the text can be one NUL byte long without being empty.
    if (state & StateControl) {
        if ((c >= '@' && c < 0x7F) || c == ' ')
            c &= 0x1F;
        else if (c == '2')
            c = 0;
        else if (c >= '3' && c <= '7')
            c -= '3' - 0x1B;
        else if (c == '8')
            c = 0x7F;
        else if (c == '/')
            c = '_' & 0x1F;
    }
    AppendUtf8(text, c);
    return text;
}

void KeyRepeatTracker::Note(Event& key)
{
    // The bitset has no place for larger keycodes, and test() would throw on them; such events
    // keep the repeat flag they came with.
    if (key.keycode >= down_.size())
        return;
    if (key.kind == EventKind::KeyDown) {
        // Read before the bit is set below, or a first press would count as a repeat too.
        key.repeat = down_.test(key.keycode);
        down_.set(key.keycode);
    } else if (key.kind == EventKind::KeyUp) {
        down_.reset(key.keycode);
    }
}

// The keysyms of the modifier keys, Shift_L to Super_R.
constexpr uint32_t FirstModifierKey = 0xFFE1;
// The range holds twelve keysyms, so heldKeys uses bits 0 to 11: Shift_L is bit 0, Super_L bit 10.
constexpr uint32_t LastModifierKey = 0xFFEC;

uint32_t StateAfter(const Event& event, uint32_t state, uint32_t& heldKeys)
{
    auto buttonBit = [](MouseButton button) {
        return button == MouseButton::Left     ? StateLeftButton
               : button == MouseButton::Middle ? StateMiddleButton
               : button == MouseButton::Right  ? StateRightButton
                                               : 0u;
    };
    auto modifierBit = [](uint32_t keysym) {
        switch (keysym) {
        case 0xFFE1: // Shift_L
        case 0xFFE2:
            return StateShift;
        case 0xFFE3: // Control_L
        case 0xFFE4:
            return StateControl;
        case 0xFFE7: // Meta_L: what Alt gives with Shift on many layouts
        case 0xFFE8:
        case 0xFFE9: // Alt_L
        case 0xFFEA:
            return StateAlt;
        case 0xFFEB: // Super_L
        case 0xFFEC:
            return StateSuper;
        default:
            return 0u;
        }
    };
    switch (event.kind) {
    case EventKind::ButtonDown:
    case EventKind::DoubleClick:
        return event.state | buttonBit(event.button);
    case EventKind::ButtonUp:
        return event.state & ~buttonBit(event.button);
    case EventKind::Motion:
    case EventKind::Wheel:
        return event.state;
    case EventKind::KeyDown:
    case EventKind::KeyUp: {
        // The key's own symbol decides which modifier it is, whatever the other held modifiers
        // turn it into; 0 means that it equals keysym.
        uint32_t keysym = event.baseKeysym != 0 ? event.baseKeysym : event.keysym;
        // The clearing below must come before this key's own bit is set: the first press of Shift
        // arrives with Shift still absent from event.state, and its bit would be wiped at once.
        uint32_t bit = modifierBit(keysym);
        // Keys of modifiers the event does not show were let go unseen.
        for (uint32_t key = FirstModifierKey; key <= LastModifierKey; ++key)
            if ((event.state & modifierBit(key)) == 0)
                heldKeys &= ~(1u << (key - FirstModifierKey));
        if (bit == 0)
            return event.state;
        // A nonzero modifier bit proves the keysym lies in the range, so the shift stays between 0
        // and 11.
        uint32_t keyBit = 1u << (keysym - FirstModifierKey);
        if (event.kind == EventKind::KeyDown) {
            heldKeys |= keyBit;
            return event.state | bit;
        }
        // Cleared before the search, or the released key would find itself and the modifier would
        // never end. With both Shifts down, releasing Shift_L leaves bit 1, so Shift stays in the
        // state.
        heldKeys &= ~keyBit;
        for (uint32_t key = FirstModifierKey; key <= LastModifierKey; ++key)
            if ((heldKeys & 1u << (key - FirstModifierKey)) != 0 && modifierBit(key) == bit)
                return event.state;
        return event.state & ~bit;
    }
    default:
        return state;
    }
}

} // namespace window
