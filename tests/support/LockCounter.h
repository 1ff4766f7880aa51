#pragma once
// Counts the mutex locks a thread takes while counting is switched on for
// it, so tests can show that a piece of code enters no lock. In thread
// sanitizer builds, whose runtime watches every lock itself, nothing is
// counted and the count stays 0.

// Switches counting on or off for the calling thread.
void CountLocks(bool on);
// Locks the calling thread took while counting was on.
long LockCount();
