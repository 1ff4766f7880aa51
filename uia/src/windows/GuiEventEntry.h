#pragma once

// Memory that runs out while the window layer handles an event is reported
// and the program goes on. Every place where an event enters the layer
// (the application's HandleEvent, a native window's entry, the timer's
// callback) handles it through here, at its outermost frame, so the scopes
// inside unwind as usual and nothing of it reaches the connection, the kit's
// entries or the host.
#include "gp/src/Common/FatalError.h"

#include <new>

namespace OV::UIA {

template <typename Handler>
bool HandleGuiEvent(Handler&& handler)
{
    try {
        return handler();
    } catch (const std::bad_alloc&) {
        OV::GP::ReportOutOfMemory("Cannot process GUI event!");
        return false;
    }
}

} // namespace OV::UIA
