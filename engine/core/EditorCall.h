#pragma once
// The attached editor, held for one short call from any thread while the
// editor's own thread may let it go: DetachGui waits for the held calls
// under way, and no hold begins on an editor it has let go. Only calls
// that never wait for the editor's thread are held (the busy count, a
// slot's pictures) or calls made on that thread (the progress window): the
// thread that detaches waits for them. A request that waits for the
// editor's thread is an EditorRequest.

#include "engine/core/Engine.h"

class GuiServices;

class EditorCall {
public:
    // Holds whichever editor is attached, if one is.
    explicit EditorCall(Engine& engine) : EditorCall(engine, nullptr, true) {}
    // Holds the given editor only while it is still the attached one.
    EditorCall(Engine& engine, GuiServices* gui) : EditorCall(engine, gui, false) {}
    ~EditorCall();
    EditorCall(const EditorCall&) = delete;
    EditorCall& operator=(const EditorCall&) = delete;

    // The held editor, or null when none is.
    GuiServices* Get() const { return gui_; }

    // The holds on the engine's editor that the calling thread is inside,
    // which its own detach cannot wait for (an editor that lets itself go
    // from inside its call); the caller holds editorCallLock.
    static int32_t HeldOnThisThread(const Engine& engine);

private:
    EditorCall(Engine& engine, GuiServices* gui, bool anyAttached);

    Engine& engine_;
    GuiServices* gui_ = nullptr;
    // The hold this thread took before this one, still under way.
    EditorCall* outer_ = nullptr;
};
