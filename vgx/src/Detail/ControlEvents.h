#pragma once
// The events the widget library adds to those of the window layer, sent by
// the window manager and the forms to forms and controls, and the listener
// messages every control shares. Each control type numbers its further
// messages from 100101 upward.

#include <cstdint>
#include <string>

namespace OV::VGX {

class Control;

// Events; the mouse records are the window layer's record being routed.
constexpr int32_t EventMouseEntered = 1003;
// Also sent to a form when the mouse leaves it.
constexpr int32_t EventMouseLeft = 1004;
// The capture control gets it, then the capture ends; no record to read.
constexpr int32_t EventCaptureCancelled = 100001;
// The control lost the keyboard focus or its key capture; no record.
constexpr int32_t EventKeyFocusTaken = 100002;
constexpr int32_t EventHintRequest = 100003;
constexpr int32_t EventFocusMoved = 100004;

// A control with a hint for the point stores it and answers true.
struct HintRequest {
    int32_t x, y;
    std::string hint;
};

// focus: the control that now has the keyboard focus, or null.
struct FocusMovedEvent {
    Control* focus;
};

// Listener messages.
constexpr int32_t MessageCommitted = 100001;
constexpr int32_t MessageFocusChanged = 100002;
constexpr int32_t MessagePair = 100003;
constexpr int32_t MessageEditStarted = 100004;
constexpr int32_t MessageEditEnded = 100005;
constexpr int32_t FirstOwnMessage = 100101;

// The record of MessageFocusChanged: two zero words, then the new state.
struct FocusChangedMessage {
    int32_t first = 0, second = 0;
    uint8_t focused = 0;
};

// The record of MessageEditStarted and MessageEditEnded: the event that
// started or ended the edit or drag (0 and null when none did).
struct EditEventRecord {
    int32_t code;
    void* record;
};

struct PairMessage {
    int32_t first, second;
};

} // namespace OV::VGX
