#pragma once
// A request to the attached editor from any thread that may wait for the
// editor's thread to answer it (a question, the samples-missing dialog).
// The editor is held (EditorCall) only while a request of another thread
// than the editor's is counted in, so that letting it go never waits for an
// answer that its own thread would have to give: the editor answers a
// counted request with its default and goes only once the request is over.

#include "engine/core/Engine.h"

class GuiServices;

class EditorRequest {
public:
    explicit EditorRequest(Engine& engine);
    ~EditorRequest();
    EditorRequest(const EditorRequest&) = delete;
    EditorRequest& operator=(const EditorRequest&) = delete;

    // The editor the request is counted in, or null when none is attached.
    GuiServices* Get() const { return gui_; }

private:
    GuiServices* gui_ = nullptr;
    bool counted_ = false;
};
