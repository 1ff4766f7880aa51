/*
 * Runs a dialog that asks for a file or folder and writes the answer into the caller's request.
 * PresentFileChooser turns the call away on the wrong thread or without a module or resources,
 * then builds a chooser and runs it through Choose. Clicks arrive by control id in
 * OnControlMessage, which changes the model or the page and shows the rows again from the model's
 * lists. OK and Return meet in Accept, the one place that puts a path into the request. A save
 * panel, when it loads, has a listener of its own and is redrawn from rules_.
 */
#include "VantrelUI/frame/dialogs/FileChooser.h"

#include "VantrelUI/frame/dialogs/DialogThread.h"
#include "VantrelUI/frame/dialogs/FrameResources.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/MessageBox.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/NativeWindowPeer.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// BuildForm places most controls with fixed numbers that fit these sizes: the right edge 538 of
// the lists and buttons leaves 8 of the 546 free, as on the left. A change of Width or of the list
// edges has to be carried into those numbers too.
constexpr int32_t Width = 546;
constexpr int32_t Height = 376;
constexpr int32_t RowHeight = 20;
constexpr int32_t ListsTop = 36;
constexpr int32_t FoldersLeft = 8, FoldersRight = 196;
constexpr int32_t FilesLeft = 204, FilesRight = 538;
constexpr int32_t Font = 7;
constexpr uint32_t Ground = 0xFFE4E6E8;
constexpr uint32_t FolderRowColour = 0xFFD4DCE4;
constexpr uint32_t FileRowColour = 0xFFF4F6F8;
constexpr uint32_t ButtonColour = 0xFFD8DCE0;
// The grey captions of disabled controls of the save panel, in the size of
// the panel's own captions.
constexpr int32_t DimmedFont = 20;

OV::VGX::LabelControl* AddLabel(OV::VGX::Form& form, int32_t id, const OV::UIA::Rect& rect, const char* text)
{
    auto* label = new OV::VGX::LabelControl;
    label->SetId(id);
    label->SetRect(rect);
    label->SetPanelMode(0);
    label->SetFont(Font);
    label->SetVerticalAlignment(1);
    label->SetText(text);
    form.AddControl(label);
    return label;
}

// List rows are buttons as well, so a click on a folder or file reaches the listener the same way
// as OK does, told apart by its id alone.
OV::VGX::SwitchControl* AddButton(OV::VGX::Form& form, OV::VGX::ControlListener* listener, int32_t id,
                                  const OV::UIA::Rect& rect, const char* text, uint32_t colour, bool row = false)
{
    auto* button = new OV::VGX::SwitchControl;
    button->SetId(id);
    button->SetRect(rect);
    button->SetToggle(false);
    button->SetActionType(OV::VGX::SwitchNotifyOnRelease);
    button->SetPanelMode(1);
    button->SetPanelColor(colour);
    // Rows read from the left, buttons from their middle.
    button->item.SetHorizontalAlignment(row ? 0 : 1);
    button->item.SetVerticalAlignment(1);
    if (row)
        button->SetLeftInset(4);
    button->SetFont(Font);
    button->SetText(text);
    button->AddListener(listener);
    form.AddControl(button);
    return button;
}

// A String may have no text at all, and a std::string must not be built from a null pointer.
std::string Shown(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// The request's own title, else the mode's, else one for the mode's kind.
const char* ChooserTitle(const FileDialogRequest& request)
{
    // The returned pointer can lead into the request's own title, so it is good only while that
    // string is left unchanged.
    const char* title = request.title.Text();
    if (title != nullptr && *title != '\0')
        return title;
    const FileDialogMode& mode = GetFileDialogMode(request.mode);
    if (mode.title != nullptr)
        return mode.title;
    // Save leaves the switch for the last return, which gives the function an answer for a kind
    // outside the three as well.
    switch (mode.kind) {
    case FileDialogKind::Open:
        return "Open";
    case FileDialogKind::Folder:
        return "Choose Folder";
    case FileDialogKind::Save:
        break;
    }
    return "Save";
}

// The window of the layer behind a native owner, or `wrapper` wrapped
// around a window somebody else made (the host's); null for none.
OV::UIA::WindowBase* OwnerWindow(uint64_t handle, OV::UIA::EmbeddedWindow& wrapper)
{
    if (handle == 0)
        return nullptr;
    // A peer with no front window is treated like a foreign handle and falls through to the
    // wrapper.
    if (OV::UIA::NativeWindowPeerBase* peer = OV::UIA::FindBoundPeer(handle))
        if (OV::UIA::WindowBase* front = peer->GetFront())
            return front;
    // The address handed back is that of the caller's object, which therefore has to outlive the
    // dialog's run.
    wrapper.AttachNative(handle);
    return &wrapper;
}

} // namespace

// The order matters: BuildForm makes the controls that Open fills, and the root has to be set
// before the first folder is entered, since the model checks each folder against it. The request
// is kept by reference and must outlive the chooser.
FileChooser::FileChooser(OV::VGX::ResourceContainer* resources, FileDialogRequest& request, const Path& suggested)
    : FormDialog(resources), request_(request), model_(request.mode)
{
    BuildForm();
    // The folder browser starts on its initial folder alone.
    bool folders = model_.GetMode().kind == FileDialogKind::Folder;
    // Only the last component goes into the name field; the folder part of the suggestion serves
    // StartFolder below.
    if (!folders && suggested.IsFile()) {
        Path name = suggested.GetFileNamePath();
        name.SanitizeComponentNames(false);
        name_->SetText(Shown(name.ToText(SlashSeparators)).c_str());
    }
    model_.SetRoot(request.root);
    Path start = StartFolder(request.initialFolder, folders ? Path() : suggested);
    // Enter refuses a folder outside the root, which would leave the chooser without a folder, so
    // the root itself is the start instead.
    if (!model_.GetRoot().IsEmpty() && !start.IsWithin(model_.GetRoot()))
        start = model_.GetRoot();
    Open(start);
    if (request.HasSavePanel()) {
        panel_ = std::make_unique<OV::VGX::Form>();
        panel_->SetResourceContainer(resources);
        if (panel_->LoadFromResource(SavePanelFormId)) {
            // The rules are made only once the panel has loaded, so a non-null rules_ also means a
            // non-null panel_. Accept and the panel's listener test rules_ and then use both.
            // BindPanel reads the rules, so they have to come first.
            rules_ = std::make_unique<SavePanelRules>(request);
            BindPanel();
            SetPanel(panel_.get());
        } else {
            // The file can still be chosen; the samples are saved as the
            // request's own choices say.
            panel_.reset();
            std::fprintf(stderr, "[%s] The save options (form %d) could not be loaded; saving without them.\n",
                         OV::GP::GetMessageCaption(), int(SavePanelFormId));
            std::fflush(stderr);
        }
    }
}

FileChooser::~FileChooser() = default;

void FileChooser::BuildForm()
{
    OV::VGX::Form& form = GetForm();
    form.SetBackgroundMode(1);
    form.SetBackgroundColor(Ground);
    form.SetSize({Width, Height});
    bool folders = model_.GetMode().kind == FileDialogKind::Folder;
    AddLabel(form, 0, {8, 8, 70, 28}, "Look in:");
    AddLabel(form, ChooserFolderText, {72, 8, 460, 28}, "");
    AddButton(form, this, ChooserUp, {466, 8, 538, 28}, "Up", ButtonColour);
    for (int32_t i = 0; i < ChooserRows; ++i) {
        // Each row button is one unit shorter than RowHeight, which leaves a line of the ground
        // between rows: the first spans 36 to 55, the second starts at 56.
        int32_t top = ListsTop + i * RowHeight;
        AddButton(form, this, ChooserFolderRows + i, {FoldersLeft, top, FoldersRight, top + RowHeight - 1}, "",
                  FolderRowColour, true);
        if (!folders)
            AddButton(form, this, ChooserFileRows + i, {FilesLeft, top, FilesRight, top + RowHeight - 1}, "",
                      FileRowColour, true);
    }
    // From here down each line is placed from the one above. With 12 rows of 20 from 36 the lists
    // end at 276, the page buttons start at 280, the name field at 308 and the last buttons at
    // 338, ending at 362 of the form's 376. More rows therefore need a greater Height.
    int32_t pagesTop = ListsTop + ChooserRows * RowHeight + 4;
    AddButton(form, this, ChooserFoldersBack, {FoldersLeft, pagesTop, 98, pagesTop + 20}, "<<", ButtonColour);
    AddButton(form, this, ChooserFoldersOn, {106, pagesTop, FoldersRight, pagesTop + 20}, ">>", ButtonColour);
    if (!folders) {
        AddButton(form, this, ChooserFilesBack, {FilesLeft, pagesTop, 366, pagesTop + 20}, "<<", ButtonColour);
        AddButton(form, this, ChooserFilesOn, {376, pagesTop, FilesRight, pagesTop + 20}, ">>", ButtonColour);
    }
    int32_t nameTop = pagesTop + 28;
    AddLabel(form, 0, {8, nameTop, 96, nameTop + 22}, folders ? "Folder:" : "File name:");
    name_ = new OV::VGX::TextEditControl;
    name_->SetId(ChooserName);
    name_->SetRect({100, nameTop, FilesRight, nameTop + 22});
    name_->SetPanelMode(1);
    name_->item.SetColor(0xFFFFFFFF);
    name_->SetFont(Font);
    name_->SetLeftInset(3);
    name_->AddListener(this);
    form.AddControl(name_);
    int32_t buttonsTop = nameTop + 30;
    const FileDialogMode& mode = model_.GetMode();
    // A mode without filters gets no filter button, which is also what keeps the modulo by
    // filterCount in OnControlMessage away from zero.
    if (mode.filterCount > 0)
        AddButton(form, this, ChooserFilter, {8, buttonsTop, 366, buttonsTop + 24}, mode.filters[0].description,
                  ButtonColour);
    AddButton(form, this, ChooserOk, {376, buttonsTop, 454, buttonsTop + 24}, "OK", ButtonColour);
    AddButton(form, this, ChooserCancel, {460, buttonsTop, FilesRight, buttonsTop + 24}, "Cancel", ButtonColour);
}

void FileChooser::BindPanel()
{
    for (int32_t id = SavePanelPatchOnly; id <= SavePanelAbsolute; ++id)
        if (OV::VGX::Control* control = panel_->FindControl(id))
            control->AddListener(&panelListener_);
    // The fonts must be read before ShowPanel first runs: it puts the dimmed font on disabled
    // controls, and read afterwards that font would be taken for their own and they would stay
    // grey when enabled. An id with no control, or one of another type, keeps 0.
    for (int32_t id = SavePanelPatchOnly; id < SavePanelPatchOnly + int32_t(std::size(panelFonts_)); ++id) {
        OV::VGX::Control* control = panel_->FindControl(id);
        if (auto* toggle = dynamic_cast<OV::VGX::SwitchControl*>(control))
            panelFonts_[id - SavePanelPatchOnly] = toggle->item.GetFontId();
        else if (auto* label = dynamic_cast<OV::VGX::LabelControl*>(control))
            panelFonts_[id - SavePanelPatchOnly] = label->GetFontId();
    }
    if (auto* field = dynamic_cast<OV::VGX::TextEditControl*>(panel_->FindControl(SavePanelSubFolder)))
        field->SetText(rules_->GetSubFolderText().c_str());
    ShowPanel();
}

// Brings the whole panel in line with rules_. One click may change what other controls allow, so
// all of them are set again rather than the clicked one alone.
void FileChooser::ShowPanel()
{
    for (int32_t id = SavePanelPatchOnly; id <= SavePanelSamplePaths; ++id) {
        OV::VGX::Control* control = panel_->FindControl(id);
        if (control == nullptr)
            continue;
        bool enabled = rules_->IsEnabled(id);
        control->SetEnabled(enabled);
        ShowPanelText(id, enabled);
        // A toggle's caption is a separate control, its id a fixed offset above the toggle's, and
        // has to be greyed along with it.
        ShowPanelText(id + SavePanelCaptionOffset, enabled);
        // Browse is a plain button among the toggles and has no checked state to show.
        if (auto* toggle = dynamic_cast<OV::VGX::SwitchControl*>(control); toggle != nullptr && id != SavePanelBrowse)
            toggle->SetState(rules_->IsChecked(id) ? 1 : 0);
    }
}

void FileChooser::ShowPanelText(int32_t id, bool enabled)
{
    // ShowPanel passes caption ids too, so the index runs up to the last control id plus the
    // caption offset; panelFonts_ has to be large enough for both ranges.
    int32_t own = panelFonts_[id - SavePanelPatchOnly];
    // Toggles drawn by picture alone have no text to grey.
    if (own == 0)
        return;
    int32_t font = enabled ? own : DimmedFont;
    OV::VGX::Control* control = panel_->FindControl(id);
    if (auto* toggle = dynamic_cast<OV::VGX::SwitchControl*>(control))
        toggle->SetFont(font);
    else if (auto* label = dynamic_cast<OV::VGX::LabelControl*>(control))
        label->SetFont(font);
}

void FileChooser::Open(const Path& folder)
{
    // A refused folder leaves the list, the pages and the picked file as they were. The argument
    // may refer to a row or the folder of the model itself, which works because Enter copies it
    // before it rebuilds the lists.
    if (!model_.Enter(folder))
        return;
    folderPage_ = 0;
    filePage_ = 0;
    // The picked file belonged to the folder just left. Kept, it would still be chosen whenever
    // the name field showed the same text here.
    pickedPath_.Clear();
    pickedText_.clear();
    if (auto* label = dynamic_cast<OV::VGX::LabelControl*>(GetForm().FindControl(ChooserFolderText)))
        label->SetText(Shown(model_.GetFolder().ToText(SlashSeparators)).c_str());
    ShowRows();
}

void FileChooser::ShowRows()
{
    // The row buttons are fixed and only their contents change, so turning a page creates nothing.
    // In the folder mode there are no file rows, and the lookup that finds none skips them.
    auto fill = [&](int32_t firstId, const std::vector<ChooserRow>& rows, int32_t page) {
        for (int32_t i = 0; i < ChooserRows; ++i) {
            auto* row = dynamic_cast<OV::VGX::SwitchControl*>(GetForm().FindControl(firstId + i));
            if (row == nullptr)
                continue;
            // On page 1, the second one, button 3 shows entry 1 * 12 + 3 = 15; buttons past the
            // end of the list are hidden.
            std::size_t index = std::size_t(page * ChooserRows + i);
            bool shown = index < rows.size();
            row->SetText(shown ? rows[index].text.c_str() : "");
            row->SetVisible(shown);
        }
    };
    fill(ChooserFolderRows, model_.GetFolders(), folderPage_);
    fill(ChooserFileRows, model_.GetFiles(), filePage_);
}

std::string FileChooser::NameText() const { return name_ != nullptr ? name_->GetText() : std::string(); }

bool FileChooser::Choose()
{
    // The close box and Escape also count as answered in FormDialog, so an empty result is what
    // marks them as cancelled. A path left from an earlier request would otherwise pass for a
    // choice.
    request_.result.Clear();
    OV::UIA::EmbeddedWindow wrapper;
    // The choice is the request's only when the chooser was answered.
    bool answered = Run(ChooserTitle(request_), OwnerWindow(request_.owner, wrapper));
    // The wrapper ends with this call: the dialog keeps no pointer to it.
    SetParent(nullptr);
    if (!answered)
        request_.result.Clear();
    return answered && !request_.result.IsEmpty();
}

// Return is used up even when Accept chooses nothing, so the key goes no further and the dialog
// stays open.
bool FileChooser::OnReturn()
{
    Accept();
    return true;
}

// Tries the meanings of the name field in turn: the clicked file, a folder to open, then a path to
// choose. When none fits, or the user declines to replace a file, it returns without Finish and
// the dialog stays open for another try.
void FileChooser::Accept()
{
    std::string typed = NameText();
    // The clicked row's own path: its shown name may stand for another
    // file, or for none.
    bool picked = !pickedPath_.IsEmpty() && typed == pickedText_;
    if (!picked) {
        Path folder = model_.TypedFolder(typed);
        if (!folder.IsEmpty()) {
            Open(folder);
            // The name was used up by opening the folder; left in place, the next Return would
            // look for it again inside that folder.
            name_->SetText("");
            return;
        }
    }
    Path chosen = picked ? pickedPath_ : model_.Resolve(typed);
    // A picked path skips Resolve and with it the test that the file exists, so an open mode makes
    // that test here: the file may have gone since the folder was listed.
    if (chosen.IsEmpty() || (picked && model_.GetMode().kind == FileDialogKind::Open && !PathExists(chosen)))
        return;
    if (model_.GetMode().kind == FileDialogKind::Folder) {
        request_.result = chosen;
        Finish();
        return;
    }
    if (model_.GetMode().kind == FileDialogKind::Save && PathExists(chosen)) {
        std::string question = Shown(chosen.ToText(SlashSeparators)) + " already exists.\nDo you want to replace it?";
        // Any answer but Yes keeps the chooser open with the name still in its field.
        if (OV::GP::ShowMessageBox(question.c_str(), OV::GP::ButtonsYesNo, OV::GP::AnswerNo,
                                   OV::GP::IconExclamation) != OV::GP::AnswerYes)
            return;
    }
    if (rules_ != nullptr) {
        // The field is read once more because its text may have been edited without a committed
        // message reaching the panel's listener.
        if (auto* field = dynamic_cast<OV::VGX::TextEditControl*>(panel_->FindControl(SavePanelSubFolder)))
            rules_->SetSubFolderText(field->GetText());
        rules_->Confirm(model_.GetFolder());
    }
    request_.result = chosen;
    Finish();
}

bool FileChooser::OnControlMessage(int32_t controlId, int32_t message, void*)
{
    // Other messages go back unhandled. The name field reports here as well, but its id has no
    // case below, so typing changes nothing until Accept reads the field.
    if (message != OV::VGX::MessageCommitted)
        return false;
    if (controlId >= ChooserFolderRows && controlId < ChooserFolderRows + ChooserRows) {
        std::size_t index = std::size_t(folderPage_ * ChooserRows + controlId - ChooserFolderRows);
        // A hidden button has no entry behind it, so the index is checked against the list before
        // use.
        if (index < model_.GetFolders().size())
            Open(model_.GetFolders()[index].path);
        return true;
    }
    if (controlId >= ChooserFileRows && controlId < ChooserFileRows + ChooserRows) {
        std::size_t index = std::size_t(filePage_ * ChooserRows + controlId - ChooserFileRows);
        if (index < model_.GetFiles().size()) {
            const ChooserRow& row = model_.GetFiles()[index];
            // The text and the path are stored together: Accept takes the path only while the
            // field still shows exactly this text, so editing the name drops the pick.
            name_->SetText(row.text.c_str());
            pickedPath_ = row.path;
            pickedText_ = row.text;
        }
        return true;
    }
    // Rounds up and gives at least one page: 0 and 12 entries make 1, 13 make 2. The clamps below
    // thus have a valid upper bound of 0 even for an empty list.
    auto pages = [](std::size_t count) { return std::max<int32_t>(1, int32_t((count + ChooserRows - 1) / ChooserRows)); };
    switch (controlId) {
    case ChooserOk:
        Accept();
        return true;
    case ChooserCancel:
        request_.result.Clear();
        End();
        return true;
    case ChooserUp:
        // Up has already entered the folder above; Open enters it again to reset the pages and the
        // pick and to show the new path and rows.
        if (model_.Up())
            Open(model_.GetFolder());
        return true;
    case ChooserFilter: {
        const FileDialogMode& mode = model_.GetMode();
        // Steps through the filters in a circle: with three of them 0, 1, 2 and then 0 again.
        model_.SetFilter((model_.GetFilter() + 1) % mode.filterCount);
        if (auto* button = dynamic_cast<OV::VGX::SwitchControl*>(GetForm().FindControl(ChooserFilter)))
            button->SetText(mode.filters[model_.GetFilter()].description);
        // The new filter may let fewer files through, and the old page could lie past their end.
        filePage_ = 0;
        ShowRows();
        return true;
    }
    case ChooserFoldersBack:
    case ChooserFoldersOn:
        // Back on the first page and on on the last stay where they are: 25 folders make 3 pages,
        // so the number stays within 0 to 2.
        folderPage_ = std::clamp(folderPage_ + (controlId == ChooserFoldersOn ? 1 : -1), 0,
                                 pages(model_.GetFolders().size()) - 1);
        ShowRows();
        return true;
    case ChooserFilesBack:
    case ChooserFilesOn:
        filePage_ = std::clamp(filePage_ + (controlId == ChooserFilesOn ? 1 : -1), 0,
                               pages(model_.GetFiles().size()) - 1);
        ShowRows();
        return true;
    default:
        return false;
    }
}

bool FileChooser::PanelListener::OnControlMessage(int32_t controlId, int32_t message, void*)
{
    if (message != OV::VGX::MessageCommitted || chooser_.rules_ == nullptr)
        return false;
    SavePanelRules& rules = *chooser_.rules_;
    OV::VGX::Form& panel = *chooser_.panel_;
    if (controlId == SavePanelBrowse) {
        Path current = chooser_.model_.GetFolder();
        // The browser belongs to the chooser, whose input waits for it.
        rules.ChooseSampleFolder(FileDialogRequest::BrowseForFolder(chooser_.GetHandle(), current), current);
        if (auto* field = dynamic_cast<OV::VGX::TextEditControl*>(panel.FindControl(SavePanelSubFolder)))
            field->SetText(rules.GetSubFolderText().c_str());
    } else if (controlId == SavePanelSubFolder) {
        // Text changes none of the toggles, so this returns without redrawing the panel.
        if (auto* field = dynamic_cast<OV::VGX::TextEditControl*>(panel.FindControl(SavePanelSubFolder)))
            rules.SetSubFolderText(field->GetText());
        return true;
    } else {
        auto* toggle = dynamic_cast<OV::VGX::SwitchControl*>(panel.FindControl(controlId));
        // The click only informs the rules. ShowPanel then sets every toggle from them, this one
        // included, so the rules' state wins over what the widget switched to by itself.
        rules.Click(controlId, toggle != nullptr && toggle->GetState() != 0);
    }
    chooser_.ShowPanel();
    return true;
}

bool PresentFileChooser(FileDialogRequest& request, const Path& suggested)
{
    // Worker threads ask through the GUI services; a chooser asked for
    // here from one must not touch the window layer.
    if (!OnDialogThread()) {
        std::fprintf(stderr, "[%s] %s: no chooser outside the editor's thread, cancelled\n",
                     OV::GP::GetMessageCaption(), ChooserTitle(request));
        std::fflush(stderr);
        return false;
    }
    // Before the module knows its own handle no chooser is shown.
    OV::UIA::Module* module = OV::UIA::GetModule();
    if (module == nullptr || module->GetInstance() == nullptr)
        return false;
    // Declared before the chooser and so destroyed after it: the chooser's forms use this
    // container to the end.
    FrameResources resources;
    if (!resources.IsOpen())
        return false;
    FileChooser chooser(resources.Get(), request, suggested);
    return chooser.Choose();
}
