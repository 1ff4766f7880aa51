// A text field and a MIDI-note value field in a window on this process's own
// Xvfb: xdotool clicks into them and types, the X server's UTF-8 arrives as
// Windows-1252 characters, and the committed text and value are the typed
// ones.
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Screen/RectNodePool.h"
#include "platform/window/Connection.h"
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/XvfbSession.h"
#include "tests/vgx/Controls/FieldBench.h"
#include "tests/vgx/ModuleResources.h"
#include "vgx/src/Fields/ValueDrag.h"
#include "uia/src/windows/Application.h"
#include "uia/src/Init_UIA.h"
#include "uia/src/windows/Module.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace FieldsOnXTesting {

using FieldTesting::FontId;
using FieldTesting::Recorder;

class App : public OV::UIA::Application {};

class FieldsOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XvfbDisplay();
        ASSERT_FALSE(display.empty());
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        Shutdown_VGX();
        ClearModuleResources();
        const char* backend = std::getenv("VANTREL_WINDOW");
        savedBackend = backend != nullptr ? backend : "";
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("VANTREL_WINDOW");
        std::string error;
        std::unique_ptr<window::Connection> opened = window::Connection::Open(error);
        ASSERT_NE(opened, nullptr) << error;
        ASSERT_GE(opened->Descriptor(), 0) << "not the headless one";
        connection = opened.get();
        OV::UIA::SetNativeConnection(std::move(opened));
        OV::GP::SetMessagePresenter(&AnswerBox);
        module = OV::UIA::GetModule();
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(module->Open());
        ASSERT_TRUE(module->SetApplication(new App));
        ASSERT_TRUE(InitWindowLayer(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild));
    }
    void TearDown() override
    {
        if (module == nullptr)
            return;
        WindowLayerShutdown();
        module->DeleteApplication();
        module->Close();
        OV::GP::SetMessagePresenter(nullptr);
        OV::UIA::SetNativeConnection(nullptr);
        if (!savedBackend.empty())
            setenv("VANTREL_WINDOW", savedBackend.c_str(), 1);
        ClearModuleResources();
        Shutdown_VGX();
        OV::GP::ExitRegions();
    }
    static int AnswerBox(const char*, const char*, const int* buttons, int, int preset, int)
    {
        return buttons[preset];
    }
    // Handles what the server sends until the condition holds (up to a
    // ceiling only a hang reaches).
    bool PumpUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + HangCeiling;
        while (!done() && std::chrono::steady_clock::now() < end) {
            connection->Dispatch();
            pollfd descriptor{connection->Descriptor(), POLLIN, 0};
            poll(&descriptor, 1, 20);
        }
        connection->Dispatch();
        return done();
    }
    std::string Tool(const std::string& command) { return RunCommand("DISPLAY=" + display + " " + command); }
    struct KeyBinding {
        int keycode;
        KeySym lower, upper;
    };
    // Gives the keys these symbols on the server, as another client would.
    void BindKeys(const std::vector<KeyBinding>& bindings)
    {
        Display* x = XOpenDisplay(display.c_str());
        ASSERT_NE(x, nullptr);
        for (const KeyBinding& binding : bindings) {
            KeySym symbols[2] = {binding.lower, binding.upper};
            XChangeKeyboardMapping(x, binding.keycode, 2, symbols, 1);
        }
        XSync(x, False);
        XCloseDisplay(x);
    }
    // Runs the tool while the events it causes are handled: xdotool binds
    // characters missing from the keyboard map to a spare key only while it
    // types them, so each key must be read before the binding goes.
    void ToolWhilePumping(const std::string& command)
    {
        std::atomic<bool> finished = false;
        std::thread tool([&] {
            Tool(command);
            finished = true;
        });
        PumpUntil([&] { return finished.load(); });
        tool.join();
    }

    std::string display, savedBackend;
    window::Connection* connection = nullptr;
    OV::UIA::Module* module = nullptr;
};

TEST_F(FieldsOnX, TypedTextAndNoteNamesAreCommitted)
{
    LookTesting::MemoryResources resources;
    resources.Pictures().Define(FieldTesting::StripId,
                                LookTesting::GlyphStrip(FieldTesting::GlyphHeight, [](int) { return 6; }));
    resources.Fonts().Define(FontId, FieldTesting::StripId);
    Recorder texts, notes;
    notes.textField = false;

    OV::VGX::Form form;
    auto* text = new OV::VGX::TextEditControl;
    text->SetRect({10, 10, 190, 30});
    text->SetId(1);
    text->SetFont(FontId);
    text->AddListener(&texts);
    form.AddControl(text);
    auto* note = new OV::VGX::ValueEditControl;
    note->SetRect({10, 50, 100, 70});
    note->SetId(2);
    note->SetTextFont(note->item, FontId);
    note->textEntry = true;
    note->dragMode = OV::VGX::DragNone;
    note->SetValueType(OV::VGX::ValueMidiNote);
    note->SetValue(OV::VGX::ControlValue(60, OV::VGX::ValueMidiNote), false, 0, nullptr, true);
    note->AddListener(&notes);
    form.AddControl(note);

    OV::VGX::Window<OV::UIA::Window> window;
    window.SetResourceContainer(&resources);
    OV::VGX::WindowManager& manager = *window.GetManager();
    manager.AddForm(&form, 0, 0, 200, 100, true);
    form.Realize();
    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
    params.rect = {20, 20, 220, 120};
    window.Create(params);
    window.Show(true);
    connection->Sync();
    const std::string id = std::to_string(window.GetHandle());
    // The window maps and shows before anything is typed.
    auto start = std::chrono::steady_clock::now();
    PumpUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); });

    Tool("xdotool windowfocus --sync " + id + " mousemove --window " + id + " 20 20 click 1");
    ASSERT_TRUE(PumpUntil([&] { return text->editState == OV::VGX::EditTyping; }));
    // Keys of their own for the two letters the keyboard map lacks: xdotool
    // would otherwise bind them to a spare key only for the moment it types
    // them, and a client that reads the map a moment later finds them gone.
    BindKeys({{250, XK_udiaeresis, XK_Udiaeresis}, {251, XK_ssharp, XK_ssharp}});
    // The map's change reaches this client before the keys do.
    auto bound = std::chrono::steady_clock::now();
    PumpUntil([&] { return std::chrono::steady_clock::now() - bound > std::chrono::milliseconds(100); });
    ToolWhilePumping("xdotool type --delay 30 'Grüße 12'");
    BindKeys({{250, NoSymbol, NoSymbol}, {251, NoSymbol, NoSymbol}});
    ToolWhilePumping("xdotool key Return");
    ASSERT_TRUE(PumpUntil([&] { return texts.log.size() >= 2; })) << text->GetText();
    EXPECT_EQ(texts.log, (std::vector<std::string>{"100001@1100:Gr\xFC\xDF" "e 12", "100005@1100"}));
    EXPECT_EQ(text->GetText(), "Gr\xFC\xDF" "e 12");

    Tool("xdotool mousemove --window " + id + " 20 60 click 1");
    ASSERT_TRUE(PumpUntil([&] { return note->editState == OV::VGX::ValueTyping; }));
    ToolWhilePumping("xdotool key End shift+Home");
    ToolWhilePumping("xdotool type --delay 30 'd#4'");
    ToolWhilePumping("xdotool key Return");
    ASSERT_TRUE(PumpUntil([&] { return notes.log.size() >= 3; }));
    EXPECT_EQ(notes.log, (std::vector<std::string>{"100004@1000", "100001@1100=75/1", "100005@1100"}));
    EXPECT_EQ(note->item.GetText(), "D#4");
    window.Close();
}

} // namespace FieldsOnXTesting
