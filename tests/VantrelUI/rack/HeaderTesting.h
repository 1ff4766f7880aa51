#pragma once
// The editor's main controller with its header strip, over an engine with
// the patch file services: message boxes answer from a script (by button
// index, the box's default when the script is empty) and choosers answer
// the next scripted path (none left cancels).

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/rack/HeaderControls.h"
#include "VantrelUI/rack/HeaderControlsMini.h"
#include "VantrelUI/rack/MainHeaderPanel.h"
#include "formats/PatchFileLayer.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "tests/support/ExternalTools.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <deque>
#include <string>
#include <vector>

namespace HeaderTesting {

struct Scripted {
    static inline std::vector<std::string> boxes;
    static inline std::deque<int> buttons;
    static inline std::vector<int32_t> chooserModes;
    static inline std::deque<std::string> chosen;
    // The folder each chooser was to open on.
    static inline std::vector<std::string> startFolders;

    static int Box(const char*, const char* text, const int* answers, int, int preset, int)
    {
        boxes.push_back(text != nullptr ? text : "");
        int index = preset;
        if (!buttons.empty()) {
            index = buttons.front();
            buttons.pop_front();
        }
        return answers[index];
    }
    static bool Chooser(FileDialogRequest& request, const Path&)
    {
        chooserModes.push_back(request.mode);
        startFolders.push_back(request.initialFolder.ToNativeText());
        if (chosen.empty())
            return false;
        request.result = NativePath(chosen.front());
        chosen.pop_front();
        return true;
    }
    static void Clear()
    {
        boxes.clear();
        buttons.clear();
        chooserModes.clear();
        chosen.clear();
        startFolders.clear();
    }
};

class Header : public MainWindowTesting::MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        InstallPatchFileServices();
        Scripted::Clear();
        OV::GP::SetMessagePresenter(&Scripted::Box);
        FileDialogRequest::SetPresenter(&Scripted::Chooser);
        Open();
        ASSERT_NE(FullBar(), nullptr);
        ASSERT_NE(MiniBar(), nullptr);
    }
    void TearDown() override
    {
        FileDialogRequest::SetPresenter(nullptr);
        MainWindow::TearDown();
        OV::GP::SetMessagePresenter(nullptr);
    }

    HeaderControls* FullBar() const { return controller->GetHeaderPanel()->GetFullBar(); }
    HeaderControlsMini* MiniBar() const { return controller->GetHeaderPanel()->GetMiniBar(); }
    // The file menu as it opens, then the item of the id chosen.
    void OpenFileMenu() { FullBar()->OnControlMessage(HeaderControls::FileMenuButton, OV::VGX::MessageMenuOpening, nullptr); }
    void ChooseFileItem(int32_t id)
    {
        OpenFileMenu();
        ASSERT_TRUE(FullBar()->GetFileMenu()->SelectItemById(id)) << id;
        FullBar()->OnControlMessage(HeaderControls::FileMenuButton, 100001, nullptr);
    }
    Instrument* Occupy(int32_t address, const char* name)
    {
        Instrument* instrument = AddInstrument(*engine, address);
        instrument->EnsureGroup();
        instrument->name = String(name);
        return instrument;
    }
    std::vector<int32_t> OccupiedSlots() const { return ::OccupiedSlots(*engine); }
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        window::WindowId id = window->GetHandle();
        window::Rect geometry = screen->GetGeometry(id);
        return screen->GetPixels(id)[size_t(y) * size_t(geometry.Width()) + size_t(x)];
    }
};

} // namespace HeaderTesting
