#include "platform/hooks/InputHooks.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace hooks {

namespace {

struct Hook {
    HookId id;
    std::thread::id thread;
    HookKind kind;
    Procedure procedure;
    void* context;
};

// Every thread's hooks, newest first. One list with the owners noted
// rather than one per thread: a library that holds objects per thread could
// not be unloaded while those threads live.
std::mutex lock;
std::vector<Hook> installed;
HookId lastId = 0;

bool KindOf(const window::Event& event, HookKind& kind)
{
    switch (event.kind) {
    case window::EventKind::KeyDown:
    case window::EventKind::KeyUp:
        kind = HookKind::Keyboard;
        return true;
    case window::EventKind::Wheel:
        kind = HookKind::Mouse;
        return true;
    default:
        return false;
    }
}

bool IsInstalled(HookId id)
{
    std::lock_guard<std::mutex> held(lock);
    return std::any_of(installed.begin(), installed.end(), [id](const Hook& hook) { return hook.id == id; });
}

} // namespace

HookId Install(HookKind kind, Procedure procedure, void* context)
{
    if (procedure == nullptr)
        return 0;
    std::lock_guard<std::mutex> held(lock);
    HookId id = ++lastId;
    installed.insert(installed.begin(), Hook{id, std::this_thread::get_id(), kind, procedure, context});
    return id;
}

bool Remove(HookId id)
{
    std::lock_guard<std::mutex> held(lock);
    auto found = std::find_if(installed.begin(), installed.end(), [id](const Hook& hook) {
        return hook.id == id && hook.thread == std::this_thread::get_id();
    });
    if (found == installed.end())
        return false;
    installed.erase(found);
    return true;
}

int32_t CountInstalled(HookKind kind)
{
    std::lock_guard<std::mutex> held(lock);
    return int32_t(std::count_if(installed.begin(), installed.end(), [kind](const Hook& hook) {
        return hook.kind == kind && hook.thread == std::this_thread::get_id();
    }));
}

bool Offer(const Input& input)
{
    HookKind kind;
    if (!KindOf(input.event, kind))
        return false;
    // Procedures may install and remove hooks: the walk goes over this
    // thread's hooks as they were, skipping what has gone meanwhile, and
    // calls them without the lock.
    std::vector<Hook> hooks;
    {
        std::lock_guard<std::mutex> held(lock);
        for (const Hook& hook : installed)
            if (hook.kind == kind && hook.thread == std::this_thread::get_id())
                hooks.push_back(hook);
    }
    for (const Hook& hook : hooks)
        if (IsInstalled(hook.id) && hook.procedure(input, hook.context))
            return true;
    return false;
}

} // namespace hooks
