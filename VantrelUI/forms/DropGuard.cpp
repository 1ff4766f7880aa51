#include "VantrelUI/forms/DropGuard.h"

namespace {

// Drops arrive on the GUI thread only.
bool dropRunning = false;

} // namespace

DropGuard::DropGuard()
    : holds_(!dropRunning)
{
    dropRunning = true;
}

DropGuard::~DropGuard()
{
    if (holds_)
        dropRunning = false;
}
