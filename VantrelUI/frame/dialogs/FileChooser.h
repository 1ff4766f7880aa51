#pragma once
// The chooser of a file request, built from the widget library: the folder
// it is in with a button to the folder above, the sub-folders and the files
// the mode's filter lets through as rows of buttons (a page at a time), the
// name field, the filter, OK and Cancel; patch saves add the save panel
// (form 200) below. A folder row opens its folder, a file row puts its name
// into the name field and is chosen by its own path while the field shows
// that name (the shown name may have lost characters); OK and Return
// choose what the name stands for, a save over an existing file asking
// first, a name of a folder opening it.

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

    // Shows the chooser over the request's owner window (one of the
    // layer's, or one another program made); true with the request's
    // result set.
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
    // The text of a panel control, or of a toggle's caption, in its own
    // font or greyed.
    void ShowPanelText(int32_t id, bool enabled);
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
    // The fonts of the panel's texts as the form gives them, by control id
    // from 201 (the captions beside the toggles included); a disabled
    // control's text takes the dimmed font instead.
    int32_t panelFonts_[8 + SavePanelCaptionOffset] = {};
    OV::VGX::TextEditControl* name_ = nullptr;
    // The file row last clicked in this folder, and the text it put into
    // the name field.
    Path pickedPath_;
    std::string pickedText_;
    int32_t folderPage_ = 0;
    int32_t filePage_ = 0;
};

// The request's presenter while the frame's dialogs are installed. Called
// on another thread than the one that installed it, it shows nothing and
// answers cancelled, with the chooser's title on stderr.
bool PresentFileChooser(FileDialogRequest& request, const Path& suggested);
