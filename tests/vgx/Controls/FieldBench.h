/*
 * Turns simulated input into strings a test can compare. SetUp installs the process-wide region
 * pool and native connection, then registers font and form. A test adds a field, drives it through
 * Key, Char, Button or Move, and reads what the one shared Recorder has logged. The form sits at
 * 0,0, so event coordinates are also form coordinates.
 */
#pragma once
// What the text and value field tests share: a form of one window manager
// (no window) with a font of 6-pixel glyphs 10 pixels high whose every
// pixel tells its character, the headless window system for the clipboard,
// a listener that logs the fields' messages, and events sent the way the
// window delivers them, through the manager.

#include "gp/src/Screen/RectNodePool.h"
#include "platform/window/HeadlessConnection.h"
#include "tests/vgx/LookLibraries.h"
#include "uia/src/windows/NativeDisplay.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/WindowManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace FieldTesting {

constexpr uint32_t StripId = 700, FontId = 41;
constexpr int32_t GlyphWidth = 6, GlyphHeight = 10;
constexpr uint32_t Paper = 0xFFFFFFFF;

// The cast keeps a character above 0x7F from sign-extending over the upper bytes: 0xFC gives
// 0xFF0000FC, not 0xFFFFFFFC.
inline uint32_t Glyph(char c) { return 0xFF000000u | uint8_t(c); }

// "message@code" and, for commits, ":text" or "=value/final".
class Recorder : public OV::VGX::ControlListener {
public:
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        if (message == OV::VGX::MessageFocusChanged)
            return false;
        // Reads the code through an int32_t pointer, so every record that gets this far must begin
        // with one.
        std::string entry = std::to_string(message) + "@" + std::to_string(*static_cast<int32_t*>(record));
        // Text and value commits share one message number, so textField alone decides which record
        // type the pointer is cast to. Set it to false before a value field commits.
        if (message == OV::VGX::MessageCommitted && textField) {
            entry += ":" + std::string(static_cast<OV::VGX::TextEditedRecord*>(record)->text);
        } else if (message == OV::VGX::MessageCommitted) {
            const auto* changed = static_cast<OV::VGX::ValueChangedRecord*>(record);
            char number[64];
            std::snprintf(number, sizeof number, "=%.9g/%d", changed->value.ToDouble(), changed->final);
            entry += number;
        }
        log.push_back(entry);
        return false;
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        // The swap empties the log, so the next call returns only messages that arrived in
        // between.
        taken.swap(log);
        return taken;
    }
    bool textField = true;
    std::vector<std::string> log;
};

class Bench : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        auto headless = std::make_unique<window::HeadlessConnection>();
        // Borrowed pointer, taken before the move hands ownership away; it must not be used once
        // TearDown has replaced the connection.
        screen = headless.get();
        OV::UIA::SetNativeConnection(std::move(headless));
        resources.Pictures().Define(StripId, LookTesting::GlyphStrip(GlyphHeight, [](int) { return GlyphWidth; }));
        resources.Fonts().Define(FontId, StripId);
        form.SetResourceContainer(&resources);
        manager.AddForm(&form, 0, 0, 200, 120, true);
        form.Realize();
    }
    void TearDown() override
    {
        // Members outlive TearDown and form is destroyed before manager, so the manager has to let
        // go of it here, while the region pool still exists.
        manager.RemoveAllForms();
        OV::UIA::SetNativeConnection(nullptr);
        OV::GP::ExitRegions();
    }

public:
    template <class Field>
    Field* Add(Field* field, OV::UIA::Rect rect, int32_t id = 7)
    {
        // Rectangle, id and listener are set before the form receives the field, so messages sent
        // during attachment are logged too.
        field->SetRect(rect);
        field->SetId(id);
        field->AddListener(&recorder);
        form.AddControl(field);
        return field;
    }
    bool Key(uint32_t code, bool first = true)
    {
        OV::UIA::KeyEvent key{};
        key.keyCode = code;
        key.physicalKeyCode = code & 0xFFFF;
        key.firstPress = first ? 1 : 0;
        return manager.HandleEvent(OV::UIA::EventKeyDown, &key);
    }
    bool Char(uint8_t c)
    {
        OV::UIA::CharEvent typed{c};
        return manager.HandleEvent(OV::UIA::EventCharTyped, &typed);
    }
    void Type(const std::string& text)
    {
        // Sends one event per byte, so text must already be in a single-byte encoding.
        for (char c : text)
            Char(uint8_t(c));
    }
    bool Button(int32_t x, int32_t y, int32_t action, int32_t button = 1, uint32_t modifiers = 0)
    {
        OV::UIA::MouseButtonEvent mouse{x, y, modifiers, button, action};
        return manager.HandleEvent(OV::UIA::EventMouseButton, &mouse);
    }
    bool Click(int32_t x, int32_t y)
    {
        bool pressed = Button(x, y, 1);
        // The release is the left operand, so it is sent even when the press was not handled.
        return Button(x, y, 2) && pressed;
    }
    bool Move(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        OV::UIA::MouseMoveEvent move{x, y, modifiers};
        return manager.HandleEvent(OV::UIA::EventMouseMove, &move);
    }
    // The field drawn alone over paper.
    static void DrawOn(OV::UIA::Image& image, OV::VGX::Control& field)
    {
        EXPECT_TRUE(image.Resize(200, 120, true));
        // Pixels the field leaves untouched stay equal to Paper.
        image.FillRect(0, 0, 200, 120, Paper);
        field.Draw(image);
    }

    window::HeadlessConnection* screen = nullptr;
    LookTesting::MemoryResources resources;
    OV::VGX::WindowManager manager;
    OV::VGX::Form form;
    Recorder recorder;
};

} // namespace FieldTesting
