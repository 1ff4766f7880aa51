#pragma once
// Counts the mutex locks a thread takes while counting is switched on for
// it, so tests can show that a piece of code enters no lock. It counts in
// every build: with the thread sanitizer the lock it hands on is the
// sanitizer's own, which still sees every lock.

// Switches counting on or off for the calling thread.
void CountLocks(bool on);
// Locks the calling thread took while counting was on.
long LockCount();
