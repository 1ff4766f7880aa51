/*
 * Chooses the backend from the environment: VANTREL_WINDOW is tested first, so "headless" wins
 * even when DISPLAY is set, and another value there falls through to X11.
 */
#include "platform/window/Connection.h"

#include "platform/window/HeadlessConnection.h"
#include "platform/window/X11Connection.h"

#include <cstdlib>
#include <cstring>

namespace window {

std::unique_ptr<Connection> Connection::Open(std::string& error)
{
    const char* backend = std::getenv("VANTREL_WINDOW");
    if (backend != nullptr && std::strcmp(backend, "headless") == 0)
        return std::make_unique<HeadlessConnection>();
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset.
    if (display == nullptr || *display == '\0') {
        error = "no display (DISPLAY is not set)";
        return nullptr;
    }
    return X11Connection::Open(display, error);
}

} // namespace window
