/*
 * Holds the layer's single window system connection in a function-local static and opens it on
 * demand. Whichever way a connection arrives, opened here or handed in, the same router becomes
 * its handler and passes timer events on to the timer driver.
 */
#include "uia/src/NativeDisplay.h"

#include "uia/src/TimerDriver.h"

#include <cstdio>

namespace OV::UIA {

namespace {

class EventRouter : public window::EventHandler {
public:
    void OnEvent(const window::Event& event) override
    {
        // Events of other kinds are dropped here.
        if (event.kind == window::EventKind::Timer)
            WindowLayerTimerProc(1);
    }
};

struct Display {
    std::unique_ptr<window::Connection> connection;
    EventRouter router;
    bool reported = false;
};

Display& TheDisplay()
{
    static Display display;
    return display;
}

} // namespace

window::Connection* GetNativeConnection()
{
    Display& display = TheDisplay();
    // A failed attempt leaves the pointer null, so each later call tries again; only the message
    // is held back.
    if (display.connection == nullptr) {
        std::string error;
        display.connection = window::Connection::Open(error);
        if (display.connection == nullptr) {
            if (!display.reported)
                std::fprintf(stderr, "window layer: %s\n", error.c_str());
            display.reported = true;
            return nullptr;
        }
        display.connection->SetHandler(&display.router);
    }
    return display.connection.get();
}

window::Connection* FindNativeConnection() { return TheDisplay().connection.get(); }

void SetNativeConnection(std::unique_ptr<window::Connection> connection)
{
    Display& display = TheDisplay();
    // The old connection lets go of the router before the assignment below destroys it.
    if (display.connection != nullptr)
        display.connection->SetHandler(nullptr);
    display.connection = std::move(connection);
    if (display.connection != nullptr)
        display.connection->SetHandler(&display.router);
}

} // namespace OV::UIA
