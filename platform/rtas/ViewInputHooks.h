#pragma once
// The plug-in view's keyboard and mouse hooks, taken away while the user
// works in another program and put back afterwards. Here a host offers
// input only to the hooks of the windows it made itself; another program's
// windows never pass through them, so there is nothing to take away and
// both do nothing.

void RemoveInputHooks();
void InstallInputHooks();

// The hooks away for the scope's life and back at its end, on every way
// out: a throw while they are away must not leave the view deaf.
class InputHooksAway {
public:
    InputHooksAway() { RemoveInputHooks(); }
    ~InputHooksAway() { InstallInputHooks(); }
    InputHooksAway(const InputHooksAway&) = delete;
    InputHooksAway& operator=(const InputHooksAway&) = delete;
};
