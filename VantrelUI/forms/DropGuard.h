#pragma once
// One drop at a time for the whole process, onto the rack or a bank's
// program table: a drop that arrives while another is being loaded (a
// replace question or the samples-missing dialog runs a loop of its own)
// is ignored.

class DropGuard {
public:
    // Holds the flag for its lifetime unless another drop holds it.
    DropGuard();
    ~DropGuard();
    DropGuard(const DropGuard&) = delete;
    DropGuard& operator=(const DropGuard&) = delete;

    // Whether this guard holds the flag, so its drop may run.
    bool Holds() const { return holds_; }

private:
    bool holds_;
};
