#pragma once
// The window layer over the headless window system, with the module open
// and an application registered; message boxes answer their preset button.
// Widget tests that show forms in windows start from here.

#include "gp/src/Common/MessageBox.h"
#include "gp/src/Screen/RectNodePool.h"
#include "platform/window/HeadlessConnection.h"
#include "tests/vgx/ModuleResources.h"
#include "uia/src/windows/Application.h"
#include "uia/src/Init_UIA.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>

#include <memory>

namespace WidgetTesting {

class HeadlessApp : public OV::UIA::Application {};

struct HeadlessLayer : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        Shutdown_VGX();
        ClearModuleResources();
        auto headless = std::make_unique<window::HeadlessConnection>();
        screen = headless.get();
        OV::UIA::SetNativeConnection(std::move(headless));
        OV::GP::SetMessagePresenter(&AnswerBox);
        module = OV::UIA::GetModule();
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(module->Open());
        ASSERT_TRUE(module->SetApplication(new HeadlessApp));
        ASSERT_TRUE(InitWindowLayer(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild));
    }
    void TearDown() override
    {
        WindowLayerShutdown();
        module->DeleteApplication();
        module->Close();
        OV::GP::SetMessagePresenter(nullptr);
        OV::UIA::SetNativeConnection(nullptr);
        ClearModuleResources();
        Shutdown_VGX();
        OV::GP::ExitRegions();
    }
    static int AnswerBox(const char*, const char*, const int* buttons, int, int preset, int)
    {
        return buttons[preset];
    }
    // Application ticks of 40 ms on the virtual clock.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            screen->AdvanceClock(40);
            screen->Dispatch();
        }
    }

    window::HeadlessConnection* screen = nullptr;
    OV::UIA::Module* module = nullptr;
};

} // namespace WidgetTesting
