#pragma once
// The frame's dialogs over the module's own built resources, on the
// headless window system (or this process's Xvfb when a test asks for it
// first), with the frame's presenters installed.

#include "platform/window/Connection.h"
#include "platform/window/HeadlessConnection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class DialogScreen : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Headless only: a key pressed and released on the window.
    void Key(window::WindowId id, uint32_t keycode, uint32_t keysym);
    void Type(window::WindowId id, const std::string& text);
    void Click(window::WindowId id, int32_t x, int32_t y);
    // Runs the X server's events for the time.
    void Pump(int milliseconds);

    bool underX = false;
    std::string display;
    window::Connection* connection = nullptr;
    window::HeadlessConnection* screen = nullptr;
};

constexpr uint32_t ReturnKeycode = 36, ReturnKeysym = 0xFF0D;
constexpr uint32_t EscapeKeycode = 9, EscapeKeysym = 0xFF1B;
