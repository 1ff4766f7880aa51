// A gallery form of the library's own controls, compiled from the module's
// schemas over the module's pictures and fonts, shown in a window on the
// headless window system: a script of pointer, wheel and key input goes
// through the native window, the window manager and the forms, and the
// listener hears what the user's gestures should give; the window shows the
// pictures. The same script played by xdotool on an X server gives the same
// records.
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Screen/RectNodePool.h"
#include "platform/window/Connection.h"
#include "platform/window/HeadlessConnection.h"
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/XvfbSession.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/ModuleResources.h"
#include "uia/src/windows/Application.h"
#include "uia/src/Init_UIA.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Controls/ScopeControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Framework/Init_VGX.h"
#include "vgx/src/Menus/PopupMenu.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

namespace GalleryTesting {

const std::string Records = VANTREL_RESOURCE_RECORDS;

const char* const Gallery = R"(
form 940
size 240 160
background colour 0xFF808890

control 1 Selector
    rect 10 10 30 120
    handle 1241
    steps 1000

control 2 Selector
    rect 40 130 150 150
    handle 1242
    vertical 0
    steps 100
    keyboard 1

control 3 Selector
    rect 50 20 74 44
    handle 1240
    frames 1
    disabledframe 1
    dragmode 2
    steps 16

control 4 LevelMonitor
    rect 90 20 98 60
    picture 1243
    peaks 2

control 5 Scope
    rect 110 20 230 60
    mode 1
    background.mode colour
    background.colour 0xFF000000

control 6 ShadeArea
    rect 160 100 240 160
    colour 0x80000000

control 7 SubForm
    rect 110 70 150 90
    form 941

control 8 Switch
    rect 40 60 70 80
    caption.mode colour
    caption.colour 0xFF00FF00
    action 1

# Its menu opens at its top left corner, over the fader.
control 9 ButtonMenu
    rect 0 0 40 10
    caption.mode colour
    caption.colour 0xFF0000FF
    caption.font 1
    caption.text "Pick"
    menu.items "First" 1 "Second" 2 "Third" 3
)";

const char* const Inner = R"(
form 941
size 40 20
background colour 0xFF00FFFF

control 1 Selector
    rect 0 0 40 20
    handle 1242
    vertical 0
    dragmode 1
    margin 0
    steps 1000
)";

class App : public OV::UIA::Application {};

constexpr int32_t Toggle = 8;
constexpr int32_t MenuButton = 9;

// "control:cause:step" for each notification of a selector;
// "control:message" for each message of the toggle and the menu button,
// followed by ":cause:state" for a notification.
struct Listener : OV::VGX::ControlListener {
    bool OnControlMessage(int32_t id, int32_t message, void* record) override
    {
        if (id == Toggle || id == MenuButton) {
            std::string entry = std::to_string(id) + ":" + std::to_string(message);
            if (message == OV::VGX::MessageCommitted) {
                const auto* note = static_cast<const OV::VGX::SwitchNotification*>(record);
                entry += ":" + std::to_string(note->cause) + ":" + std::to_string(note->state);
            }
            heard.push_back(entry);
            // Unhandled, so the menu button goes on to open its menu.
            return false;
        }
        if (message != OV::VGX::MessageCommitted)
            return false;
        const auto* notice = static_cast<const OV::VGX::SelectorNotification*>(record);
        heard.push_back(std::to_string(id) + ":" + std::to_string(notice->cause) + ":" +
                        std::to_string(notice->stepIndex));
        return true;
    }
    std::vector<std::string> heard;
};

} // namespace GalleryTesting

// The gallery on the headless window system, or on this process's own X
// server when the test asks for it first.
struct Gallery : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        Shutdown_VGX();
        OV::VGX::RegisterScopeControl();
        OV::VGX::RegisterBuiltinControlTypes();
        ClearModuleResources();
        if (underX) {
            display = XvfbDisplay();
            ASSERT_FALSE(display.empty());
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("VANTREL_WINDOW");
            std::string error;
            std::unique_ptr<window::Connection> opened = window::Connection::Open(error);
            ASSERT_NE(opened, nullptr) << error;
            connection = opened.get();
            OV::UIA::SetNativeConnection(std::move(opened));
        } else {
            auto headless = std::make_unique<window::HeadlessConnection>();
            screen = headless.get();
            connection = screen;
            OV::UIA::SetNativeConnection(std::move(headless));
        }
        OV::GP::SetMessagePresenter(&AnswerBox);
        module = OV::UIA::GetModule();
        ASSERT_TRUE(module->Open());
        ASSERT_TRUE(module->SetApplication(new GalleryTesting::App));
        ASSERT_TRUE(InitWindowLayer(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild));

        for (const char* type : {"PM", "PICTURE", "FM", "FNT", "TTFd"})
            for (const auto& file : std::filesystem::directory_iterator(GalleryTesting::Records + "/" + type))
                SetModuleResource(type, std::stoi(file.path().filename().string()), ReadBytes(file.path().string()));
        std::map<std::string, std::string> sources;
        for (const auto& file : std::filesystem::directory_iterator(VANTREL_SOURCE_DIR "/resources/forms"))
            if (file.path().extension() == ".schema")
                sources[file.path().filename().string()] = ReadBytes(file.path().string());
        sources["gallery.form"] = GalleryTesting::Gallery;
        sources["inner.form"] = GalleryTesting::Inner;
        static const std::map<int, std::string> compiled =
            FormTesting::CompileForms(sources, "1240, 1241, 1242, 1243", "1");
        for (const auto& [id, bytes] : compiled)
            SetModuleResource("FRM", id, bytes);
        ASSERT_TRUE(resources.Open(1, 1));
    }
    void TearDown() override
    {
        OV::VGX::PopupMenu::CloseAll();
        WindowLayerShutdown();
        module->DeleteApplication();
        module->Close();
        OV::GP::SetMessagePresenter(nullptr);
        OV::UIA::SetNativeConnection(nullptr);
        resources.Close();
        ClearModuleResources();
        Shutdown_VGX();
        OV::GP::ExitRegions();
    }
    static int AnswerBox(const char*, const char*, const int* buttons, int, int preset, int) { return buttons[preset]; }
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            screen->AdvanceClock(40);
            screen->Dispatch();
        }
    }
    // Runs the window system for the time: ticks of the virtual clock on
    // the headless system, the X server's events and the real timer
    // otherwise.
    void Pump(int milliseconds)
    {
        if (screen != nullptr) {
            Ticks(milliseconds / 40);
            screen->Dispatch();
            return;
        }
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            connection->Dispatch();
            pollfd descriptor{connection->Descriptor(), POLLIN, 0};
            poll(&descriptor, 1, 10);
        }
        connection->Dispatch();
    }
    uint32_t WindowPixel(window::WindowId id, int32_t x, int32_t y) const
    {
        window::Rect geometry = screen->GetGeometry(id);
        return screen->GetPixels(id)[size_t(y) * size_t(geometry.Width()) + size_t(x)];
    }

    // Shows the gallery in a window, runs the script on it, pumps the
    // window system until the listener heard `expected` records (or a few
    // seconds passed), and answers what it heard.
    std::string Run(const std::function<void(window::WindowId)>& script, size_t expected,
                    const std::function<void(window::WindowId, OV::VGX::Form&)>& afterwards = {});

    bool underX = false;
    std::string display;
    window::Connection* connection = nullptr;
    window::HeadlessConnection* screen = nullptr;
    OV::UIA::Module* module = nullptr;
    OV::VGX::ResourceContainer resources;
};

struct GalleryUnderXvfb : public Gallery {
    void SetUp() override
    {
        underX = true;
        Gallery::SetUp();
    }
};

namespace GalleryTesting {

// The fader: press, move (25 of 109 pixels), release snapped; the slider:
// wheel (+0.1), press and release (relative: no change), key up one step;
// the knob turned to its left quarter (0.25 of 16 steps); the embedded
// slider pressed at its middle (absolute, 20 of 39); the toggle pressed and
// released; the menu button opening its menu and its third item picked
// over the fader: the press chooses and closes the menu, so the release
// reaches the fader, which commits the value the drag left.
const char* const Heard = "1:1000:0 1:1001:229 1:1000:229 "
                          "2:1002:10 2:1000:10 2:1000:10 2:1100:11 "
                          "3:1000:4 3:1000:4 "
                          "1:1000:513 1:1000:513 "
                          "8:100001:1000:1 8:100001:1000:1 "
                          "9:100101 9:100001:100001:2 "
                          "1:1000:229 ";
constexpr size_t HeardCount = 16;

// Where the script clicks the toggle and the menu button, and the third
// item of the open menu: rows of 16 from y 4, on the fader's column.
constexpr int32_t ToggleX = 55, ToggleY = 70;
constexpr int32_t MenuButtonX = 20, MenuButtonY = 5;
constexpr int32_t ThirdItemX = 20, ThirdItemY = 44;

// The drag's value, untouched by the pick over the fader.
void ExpectFaderLeftByTheDrag(OV::VGX::Form& form)
{
    auto* fader = dynamic_cast<OV::VGX::SelectorControl*>(form.FindControl(1));
    ASSERT_NE(fader, nullptr);
    EXPECT_NEAR(fader->GetValue(), 0.229, 1e-6);
}

} // namespace GalleryTesting

std::string Gallery::Run(const std::function<void(window::WindowId)>& script, size_t expected,
                         const std::function<void(window::WindowId, OV::VGX::Form&)>& afterwards)
{
    OV::VGX::Form form;
    OV::VGX::Window<OV::UIA::Window> window;
    window.SetResourceContainer(&resources);
    OV::VGX::WindowManager& manager = *window.GetManager();
    EXPECT_EQ(manager.AddFormFromResource(&form, 940, true), 1u);
    GalleryTesting::Listener listener;
    for (int32_t id : {1, 2, 3, GalleryTesting::Toggle, GalleryTesting::MenuButton})
        form.FindControl(id)->AddListener(&listener);
    auto* sub = dynamic_cast<OV::VGX::SubFormControl*>(form.FindControl(7));
    if (sub == nullptr || sub->GetForm() == nullptr) {
        ADD_FAILURE() << "no embedded form";
        return "";
    }
    sub->GetForm()->FindControl(1)->AddListener(&listener);

    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
    params.rect = {0, 0, 10, 10};
    window.Create(params);
    window.Show(true);
    window::WindowId id = window.GetHandle();
    EXPECT_NE(id, 0u);
    manager.Update(nullptr);
    connection->Sync();
    script(id);
    auto end = std::chrono::steady_clock::now() + HangCeiling;
    while (listener.heard.size() < expected && std::chrono::steady_clock::now() < end) {
        connection->Dispatch();
        pollfd descriptor{connection->Descriptor(), POLLIN, 0};
        poll(&descriptor, 1, 20);
    }
    connection->Dispatch();
    std::ostringstream heard;
    for (const std::string& entry : listener.heard)
        heard << entry << " ";
    GalleryTesting::ExpectFaderLeftByTheDrag(form);
    if (afterwards)
        afterwards(id, form);
    EXPECT_TRUE(window.Close());
    manager.RemoveAllForms();
    return heard.str();
}

TEST_F(Gallery, AScriptOfGesturesThroughTheWindowGivesTheListenerRecordsAndTheWindowShowsThePictures)
{
    using namespace GalleryTesting;
    auto click = [&](window::WindowId id, int32_t x, int32_t y) {
        screen->InjectMotion(id, x, y);
        Pump(80);
        screen->InjectButton(id, 1, true, x, y);
        Pump(80);
        screen->InjectButton(id, 1, false, x, y);
        Pump(80);
    };
    auto script = [&](window::WindowId id) {
        // Drag the vertical fader 25 pixels up, turn the wheel on the
        // horizontal one and step it with a key, turn the knob to the left,
        // press on the embedded slider.
        constexpr uint32_t LeftHeld = 0x100;
        screen->InjectButton(id, 1, true, 20, 115);
        screen->InjectMotion(id, 20, 90, LeftHeld);
        screen->InjectButton(id, 1, false, 20, 90, LeftHeld);
        screen->InjectButton(id, 4, true, 60, 140);
        screen->InjectButton(id, 4, false, 60, 140);
        screen->InjectButton(id, 1, true, 60, 140);
        screen->InjectButton(id, 1, false, 60, 140);
        screen->InjectKey(id, 111, 0xFF52, true);
        screen->InjectKey(id, 111, 0xFF52, false);
        screen->InjectButton(id, 1, true, 51, 34);
        screen->InjectButton(id, 1, false, 51, 34);
        screen->InjectButton(id, 1, true, 130, 80);
        screen->InjectButton(id, 1, false, 130, 80);
        Pump(80);
        // Click the toggle, open the menu button (its release chooses
        // nothing), wait out the menu's opening guard over the third item
        // and click it.
        click(id, ToggleX, ToggleY);
        click(id, MenuButtonX, MenuButtonY);
        screen->InjectMotion(id, ThirdItemX, ThirdItemY);
        Pump(800);
        screen->InjectButton(id, 1, true, ThirdItemX, ThirdItemY);
        Pump(80);
        screen->InjectButton(id, 1, false, ThirdItemX, ThirdItemY);
    };
    // The window shows the pictures: the fader's grip where the drag left
    // it, the meter and the scope after a tick.
    auto shown = [&](window::WindowId id, OV::VGX::Form& form) {
        auto* meter = dynamic_cast<OV::VGX::LevelMonitorControl*>(form.FindControl(4));
        auto* scope = dynamic_cast<OV::VGX::ScopeControl*>(form.FindControl(5));
        ASSERT_TRUE(meter != nullptr && scope != nullptr);
        meter->SetLevel(255);
        for (int32_t i = 0; i < scope->GetColumnCount(); ++i)
            scope->GetColumns()[i] = 30;
        scope->Invalidate(0);
        Ticks(2);
        int32_t gripY = 10 + (110 - 10) - int32_t(0.229f * 99) + 5;
        EXPECT_EQ(WindowPixel(id, 20, gripY), 0xFFE8ECF0u) << "the fader's grip";
        EXPECT_EQ(WindowPixel(id, 94, 20 + 36), 0xFF30C040u) << "the meter's lowest segment lit";
        EXPECT_EQ(WindowPixel(id, 94, 20 + 6), 0xFFE03020u) << "its highest";
        EXPECT_EQ(WindowPixel(id, 150, 59 - 30), 0xFFFFFFFFu) << "a scope bar";
        EXPECT_EQ(WindowPixel(id, 150, 59 - 31), 0xFF000000u);
        EXPECT_EQ(WindowPixel(id, 112, 75), 0xFF00FFFFu) << "the embedded form's background";
        EXPECT_EQ(WindowPixel(id, 110 + 14 + 5, 80), 0xFFE8ECF0u) << "the embedded slider's grip where it was pressed";
    };
    EXPECT_EQ(Run(script, HeardCount, shown), Heard);
}

// The same script typed and clicked by xdotool on a real X server gives
// the same records.
TEST_F(GalleryUnderXvfb, XdotoolGesturesGiveTheRecordsOfTheHeadlessScript)
{
    using namespace GalleryTesting;
    auto script = [&](window::WindowId id) {
        std::string w = std::to_string(id);
        auto at = [&](int x, int y) {
            return " mousemove --sync --window " + w + " " + std::to_string(x) + " " + std::to_string(y);
        };
        auto xdotool = [&](const std::string& commands) {
            RunCommand("DISPLAY=" + display + " xdotool" + commands);
            Pump(80);
        };
        auto click = [&](int32_t x, int32_t y) {
            xdotool(at(x, y));
            xdotool(" mousedown 1");
            xdotool(" mouseup 1");
        };
        xdotool(" windowfocus --sync " + w + at(20, 115) + " mousedown 1" + at(20, 90) + " mouseup 1" +
                at(60, 140) + " click 4 click 1 key Up" + at(51, 34) + " click 1" + at(130, 80) + " click 1");
        click(ToggleX, ToggleY);
        click(MenuButtonX, MenuButtonY);
        RunCommand("DISPLAY=" + display + " xdotool" + at(ThirdItemX, ThirdItemY));
        Pump(800);
        xdotool(" mousedown 1");
        RunCommand("DISPLAY=" + display + " xdotool mouseup 1");
    };
    EXPECT_EQ(Run(script, HeardCount), Heard);
}
