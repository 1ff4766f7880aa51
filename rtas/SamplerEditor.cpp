#include "rtas/SamplerEditor.h"

#include "VantrelUI/frame/MainController.h"

#include <algorithm>

namespace {

// Touched on the host's main thread only.
std::vector<SamplerEditor*> editors;

} // namespace

SamplerEditor::SamplerEditor(void* context) : Editor(context, CreateMainController())
{
    if (std::find(editors.begin(), editors.end(), this) == editors.end())
        editors.push_back(this);
    if (MainController* controller = GetController())
        controller->WaitForWindow();
}

SamplerEditor::~SamplerEditor() { editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end()); }

const std::vector<SamplerEditor*>& SamplerEditor::GetEditors() { return editors; }

bool SamplerEditor::MarkFirstSize()
{
    bool was = firstSize_;
    firstSize_ = true;
    // The host asks for the size before it shows the window: the content
    // is built now, and the size answered is its own.
    if (!was)
        if (MainController* controller = GetController())
            controller->WindowWanted();
    return was;
}

MainController* SamplerEditor::GetController() const { return dynamic_cast<MainController*>(GetManager()); }

void SamplerEditor::Refresh()
{
    MainController* controller = GetController();
    if (controller == nullptr)
        return;
    controller->Paint(controller->GetBackBuffer(), false);
    Invalidate();
}
