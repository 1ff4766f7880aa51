#pragma once
// Included by exactly one source of each library the host or the module loads
// at run time (the module, the converter library): it raises the alignment of
// the library's thread-local block to 64 bytes.
//
// A library loaded at run time gets its thread-local block from malloc, on
// each thread's first use. The leak checker of the address sanitizer we build
// with (gcc 12's) guesses such a block's size from the 16 bytes before it
// whenever the block starts 16 bytes past a page boundary, a layout of old C
// libraries. With ours those bytes are the sanitizer's own header of the
// allocation, read as a start near address zero and a size of gigabytes, and
// the leak check at the process's exit dies scanning them ("Tracer caught
// signal 11"). Where the block falls depends on how many small blocks the
// thread took before, so a process failed so or not with the length of a
// path or the timing of its other threads. A block with a stricter alignment
// than malloc's is cut from a larger allocation at a 64-byte boundary, which
// is never 16 bytes past a page boundary.

namespace {

[[gnu::used]] alignas(64) thread_local char loadedLibraryTlsAlignment;

} // namespace
