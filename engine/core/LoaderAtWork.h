#pragma once
// A patch loader at work, for the life of the holder: the host's state is
// refused meanwhile (nothing written, 0 answered) rather than written from
// a rack half replaced or waited for until the load ends. Counted, as a
// loader may wait for another one's lock or run inside another load.

#include "engine/core/Engine.h"

class LoaderAtWork {
public:
    explicit LoaderAtWork(Engine& engine) : engine_(engine) { engine_.stateLocked.fetch_add(1); }
    ~LoaderAtWork() { engine_.stateLocked.fetch_sub(1); }
    LoaderAtWork(const LoaderAtWork&) = delete;
    LoaderAtWork& operator=(const LoaderAtWork&) = delete;

private:
    Engine& engine_;
};
