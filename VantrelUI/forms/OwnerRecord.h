#pragma once
// Whose values a view of the editor shows, noted at the view's readout so
// that a write the user makes in the view goes only into what the view
// showed (the check is in OwnerCheck.h). A load on another thread (a
// script's on the worker, the host's state) may free the instrument at the
// view's address between the view's readout and the write, and make a new
// one there with the same group numbers: only the instrument's place in
// memory and its slot's load count, both noted by the readout, tell the two
// apart.

#include <cstdint>

class Engine;
class Instrument;

struct OwnerRecord {
    // The group the view showed edited; -1 for a view that does not follow
    // the edited group.
    int32_t group = -1;
    const Instrument* instrument = nullptr;
    uint32_t loads = 0;
    bool operator==(const OwnerRecord&) const = default;

    // What is at the address now, with the group given. Read with the load
    // lock held.
    static OwnerRecord At(const Engine& engine, int32_t address, int32_t group);
};
