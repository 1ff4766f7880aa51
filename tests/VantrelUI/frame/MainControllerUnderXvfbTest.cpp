// The editor's window rectangle on a real X server, against what xwininfo,
// another program, reads of the same window: the editor's child window in
// a host window placed at a known spot of the screen.
#include "VantrelUI/frame/GuiClassTable.h"
#include "VantrelUI/frame/MainController.h"
#include "engine/core/Engine.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "tests/VantrelUI/frame/dialogs/DialogScreen.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/Commands.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace XvfbWindowTesting {

using MainWindowTesting::ViewPreferences;

// The host sizes the editor's window as asked, where it placed it.
class HostSizing : public OV::UIA::HostResizeCallback {
public:
    void OnHostResize(int32_t width, int32_t height) override
    {
        if (editor != nullptr)
            editor->SetRect({at.x, at.y, at.x + width, at.y + height}, true);
    }
    OV::UIA::WindowBase* editor = nullptr;
    OV::UIA::Point at;
};

class EditorOnX : public DialogScreen {
protected:
    void SetUp() override
    {
        underX = true;
        DialogScreen::SetUp();
        if (HasFatalFailure())
            return;
        // Nobody would answer a box on this screen.
        OV::GP::SetMessagePresenter(&AnswerDefault);
        RegisterFormsAndControls();
        ASSERT_TRUE(resources.Open(1, 1));
        saved = ViewPreferences::Take();
        ViewPreferences{}.Apply();
    }
    void TearDown() override
    {
        if (engine != nullptr)
            engine->DetachGui(true);
        editor.reset();
        host.reset();
        if (hostWindow != 0)
            connection->Destroy(hostWindow);
        engine.reset();
        resources.Close();
        saved.Apply();
        DialogScreen::TearDown();
    }
    static int AnswerDefault(const char*, const char*, const int* buttons, int, int preset, int)
    {
        return buttons[preset];
    }

    // The controller in the editor's child window at the offset of a host
    // window of another program at the rectangle.
    void Open(window::Rect hostRect, OV::UIA::Point offset)
    {
        controller = CreateMainController();
        ASSERT_NE(controller, nullptr);
        window::WindowRequest request;
        request.rect = hostRect;
        request.title = "host";
        hostWindow = connection->Create(request);
        ASSERT_NE(hostWindow, 0u);
        connection->Show(hostWindow, true);
        host = std::make_unique<OV::UIA::EmbeddedWindow>();
        host->AttachNative(hostWindow);
        editor = std::make_unique<OV::VGX::Window<OV::UIA::RTASWindow>>(nullptr, controller, true);
        editor->SetResourceContainer(&resources);
        sizing.editor = editor.get();
        sizing.at = offset;
        editor->SetHostResizeCallback(&sizing);
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize | OV::UIA::ParamParent;
        params.rect = {offset.x, offset.y, offset.x + 10, offset.y + 10};
        params.parent = host.get();
        editor->Create(params);
        ASSERT_NE(editor->GetHandle(), 0u);
        engine = MakeEngine();
        engine->AttachGui(controller);
        Pump(300);
    }

    // The window's place on the screen and size as xwininfo reads them
    // from the server.
    OV::UIA::Rect GeometryFromX(uint64_t id)
    {
        std::istringstream lines(RunCommand("DISPLAY=" + display + " xwininfo -id " + std::to_string(id)));
        std::map<std::string, int32_t> values;
        for (std::string line; std::getline(lines, line);) {
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::size_t name = line.find_first_not_of(' ');
            std::istringstream number(line.substr(colon + 1));
            int32_t value = 0;
            if (number >> value)
                values[line.substr(name, colon - name)] = value;
        }
        const int32_t left = values["Absolute upper-left X"], top = values["Absolute upper-left Y"];
        return {left, top, left + values["Width"], top + values["Height"]};
    }

    ViewPreferences saved;
    OV::VGX::ResourceContainer resources;
    std::unique_ptr<Engine> engine;
    MainController* controller = nullptr;
    HostSizing sizing;
    window::WindowId hostWindow = 0;
    std::unique_ptr<OV::UIA::EmbeddedWindow> host;
    std::unique_ptr<OV::VGX::Window<OV::UIA::RTASWindow>> editor;
};

TEST_F(EditorOnX, TheWindowRectangleIsWhereTheServerHasTheEditor)
{
    Open({40, 30, 1000, 730}, {16, 8});
    const OV::UIA::Rect expected{56, 38, 56 + 908, 38 + 640};
    EXPECT_EQ(controller->GetWindowRect(), expected);
    const auto handle = reinterpret_cast<uintptr_t>(controller->GetNativeWindowHandle());
    ASSERT_EQ(handle, editor->GetHandle());
    EXPECT_EQ(GeometryFromX(handle), expected) << "as another program sees it";
}

} // namespace XvfbWindowTesting
