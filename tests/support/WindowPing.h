#pragma once
// A window manager's ping (_NET_WM_PING) to the program that made a window,
// and the wait for its answer. Our window layer answers after the loop's
// next tick and paints, so a program that answered has taken everything
// sent to it before the ping, ticked once after it and drawn what changed:
// a test that drives another program with synthetic input waits on this
// instead of on time.

#include "tests/support/HangCeiling.h"

#include <chrono>
#include <string>

struct _XDisplay;
union _XEvent;

enum class Ping {
    Answered,
    // The window was gone when the ping was sent: nobody to ask.
    NoWindow,
    // No answer within the limit: the program hangs.
    NoAnswer,
};

Ping PingWindow(const std::string& display, unsigned long window, std::chrono::seconds limit = HangCeiling);

// The parts of PingWindow for a connection that waits for other messages
// too: the ping sent on the connection (which must listen to the root
// window's SubstructureNotify events to hear the answer), answering the
// ping's stamp; and whether an event is the answer of the stamp.
long SendPing(_XDisplay* connection, unsigned long window);
bool IsPingAnswer(const _XEvent& event, long stamp);

// The first child of the window (the window itself when it has none, or
// 0 when it is gone).
unsigned long FirstChild(const std::string& display, unsigned long window);
