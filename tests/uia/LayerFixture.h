#pragma once
// The window layer as a test runs it: an open module with a registered
// application and the headless window system in place of a display.

#include "gp/src/Common/MessageBox.h"
#include "platform/window/HeadlessConnection.h"
#include "uia/src/windows/Application.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace layer_fixture {

class OpenModule final : public OV::UIA::Module {
public:
    bool OnOpen() override { return true; }
    void OnClose(bool) override {}
};

// Records every event it is sent and answers by the table `answers`
// (code -> handled), true for codes not in it only when `handleAll`.
class RecordingApplication : public OV::UIA::Application {
public:
    bool OnEvent(int32_t code, void*) override
    {
        codes.push_back(code);
        return handleAll;
    }
    std::vector<int32_t> codes;
    bool handleAll = false;
};

// Message boxes answered without a screen; the last text is kept.
inline std::string& LastBoxText()
{
    static std::string text;
    return text;
}

inline int AnswerBox(const char*, const char* text, const int* buttons, int, int preset, int)
{
    LastBoxText() = text;
    return buttons[preset];
}

class Layer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OV::UIA::GetModule(), &module) << "another module is the layer's";
        auto headless = std::make_unique<window::HeadlessConnection>();
        screen = headless.get();
        OV::UIA::SetNativeConnection(std::move(headless));
        OV::GP::SetMessagePresenter(&AnswerBox);
        ASSERT_TRUE(module.Open());
        application = new RecordingApplication;
        ASSERT_TRUE(module.SetApplication(application));
    }

    void TearDown() override
    {
        if (module.HasApplication())
            module.DeleteApplication();
        module.Close();
        OV::GP::SetMessagePresenter(nullptr);
        OV::UIA::SetNativeConnection(nullptr);
    }

    // Moves the virtual clock by whole ticks and dispatches after each.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            screen->AdvanceClock(40);
            screen->Dispatch();
        }
    }

    OpenModule module;
    window::HeadlessConnection* screen = nullptr;
    RecordingApplication* application = nullptr;
};

} // namespace layer_fixture
