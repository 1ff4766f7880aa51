#pragma once
// Start-up and shut-down of the window layer. The start-up checks the
// versions the caller and the layer were built against (a mismatch is
// fatal), then sets up the layer's global objects step by step in a fixed
// order; the shut-down releases them in reverse order, each only when it
// was set up, so that it may follow a partial start-up and may run twice.

#include <cstdint>
#include <optional>

namespace OV::UIA {

constexpr uint32_t LibraryVersion = 0x02030001;
constexpr uint32_t LibraryBuild = 0x00060031;

// Fatal when the caller was built against another version.
void Init_UIA(uint32_t version, uint32_t build);

// The steps of the start-up that can fail, in their order.
enum class StartupStep {
    // The tables of the key codes; they stay after the shut-down.
    KeyCodeTables,
    // The stock font the drawing set starts with.
    DefaultFont,
    // The shared pen and brush caches.
    DrawingCaches,
    // The four classes of the layer's native windows.
    WindowClasses,
    // The drag-and-drop state and the standard cursors.
    DragAndDrop,
};

// For tests: the step fails as if the system had refused it (none when
// empty).
void SetFailingStartupStep(std::optional<StartupStep> step);

} // namespace OV::UIA

// True when every step succeeded; otherwise the steps already taken are
// undone and the result is false.
bool InitWindowLayer(uint32_t version, uint32_t build);
void WindowLayerShutdown();
