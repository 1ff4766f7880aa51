#pragma once
// The sampler's editor object. Until the window layer and the editor's
// main controller exist it stands in for the controller as the engine's GUI
// services: it knows its engine and its plug-in instance, and has no window
// and no size.

#include "engine/GuiServices.h"
#include "rtas/EditorBase.h"

class SamplerEditor final : public OV::RTAS::EditorBase, public GuiServices {
public:
    explicit SamplerEditor(void* context) : context_(context) {}

    // The first size question marks the editor opened.
    void GetSize(int32_t& width, int32_t& height) override;
    bool MarkFirstSize();

    void Refresh() override {}
    void AttachEngine(Engine* engine) override { engine_ = engine; }
    void OnEngineDetached() override { engine_ = nullptr; }

    Engine* GetEngine() const { return engine_; }
    void* GetContext() const { return context_; }

private:
    void* context_;
    Engine* engine_ = nullptr;
    bool firstSize_ = false;
};
