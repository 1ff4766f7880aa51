#pragma once
// The chooser of a file request, built from the widget library: the folder
// it is in with a button to the folder above, the sub-folders and the files
// the mode's filter lets through as rows of buttons (a page at a time), the
// name field, the filter, OK and Cancel; patch saves add the save panel
// (form 200) below. A folder row opens its folder, a file row puts its name
// into the name field; OK and Return choose what the name stands for, a
// save over an existing file asking first.

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/frame/dialogs/FileChooserModel.h"
#include "VantrelUI/frame/dialogs/FormDialog.h"
#include "VantrelUI/frame/dialogs/SavePanelRules.h"
#include "vgx/src/Framework/ControlListener.h"

#include <cstdint>
#include <memory>
#include <string>

namespace OV::VGX {
class TextEditControl;
}

// Control ids of the chooser's form.
enum FileChooserControl : int32_t {
    ChooserOk = 1,
    ChooserCancel = 2,
    ChooserUp = 3,
    ChooserFilter = 4,
    ChooserName = 5,
    ChooserFolderText = 6,
    ChooserFoldersBack = 7,
    ChooserFoldersOn = 8,
    ChooserFilesBack = 9,
    ChooserFilesOn = 10,
    // Rows, ChooserRows of each.
    ChooserFolderRows = 300,
    ChooserFileRows = 400,
};
constexpr int32_t ChooserRows = 12;

class FileChooser : public FormDialog, private OV::VGX::ControlListener {
public:
    FileChooser(OV::VGX::ResourceContainer* resources, FileDialogRequest& request, const Path& suggested);
    ~FileChooser() override;

    // Shows the chooser; true with the request's result set.
    bool Choose();

    const FileChooserModel& GetModel() const { return model_; }

protected:
    bool OnReturn() override;
    bool OnCancel() override { return true; }

private:
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;
    // The save panel's controls report here.
    class PanelListener : public OV::VGX::ControlListener {
    public:
        explicit PanelListener(FileChooser& chooser) : chooser_(chooser) {}
        bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;

    private:
        FileChooser& chooser_;
    };

    void BuildForm();
    void BindPanel();
    void ShowPanel();
    void ShowRows();
    void Open(const Path& folder);
    // The name field's text becomes the choice when it stands for one.
    void Accept();
    std::string NameText() const;

    FileDialogRequest& request_;
    FileChooserModel model_;
    std::unique_ptr<OV::VGX::Form> panel_;
    std::unique_ptr<SavePanelRules> rules_;
    PanelListener panelListener_{*this};
    OV::VGX::TextEditControl* name_ = nullptr;
    int32_t folderPage_ = 0;
    int32_t filePage_ = 0;
};

// The request's presenter while the frame's dialogs are installed.
bool PresentFileChooser(FileDialogRequest& request, const Path& suggested);
