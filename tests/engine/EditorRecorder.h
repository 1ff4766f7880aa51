#pragma once
// An editor for the tests of the rack operations: it records the busy count
// and the picture requests, and the status line helpers show what an
// operation did to the status line.

#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "gp/src/Paths/Path.h"

#include <string>
#include <vector>

// An editor that records the busy count and the picture requests.
class EditorBusyRecorder final : public GuiServices {
public:
    void SetBusy(bool busy) override
    {
        depth += busy ? 1 : -1;
        if (depth < 0)
            underflow = true;
        if (busy)
            ++raised;
    }
    void LoadSlotWallpaper(int32_t slot, const Path& path) override
    {
        pictures.push_back("wallpaper " + std::to_string(slot) + (path.IsEmpty() ? " cleared" : " set") +
                           " busy " + std::to_string(depth));
    }
    void LoadSlotIcon(int32_t slot, const Path& path) override
    {
        pictures.push_back("icon " + std::to_string(slot) + (path.IsEmpty() ? " cleared" : " set") + " busy " +
                           std::to_string(depth));
    }

    int depth = 0;
    int raised = 0;
    bool underflow = false;
    std::vector<std::string> pictures;
};

// The engine with the recorder attached while it lives.
class AttachedEditorRecorder {
public:
    explicit AttachedEditorRecorder(Engine& engine) : engine_(engine) { engine_.guiServices = &gui; }
    ~AttachedEditorRecorder() { engine_.guiServices = nullptr; }
    AttachedEditorRecorder(const AttachedEditorRecorder&) = delete;
    AttachedEditorRecorder& operator=(const AttachedEditorRecorder&) = delete;

    EditorBusyRecorder gui;

private:
    Engine& engine_;
};

// The status line holds a loader's text, to see the operation clear it.
inline void ShowLoaderStatus(Engine& engine)
{
    engine.PostStatusText("loading sample 3 of 9");
    engine.statusTextChanged = false;
}

inline bool StatusCleared(const Engine& engine) { return engine.statusText[0] == 0 && engine.statusTextChanged; }
