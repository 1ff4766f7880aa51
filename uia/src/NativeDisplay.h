#pragma once
// The window layer's one connection to the window system. It is opened with
// the first window or timer, so that the layer starts without a display;
// its timer events reach the native timer's callback.

#include "platform/window/Connection.h"

#include <memory>

namespace OV::UIA {

// The connection, opened at the first call (the backend that
// VANTREL_WINDOW and DISPLAY ask for); null when there is none, and then
// the reason is written to stderr once.
window::Connection* GetNativeConnection();
// The connection when one is open; never opens one.
window::Connection* FindNativeConnection();
// Puts `connection` in place of the open one (the host's, or a test's
// headless one); null closes it.
void SetNativeConnection(std::unique_ptr<window::Connection> connection);

} // namespace OV::UIA
