#pragma once
// The "Batch Import" dialog that the browser's convert command opens: it
// shows the destination folders of converted instruments and samples (the
// preferences "vcDestProgramPath" and "vcDestSamplePath"), lets a folder
// chooser set each, and closes with "Convert" (result 0) or "Cancel" and
// the close box (result 1). The folder fields cannot be typed into: a
// committed edit shows the stored folder again.

#include "VantrelUI/forms/EditorDialog.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

// Form resource of the dialog's content.
constexpr int32_t BatchImportFormId = 83;

class BatchImportForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static constexpr int32_t ProgramFolderField = 3;
    static constexpr int32_t SampleFolderField = 4;
    static constexpr int32_t ChooseProgramFolder = 43;
    static constexpr int32_t ChooseSampleFolder = 48;

    void Realize() override;
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;
    // Each field shows its folder, or "< not set >".
    void ShowFolders();

private:
    void ChooseFolder(bool samples);
    bool listening_ = false;
};

class BatchImportDialog final : public EditorDialog {
public:
    static constexpr int32_t ConvertButton = 30;
    static constexpr int32_t CancelButton = 34;
    static constexpr int32_t ConvertResult = 0;
    static constexpr int32_t CancelResult = 1;

    explicit BatchImportDialog(OV::VGX::ResourceContainer* resources);

    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    BatchImportForm& GetForm() { return form_; }
    int32_t result = CancelResult;

private:
    BatchImportForm form_;
};
