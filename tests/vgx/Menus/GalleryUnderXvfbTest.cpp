// One script of clicks on a form of a toggle switch and a menu button,
// played through the X server by xdotool on this process's own Xvfb and
// injected on the headless window system: the listeners hear the same.
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Common/RectNodePool.h"
#include "platform/window/Connection.h"
#include "platform/window/HeadlessConnection.h"
#include "tests/support/Commands.h"
#include "tests/support/XvfbSession.h"
#include "tests/vgx/Controls/WidgetForms.h"
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/ModuleResources.h"
#include "uia/src/Application.h"
#include "uia/src/Init_UIA.h"
#include "uia/src/Module.h"
#include "uia/src/NativeDisplay.h"
#include "vgx/src/Controls/BuiltinControls.h"
#include "vgx/src/Framework/ControlEvents.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Init_VGX.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace GalleryTesting {

// PlayScript clicks at fixed points of this layout: 20, 20 lies on the switch and 70, 15 on the
// menu button.
const char* const Gallery = R"(
form 970
size 160 100
background colour 0xFF202020

control 1 Switch
    rect 10 10 40 30
    caption.mode colour
    caption.colour 0xFF00FF00
    action 1

control 2 ButtonMenu
    rect 60 10 120 26
    caption.mode colour
    caption.colour 0xFF0000FF
    caption.font 26
    caption.text "Pick"
    menu.items "First" 1 "Second" 2 "Third" 3
)";

class App : public OV::UIA::Application {};

// What each control tells its listeners, in order.
class Records : public OV::VGX::ControlListener {
public:
    // Writes id and message, and for a commit also cause and state, so the third menu item reads
    // 2:100001:100001:2. The cause data is left alone, which lets one listener serve both
    // controls.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override
    {
        std::string entry = std::to_string(id) + ":" + std::to_string(message);
        if (message == OV::VGX::MessageCommitted) {
            const auto* note = static_cast<const OV::VGX::SwitchNotification*>(record);
            entry += ":" + std::to_string(note->cause) + ":" + std::to_string(note->state);
        }
        lines.push_back(entry);
        return false;
    }
    std::vector<std::string> lines;
};

// The window layer over the given connection with the gallery in a window,
// and the same script of mouse actions played on it.
class Player {
public:
    // Brings the whole layer up in the order it needs: node pool, connection, module and
    // application, then the layer itself, the control types and looks, and at last the form and
    // its window. The destructor undoes this, so only one Player may exist at a time.
    Player(std::unique_ptr<window::Connection> connection, bool headless) : headless_(headless)
    {
        // A result of 1 means that this is the first use of the pool, so nothing left over from an
        // earlier test is holding it.
        EXPECT_EQ(OV::GP::InitRegions(), 1);
        Shutdown_VGX();
        ClearModuleResources();
        // Ownership moves away in the next line; this bare pointer is kept for dispatching and
        // injecting.
        connection_ = connection.get();
        OV::UIA::SetNativeConnection(std::move(connection));
        // A message box would wait for a person, so each one is answered at once by AnswerBox.
        OV::GP::SetMessagePresenter(&AnswerBox);
        module_ = OV::UIA::GetModule();
        module_->Open();
        module_->SetApplication(new App);
        InitWindowLayer(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild);
        OV::VGX::RegisterBuiltinControlTypes();
        resources_.Pictures().Define(601, LookTesting::GlyphStrip(9, [](int) { return 6; }));
        resources_.Fonts().Define(26, 601);
        // Menus measure their items in the gallery's font.
        OV::VGX::SetPopupMenuDefaults(26, 0xFFB0B0B0, 0xFFFFFFFF, 0xFF0F0F0F, 0xFFF0F0F0, false);
        // Compiled once, so both players read the identical record and differ only in the way
        // their clicks arrive.
        static const std::map<int, std::string> compiled =
            WidgetTesting::CompileWithModuleSchemas({{"gallery.form", Gallery}}, "", "26");
        SetModuleResource("FRM", 970, compiled.at(970));
        window_ = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window_->SetResourceContainer(&resources_);
        window_->GetManager()->AddFormFromResource(&form_, 970, true);
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 160, 100};
        window_->Create(params);
        window_->Show(true);
        id_ = window_->GetHandle();
        window_->GetManager()->Update(nullptr);
        for (int32_t control : {1, 2})
            form_.FindControl(control)->AddListener(&records);
        Wait(200);
    }
    ~Player()
    {
        // Open menus, the window and the forms have to go while the layer still runs; the
        // connection is dropped only after the layer has shut down.
        OV::VGX::PopupMenu::CloseAll();
        window_->Close();
        window_->GetManager()->RemoveAllForms();
        window_.reset();
        WindowLayerShutdown();
        module_->DeleteApplication();
        module_->Close();
        OV::GP::SetMessagePresenter(nullptr);
        OV::UIA::SetNativeConnection(nullptr);
        const OV::VGX::PopupMenuStyle library;
        OV::VGX::SetPopupMenuDefaults(library.fontId, library.background, library.hoverBackground, library.shadow,
                                      library.frame, library.highlightText);
        ClearModuleResources();
        Shutdown_VGX();
        OV::GP::ExitRegions();
    }
    static int AnswerBox(const char*, const char*, const int* buttons, int, int preset, int)
    {
        // The preset is an index into the list of buttons, not a button's own value.
        return buttons[preset];
    }

    void Move(int32_t x, int32_t y)
    {
        if (headless_)
            Headless().InjectMotion(id_, x, y);
        else
            Xdotool("mousemove --window " + std::to_string(id_) + " " + std::to_string(x) + " " + std::to_string(y));
        Wait(80);
    }
    // The injected event carries the stored point, while xdotool presses wherever the pointer
    // stands. The stored point must therefore agree with the last Move, which does not set it
    // itself.
    void Button(bool pressed)
    {
        if (headless_)
            Headless().InjectButton(id_, 1, pressed, x_, y_);
        else
            Xdotool(pressed ? "mousedown 1" : "mouseup 1");
        Wait(80);
    }
    void ClickAt(int32_t x, int32_t y)
    {
        x_ = x;
        y_ = y;
        Move(x, y);
        Button(true);
        Button(false);
    }
    // Runs the window layer for the time: ticks of the virtual clock on the
    // headless system, the X server's events and the real timer otherwise.
    void Wait(int milliseconds)
    {
        if (headless_) {
            // Time passes in steps of 40: a wait of 80 gives two ticks and one of 800 gives
            // twenty, while anything under 40 only dispatches.
            for (int i = 0; i < milliseconds / 40; ++i) {
                Headless().AdvanceClock(40);
                Headless().Dispatch();
            }
            Headless().Dispatch();
            return;
        }
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            connection_->Dispatch();
            pollfd descriptor{connection_->Descriptor(), POLLIN, 0};
            // Sleeps until the server sends something but at most 10 milliseconds, so that timers
            // are served as well when no event comes.
            poll(&descriptor, 1, 10);
        }
        connection_->Dispatch();
    }
    void SetPoint(int32_t x, int32_t y)
    {
        x_ = x;
        y_ = y;
    }

    Records records;

private:
    // Valid only for a player built as headless; the cast is not checked.
    window::HeadlessConnection& Headless() { return *static_cast<window::HeadlessConnection*>(connection_); }
    void Xdotool(const std::string& command)
    {
        // DISPLAY must be set before a player on the X server is made, since a string cannot be
        // built from a null pointer.
        RunCommand("DISPLAY=" + std::string(std::getenv("DISPLAY")) + " xdotool " + command);
    }

    bool headless_;
    window::Connection* connection_ = nullptr;
    OV::UIA::Module* module_ = nullptr;
    // Outlives the window, which holds a pointer to it: the destructor resets the window before
    // any member goes.
    LookTesting::MemoryResources resources_;
    std::unique_ptr<OV::VGX::Window<OV::UIA::Window>> window_;
    OV::VGX::Form form_;
    window::WindowId id_ = 0;
    int32_t x_ = 0, y_ = 0;
};

// Clicks the toggle, opens the menu button (its release chooses nothing),
// moves over its third item, waits out the opening guard and clicks it.
std::vector<std::string> PlayScript(Player& player)
{
    player.ClickAt(20, 20);
    player.ClickAt(70, 15);
    // Rows of 11 from y 14: the third item.
    player.Move(70, 40);
    // Without this the injected press would still land at 70, 15, the point of the last click, and
    // not on the third item.
    player.SetPoint(70, 40);
    player.Wait(800);
    player.Button(true);
    player.Button(false);
    return player.records.lines;
}

} // namespace GalleryTesting

TEST(SwitchAndMenuGalleryUnderXvfb, TheSameClicksThroughTheXServerAndInjectedGiveTheSameRecords)
{
    using namespace GalleryTesting;
    const std::vector<std::string> expected = {
        "1:100001:1000:1", "1:100001:1000:1", "2:100101", "2:100001:100001:2",
    };
    std::vector<std::string> injected;
    {
        Player player(std::make_unique<window::HeadlessConnection>(), true);
        injected = PlayScript(player);
    }
    EXPECT_EQ(injected, expected);

    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    // Set before the connection is opened, and read again for each xdotool call, so that both work
    // on the same display.
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("VANTREL_WINDOW");
    std::string error;
    std::unique_ptr<window::Connection> connection = window::Connection::Open(error);
    ASSERT_NE(connection, nullptr) << error;
    std::vector<std::string> played;
    {
        Player player(std::move(connection), false);
        played = PlayScript(player);
    }
    // Compared with the injected run itself, so the two ways of clicking are held to each other
    // and not only to the written list.
    EXPECT_EQ(played, injected);
}
