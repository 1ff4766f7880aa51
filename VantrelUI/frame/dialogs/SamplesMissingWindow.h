#pragma once
// The "Samples Missing" dialog around its form: it cannot be closed but by
// its buttons ("Skip Missing", "Abort Loading") or by every sample being
// found, and ignores both buttons while a search runs.

#include "VantrelUI/frame/dialogs/SamplesMissingForm.h"
#include "VantrelUI/forms/EditorDialog.h"

#include <cstdint>

class SamplesMissingWindow final : public EditorDialog {
public:
    // The form is read and realized over the list; the window centres
    // itself over the editor's rectangle (SetEditorRect) only when asked.
    SamplesMissingWindow(OV::VGX::ResourceContainer* resources, const Path& basePath, MissingSampleList* missingList,
                         bool centre);

    bool HandleWindowEvent(int32_t code, void* data) override;
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    SamplesMissingForm& GetForm() { return form_; }
    // The answer for the loader (SamplesMissingResult).
    int32_t GetResult() const { return form_.result; }
    bool IsCentred() const { return centre_; }

private:
    SamplesMissingForm form_;
    bool centre_;
};
