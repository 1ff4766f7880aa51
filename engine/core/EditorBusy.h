#pragma once
// The editor's busy count, raised for the life of the holder and lowered at
// its end, while an editor is attached: long work on the engine keeps the
// editor from polling it meanwhile. The work may run on another thread than
// the editor's (the parameter-job worker), while the editor comes and goes:
// the count is lowered only on the editor that it was raised on, and only
// while that one is still attached, so a let-go editor is never called and
// another one is never lowered below its own count. Each call is held
// (EditorCall), so the editor is not let go, nor destroyed, while it runs.

#include "engine/core/EditorCall.h"
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"

class EditorBusy {
public:
    explicit EditorBusy(Engine& engine) : engine_(engine)
    {
        EditorCall call(engine);
        gui_ = call.Get();
        if (gui_ != nullptr)
            gui_->SetBusy(true);
    }
    ~EditorBusy()
    {
        if (gui_ == nullptr)
            return;
        EditorCall call(engine_, gui_);
        if (call.Get() != nullptr)
            call.Get()->SetBusy(false);
    }
    EditorBusy(const EditorBusy&) = delete;
    EditorBusy& operator=(const EditorBusy&) = delete;

private:
    Engine& engine_;
    GuiServices* gui_ = nullptr;
};
