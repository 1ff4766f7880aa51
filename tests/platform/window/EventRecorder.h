#pragma once
// Records what a window connection delivers, for the tests to compare.

#include "platform/window/Connection.h"

#include <functional>
#include <vector>

class EventRecorder : public window::EventHandler {
public:
    void OnEvent(const window::Event& event) override
    {
        events.push_back(event);
        if (reaction)
            reaction(event);
    }

    bool TakesDrop(window::WindowId /*window*/) const override { return !refusesDrops; }
    bool OnDrop(const window::Event& drop) override
    {
        OnEvent(drop);
        return keepsDrops;
    }

    std::vector<window::Event> Of(window::EventKind kind) const
    {
        std::vector<window::Event> found;
        for (const window::Event& event : events)
            if (event.kind == kind)
                found.push_back(event);
        return found;
    }

    std::vector<window::Event> events;
    // Runs inside the delivery, as a window's handler would.
    std::function<void(const window::Event&)> reaction;
    // Answers every window as one that takes no input for now.
    bool refusesDrops = false;
    // Whether delivered drops count as taken.
    bool keepsDrops = true;
};
