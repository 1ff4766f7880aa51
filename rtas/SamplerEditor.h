#pragma once
// The sampler's editor object: the editor window showing a new main
// controller, which is also the engine's GUI services once the synth
// attaches it. The controller's content waits until the host first asks
// for the window's size. Every live one is on the module's list of editors,
// which the input hooks walk.

#include "rtas/Editor.h"

#include <vector>

class MainController;

class SamplerEditor final : public OV::RTAS::Editor {
public:
    // The context is the resource container of the plug-in's factory.
    explicit SamplerEditor(void* context);
    ~SamplerEditor() override;

    bool MarkFirstSize() override;
    // Paints every form into the back buffer and has the window drawn
    // anew.
    void Refresh() override;

    // Null when the controller could not be made.
    MainController* GetController() const;

    // The live editors of the module, oldest first.
    static const std::vector<SamplerEditor*>& GetEditors();

private:
    bool firstSize_ = false;
};
