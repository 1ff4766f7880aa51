#pragma once
// Start-up and shut-down of the base library, the version check every
// framework library makes against it, the emergency memory reserve and the
// object that stands for the thread that started the library.

#include "gp/src/Common/Thread.h"

#include <cstdint>

namespace OV::GP {

constexpr uint32_t LibraryVersion = 0x01040003;
constexpr uint32_t LibraryBuild = 0x00060031;

// Answers 1 on success, 0 on failure; a second Init without Exit is fatal.
int Init(uint32_t version, uint32_t build);
// Answers 1.
int Exit();
bool IsInitialised();
// Asserts that the caller was built against this library.
void CheckVersion(uint32_t version, uint32_t build);

// Where a library reports each of the three version assertions.
struct VersionCheckLines {
    int version;
    int buildLow;
    int buildHigh;
};

// The check every framework library makes of its caller's words: the
// version is the library's, the build word's low half 0x31 and its high
// half 6. A failure is fatal, reported at the source and line of the check.
void CheckLibraryWords(const char* source, const VersionCheckLines& lines, uint32_t expected, uint32_t version,
                       uint32_t build);

// Frees the current reserve; a size above 0 allocates a new one of
// kilobytes × 1024 bytes, which the library's new-handler gives up once when
// memory runs out.
void SetScratchBuffer(int kilobytes);

// The thread that started the library. Its run operation does nothing.
class CurrentThread final : public Thread {
public:
    CurrentThread();
    ~CurrentThread() override;
    void Run() override {}
};

// Creates the main-thread object once; answers 0 when already done.
int InitMainThread();
void ExitMainThread();
CurrentThread* MainThread();

} // namespace OV::GP
