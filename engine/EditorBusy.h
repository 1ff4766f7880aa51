#pragma once
// The editor's busy count, raised for the life of the holder and lowered at
// its end, while an editor is attached: long work on the engine keeps the
// editor from polling it meanwhile.

#include "engine/GuiServices.h"

class EditorBusy {
public:
    explicit EditorBusy(GuiServices* gui) : gui_(gui)
    {
        if (gui_ != nullptr)
            gui_->SetBusy(true);
    }
    ~EditorBusy()
    {
        if (gui_ != nullptr)
            gui_->SetBusy(false);
    }
    EditorBusy(const EditorBusy&) = delete;
    EditorBusy& operator=(const EditorBusy&) = delete;

private:
    GuiServices* gui_;
};
