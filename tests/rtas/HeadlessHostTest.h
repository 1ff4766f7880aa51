#pragma once
// A test whose host has a top-level window on the headless window system,
// which is the native connection from set-up to tear-down: the module's
// view opens inside that window as it would inside a host's.

#include "platform/window/HeadlessConnection.h"
#include "uia/src/windows/NativeDisplay.h"

#include <gtest/gtest.h>

#include <memory>

class HeadlessHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto headless = std::make_unique<window::HeadlessConnection>();
        screen = headless.get();
        OV::UIA::SetNativeConnection(std::move(headless));
        window::WindowRequest request;
        request.rect = {30, 40, 1230, 940};
        request.title = "host";
        hostWindow = screen->Create(request);
        ASSERT_NE(hostWindow, 0u);
    }
    void TearDown() override { OV::UIA::SetNativeConnection(nullptr); }

    window::HeadlessConnection* screen = nullptr;
    window::WindowId hostWindow = 0;
};
