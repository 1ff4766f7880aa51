// The browser's Files view on the headless window system, in its own form
// over drives and user folders of a scratch folder and a converter of the
// test: the tree's roots by the View switches, the quick jumps and their
// lock, rescans by hand and by the clock, expandable foreign files, the
// View menu, and the import and eject commands with their messages and the
// converter callbacks that drive the progress window.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BatchImportJob.h"
#include "VantrelUI/browser/BrowserViewFiles.h"
#include "VantrelUI/browser/ListControlEx.h"
#include "VantrelUI/browser/TreeControlEx.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "engine/core/ProgressReporter.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Drives.h"
#include "platform/os/Utf8.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "tests/engine/EngineFixture.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Lists/TreeControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace FilesTesting {

const char* const HostForm = R"(
form 61051
size 252 536

control 30 SubForm class BrowserViewSubFormControl
    rect 0 0 252 536
    class BrowserViewFiles
    form 51
)";

// The batch import dialog's answer is scripted; each opening is counted.
class Owner : public GuiContextOwner {
public:
    void EndTextEditing(OV::VGX::Control*) override {}
    window::WindowId GetOwnerWindow() const override { return 0; }
    void ShowHint(OV::UIA::Point, OV::UIA::Size, const char*) override {}
    void HideHint() override {}
    int32_t RunBatchImportDialog() override
    {
        ++dialogs;
        return dialogAnswer;
    }
    bool IsLoadingFiles() const override { return loadingFiles; }
    int32_t dialogAnswer = 0;
    int dialogs = 0;
    bool loadingFiles = false;
};

class Drives : public OV::GP::DriveSystem {
public:
    std::vector<os::Volume> Volumes() override { return volumes; }
    bool MediaPresent(const OV::GP::DriveInfo&) override { return true; }
    std::vector<os::Volume> volumes;
};

std::vector<std::string> boxes;
int answer = OV::GP::AnswerYes;

int RecordBox(const char*, const char* text, const int* buttons, int count, int, int)
{
    boxes.push_back(text);
    for (int i = 0; i < count; ++i)
        if (buttons[i] == answer)
            return answer;
    return buttons[0];
}

// What the converter was asked to convert.
struct Conversion {
    std::string source, programs, samples;
    int32_t optionWord14;
};
std::vector<Conversion> conversions;

std::string Utf8(const char16_t* text) { return text != nullptr ? os::Utf16ToUtf8(text) : std::string(); }

// Calls of the converter, and devices it lists beyond the two below.
int converterCalls = 0;
int moreDevices = 0;

// Knows "bank.krz" as a container and "program.akp" as a program; the list
// of all places holds two devices named by their device files, one with
// sub-objects and one without.
int FakeConverter(void*, SamplerObject* request, ConversionOptions* options, StringListCallback,
                  ProgressCallback, ObjectListCallback objects, void* context)
{
    ++converterCalls;
    const std::string source = Utf8(request->SourcePath);
    if (request->Translate == 1) {
        conversions.push_back({source, Utf8(request->DestProgramPath), Utf8(request->DestSamplePath),
                               options->words[14]});
        return objects(nullptr, 0, context);
    }
    if (request->FileType == 0x10000) {
        ConverterLocation devices[2];
        for (ConverterLocation& device : devices) {
            device.FileType = 3;
            device.IsFolder = 1;
            ConverterLocation::SetText(device.NameCopy, u"/dev/no-such-device");
        }
        devices[0].FlagH = 1;
        ConverterLocation::SetText(devices[0].DisplayName, u"CD Device");
        ConverterLocation::SetText(devices[1].DisplayName, u"Empty Device");
        std::vector<SamplerObject> records = {devices[0], devices[1]};
        for (int i = 0; i < moreDevices; ++i)
            records.push_back(devices[1]);
        return objects(records.data(), int32_t(records.size()), context);
    }
    ConverterLocation item;
    ConverterLocation::SetText(item.SourcePath, os::Utf8ToUtf16(source));
    if (source.ends_with("bank.krz")) {
        item.FileType = 212;
        item.IsFolder = 1;
        item.FlagH = 1;
    } else if (source.ends_with("program.akp")) {
        item.FileType = 232;
    } else if (request->FileType == 212) {
        return objects(nullptr, 0, context);
    } else {
        return objects(nullptr, 0, context);
    }
    SamplerObject record = item;
    return objects(&record, 1, context);
}

} // namespace FilesTesting

struct FilesView : public ControlsTesting::ControlsWindow {
    void SetUp() override
    {
        ControlsWindow::SetUp();
        FilesTesting::boxes.clear();
        FilesTesting::conversions.clear();
        FilesTesting::converterCalls = 0;
        FilesTesting::moreDevices = 0;
        FilesTesting::answer = OV::GP::AnswerYes;
        OV::GP::SetMessagePresenter(&FilesTesting::RecordBox);
        Preferences& preferences = GetPreferences();
        kept = std::make_unique<Kept>(Kept{preferences.showNetworkDrivesInBrowser.load(),
                                           preferences.showRemovableDrivesInBrowser.load(),
                                           preferences.showForeignFormatsInBrowser.load(),
                                           preferences.autoRefreshBrowserX.load(),
                                           preferences.idxLastBrowserPathFiles.load(),
                                           preferences.lockStateLastBrowserPathFiles.load(),
                                           {}, preferences.vcDestProgramPath, preferences.vcDestSamplePath});
        for (int i = 0; i < BrowserViewFiles::QuickJumpCount; ++i) {
            kept->slots[size_t(i)] = preferences.lastBrowserPathFiles[i];
            preferences.lastBrowserPathFiles[i].Clear();
        }
        preferences.showNetworkDrivesInBrowser = false;
        preferences.showRemovableDrivesInBrowser = false;
        preferences.showForeignFormatsInBrowser = false;
        preferences.autoRefreshBrowserX = false;
        preferences.idxLastBrowserPathFiles = 0;
        preferences.lockStateLastBrowserPathFiles = 0;
        for (const char* name : {"home/Work", "home/Documents", "fixed/music/strings", "fixed/music/drums",
                                 "fixed/empty", "cd/disc", "usb", "net", "home/config"})
            std::filesystem::create_directories(scratch / name);
        scratch.WriteFile("home/config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Work\"\n");
        home = std::make_unique<testing_support::ScopedEnvironment>("HOME", (scratch / "home").c_str());
        config = std::make_unique<testing_support::ScopedEnvironment>("XDG_CONFIG_HOME",
                                                                       (scratch / "home/config").c_str());
        drives.volumes = {{scratch / "fixed", os::VolumeType::Fixed},
                          {scratch / "cd", os::VolumeType::CdRom},
                          {scratch / "usb", os::VolumeType::Removable},
                          {scratch / "net", os::VolumeType::Remote}};
        OV::GP::SetDriveSystem(&drives);
        OV::GP::InitDrives();
        context->Lock();
        Show(61051, FilesTesting::HostForm);
        view = dynamic_cast<BrowserViewFiles*>(Find<BrowserViewSubFormControl>(30)->GetTypedForm());
        ASSERT_NE(view, nullptr);
        view->Realize();
        // The editor's first tick builds the tree.
        view->OnEvent(OV::UIA::EventTimerTick, nullptr);
        tree = view->GetTree();
        list = view->GetList();
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        ConverterEntry = nullptr;
        context->SetEngine(nullptr);
        ControlsWindow::TearDown();
        context->Unlock();
        OV::GP::ExitDrives();
        OV::GP::SetDriveSystem(nullptr);
        Preferences& preferences = GetPreferences();
        preferences.showNetworkDrivesInBrowser = kept->network;
        preferences.showRemovableDrivesInBrowser = kept->removable;
        preferences.showForeignFormatsInBrowser = kept->foreign;
        preferences.autoRefreshBrowserX = kept->autoRefresh;
        preferences.idxLastBrowserPathFiles = kept->slot;
        preferences.lockStateLastBrowserPathFiles = kept->locks;
        for (int i = 0; i < BrowserViewFiles::QuickJumpCount; ++i)
            preferences.lastBrowserPathFiles[i] = kept->slots[size_t(i)];
        preferences.vcDestProgramPath = kept->programs;
        preferences.vcDestSamplePath = kept->samples;
    }

    static Path Folder(const std::string& native)
    {
        Path path;
        path.SetFromNativeText((native + "/").c_str());
        return path;
    }
    std::string Labels(const OV::VGX::TreeNode* node)
    {
        std::string labels;
        for (const OV::VGX::TreeNode* child : node->children)
            labels += (labels.empty() ? "" : ",") + child->GetShownText();
        return labels;
    }
    OV::VGX::TreeNode* Child(OV::VGX::TreeNode* node, const std::string& label)
    {
        for (OV::VGX::TreeNode* child : node->children)
            if (child->GetShownText() == label)
                return child;
        return nullptr;
    }
    std::string Drive(const char* name) { return scratch / name; }
    // Selects the node as a click does, with its notification.
    void SelectNode(OV::VGX::TreeNode* node)
    {
        tree->DeselectAll(&tree->GetRoot(), true);
        node->selected = 1;
        OV::VGX::TreeNotification event{0, nullptr, 0, 0, node};
        view->OnControlMessage(BrowserViewFileList::TreeHostId, OV::VGX::MessageTreeNodeSelected, &event);
    }
    void Expand(OV::VGX::TreeNode* node)
    {
        OV::VGX::TreeNotification event{0, nullptr, 0, 0, node};
        view->OnControlMessage(BrowserViewFileList::TreeHostId, OV::VGX::MessageTreeNodeExpanded, &event);
    }
    void Collapse(OV::VGX::TreeNode* node)
    {
        node->expanded = 0;
        OV::VGX::TreeNotification event{0, nullptr, 0, 0, node};
        view->OnControlMessage(BrowserViewFileList::TreeHostId, OV::VGX::MessageTreeNodeCollapsed, &event);
    }
    // The node of the folder below the fixed drive, opened on the way.
    OV::VGX::TreeNode* Open(const std::vector<std::string>& labels)
    {
        OV::VGX::TreeNode* node = &tree->GetRoot();
        for (const std::string& label : labels) {
            node = Child(node, label);
            if (node == nullptr)
                return nullptr;
            Expand(node);
        }
        return node;
    }
    void ChooseViewItem(int32_t id)
    {
        view->BuildViewMenu();
        auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(view->FindControl(BrowserViewFiles::ViewMenuId));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->GetMenu().SelectItemById(id));
        view->OnControlMessage(BrowserViewFiles::ViewMenuId, 100001, nullptr);
    }
    void Press(int32_t id) { view->OnControlMessage(id, 100001, nullptr); }

    struct Kept {
        bool network, removable, foreign, autoRefresh;
        int32_t slot, locks;
        std::array<Path, BrowserViewFiles::QuickJumpCount> slots;
        Path programs, samples;
    };
    ScratchFolder scratch;
    std::unique_ptr<testing_support::ScopedEnvironment> home, config;
    FilesTesting::Drives drives;
    FilesTesting::Owner owner;
    std::unique_ptr<GuiContext> context = std::make_unique<GuiContext>(&owner);
    std::unique_ptr<Kept> kept;
    BrowserViewFiles* view = nullptr;
    TreeControlEx* tree = nullptr;
    ListControlEx* list = nullptr;
};

// The root: the user folders, then the drives the switches let show, then
// (with foreign formats and an engine) the converter's devices.
TEST_F(FilesView, TheRootHoldsUserFoldersDrivesAndDevicesByTheSwitches)
{
    std::unique_ptr<Engine> engine = MakeEngine();
    context->SetEngine(engine.get());
    ConverterEntry = FilesTesting::FakeConverter;
    const struct {
        bool network, removable, foreign;
        std::vector<std::string> labels;
    } cases[] = {
        {false, false, false, {"Work", "Documents", Drive("fixed"), Drive("cd")}},
        {true, false, false, {"Work", "Documents", Drive("fixed"), Drive("cd"), Drive("net")}},
        {false, true, false, {"Work", "Documents", Drive("fixed"), Drive("cd"), Drive("usb")}},
        {false, false, true, {"Work", "Documents", Drive("fixed"), Drive("cd"), "CD Device", "Empty Device"}},
    };
    for (const auto& c : cases) {
        Preferences& preferences = GetPreferences();
        preferences.showNetworkDrivesInBrowser = c.network;
        preferences.showRemovableDrivesInBrowser = c.removable;
        preferences.showForeignFormatsInBrowser = c.foreign;
        view->Rescan();
        std::string expected;
        for (const std::string& label : c.labels)
            expected += (expected.empty() ? "" : ",") + label;
        EXPECT_EQ(Labels(&tree->GetRoot()), expected);
        EXPECT_EQ(tree->GetRoot().GetShownText(), "<workspace>");
        EXPECT_EQ(tree->GetRoot().iconFrame, 1);
        EXPECT_EQ(tree->GetRoot().openIconFrame, 0);
    }
    // A device shows as expandable by the converter's word that it holds
    // sub-objects, not by its being folder-like.
    EXPECT_EQ(Child(&tree->GetRoot(), "CD Device")->iconFrame, 6);
    EXPECT_EQ(Child(&tree->GetRoot(), "CD Device")->openIconFrame, 7);
    EXPECT_EQ(Child(&tree->GetRoot(), "Empty Device")->iconFrame, 15);
    EXPECT_EQ(Child(&tree->GetRoot(), "Empty Device")->openIconFrame, 15);
    // Without an engine no device shows.
    context->SetEngine(nullptr);
    view->Rescan();
    EXPECT_EQ(Child(&tree->GetRoot(), "CD Device"), nullptr);
    // A drive that arrives shows at once, and goes when it is removed.
    std::filesystem::create_directories(scratch / "arrived");
    drives.volumes.push_back({scratch / "arrived", os::VolumeType::Fixed});
    OV::GP::NotifyDriveChange(OV::GP::DriveArrived, {scratch / "arrived", OV::GP::FixedDriveBit, 0});
    EXPECT_NE(Child(&tree->GetRoot(), Drive("arrived")), nullptr);
    drives.volumes.pop_back();
    OV::GP::NotifyDriveChange(OV::GP::DriveRemoved, {scratch / "arrived", OV::GP::FixedDriveBit, 0});
    EXPECT_EQ(Child(&tree->GetRoot(), Drive("arrived")), nullptr);
    // While the editor loads dropped files a drive change leaves the tree.
    owner.loadingFiles = true;
    drives.volumes.push_back({scratch / "arrived", os::VolumeType::Fixed});
    OV::GP::NotifyDriveChange(OV::GP::DriveArrived, {scratch / "arrived", OV::GP::FixedDriveBit, 0});
    EXPECT_EQ(Child(&tree->GetRoot(), Drive("arrived")), nullptr);
    owner.loadingFiles = false;
}

// The tree waits for the first tick of an editor window: before it, the
// preferences applied (as the module does when it starts, window or not)
// list nothing and never ask the converter, nor does a drive change.
TEST_F(FilesView, TheTreeIsBuiltOnTheFirstTickOfTheWindow)
{
    std::unique_ptr<Engine> engine = MakeEngine();
    context->SetEngine(engine.get());
    ConverterEntry = FilesTesting::FakeConverter;
    GetPreferences().showForeignFormatsInBrowser = true;
    // A second view, in a window of its own, before any tick.
    std::string source = FilesTesting::HostForm;
    source.replace(source.find("61051"), 5, "61052");
    Show(61052, source);
    auto* fresh = dynamic_cast<BrowserViewFiles*>(Find<BrowserViewSubFormControl>(30)->GetTypedForm());
    ASSERT_NE(fresh, nullptr);
    fresh->Realize();
    fresh->ApplyPreferences();
    OV::GP::NotifyDriveChange(OV::GP::DriveArrived, {scratch / "usb", OV::GP::RemovableDriveBit, 0});
    EXPECT_TRUE(fresh->GetTree()->GetRoot().children.empty());
    EXPECT_EQ(FilesTesting::converterCalls, 0);
    fresh->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(Labels(&fresh->GetTree()->GetRoot()),
              "Work,Documents," + Drive("fixed") + "," + Drive("cd") + ",CD Device,Empty Device");
    EXPECT_GT(FilesTesting::converterCalls, 0);
}

// Every rebuild gives the tree and the list the browser's spacing.
TEST_F(FilesView, ARebuildResetsTheSpacingOfTreeAndList)
{
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(tree->rowGap, 1);
        EXPECT_EQ(tree->iconGap, 0);
        EXPECT_EQ(tree->indent, 10);
        EXPECT_EQ(list->columnGap, 4);
        EXPECT_EQ(list->iconGap, 4);
        EXPECT_EQ(list->rowItem.GetTopInset(), 0);
        tree->rowGap = tree->iconGap = tree->indent = 7;
        list->columnGap = list->iconGap = 7;
        list->SetRowTopInset(7);
        view->ApplyPreferences();
    }
}

// A listing longer than the browser's array keeps the first 2048 entries
// and logs one line with the number left out.
TEST_F(FilesView, WhatAListingLeavesOutIsLogged)
{
    std::unique_ptr<Engine> engine = MakeEngine();
    context->SetEngine(engine.get());
    ConverterEntry = FilesTesting::FakeConverter;
    GetPreferences().showForeignFormatsInBrowser = true;
    for (const int more : {BrowserListCapacity - 2, BrowserListCapacity + 1}) {
        FilesTesting::moreDevices = more;
        testing::internal::CaptureStderr();
        view->Rescan();
        const std::string log = testing::internal::GetCapturedStderr();
        const size_t devices = tree->GetRoot().children.size() - 4;
        EXPECT_EQ(devices, size_t(BrowserListCapacity)) << more;
        if (more + 2 <= BrowserListCapacity)
            EXPECT_EQ(log, "") << more;
        else
            EXPECT_EQ(log, "Browser: 3 entries of \"the converter's places\" are not listed: a listing holds at "
                           "most 2048.\n");
    }
}

// Icons by drive kind and converter object kind; a node with children
// gets the expandable pair of its icon.
TEST_F(FilesView, TreeIconsFollowTheKindOfEachPlace)
{
    GetPreferences().showNetworkDrivesInBrowser = true;
    GetPreferences().showRemovableDrivesInBrowser = true;
    view->Rescan();
    const struct {
        std::string label;
        int32_t icon, open;
    } cases[] = {
        {"Work", 16, 16},          // empty: no children
        {Drive("fixed"), 4, 5},    // 14 with children
        {Drive("cd"), 6, 7},       // 15 with children
        {Drive("usb"), 13, 13},    // empty
        {Drive("net"), 88, 88},
    };
    for (const auto& c : cases) {
        OV::VGX::TreeNode* node = Child(&tree->GetRoot(), c.label);
        ASSERT_NE(node, nullptr) << c.label;
        EXPECT_EQ(node->iconFrame, c.icon) << c.label;
        EXPECT_EQ(node->openIconFrame, c.open) << c.label;
    }
}

// Every object kind's tree icon; kinds without one of their own share 28.
TEST(FilesViewIcons, ConverterObjectKindsPickTheirTreeIcons)
{
    const std::pair<int32_t, int32_t> table[] = {
        {11, 34},  {12, 70},  {13, 82},  {14, 136}, {15, 148}, {16, 124}, {18, 118}, {19, 52},
        {20, 142}, {21, 100}, {22, 106}, {23, 112}, {24, 130}, {25, 76},  {26, 58},  {29, 40},
        {31, 46},  {32, 64},  {35, 94},  {17, 28},  {27, 28},  {28, 28},  {30, 28},  {33, 28},
        {34, 28},  {10, 28},  {36, 28}};
    for (const auto& [kind, icon] : table)
        EXPECT_EQ(BrowserViewFiles::ConverterIconForKind(kind), icon) << kind;
}

// Selecting a folder stores it in the current slot unless the slot is
// locked; a converter location never changes a slot; choosing an empty
// slot's item makes it current and the next folder lands there; closing
// a node that holds the remembered folder empties even a locked slot.
TEST_F(FilesView, QuickJumpSlotsFollowTheSelectionUnlessLocked)
{
    Preferences& preferences = GetPreferences();
    OV::VGX::TreeNode* music = Open({Drive("fixed"), "music"});
    ASSERT_NE(music, nullptr);
    OV::VGX::TreeNode* strings = Child(music, "strings");
    OV::VGX::TreeNode* drums = Child(music, "drums");
    ASSERT_NE(strings, nullptr);
    ASSERT_NE(drums, nullptr);
    const Path stringsPath = Folder(scratch / "fixed/music/strings");
    const Path drumsPath = Folder(scratch / "fixed/music/drums");

    SelectNode(strings);
    EXPECT_TRUE(preferences.lastBrowserPathFiles[0].Equals(stringsPath));

    ChooseViewItem(BrowserViewFiles::LockItem);
    EXPECT_EQ(preferences.lockStateLastBrowserPathFiles.load(), 1);
    music = Open({Drive("fixed"), "music"});
    SelectNode(Child(music, "drums"));
    EXPECT_TRUE(preferences.lastBrowserPathFiles[0].Equals(stringsPath)) << "locked";

    // Slot 3 is empty: it becomes current and takes the next folder.
    ChooseViewItem(BrowserViewFiles::QuickJumpItem + 2);
    EXPECT_EQ(preferences.idxLastBrowserPathFiles.load(), 2);
    music = Open({Drive("fixed"), "music"});
    SelectNode(Child(music, "drums"));
    EXPECT_TRUE(preferences.lastBrowserPathFiles[2].Equals(drumsPath));
    EXPECT_TRUE(preferences.lastBrowserPathFiles[0].Equals(stringsPath));

    // A converter location is never remembered.
    ConverterEntry = FilesTesting::FakeConverter;
    scratch.WriteFile("fixed/music/bank.krz", "bank");
    Path bank;
    bank.SetFromNativeText((scratch / "fixed/music/bank.krz").c_str());
    ConverterLocation location;
    ASSERT_TRUE(bank.QueryConverterLocation(location));
    Path converted;
    converted.SetConverterLocation(location);
    FolderNodeData data{converted};
    OV::VGX::TreeNode* node = tree->AddNode(&tree->GetRoot(), "bank", &data, false, nullptr);
    SelectNode(node);
    EXPECT_TRUE(preferences.lastBrowserPathFiles[2].Equals(drumsPath));
    tree->RemoveChildren(node);
    tree->GetRoot().children.pop_back();
    delete node;

    // Back to the locked slot 1: closing "music", which holds its folder,
    // empties it all the same.
    ChooseViewItem(BrowserViewFiles::QuickJumpItem);
    music = Open({Drive("fixed"), "music"});
    ASSERT_NE(music, nullptr);
    Collapse(music);
    EXPECT_TRUE(preferences.lastBrowserPathFiles[0].IsEmpty());
    // A node that does not hold it leaves it alone.
    preferences.lastBrowserPathFiles[0] = stringsPath;
    Collapse(Child(&tree->GetRoot(), "Work"));
    EXPECT_TRUE(preferences.lastBrowserPathFiles[0].Equals(stringsPath));
}

// The menu: three switches, ten quick jumps with their folders shortened
// to 200 pixels, the lock; the current slot and a set lock are checked.
TEST_F(FilesView, TheViewMenuShowsTheSwitchesQuickJumpsAndLock)
{
    Preferences& preferences = GetPreferences();
    preferences.showForeignFormatsInBrowser = true;
    preferences.lastBrowserPathFiles[1] = Folder(scratch / "fixed/music");
    const std::string longName(120, 'x');
    std::filesystem::create_directories(scratch / ("fixed/" + longName));
    preferences.lastBrowserPathFiles[4] = Folder(scratch / ("fixed/" + longName));
    preferences.idxLastBrowserPathFiles = 1;
    preferences.lockStateLastBrowserPathFiles = 2;
    view->BuildViewMenu();
    auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(view->FindControl(BrowserViewFiles::ViewMenuId));
    ASSERT_NE(button, nullptr);
    const OV::VGX::PopupMenu& menu = button->GetMenu();
    ASSERT_EQ(menu.GetItemCount(), 16u);
    const auto item = [&](size_t i) { return menu.GetItem(int32_t(i)); };
    EXPECT_EQ(item(0)->text, "show network drives");
    EXPECT_EQ(item(0)->checkState, OV::VGX::ItemUnchecked);
    EXPECT_EQ(item(2)->text, "show foreign formats");
    EXPECT_EQ(item(2)->checkState, OV::VGX::ItemChecked);
    EXPECT_NE(item(3)->separator, 0);
    EXPECT_EQ(item(4)->text, "quick jump 1   [empty]  ");
    EXPECT_EQ(item(4)->id, 1000);
    const std::string music = GetPreferences().lastBrowserPathFiles[1].GetFolder().GetDisplayText().Text();
    // The scratch folder is longer than 200 pixels: its head, "..." and
    // its tail.
    EXPECT_TRUE(item(5)->text.starts_with("quick jump 2   [" + music.substr(0, 3) + "...")) << item(5)->text;
    EXPECT_TRUE(item(5)->text.ends_with("\\music\\]  ")) << item(5)->text;
    EXPECT_EQ(item(5)->checkState, OV::VGX::ItemChecked);
    EXPECT_EQ(item(4)->checkState, OV::VGX::ItemUnchecked);
    const std::string& elided = item(8)->text;
    EXPECT_NE(elided.find("..."), std::string::npos) << elided;
    EXPECT_LT(elided.size(), longName.size());
    EXPECT_EQ(item(13)->text, "quick jump 10   [empty]  ");
    EXPECT_EQ(item(13)->id, 1009);
    EXPECT_NE(item(14)->separator, 0);
    EXPECT_EQ(item(15)->text, "lock current quickjump");
    EXPECT_EQ(item(15)->checkState, OV::VGX::ItemChecked);
    // A switch chosen flips its preference.
    ChooseViewItem(BrowserViewFiles::ShowNetworkItem);
    EXPECT_TRUE(preferences.showNetworkDrivesInBrowser.load());
    EXPECT_NE(Child(&tree->GetRoot(), Drive("net")), nullptr) << "rescanned";
}

// "Info" writes its state into the preference and shows or hides the
// information box by it.
TEST_F(FilesView, TheInfoSwitchShowsAndHidesTheInformationBox)
{
    auto* info = dynamic_cast<OV::VGX::SwitchControl*>(view->FindControl(BrowserViewFiles::InfoSwitchId));
    ASSERT_NE(info, nullptr);
    OV::VGX::Control* box = view->FindControl(BrowserViewFileList::InfoBoxId);
    ASSERT_NE(box, nullptr);
    const bool kept = GetPreferences().browserView1_InfoVisible.load();
    for (int32_t state : {0, 1, 0}) {
        info->SetState(state);
        Press(BrowserViewFiles::InfoSwitchId);
        EXPECT_EQ(GetPreferences().browserView1_InfoVisible.load(), state == 1) << state;
        EXPECT_EQ(box->IsVisible(), state == 1) << state;
    }
    GetPreferences().browserView1_InfoVisible = kept;
}

// A rescan keeps open and selected nodes that are still there; a deleted
// folder's node is gone.
TEST_F(FilesView, ARescanKeepsOpenAndSelectedNodes)
{
    OV::VGX::TreeNode* music = Open({Drive("fixed"), "music"});
    ASSERT_NE(music, nullptr);
    SelectNode(Child(music, "strings"));
    std::filesystem::remove_all(scratch / "fixed/music/drums");
    Press(BrowserViewFiles::RescanButtonId);
    OV::VGX::TreeNode* fixed = Child(&tree->GetRoot(), Drive("fixed"));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->expanded, 1);
    music = Child(fixed, "music");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->expanded, 1);
    EXPECT_EQ(Labels(music), "strings");
    EXPECT_EQ(Child(music, "strings")->selected, 1);
    EXPECT_EQ(Child(fixed, "empty")->expanded, 0);
    EXPECT_EQ(Child(&tree->GetRoot(), Drive("cd"))->expanded, 0);
    EXPECT_EQ(list->GetRowCount(), 1) << "the list shows the selected folder again";
}

// With the preference set, every fourth timer message looks for a changed
// open folder and rescans when one changed; without it nothing happens.
TEST_F(FilesView, TheAutomaticRescanLooksEveryFourthTick)
{
    OV::VGX::TreeNode* music = Open({Drive("fixed"), "music"});
    ASSERT_NE(music, nullptr);
    const auto tick = [&] { view->OnEvent(OV::UIA::EventTimerTick, nullptr); };
    // Move the folder's time away from the node's.
    const auto touch = [&] {
        std::filesystem::last_write_time(scratch / "fixed/music",
                                         std::filesystem::last_write_time(scratch / "fixed/music") +
                                             std::chrono::seconds(10));
        std::filesystem::create_directories(scratch / "fixed/music/brass");
        std::filesystem::last_write_time(scratch / "fixed/music",
                                         std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    };
    touch();
    for (int i = 0; i < 8; ++i)
        tick();
    music = Child(Child(&tree->GetRoot(), Drive("fixed")), "music");
    EXPECT_EQ(Child(music, "brass"), nullptr) << "the preference is off";

    GetPreferences().autoRefreshBrowserX = true;
    for (int i = 0; i < 3 && Child(music, "brass") == nullptr; ++i)
        tick();
    music = Child(Child(&tree->GetRoot(), Drive("fixed")), "music");
    const int32_t ticksBefore = Child(music, "brass") == nullptr ? 3 : 0;
    EXPECT_EQ(ticksBefore, 3) << "not before the fourth";
    tick();
    music = Child(Child(&tree->GetRoot(), Drive("fixed")), "music");
    ASSERT_NE(music, nullptr);
    EXPECT_NE(Child(music, "brass"), nullptr);
    EXPECT_EQ(music->expanded, 1);
}

// A folder holding only a foreign library file is expandable even while
// foreign formats are hidden; opening it then adds nothing. Shown, the
// file becomes a converter node with its object kind's icon.
TEST_F(FilesView, AForeignLibraryMakesItsFolderExpandable)
{
    ConverterEntry = FilesTesting::FakeConverter;
    std::filesystem::create_directories(scratch / "fixed/foreign");
    scratch.WriteFile("fixed/foreign/bank.krz", "bank");
    view->Rescan();
    OV::VGX::TreeNode* fixed = Open({Drive("fixed")});
    OV::VGX::TreeNode* foreign = Child(fixed, "foreign");
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(foreign->iconFrame, 8) << "the expandable folder pair";
    Expand(foreign);
    EXPECT_EQ(Labels(foreign), "");

    std::unique_ptr<Engine> engine = MakeEngine();
    context->SetEngine(engine.get());
    GetPreferences().showForeignFormatsInBrowser = true;
    view->Rescan();
    foreign = Child(Child(&tree->GetRoot(), Drive("fixed")), "foreign");
    ASSERT_NE(foreign, nullptr);
    Expand(foreign);
    ASSERT_EQ(Labels(foreign), "bank.krz");
    OV::VGX::TreeNode* bank = foreign->children.front();
    EXPECT_EQ(static_cast<FolderNodeData*>(bank->userData)->path.GetKind(), PathKind::ConverterLocation);
    EXPECT_EQ(bank->iconFrame, 142 - 4) << "the icon of a bank (kind 20), expandable";
}

// The import's refusals, each one box: nothing selected, nothing
// convertible, the question answered No, the dialog cancelled (no box),
// a destination missing. Then selected rows go before the node.
TEST_F(FilesView, TheImportRefusesWithItsMessagesAndConvertsTheSelection)
{
    ConverterEntry = FilesTesting::FakeConverter;
    scratch.WriteFile("fixed/music/bank.krz", "bank");
    scratch.WriteFile("fixed/music/program.akp", "program");
    scratch.WriteFile("fixed/music/plain.wav", "RIFF");
    Preferences& preferences = GetPreferences();
    preferences.vcDestProgramPath = Path();
    preferences.vcDestSamplePath = Path();
    preferences.showForeignFormatsInBrowser = true;
    using FilesTesting::boxes;

    view->ImportSelection();
    EXPECT_EQ(boxes, std::vector<std::string>{"Please select the item(s) you want to convert in the browser!"});

    OV::VGX::TreeNode* music = Open({Drive("fixed"), "music"});
    SelectNode(music);
    const auto selectRows = [&](std::vector<std::string> names) {
        list->DeselectAll(false);
        for (int32_t row = 0; row < list->GetRowCount(); ++row)
            for (const std::string& name : names)
                if (list->GetRow(row)->texts[0] == name)
                    list->GetRow(row)->selected = 1;
    };
    boxes.clear();
    selectRows({"plain.wav"});
    view->ImportSelection();
    EXPECT_EQ(boxes, std::vector<std::string>{"The selected object(s) could not be be converted!"});

    boxes.clear();
    FilesTesting::answer = OV::GP::AnswerNo;
    selectRows({"plain.wav", "program"});
    ASSERT_EQ(list->GetRow(0)->texts[0], "..");
    view->ImportSelection();
    EXPECT_EQ(boxes, std::vector<std::string>{"Some of the selected object(s) could not be be converted!\n"
                                              "Convert the valid ones anyway?"});
    EXPECT_EQ(owner.dialogs, 0);

    boxes.clear();
    FilesTesting::answer = OV::GP::AnswerYes;
    owner.dialogAnswer = 1;
    view->ImportSelection();
    EXPECT_EQ(boxes.size(), 1u) << "the question only";
    EXPECT_EQ(owner.dialogs, 1);

    boxes.clear();
    owner.dialogAnswer = 0;
    preferences.vcDestProgramPath = Folder(scratch / "out/programs");
    view->ImportSelection();
    EXPECT_EQ(boxes.back(), "you have to specify folders for both patch and samples!");
    EXPECT_TRUE(FilesTesting::conversions.empty());

    preferences.vcDestSamplePath = Folder(scratch / "out/samples");
    boxes.clear();
    selectRows({"program"});
    Press(BrowserViewFiles::ImportButtonId);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(FilesTesting::conversions.size(), 1u) << "only the selected row";
    const FilesTesting::Conversion& done = FilesTesting::conversions.front();
    EXPECT_EQ(done.source, scratch / "fixed/music/program.akp");
    EXPECT_EQ(done.programs, preferences.vcDestProgramPath.ToNativeText());
    EXPECT_EQ(done.samples, preferences.vcDestSamplePath.ToNativeText());
    EXPECT_EQ(done.optionWord14, 1);

    // Without rows the selected node's folder is converted.
    list->DeselectAll(false);
    view->ImportSelection();
    ASSERT_EQ(FilesTesting::conversions.size(), 2u);
    EXPECT_EQ(FilesTesting::conversions.back().source, scratch / "fixed/music/");
}

// Eject asks for a disc unless a drive's own root is selected; a folder
// is no disc. A drive whose device cannot eject answers false silently.
TEST_F(FilesView, EjectWantsADriveSelected)
{
    using FilesTesting::boxes;
    const std::string message = "Please select the disc you want to eject in the browser";
    EXPECT_FALSE(view->EjectSelectedDisc());
    EXPECT_EQ(boxes, std::vector<std::string>{message});
    boxes.clear();
    SelectNode(Open({Drive("fixed"), "music"}));
    Press(BrowserViewFiles::EjectButtonId);
    EXPECT_EQ(boxes, std::vector<std::string>{message});
    boxes.clear();
    SelectNode(Child(&tree->GetRoot(), Drive("cd")));
    EXPECT_FALSE(view->EjectSelectedDisc()) << "no device is mounted there";
    EXPECT_TRUE(boxes.empty());
}

namespace FilesTesting {

// Records what the converter's callbacks report.
class Reporter : public ProgressReporter {
public:
    void SetLayout(int32_t meters, int32_t buttons) override { layouts.push_back({meters, buttons}); }
    void AddLines(const char* const* texts, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
            lines.push_back(texts[i]);
    }
    void SetMeters(const float* fractions, const char* const* texts, int32_t marked) override
    {
        meters.clear();
        for (int32_t i = 0; i < MeterCount; ++i)
            meters.push_back(std::to_string(int(fractions[i] * 100)) + ":" + (texts[i] != nullptr ? texts[i] : "-"));
        markedRows = marked;
    }
    bool TakeFlag(int32_t row) override { return row == 1; }
    void SetTitle(const char* text) override { titles.push_back(text); }

    std::vector<std::pair<int32_t, int32_t>> layouts;
    std::vector<std::string> lines, meters, titles;
    int32_t markedRows = -2;
};

} // namespace FilesTesting

// Six entries show the first four, each one's cancel request the window's
// for its meter; the string list adds its lines and a title that is not
// empty.
TEST(FilesViewImportJob, TheCallbacksDriveTheProgressWindow)
{
    FilesTesting::Reporter reporter;
    BatchImport::ImportContext context;
    context.reporter = &reporter;
    std::u16string texts[6] = {u"one", u"two", u"three", u"four", u"five", u"six"};
    ProgressEntry entries[6] = {};
    for (int i = 0; i < 6; ++i) {
        entries[i].progress = float(i + 1) / 10.0f;
        entries[i].text = texts[i].data();
        entries[i].cancelPossible = i % 2 == 0 ? 1 : 0;
    }
    EXPECT_EQ(BatchImport::OnConverterProgress(entries, 6, 3, &context), 1);
    EXPECT_EQ(reporter.layouts, (std::vector<std::pair<int32_t, int32_t>>{{4, 2}}));
    EXPECT_EQ(reporter.meters, (std::vector<std::string>{"10:one", "20:two", "30:three", "40:four"}));
    EXPECT_EQ(reporter.markedRows, 3);
    EXPECT_EQ(entries[1].cancelRequested, 1);
    EXPECT_EQ(entries[0].cancelRequested, 0);
    EXPECT_EQ(entries[5].cancelRequested, 0) << "not shown, not touched";

    char16_t first[] = u"Reading bank", second[] = u"Writing", caption[] = u"Converting";
    char16_t* listed[] = {first, second};
    StringList strings{listed, 2, caption};
    EXPECT_EQ(BatchImport::OnConverterStrings(&strings, &context), 1);
    char16_t empty[] = u"";
    StringList untitled{listed, 1, empty};
    BatchImport::OnConverterStrings(&untitled, &context);
    EXPECT_EQ(reporter.lines, (std::vector<std::string>{"Reading bank", "Writing", "Reading bank"}));
    EXPECT_EQ(reporter.titles, std::vector<std::string>{"Converting"});

    // The request: the location's texts, translated into the folders.
    ConverterLocation location;
    ConverterLocation::SetText(location.SourcePath, u"/media/cd/bank.krz");
    location.FileType = 212;
    ConverterLocation request;
    Path programs, samples;
    programs.SetFromNativeText("/out/programs/");
    samples.SetFromNativeText("/out/samples/");
    BatchImport::BuildRequest(location, programs, samples, request);
    EXPECT_EQ(request.Translate, 1);
    EXPECT_EQ(request.FileType, 212);
    EXPECT_EQ(FilesTesting::Utf8(request.SourcePath), "/media/cd/bank.krz");
    EXPECT_EQ(FilesTesting::Utf8(request.DestProgramPath), "/out/programs/");
    EXPECT_EQ(FilesTesting::Utf8(request.DestSamplePath), "/out/samples/");
}
