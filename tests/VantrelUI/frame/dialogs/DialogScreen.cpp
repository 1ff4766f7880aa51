/*
 * Brings up the window layer, module and application that dialog tests run on, over either a
 * headless connection or a real X display, and takes them down again. SetUp picks the connection
 * by underX and leaves it in the connection pointer; the headless one is also kept as screen,
 * which the key, typing and click helpers need. Pump goes through connection and so works with
 * both.
 */
#include "tests/VantrelUI/frame/dialogs/DialogScreen.h"

#include "VantrelUI/frame/dialogs/InstallDialogs.h"
#include "gp/src/Screen/RectNodePool.h"
#include "resources/ModuleResources.h"
#include "tests/support/XvfbSession.h"
#include "tests/vgx/ModuleResources.h"
#include "uia/src/windows/Application.h"
#include "uia/src/Init_UIA.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

class App : public OV::UIA::Application {};

} // namespace

void DialogScreen::SetUp()
{
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    Shutdown_VGX();
    OV::VGX::RegisterBuiltinControlTypes();
    if (underX) {
        display = XvfbDisplay();
        ASSERT_FALSE(display.empty());
        // Set before Open, which is to connect to this display.
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("VANTREL_WINDOW");
        std::string error;
        std::unique_ptr<window::Connection> opened = window::Connection::Open(error);
        ASSERT_NE(opened, nullptr) << error;
        // Kept before the move below, after which opened is null.
        connection = opened.get();
        OV::UIA::SetNativeConnection(std::move(opened));
    } else {
        auto headless = std::make_unique<window::HeadlessConnection>();
        screen = headless.get();
        connection = screen;
        OV::UIA::SetNativeConnection(std::move(headless));
    }
    // The test executable's module, holding the module's built resources.
    ClearModuleResources();
    // The size is given, so zero bytes within a resource do not cut it short.
    for (const os::Resource& resource : ModuleResourceTable())
        SetModuleResource(resource.type, resource.id,
                          std::string(reinterpret_cast<const char*>(resource.data), resource.size));
    OV::UIA::Module& module = *OV::UIA::GetModule();
    ASSERT_TRUE(module.Open());
    // Passed as a raw pointer; TearDown disposes of it through DeleteApplication.
    ASSERT_TRUE(module.SetApplication(new App));
    ASSERT_TRUE(InitWindowLayer(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild));
    InstallFrameDialogs();
}

// The dialogs and the window layer go before the connection is dropped.
void DialogScreen::TearDown()
{
    RemoveFrameDialogs();
    WindowLayerShutdown();
    OV::UIA::Module& module = *OV::UIA::GetModule();
    module.DeleteApplication();
    module.Close();
    ClearModuleResources();
    OV::UIA::SetNativeConnection(nullptr);
    Shutdown_VGX();
    OV::GP::ExitRegions();
}

void DialogScreen::Key(window::WindowId id, uint32_t keycode, uint32_t keysym)
{
    screen->InjectKey(id, keycode, keysym, true);
    screen->InjectKey(id, keycode, keysym, false);
    screen->Dispatch();
}

// The letter a (97) gets keycode 107; the codes run from 10 to 209.
void DialogScreen::Type(window::WindowId id, const std::string& text)
{
    // Letters and digits on keys of their own; the keycode only has to be
    // steady per character.
    for (char c : text)
        Key(id, 10 + uint32_t(static_cast<unsigned char>(c)) % 200, uint32_t(static_cast<unsigned char>(c)));
}

void DialogScreen::Click(window::WindowId id, int32_t x, int32_t y)
{
    screen->InjectMotion(id, x, y);
    screen->InjectButton(id, 1, true, x, y);
    screen->Dispatch();
    // The press is dispatched before the release is injected, so it is handled on its own.
    screen->InjectButton(id, 1, false, x, y);
    screen->Dispatch();
}

// Runs in real time. Each poll waits at most 10 ms, and the last dispatch takes what arrived in
// the final wait.
void DialogScreen::Pump(int milliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        connection->Dispatch();
        pollfd descriptor{connection->Descriptor(), POLLIN, 0};
        poll(&descriptor, 1, 10);
    }
    connection->Dispatch();
}
