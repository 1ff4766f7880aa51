#pragma once
// Runs an action when the scope ends, on every way out, a throw included:
// a flag or a count raised for some work is put back even when the work
// fails halfway. The action must not throw (no allocation, no file work):
// it runs in a destructor, where a throw ends the program. Work that can
// throw is done by hand on the normal path and in a catch that rethrows.

#include <utility>

namespace OV::GP {

template <typename Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

} // namespace OV::GP
