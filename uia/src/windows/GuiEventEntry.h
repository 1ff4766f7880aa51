#pragma once

// Memory that runs out while the window layer handles an event is reported
// and the program goes on. A native window's entry and the timer's callback,
// the outermost frames where an event enters the layer, handle it through
// here, so the scopes inside unwind as usual and nothing of it reaches the
// connection, the kit's entries or the host; the application's HandleEvent
// does too, for events sent to it directly.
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
