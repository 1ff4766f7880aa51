// The Files view's two commands on what is selected: the batch import of
// foreign objects and the disc eject.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BatchImportJob.h"
#include "VantrelUI/browser/BrowserViewFiles.h"
#include "VantrelUI/browser/ListControlEx.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Screen/CursorScope.h"
#include "platform/os/Utf8.h"
#include "platform/os/Volumes.h"
#include "vgx/src/Lists/TreeControl.h"

#include <vector>

namespace {

using OV::GP::AnswerOk;
using OV::GP::AnswerYes;
using OV::GP::ButtonsOk;
using OV::GP::ButtonsYesNo;
using OV::GP::IconInformation;
using OV::GP::IconQuestion;

void Inform(const char* text) { OV::GP::ShowMessageBox(text, ButtonsOk, AnswerOk, IconInformation); }

} // namespace

// Gathers paths from the selected list rows, or from the tree node when no row gives one, and
// keeps those that resolve to a converter location. The question about dropped paths, the dialog
// and the folder check follow in that order, and each can end the import before anything is
// converted. A tree node has to be selected even when the list has selected rows.
void BrowserViewFiles::ImportSelection()
{
    // While ConverterEntry is null the command ends silently, ahead of the messages below.
    if (ConverterEntry == nullptr)
        return;
    OV::VGX::TreeNode* node = FirstSelectedTreeNode();
    if (node == nullptr) {
        Inform("Please select the item(s) you want to convert in the browser!");
        return;
    }
    std::vector<Path> paths;
    if (ListControlEx* list = GetList())
        for (int32_t row = 0; row < list->GetRowCount(); ++row)
            if (list->GetRow(row)->selected != 0)
                if (const FileRowData* data = GetRowData(row))
                    paths.push_back(data->path);
    if (paths.empty())
        paths.push_back(GetNodePath(node->userData));
    std::vector<ConverterLocation> locations;
    for (const Path& path : paths) {
        ConverterLocation location;
        if (path.QueryConverterLocation(location))
            locations.push_back(location);
    }
    if (locations.empty()) {
        Inform("The selected object(s) could not be be converted!");
        return;
    }
    // Fewer locations than paths means some were dropped: 5 paths with 3 locations ask, 3 with 3
    // go straight on. An answer other than Yes ends the import.
    if (locations.size() < paths.size() &&
        OV::GP::AskMessageBox("Some of the selected object(s) could not be be converted!\nConvert the valid ones "
                              "anyway?",
                              ButtonsYesNo, AnswerYes, IconQuestion) != AnswerYes)
        return;
    GuiContext* context = GetContext();
    GuiContextOwner* owner = context != nullptr ? context->GetOwner() : nullptr;
    // Without an editor window there is no dialog, which refuses.
    if (owner == nullptr || owner->RunBatchImportDialog() != 0)
        return;
    const Preferences& preferences = GetPreferences();
    // Checked after the dialog has returned 0, so folders set while it was open count. Both must
    // be given, since each request below takes the pair.
    if (preferences.vcDestProgramPath.IsEmpty() || preferences.vcDestSamplePath.IsEmpty()) {
        Inform("you have to specify folders for both patch and samples!");
        return;
    }
    Engine* engine = GetEngine();
    GuiServices* gui = engine != nullptr ? engine->GetAttachedGui() : nullptr;
    for (const ConverterLocation& location : locations) {
        // One context per location, living on the stack for one pass of the loop. RunWithProgress
        // gets its address, so the job must be finished with it when that call returns.
        BatchImport::ImportContext job;
        BatchImport::BuildRequest(location, preferences.vcDestProgramPath, preferences.vcDestSamplePath,
                                  job.request);
        if (gui != nullptr)
            gui->RunWithProgress(BatchImport::ImportJob, &job);
        else
            BatchImport::ImportJob(nullptr, &job);
    }
}

// Goes by the tree selection alone, not by list rows. An empty path or a folder that is no drive
// root ends in the message; a converter location without a device name and the remaining path
// kinds return false silently.
bool BrowserViewFiles::EjectSelectedDisc()
{
    constexpr const char* SelectDisc = "Please select the disc you want to eject in the browser";
    OV::VGX::TreeNode* node = FirstSelectedTreeNode();
    const Path path = node != nullptr ? GetNodePath(node->userData) : Path();
    if (path.IsEmpty()) {
        Inform(SelectDisc);
        return false;
    }
    const CursorScope wait(CursorWait);
    switch (path.GetKind()) {
    case PathKind::FileSystem: {
        // Only a drive's own root names its disc.
        std::vector<DriveEntry> drives;
        ListDrives(drives);
        for (const DriveEntry& drive : drives)
            if (drive.path.Equals(path))
                return os::EjectMountedMedium(drive.path.ToNativeText());
        Inform(SelectDisc);
        return false;
    }
    case PathKind::ConverterLocation: {
        // The location's last text names the converter's device.
        const ConverterLocation* location = path.GetConverterLocation();
        if (location == nullptr || location->NameCopy == nullptr)
            return false;
        return os::EjectDevice(os::Utf16ToUtf8(location->NameCopy));
    }
    default:
        return false;
    }
}
