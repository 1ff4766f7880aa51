#include "rtas/EditorHooks.h"

#include "VantrelUI/base/Preferences.h"
#include "platform/hooks/InputHooks.h"
#include "platform/os/Windows1252.h"
#include "platform/os/Utf8.h"
#include "rtas/SamplerEditor.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/NativeKeys.h"
#include "uia/src/windows/NativeWindowPeer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

int32_t openWindows = 0;
hooks::HookId keyboardHook = 0;
hooks::HookId mouseHook = 0;

// The editor's window is the window or lies inside it.
bool IsWithin(window::WindowId handle, window::WindowId outer)
{
    if (handle == 0 || outer == 0)
        return false;
    for (window::WindowId up = handle; up != 0;) {
        if (up == outer)
            return true;
        OV::UIA::NativeWindowPeerBase* peer = OV::UIA::FindBoundPeer(up);
        if (peer == nullptr)
            return false;
        up = peer->GetParentHandle();
    }
    return false;
}

// A handler may remove its instance, and with it the editor.
bool IsLive(const SamplerEditor* editor)
{
    const auto& live = SamplerEditor::GetEditors();
    return std::find(live.begin(), live.end(), editor) != live.end();
}

bool Send(SamplerEditor& editor, int32_t code, void* data)
{
    OV::UIA::WindowPeer* peer = editor.GetPeer();
    return peer != nullptr && peer->DispatchEvent(code, data, false);
}

// The window layer's modifier bits of the input's state.
uint32_t Modifiers(uint32_t state)
{
    uint32_t modifiers = 0;
    if (state & window::StateShift)
        modifiers |= OV::UIA::ModifierShift;
    if (state & window::StateControl)
        modifiers |= OV::UIA::ModifierCtrl;
    if (state & window::StateAlt)
        modifiers |= OV::UIA::ModifierAlt;
    if (modifiers != 0 && (state & window::StateSuper))
        modifiers |= OV::UIA::ModifierWindows;
    return modifiers;
}

// Every editor inside the window that has the keyboard focus gets the key;
// what any of them handled is consumed.
bool KeyboardHook(const hooks::Input& input, void*)
{
    const window::Event& event = input.event;
    int32_t physical = OV::UIA::NoKey;
    int32_t code = OV::UIA::TranslateKeyEvent(event, &physical);
    if (code == OV::UIA::NoKey)
        return false;
    bool consumed = false;
    // A handler may close an editor: the walk goes over the list as it was.
    const std::vector<SamplerEditor*> editors = SamplerEditor::GetEditors();
    for (SamplerEditor* editor : editors) {
        if (!IsLive(editor) || !IsWithin(editor->GetHandle(), event.window))
            continue;
        if (event.kind == window::EventKind::KeyUp) {
            OV::UIA::KeyUpEvent key{uint32_t(code), uint32_t(physical)};
            consumed = Send(*editor, OV::UIA::EventKeyUp, &key) || consumed;
            continue;
        }
        OV::UIA::KeyEvent key{};
        key.keyCode = uint32_t(code);
        key.physicalKeyCode = uint32_t(physical);
        key.firstPress = event.repeat ? 0 : 1;
        bool handled = Send(*editor, OV::UIA::EventKeyDown, &key);
        if (!handled)
            for (char character : os::Utf16ToWindows1252(os::Utf8ToUtf16(event.text))) {
                if (!IsLive(editor))
                    break;
                OV::UIA::CharEvent typed{uint8_t(character)};
                handled = Send(*editor, OV::UIA::EventCharTyped, &typed) || handled;
            }
        consumed = consumed || handled;
    }
    return consumed;
}

// The first editor inside the window under the pointer that handles the
// turn ends the walk.
bool MouseHook(const hooks::Input& input, void*)
{
    const window::Event& event = input.event;
    if (event.kind != window::EventKind::Wheel || event.horizontal)
        return false;
    const std::vector<SamplerEditor*> editors = SamplerEditor::GetEditors();
    for (SamplerEditor* editor : editors) {
        // The turn's own window, not the focus window, picks the editors:
        // X delivers a wheel turn to the window under the pointer, whichever
        // window has the keyboard focus.
        if (!IsLive(editor) || !IsWithin(editor->GetHandle(), event.window))
            continue;
        OV::UIA::Point origin{0, 0};
        editor->ClientToScreen(origin);
        OV::UIA::MouseWheelEvent wheel{input.screen.x - origin.x, input.screen.y - origin.y, Modifiers(event.state),
                                       event.wheelDelta};
        if (Send(*editor, OV::UIA::EventMouseWheel, &wheel))
            return true;
    }
    return false;
}

void InstallHooks()
{
    if (GetPreferences().catchHostKeyboard)
        keyboardHook = hooks::Install(hooks::HookKind::Keyboard, &KeyboardHook, nullptr);
    if (GetPreferences().catchHostMouseWheel)
        mouseHook = hooks::Install(hooks::HookKind::Mouse, &MouseHook, nullptr);
}

void RemoveHooks()
{
    hooks::Remove(keyboardHook);
    hooks::Remove(mouseHook);
    keyboardHook = mouseHook = 0;
}

} // namespace

void NoteEditorWindowOpened()
{
    if (openWindows++ == 0)
        InstallHooks();
}

void NoteEditorWindowClosed()
{
    if (openWindows == 0)
        return;
    if (--openWindows == 0)
        RemoveHooks();
}

int32_t GetOpenEditorWindowCount() { return openWindows; }
