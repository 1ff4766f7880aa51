// The browser's file list view on the headless window system, over a view
// of the test whose tree holds one folder of a scratch folder and its
// subfolders: the layout and its two bars, listing a folder (kinds, order,
// sizes, foreign containers), the keys, the ".." row, the pending reveal,
// the tree icons on selection, the remembered file and dragging rows.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserFileInfo.h"
#include "VantrelUI/browser/BrowserFileKinds.h"
#include "VantrelUI/browser/BrowserPreview.h"
#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/browser/BrowserViewFileList.h"
#include "VantrelUI/browser/ListControlEx.h"
#include "VantrelUI/browser/ListForm.h"
#include "VantrelUI/browser/TreeControlEx.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "formats/PatchFileLayer.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/DirectoryScanner.h"
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Screen/CursorScope.h"
#include "platform/os/Utf8.h"
#include "samples/core/Sample.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "tests/engine/EngineFixture.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Framework/FormRegistry.h"
#include "vgx/src/Lists/TreeControl.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace FileListTesting {

// The view's form: tree frame from y 30, bars of 6 pixels, the information
// frame ending 30 above the bottom.
const char* const ViewForm = R"(
form 61030
size 300 500

control 1000 Label
    rect 0 0 290 20
control 4 Label
    rect 5 30 295 200
control 2 SubForm class TreeSubFormCtrl
    rect 8 33 292 197
    class TreeForm
    form 7
control 12 Label
    rect 5 200 295 206
control 5 Label
    rect 5 206 295 400
control 8 SubForm class ListSubFormCtrl
    rect 8 209 292 397
    class ListForm
    form 8
control 15 Label
    rect 5 400 295 406
control 6 Label
    rect 5 406 295 470
control 1 SubForm class BrowserFileInfoCtrl
    rect 8 409 292 467
    class BrowserFileInfo
    form 131
control 7 SubForm class BrowserPreviewSubFormControl
    rect 0 477 252 495
    class BrowserPreviewSubForm
    form 3
)";

const char* const HostForm = R"(
form 61031
size 300 500

control 30 SubForm class BrowserViewSubFormControl
    rect 0 0 300 500
    class TestFileListView
    form 61030
)";

class Owner : public GuiContextOwner {
public:
    void EndTextEditing(OV::VGX::Control*) override {}
    window::WindowId GetOwnerWindow() const override { return 0; }
    void ShowHint(OV::UIA::Point, OV::UIA::Size, const char*) override {}
    void HideHint() override {}
};

// The tree's top node is "/", its nodes' children their subfolders as they
// are populated.
class TestView : public BrowserViewFileList {
public:
    static OV::VGX::Form* Create() { return new TestView; }
    TestView()
    {
        rememberedLocation_ = &remembered;
        showsForeignFormats_ = true;
    }
    ~TestView() override
    {
        ClearFileList();
        ClearTree();
    }

    void Refresh() override {}
    void BuildRoots() override
    {
        TreeControlEx* tree = GetTree();
        Path top;
        top.SetFromNativeText("/");
        paths.push_back(std::make_unique<Path>(top));
        OV::VGX::TreeNode* node = tree->AddNode(&tree->GetRoot(), "/", paths.back().get(), false, nullptr);
        SetTreeNodeIcons(node, 16);
    }
    Path GetNodePath(void* data) override { return *static_cast<Path*>(data); }
    bool HasChildren(void*) override { return true; }
    void ReleaseNodeData(OV::VGX::TreeNode* node) override
    {
        if (node == nullptr)
            paths.clear();
    }
    void PopulateNode(OV::VGX::TreeNode* node) override
    {
        DirectoryScanner scan;
        if (scan.Open(GetNodePath(node->userData), true, false, false, false) != 0)
            return;
        while (scan.Next() == 0) {
            paths.push_back(std::make_unique<Path>(scan.GetCurrentPath()));
            GetTree()->AddNode(node, scan.GetCurrentName().Text(), paths.back().get(), false, nullptr);
        }
    }
    void RememberFolder(const Path& path) override { remembered = path; }
    bool IsInfoVisible() override { return infoVisible; }
    bool IsFlatView() override { return flat; }
    void ShowFileInfo(const FileRowData* row, bool preview) override
    {
        shownInfo.push_back(row != nullptr ? row->path.GetComponentName(row->path.GetComponentCount() - 1).Text()
                                           : std::string("nothing"));
        BrowserViewFileList::ShowFileInfo(row, preview);
    }

    Path remembered;
    bool infoVisible = true;
    bool flat = false;
    std::vector<std::string> shownInfo;
    std::vector<std::unique_ptr<Path>> paths;
};

// A converter that knows "bank.krz" as a container and "program.akp" as a
// program; the bank lists two samples and two programs, the first program
// a container.
int FakeConverter(void*, SamplerObject* request, ConversionOptions*, StringListCallback, ProgressCallback,
                  ObjectListCallback objects, void* context)
{
    std::u16string source = request->SourcePath != nullptr ? request->SourcePath : u"";
    if (request->FileType == 212 && request->Translate == 0) {
        const struct {
            int32_t type;
            uint8_t folder;
            const char16_t* name;
        } listed[] = {{198, 0, u"first sample"}, {232, 1, u"a program"}, {199, 0, u"second sample"}, {206, 1, u"a bank"}};
        std::vector<ConverterLocation> items(std::size(listed));
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].FileType = listed[i].type;
            items[i].IsFolder = listed[i].folder;
            ConverterLocation::SetText(items[i].SourcePath, source);
            ConverterLocation::SetText(items[i].DisplayName, listed[i].name);
        }
        std::vector<SamplerObject> records(items.begin(), items.end());
        return objects(records.data(), int32_t(records.size()), context);
    }
    ConverterLocation item;
    ConverterLocation::SetText(item.SourcePath, source);
    if (source.ends_with(u"bank.krz")) {
        item.FileType = 212;
        item.IsFolder = 1;
    } else if (source.ends_with(u"program.akp")) {
        item.FileType = 232;
    } else {
        return objects(nullptr, 0, context);
    }
    SamplerObject record = item;
    return objects(&record, 1, context);
}

} // namespace FileListTesting

struct FileListView : public ControlsTesting::ControlsWindow {
    void SetUp() override
    {
        ControlsWindow::SetUp();
        Preferences& preferences = GetPreferences();
        storedFilesFirst = preferences.showFilesBeforeFoldersInBrowser.load();
        storedForeign = preferences.showForeignFormatsInBrowser.load();
        preferences.showFilesBeforeFoldersInBrowser = true;
        preferences.showForeignFormatsInBrowser = true;
        folder.WriteFile("a.vqi", "instrument");
        folder.WriteFile("b.wav", std::string(1025, 'x'));
        folder.WriteFile("kilo.aif", std::string(1024, 'x'));
        folder.WriteFile("notes.txt", "a text");
        folder.WriteFile("zero.wav", "");
        std::filesystem::create_directory(folder / "sub");
        folder.WriteFile("sub/inner.wav", "RIFF");
        std::filesystem::create_directory(folder / "sub/deeper");
        OV::VGX::RegisterFormClass("TestFileListView", &FileListTesting::TestView::Create);
        for (const auto& [id, bytes] : WidgetTesting::CompileWithModuleSchemas(
                 {{"view.form", FileListTesting::ViewForm}}, "", ""))
            SetModuleResource("FRM", id, bytes);
        context->Lock();
        Show(61031, FileListTesting::HostForm);
        view = dynamic_cast<FileListTesting::TestView*>(Find<BrowserViewSubFormControl>(30)->GetTypedForm());
        ASSERT_NE(view, nullptr);
        view->Realize();
        scratch.SetFromNativeText(folder.Path().c_str());
        scratch.MakeFolder();
        view->remembered = scratch;
        // The rebuild opens the tree down to the remembered folder and
        // selects its node.
        view->ApplyPreferences();
        list = view->GetList();
        tree = view->GetTree();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(tree, nullptr);
        std::vector<OV::VGX::TreeNode*> selected;
        tree->GetSelectedNodes(selected, &tree->GetRoot());
        ASSERT_EQ(selected.size(), 1u);
        scratchNode = selected.front();
        ASSERT_TRUE(view->GetNodePath(scratchNode->userData).Equals(scratch));
    }
    void TearDown() override
    {
        ConverterEntry = nullptr;
        ControlsWindow::TearDown();
        context->Unlock();
        GetPreferences().showFilesBeforeFoldersInBrowser = storedFilesFirst;
        GetPreferences().showForeignFormatsInBrowser = storedForeign;
    }
    OV::VGX::TreeNode* RootNode() { return tree->GetRoot().children.front(); }
    // Selects the node as a click does, with its notification.
    void SelectNode(OV::VGX::TreeNode* node)
    {
        tree->DeselectAll(&tree->GetRoot(), true);
        node->selected = 1;
        OV::VGX::TreeNotification event{0, nullptr, 0, 0, node};
        view->OnControlMessage(BrowserViewFileList::TreeHostId, OV::VGX::MessageTreeNodeSelected, &event);
    }
    // Name, kind, size text and size key of every row, "|" between rows.
    std::string Rows()
    {
        std::string rows;
        for (int32_t i = 0; i < list->GetRowCount(); ++i) {
            const FileRowData* data = view->GetRowData(i);
            rows += (i > 0 ? "|" : "") + list->GetRow(i)->texts[0];
            if (data != nullptr)
                rows += ":" + std::to_string(data->kind);
        }
        return rows;
    }
    void DoubleClick(int32_t row)
    {
        OV::UIA::MouseButtonEvent mouse{10, 10, 0, 1, 3};
        OV::VGX::ListNotification event{1000, &mouse, row, 0, 0, 0};
        view->OnControlMessage(BrowserViewFileList::ListHostId, OV::VGX::ListMessageMouseButton, &event);
    }
    bool Key(int32_t code)
    {
        OV::UIA::KeyEvent key{};
        key.keyCode = uint32_t(code);
        return view->OnEvent(OV::UIA::EventKeyDown, &key);
    }
    std::string SelectedRows()
    {
        std::string selected;
        for (int32_t i = 0; i < list->GetRowCount(); ++i)
            if (list->GetRow(i)->selected)
                selected += (selected.empty() ? "" : ",") + std::to_string(i);
        return selected;
    }

    ScratchFolder folder;
    FileListTesting::Owner owner;
    std::unique_ptr<GuiContext> context = std::make_unique<GuiContext>(&owner);
    FileListTesting::TestView* view = nullptr;
    Path scratch;
    OV::VGX::TreeNode* scratchNode = nullptr;
    ListControlEx* list = nullptr;
    TreeControlEx* tree = nullptr;
    bool storedFilesFirst = true, storedForeign = true;
};

// The content runs from the tree frame's top (30) to 30 above the bottom:
// 440 pixels, the tree taking 40% and the box 20%. Without the box the list
// reaches the bottom margin; a flat view has no tree.
TEST_F(FileListView, TheLayoutStacksTreeListAndBox)
{
    EXPECT_EQ(view->GetTreeHeight(), 176);
    EXPECT_EQ(view->GetInfoHeight(), 88);
    const auto rect = [&](int32_t id) { return view->FindControl(id)->GetRect(); };
    EXPECT_EQ(rect(4), (OV::UIA::Rect{5, 30, 295, 206}));
    EXPECT_EQ(rect(2), (OV::UIA::Rect{8, 33, 292, 203}));
    EXPECT_EQ(rect(12), (OV::UIA::Rect{5, 206, 295, 212}));
    EXPECT_EQ(rect(5), (OV::UIA::Rect{5, 212, 295, 376}));
    EXPECT_EQ(rect(15), (OV::UIA::Rect{5, 376, 295, 382}));
    EXPECT_EQ(rect(6), (OV::UIA::Rect{5, 382, 295, 470}));
    EXPECT_EQ(rect(1), (OV::UIA::Rect{8, 385, 292, 467}));
    EXPECT_EQ(rect(7), (OV::UIA::Rect{0, 477, 252, 495}));

    view->infoVisible = false;
    view->SetSize({300, 500});
    EXPECT_EQ(rect(5), (OV::UIA::Rect{5, 212, 295, 470}));
    for (int32_t id : {15, 6, 1})
        EXPECT_FALSE(view->FindControl(id)->IsVisible()) << id;
    // Bar B cannot be grabbed while hidden.
    EXPECT_FALSE(view->OnMouseDown(100, 400, false, false));

    view->flat = true;
    view->SetSize({300, 500});
    // Bar A's height still counts.
    EXPECT_EQ(rect(5), (OV::UIA::Rect{5, 30, 295, 464}));
    for (int32_t id : {4, 2, 12})
        EXPECT_FALSE(view->FindControl(id)->IsVisible()) << id;
}

// A bar dragged to either end stops 32 pixels from it; resizing keeps the
// tree's share of the content height.
TEST_F(FileListView, TheBarsStopAt32PixelsAndResizingKeepsTheTreesShare)
{
    struct Drag {
        const char* name;
        int32_t grabY, toY, tree, info;
    };
    // Content 30..470; bars of 6.
    const Drag drags[] = {
        {"A to the top", 208, 0, 32, 88},
        {"A below 32", 208, 61, 32, 88},
        {"A to 100", 208, 130, 100, 88},
        {"A to the bottom", 208, 500, 440 - 88 - 6 - 32, 88},
        {"B to the bottom", 378, 500, 176, 32},
        {"B to the top", 378, 0, 176, 440 - 176 - 6 - 32},
        {"B to 100 above the bottom", 378, 376, 176, 100},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(view->OnMouseDown(100, d.grabY < 300 ? view->FindControl(12)->GetRect().top
                                                          : view->FindControl(15)->GetRect().top,
                                      false, false));
        EXPECT_TRUE(view->OnMouseMove(100, d.toY, false, false));
        EXPECT_TRUE(view->OnMouseUp(100, d.toY, false, false));
        EXPECT_FALSE(view->OnMouseMove(100, d.toY, false, false));
        EXPECT_EQ(view->GetTreeHeight(), d.tree);
        EXPECT_EQ(view->GetInfoHeight(), d.info);
        // Back to 176 and 88 for the next case.
        view->OnMouseDown(100, view->FindControl(12)->GetRect().top, false, false);
        view->OnMouseMove(100, 30 + 176, false, false);
        view->OnMouseUp(100, 0, false, false);
        view->OnMouseDown(100, view->FindControl(15)->GetRect().top, false, false);
        view->OnMouseMove(100, 470 - 88 + 6, false, false);
        view->OnMouseUp(100, 0, false, false);
        ASSERT_EQ(view->GetTreeHeight(), 176);
        ASSERT_EQ(view->GetInfoHeight(), 88);
    }
    // 176 of 440 is 0.4; at a content of 640 the tree takes 256, at 205
    // it takes 82 (truncated).
    view->SetSize({300, 700});
    EXPECT_EQ(view->GetTreeHeight(), 256);
    view->SetSize({300, 265});
    EXPECT_EQ(view->GetTreeHeight(), 82);
    EXPECT_EQ(view->FindControl(7)->GetRect(), (OV::UIA::Rect{0, 242, 252, 260}));
}

// Files come before folders at the default, folders first without it; text
// files other than sample lists are never listed; sizes of 0, 1024 and
// 1025 bytes show as empty, "1024" and "1.00 kB".
TEST_F(FileListView, AFolderListsFilesThenFoldersWithTheirKindsAndSizes)
{
    SelectNode(scratchNode);
    EXPECT_EQ(Rows(), "..|a.vqi:9|b.wav:2|kilo.aif:4|zero.wav:2|sub:46");
    EXPECT_EQ(list->GetRow(0)->icon1Frame, ParentRowIcon);
    const struct {
        int32_t row;
        const char* size;
        int64_t key;
        int32_t icon;
    } cells[] = {{1, "10", 10, 1}, {2, "1.00 kB", 1025, 0}, {3, "1024", 1024, 0}, {4, "", 0, 0}, {5, "", 0, 6}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(list->GetRow(c.row)->texts[1], c.size);
        EXPECT_EQ(list->GetRow(c.row)->sortKeys[1], GetSizeCellKey(c.key));
        EXPECT_EQ(list->GetRow(c.row)->icon1Frame, c.icon);
        EXPECT_NE(list->GetRow(c.row)->texts[2], "-");
    }
    GetPreferences().showFilesBeforeFoldersInBrowser = false;
    view->RefillFileList();
    EXPECT_EQ(Rows(), "..|sub:46|a.vqi:9|b.wav:2|kilo.aif:4|zero.wav:2");
}

// With the converter, a foreign container is listed once, among the
// folders and without its extension, and a foreign program among the
// files; with foreign formats hidden neither is.
TEST_F(FileListView, AForeignContainerIsListedOnceAmongTheFolders)
{
    folder.WriteFile("bank.krz", "bank");
    folder.WriteFile("program.akp", "program");
    ConverterEntry = FileListTesting::FakeConverter;
    SelectNode(scratchNode);
    EXPECT_EQ(Rows(), "..|a.vqi:9|b.wav:2|kilo.aif:4|program:11|zero.wav:2|bank:20|sub:46");
    EXPECT_EQ(view->GetRowData(6)->path.GetKind(), PathKind::ConverterLocation);
    EXPECT_EQ(list->GetRow(6)->icon1Frame, 19);
    EXPECT_EQ(list->GetRow(6)->texts[2], "-");
    EXPECT_EQ(list->GetRow(6)->sortKeys[2], "0");
    GetPreferences().showForeignFormatsInBrowser = false;
    view->RefillFileList();
    EXPECT_EQ(Rows(), "..|a.vqi:9|b.wav:2|kilo.aif:4|zero.wav:2|sub:46");
}

// Type-ahead picks the first name with the letter, either case; Up and
// Down move a single selection within the rows; all of them are handled,
// but not with Shift or Control held or while the view is not selected.
TEST_F(FileListView, TypeAheadAndArrowKeys)
{
    SelectNode(scratchNode);
    EXPECT_FALSE(Key('B')) << "the view is not the selected one yet";
    view->SetSelected(true);
    ASSERT_TRUE(view->IsSelected());
    struct Press {
        int32_t code;
        bool handled;
        const char* selected;
    };
    const Press presses[] = {
        {'B', true, "2"},
        {'K', true, "3"},
        {'Q', true, "3"},  // nothing begins with it: nothing changes
        {'9', true, "3"},
        {OV::UIA::KeyUp, true, "2"},
        {'S', true, "5"},
        {OV::UIA::KeyDown, true, "5"}, // the last row
        {'A', true, "1"},
        {OV::UIA::KeyUp, true, "0"},
        {OV::UIA::KeyUp, true, "0"}, // the first row
        {'B' | OV::UIA::ShiftFlag, false, "0"},
        {'B' | int32_t(OV::UIA::ModifierCtrl), false, "0"},
        {OV::UIA::KeyPageDown, false, "0"},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.code);
        EXPECT_EQ(Key(p.code), p.handled);
        EXPECT_EQ(SelectedRows(), p.selected);
    }
    list->DeselectAll(false);
    list->SetRowSelected(3, true, false, false);
    list->selectionMode = 2;
    list->SetRowSelected(4, true, false, false);
    ASSERT_EQ(SelectedRows(), "3,4");
    EXPECT_TRUE(Key(OV::UIA::KeyDown));
    EXPECT_TRUE(Key(OV::UIA::KeyUp));
    EXPECT_EQ(SelectedRows(), "3,4");
}

// A double click on a folder row reveals it in the tree on the next tick;
// ".." goes back up to the top-level node; a path no node matches is
// still consumed by the tick.
TEST_F(FileListView, FoldersOpenOnTheNextTickAndDotDotGoesUp)
{
    SelectNode(scratchNode);
    DoubleClick(5);
    ASSERT_FALSE(view->GetPendingReveal().IsEmpty());
    EXPECT_EQ(Rows(), "..|a.vqi:9|b.wav:2|kilo.aif:4|zero.wav:2|sub:46") << "nothing before the tick";
    view->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_TRUE(view->GetPendingReveal().IsEmpty());
    EXPECT_EQ(Rows(), "..|inner.wav:2|deeper:46");
    ASSERT_EQ(scratchNode->children.size(), 1u);
    OV::VGX::TreeNode* sub = scratchNode->children.front();
    EXPECT_TRUE(sub->selected);
    EXPECT_FALSE(scratchNode->selected);
    EXPECT_TRUE(scratchNode->expanded);
    EXPECT_TRUE(view->remembered.Equals(view->GetNodePath(sub->userData)));

    DoubleClick(0);
    EXPECT_TRUE(scratchNode->selected);
    EXPECT_FALSE(sub->selected);
    EXPECT_EQ(Rows(), "..|a.vqi:9|b.wav:2|kilo.aif:4|zero.wav:2|sub:46");

    Path elsewhere;
    elsewhere.SetFromNativeText("/nowhere/at/all/");
    view->SetPendingReveal(elsewhere);
    view->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_TRUE(view->GetPendingReveal().IsEmpty());
    EXPECT_TRUE(scratchNode->selected);
    EXPECT_EQ(Rows(), "..|a.vqi:9|b.wav:2|kilo.aif:4|zero.wav:2|sub:46");
}

// A node of icon 16 with children shows 8/9, 10/11 while selected, and
// 8/9 again when deselected.
TEST_F(FileListView, TreeIconsFollowTheSelection)
{
    OV::VGX::TreeNode* node = RootNode();
    tree->DeselectAll(&tree->GetRoot(), false);
    EXPECT_EQ(node->iconFrame, 8);
    EXPECT_EQ(node->openIconFrame, 9);
    SelectNode(node);
    EXPECT_EQ(node->iconFrame, 10);
    EXPECT_EQ(node->openIconFrame, 11);
    OV::VGX::TreeNotification event{0, nullptr, 0, 0, node};
    node->selected = 0;
    view->OnControlMessage(BrowserViewFileList::TreeHostId, OV::VGX::MessageTreeNodeDeselected, &event);
    EXPECT_EQ(node->iconFrame, 8);
    EXPECT_EQ(node->openIconFrame, 9);
    EXPECT_EQ(list->GetRowCount(), 0);
}

// A selected file row becomes the remembered place; after a rebuild the
// same file is selected again and its information shown.
TEST_F(FileListView, TheRememberedFileIsSelectedAgainAfterARebuild)
{
    SelectNode(scratchNode);
    list->SetRowSelected(3, true, true, false);
    EXPECT_EQ(view->remembered.GetComponentName(view->remembered.GetComponentCount() - 1).Text(),
              std::string("kilo.aif"));
    view->shownInfo.clear();
    view->ApplyPreferences();
    EXPECT_EQ(SelectedRows(), "3");
    ASSERT_FALSE(view->shownInfo.empty());
    EXPECT_EQ(view->shownInfo.back(), "kilo.aif");
}

// A drag carries the selected rows' paths and kinds in row order, ".."
// left out.
TEST_F(FileListView, ADragCarriesTheSelectedRowsPathsAndKinds)
{
    SelectNode(scratchNode);
    list->selectionMode = 2;
    for (int32_t row : {0, 1, 4})
        list->SetRowSelected(row, true, false, false);
    view->OnControlMessage(BrowserViewFileList::ListHostId, OV::VGX::ListMessageDragStart, nullptr);
    const BrowserDragItems& items = view->GetDragPayload().items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].path.Equals(view->GetRowData(1)->path));
    EXPECT_EQ(items[0].kind, 9);
    EXPECT_TRUE(items[1].path.Equals(view->GetRowData(4)->path));
    EXPECT_EQ(items[1].kind, 2);
    OV::UIA::EndDrag();
}

// A converter location lists its programs and containers before its
// samples, whatever the order preference; without an engine, or with
// foreign formats hidden, it lists nothing below "..".
TEST_F(FileListView, AConverterLocationListsProgramsBeforeSamples)
{
    folder.WriteFile("bank.krz", "bank");
    ConverterEntry = FileListTesting::FakeConverter;
    ConverterLocation bank;
    ConverterLocation::SetText(bank.SourcePath, os::Utf8ToUtf16(folder / "bank.krz"));
    bank.FileType = 212;
    bank.IsFolder = 1;
    view->paths.push_back(std::make_unique<Path>());
    view->paths.back()->SetConverterLocation(bank);
    OV::VGX::TreeNode* node = tree->AddNode(&tree->GetRoot(), "bank", view->paths.back().get(), false, nullptr);

    SelectNode(node);
    EXPECT_EQ(Rows(), "..") << "no engine";
    std::unique_ptr<Engine> engine = MakeEngine();
    context->SetEngine(engine.get());
    for (bool filesFirst : {true, false}) {
        GetPreferences().showFilesBeforeFoldersInBrowser = filesFirst;
        SelectNode(node);
        EXPECT_EQ(Rows(), "..|a program:11|a bank:19|first sample:6|second sample:6");
        EXPECT_EQ(list->GetRow(3)->icon1Frame, 4);
        EXPECT_EQ(view->GetRowData(1)->path.GetKind(), PathKind::ConverterLocation);
    }
    GetPreferences().showForeignFormatsInBrowser = false;
    SelectNode(node);
    EXPECT_EQ(Rows(), "..");
    context->SetEngine(nullptr);
}

namespace FileListTesting {

// A 16-bit mono WAV of the frames given, all silent.
std::string SilentWav(uint32_t frames)
{
    auto word = [](uint32_t value, int bytes) {
        std::string text;
        for (int i = 0; i < bytes; ++i)
            text += char((value >> (8 * i)) & 0xFF);
        return text;
    };
    const uint32_t data = frames * 2;
    return "RIFF" + word(36 + data, 4) + "WAVEfmt " + word(16, 4) + word(1, 2) + word(1, 2) + word(44100, 4) +
           word(88200, 4) + word(2, 2) + word(16, 2) + "data" + word(data, 4) + std::string(data, '\0');
}

int boxes = 0;
int CountBox(const char*, const char*, const int* buttons, int, int defaultButton, int)
{
    ++boxes;
    return buttons[defaultButton];
}

} // namespace FileListTesting

// The information box shows what the selected row says of itself: nothing
// at first, a sample's header values, an error for a file that has gone; a
// folder row leaves the box as it was and a deselection empties it.
TEST_F(FileListView, TheInformationBoxFollowsTheSelectedRow)
{
    auto* host = dynamic_cast<BrowserFileInfoCtrl*>(view->FindControl(BrowserViewFileList::InfoBoxId));
    ASSERT_NE(host, nullptr);
    BrowserInfo* box = host->GetTypedForm();
    ASSERT_NE(box, nullptr);
    const auto title = [&] { return box->GetTitle()->item.GetText(); };
    const auto description = [&] { return box->GetDescription()->GetText(); };
    const auto picture = [&] { return box->GetPicture()->item.GetPictureId(); };
    EXPECT_EQ(title(), "nothing selected");
    EXPECT_EQ(picture(), BrowserFileInfo::PictureOf(BrowserFileInfo::NothingKind));

    folder.WriteFile("b.wav", FileListTesting::SilentWav(64));
    SelectNode(scratchNode);
    ASSERT_EQ(Rows(), "..|a.vqi:9|b.wav:2|kilo.aif:4|zero.wav:2|sub:46");
    list->SetRowSelected(2, true, true, false);
    EXPECT_EQ(title(), "b.wav");
    EXPECT_EQ(description().rfind("channels: ", 0), 0u) << description();
    EXPECT_NE(description().find("sample rate: "), std::string::npos);
    EXPECT_EQ(picture(), BrowserFileInfo::PictureOf(BrowserFileInfo::SampleKind));
    EXPECT_EQ(description(), view->GetFileInfo().description);

    // Selecting another row deselects this one first; asked alone, a
    // folder row changes nothing.
    view->ShowFileInfo(view->GetRowData(5), false);
    EXPECT_EQ(title(), "b.wav") << "a folder row leaves the box as it was";

    std::filesystem::remove(folder / "kilo.aif");
    list->SetRowSelected(3, true, true, false);
    EXPECT_EQ(title(), "file access error");
    EXPECT_EQ(description(), "");

    list->DeselectAll(true);
    EXPECT_EQ(title(), "nothing selected");
}

// Refilling the list shows the wait cursor over the program while it scans,
// and the arrow after.
TEST_F(FileListView, RefillingTheListShowsTheWaitCursor)
{
    struct Cursors final : public CursorPresenter {
        Cursors() { SetCursorPresenter(this); }
        ~Cursors() { SetCursorPresenter(nullptr); }
        void ShowCursor(int32_t kind) override { shown.push_back(kind); }
        std::vector<int32_t> shown;
    } cursors;
    SelectNode(scratchNode);
    EXPECT_EQ(cursors.shown, (std::vector<int32_t>{CursorWait, CursorArrow}));
}

// A double click on a sample row makes an instrument of it in the first
// empty slot while doubleClickOnSampleCreatesInstrument is set, and does
// nothing with it clear; multis and banks are never loaded by a double
// click, while an instrument row is (a broken one then tells of the
// failure).
TEST_F(FileListView, ADoubleClickLoadsSamplesAndInstrumentsButNotMultisOrBanks)
{
    folder.WriteFile("b.wav", FileListTesting::SilentWav(64));
    folder.WriteFile("c.vqm", "multi");
    folder.WriteFile("d.vqb", "bank");
    InstallPatchFileServices();
    OV::GP::SetMessagePresenter(&FileListTesting::CountBox);
    std::unique_ptr<Engine> engine = MakeEngine();
    context->SetEngine(engine.get());
    const bool kept = GetPreferences().doubleClickOnSampleCreatesInstrument.load();
    SelectNode(scratchNode);
    ASSERT_EQ(Rows(), "..|a.vqi:9|b.wav:2|c.vqm:40|d.vqb:43|kilo.aif:4|zero.wav:2|sub:46");
    struct Click {
        bool preference;
        int32_t row;
        int32_t slots, boxes;
    };
    const Click clicks[] = {
        {false, 2, 0, 0}, {true, 3, 0, 0}, {true, 4, 0, 0}, {true, 1, 0, 1}, {true, 2, 1, 1},
    };
    FileListTesting::boxes = 0;
    for (const Click& c : clicks) {
        SCOPED_TRACE(list->GetRow(c.row)->texts[0] + (c.preference ? " with" : " without"));
        GetPreferences().doubleClickOnSampleCreatesInstrument = c.preference;
        DoubleClick(c.row);
        EXPECT_EQ(OccupiedSlots(*engine).size(), size_t(c.slots));
        EXPECT_EQ(FileListTesting::boxes, c.boxes);
        EXPECT_TRUE(view->GetPendingReveal().IsEmpty());
    }
    GetPreferences().doubleClickOnSampleCreatesInstrument = kept;
    OV::GP::SetMessagePresenter(nullptr);
    for (int32_t slot : OccupiedSlots(*engine))
        engine->UnloadSlot(slot);
    context->SetEngine(nullptr);
}

// Selecting a sample with automatic preview on starts it on the next tick;
// selecting it again starts nothing; a second sample selected while the
// first plays stops it first and starts once the engine reports the
// preview idle. The play switch shows whether the preview runs, and turned
// on with nothing selected starts nothing. The fader is the cube root of
// the preview gain both ways.
TEST_F(FileListView, ThePreviewStartsOnTheNextTickAndWaitsForTheEngine)
{
    folder.WriteFile("b.wav", FileListTesting::SilentWav(64));
    folder.WriteFile("c.wav", FileListTesting::SilentWav(32));
    std::unique_ptr<Engine> engine = MakeEngine();
    context->SetEngine(engine.get());
    BrowserPreviewSubForm* preview = view->GetPreview();
    ASSERT_NE(preview, nullptr);
    auto* autoSwitch = dynamic_cast<OV::VGX::SwitchControl*>(preview->FindControl(BrowserPreviewSubForm::AutoId));
    auto* play = dynamic_cast<OV::VGX::SwitchControl*>(preview->FindControl(BrowserPreviewSubForm::PlayId));
    auto* fader = dynamic_cast<ComboFader*>(preview->FindControl(BrowserPreviewSubForm::FaderId));
    ASSERT_NE(autoSwitch, nullptr);
    ASSERT_NE(play, nullptr);
    ASSERT_NE(fader, nullptr);
    autoSwitch->SetState(1);
    SelectNode(scratchNode);
    ASSERT_EQ(Rows(), "..|a.vqi:9|b.wav:2|c.wav:2|kilo.aif:4|zero.wav:2|sub:46");
    const auto tick = [&] { preview->OnEvent(OV::UIA::EventTimerTick, nullptr); };
    const auto previewed = [&] {
        return engine->preview.sample != nullptr ? engine->preview.sample->filePath.ToNativeText() : std::string();
    };

    list->SetRowSelected(2, true, true, false);
    EXPECT_EQ(preview->GetPendingAction(), BrowserPreviewSubForm::StartAction);
    EXPECT_EQ(engine->previewState, 0) << "nothing before the tick";
    tick();
    EXPECT_EQ(engine->previewState, 3);
    EXPECT_EQ(previewed(), folder / "b.wav");
    EXPECT_EQ(preview->GetPendingAction(), BrowserPreviewSubForm::NoAction);
    EXPECT_EQ(play->GetState(), 1u);
    engine->previewState = 2; // the audio thread plays it

    list->SetRowSelected(2, true, true, false);
    EXPECT_EQ(preview->GetPendingAction(), BrowserPreviewSubForm::NoAction) << "the same row again";

    list->SetRowSelected(3, true, true, false);
    EXPECT_EQ(preview->GetPendingAction(), BrowserPreviewSubForm::StartAction);
    tick();
    EXPECT_EQ(engine->previewState, 4) << "stopped first";
    EXPECT_EQ(preview->GetPendingAction(), BrowserPreviewSubForm::StartAction);
    tick();
    EXPECT_EQ(engine->previewState, 4);
    engine->previewState = 1; // the audio thread ended it
    tick();
    EXPECT_EQ(engine->previewState, 3);
    EXPECT_EQ(previewed(), folder / "c.wav");
    EXPECT_EQ(preview->GetPendingAction(), BrowserPreviewSubForm::NoAction);

    engine->previewState = 1;
    list->DeselectAll(true);
    EXPECT_FALSE(preview->HasEntry());
    play->SetState(1);
    preview->OnControlMessage(BrowserPreviewSubForm::PlayId, 100001, nullptr);
    EXPECT_EQ(preview->GetPendingAction(), BrowserPreviewSubForm::StartAction);
    tick();
    EXPECT_EQ(engine->previewState, 1) << "nothing to start";
    EXPECT_EQ(preview->GetPendingAction(), BrowserPreviewSubForm::NoAction);
    EXPECT_EQ(play->GetState(), 0u);

    fader->SetValue(0.5f);
    preview->OnControlMessage(BrowserPreviewSubForm::FaderId, 100001, nullptr);
    EXPECT_FLOAT_EQ(engine->GetPreviewVolume(), 0.125f);
    engine->SetPreviewVolume(0.125f);
    fader->SetValue(0.0f);
    preview->UpdateVolumeDisplay();
    EXPECT_FLOAT_EQ(fader->GetValue(), 0.5f);

    // Wider, the switches and their labels keep their distance from the
    // right edge and their width.
    const OV::UIA::Rect faderRect = fader->GetRect();
    preview->SetSize({352, 18});
    EXPECT_EQ(autoSwitch->GetRect(), (OV::UIA::Rect{250, 2, 301, 16}));
    EXPECT_EQ(play->GetRect(), (OV::UIA::Rect{310, 2, 345, 16}));
    EXPECT_EQ(preview->FindControl(BrowserPreviewSubForm::PlayBackId)->GetRect(), (OV::UIA::Rect{308, 0, 347, 18}));
    EXPECT_EQ(fader->GetRect(), faderRect);

    engine->EndPreview();
    context->SetEngine(nullptr);
}

// With useSampleIconForAudition set, a click on a sample row's icon starts
// the preview and its release asks it to stop; a double click there is the
// audition alone, loading nothing. Without the preference, or on the icon
// of a row that is no sample, the click does not audition.
TEST_F(FileListView, AClickOnASampleIconAuditionsIt)
{
    folder.WriteFile("b.wav", FileListTesting::SilentWav(64));
    std::unique_ptr<Engine> engine = MakeEngine();
    context->SetEngine(engine.get());
    Preferences& preferences = GetPreferences();
    const bool keptAudition = preferences.useSampleIconForAudition.load();
    const bool keptLoad = preferences.doubleClickOnSampleCreatesInstrument.load();
    preferences.doubleClickOnSampleCreatesInstrument = true;
    SelectNode(scratchNode);
    ASSERT_EQ(Rows(), "..|a.vqi:9|b.wav:2|kilo.aif:4|zero.wav:2|sub:46");
    const auto click = [&](int32_t row, int32_t action) {
        OV::UIA::MouseButtonEvent mouse{10, 10, 0, 1, action};
        OV::VGX::ListNotification event{1000, &mouse, row, 0, 0, 1};
        view->OnControlMessage(BrowserViewFileList::ListHostId, OV::VGX::ListMessageMouseButton, &event);
    };
    struct Click {
        bool audition;
        int32_t row, action;
        int32_t state, slots;
    };
    const Click clicks[] = {
        {false, 2, 1, 0, 0}, // no audition without the preference
        {true, 1, 1, 0, 0},  // an instrument's icon: no audition
        {true, 2, 1, 3, 0},  // pressed: the preview starts
        {true, 2, 2, 4, 0},  // released while it plays: asked to stop
        {true, 2, 3, 3, 0},  // a double click on the icon auditions only
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(std::to_string(c.row) + " action " + std::to_string(c.action));
        preferences.useSampleIconForAudition = c.audition;
        // The audio thread plays what was started and ends what was stopped.
        if (engine->previewState == 3)
            engine->previewState = 2;
        else if (engine->previewState == 4)
            engine->previewState = 1;
        click(c.row, c.action);
        EXPECT_EQ(engine->previewState, c.state);
        EXPECT_EQ(OccupiedSlots(*engine).size(), size_t(c.slots));
    }
    preferences.useSampleIconForAudition = keptAudition;
    preferences.doubleClickOnSampleCreatesInstrument = keptLoad;
    engine->previewState = 1;
    engine->EndPreview();
    context->SetEngine(nullptr);
}

namespace FileListTesting {

constexpr uint32_t Rgb = 0xFFFFFF;
constexpr uint32_t ListBackground = 0x000000;
constexpr uint32_t HeaderTeal = 0x396269;

} // namespace FileListTesting

// The list as the window shows it: points of the list's own coordinates
// are found in the window through the list's sub-form control and its
// scroll position.
struct FileListLook : public FileListView {
    void SetUp() override
    {
        FileListView::SetUp();
        if (HasFatalFailure())
            return;
        SelectNode(scratchNode);
        ASSERT_EQ(Rows(), "..|a.vqi:9|b.wav:2|kilo.aif:4|zero.wav:2|sub:46");
        Paint();
    }
    void Paint()
    {
        Ticks(1);
    }
    OV::UIA::Point ToWindow(int32_t x, int32_t y)
    {
        auto* host = dynamic_cast<ListSubFormCtrl*>(view->FindControl(BrowserViewFileList::ListHostId));
        const OV::UIA::Point scrolled = host->GetTypedForm()->GetScrollView().GetScrollPosition();
        return {host->GetRect().left + x + scrolled.x, host->GetRect().top + y + scrolled.y};
    }
    uint32_t ListPixel(int32_t x, int32_t y)
    {
        const OV::UIA::Point at = ToWindow(x, y);
        return Pixel(at.x, at.y) & FileListTesting::Rgb;
    }
    // The pixels of the box (list coordinates) that differ from the colour.
    int32_t CountOtherThan(uint32_t colour, const OV::UIA::Rect& box)
    {
        int32_t other = 0;
        for (int32_t y = box.top; y < box.bottom; ++y)
            for (int32_t x = box.left; x < box.right; ++x)
                other += ListPixel(x, y) != colour ? 1 : 0;
        return other;
    }
    // The part of the list's host that the window shows, less the form's
    // scroll bar, in list coordinates.
    OV::UIA::Rect Shown()
    {
        auto* host = dynamic_cast<ListSubFormCtrl*>(view->FindControl(BrowserViewFileList::ListHostId));
        const OV::UIA::Point origin = ToWindow(0, 0);
        const OV::UIA::Rect& rect = host->GetRect();
        const int32_t width = host->GetTypedForm()->GetScrollView().GetViewRect().Width();
        return {rect.left - origin.x, rect.top - origin.y, rect.left - origin.x + width, rect.bottom - origin.y};
    }
};

// Only the header is the header's colour: the rows of files that are not
// selected and the room below the last row show the list's dark
// background, and a selected row is lit over its columns alone.
TEST_F(FileListLook, TheListIsDarkBelowAHeaderOfItsOwnColour)
{
    const OV::UIA::Rect cell = list->GetCellRect(2, 1);
    const OV::UIA::Rect shown = Shown();
    EXPECT_EQ(ListPixel(cell.left + 2, list->GetViewRect().top + 4), FileListTesting::HeaderTeal);
    EXPECT_EQ(ListPixel(cell.right - 2, cell.top + 1), FileListTesting::ListBackground) << "a plain row";
    const int32_t below = list->GetCellRect(list->GetRowCount() - 1, 0).bottom + list->rowGap;
    ASSERT_LT(below, shown.bottom);
    EXPECT_EQ(CountOtherThan(FileListTesting::ListBackground, {shown.left, below, shown.right, shown.bottom}), 0)
        << "the room below the rows";

    list->SetRowSelected(2, true, true, false);
    Paint();
    const uint32_t lit = ListPixel(cell.right - 2, cell.top + 1);
    EXPECT_NE(lit, FileListTesting::ListBackground);
    EXPECT_NE(lit, FileListTesting::HeaderTeal) << "the selection is see-through";
    EXPECT_EQ(ListPixel(cell.right - 2, list->GetCellRect(3, 1).top + 1), FileListTesting::ListBackground)
        << "the next row stays dark";
}

// Every column shows its title in the header: each title cell holds pixels
// of text over the header's colour.
TEST_F(FileListLook, TheHeaderShowsEveryColumnsTitle)
{
    const int32_t top = std::max(list->GetViewRect().top, Shown().top);
    const int32_t bottom = list->GetViewRect().top + list->headerItem.GetPreferredHeight();
    for (int32_t column = 0; column < 3; ++column) {
        SCOPED_TRACE(list->columns[column].title);
        const OV::UIA::Rect cell = list->GetCellRect(0, column);
        EXPECT_GT(CountOtherThan(FileListTesting::HeaderTeal, {cell.left, top, cell.right, bottom}), 0);
    }
}

// Rows leave the list by the mouse: a press on a row followed by a move
// starts the file drag of the selected rows, whether the press selected the
// row or found it selected among others (chosen by a click and a
// Shift-click); the release ends it.
TEST_F(FileListLook, ARowPressedAndMovedStartsAFileDrag)
{
    const auto at = [&](int32_t row) {
        const OV::UIA::Rect cell = list->GetCellRect(row, 0);
        return ToWindow(cell.left + 30, (cell.top + cell.bottom) / 2);
    };
    // X's button states: Shift, button 1 held.
    constexpr uint32_t Shift = 0x1, Held = 0x100;
    const auto click = [&](int32_t row, uint32_t state) {
        const OV::UIA::Point point = at(row);
        screen->InjectButton(window->GetHandle(), 1, true, point.x, point.y, state);
        screen->InjectButton(window->GetHandle(), 1, false, point.x, point.y, state | Held);
        screen->Dispatch();
        Ticks(1);
    };
    const auto names = [&] {
        std::string text;
        for (const BrowserDragItem& item : view->GetDragPayload().items)
            text += (text.empty() ? "" : "|") +
                    std::string(item.path.GetComponentName(item.path.GetComponentCount() - 1).Text());
        return text;
    };
    struct Case {
        const char* what;
        int32_t selectFrom, selectTo, pressed;
        const char* dragged;
    };
    const Case cases[] = {
        {"a press on a row not selected", -1, -1, 2, "b.wav"},
        {"a press on a row of several selected", 1, 3, 2, "a.vqi|b.wav|kilo.aif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->DeselectAll(false);
        if (c.selectFrom >= 0) {
            click(c.selectFrom, 0);
            click(c.selectTo, Shift);
        }
        const OV::UIA::Point from = at(c.pressed);
        screen->InjectButton(window->GetHandle(), 1, true, from.x, from.y);
        screen->Dispatch();
        EXPECT_FALSE(OV::UIA::IsDragActive()) << "a press alone drags nothing";
        screen->InjectMotion(window->GetHandle(), from.x + 4, from.y + 4, Held);
        screen->Dispatch();
        EXPECT_TRUE(OV::UIA::IsDragActive());
        EXPECT_EQ(names(), c.dragged);
        screen->InjectButton(window->GetHandle(), 1, false, from.x + 4, from.y + 4, Held);
        screen->Dispatch();
        Ticks(1);
        EXPECT_FALSE(OV::UIA::IsDragActive());
        OV::UIA::EndDrag();
    }
}

// A click of the mouse on a file's row selects it, lit where the pointer
// is, and the information box tells of that file; a click on another row
// moves the selection there. The ".." row is selected as well, and tells
// of nothing.
TEST_F(FileListLook, AClickOnARowSelectsItsFile)
{
    auto* host = dynamic_cast<BrowserFileInfoCtrl*>(view->FindControl(BrowserViewFileList::InfoBoxId));
    ASSERT_NE(host, nullptr);
    const auto title = [&] { return host->GetTypedForm()->GetTitle()->item.GetText(); };
    // The pixel in the row's size cell, before its text ends.
    const auto shade = [&](int32_t row) {
        const OV::UIA::Rect cell = list->GetCellRect(row, 1);
        return ListPixel(cell.right - 2, cell.top + 1);
    };
    const auto click = [&](int32_t row) {
        const OV::UIA::Rect cell = list->GetCellRect(row, 0);
        const OV::UIA::Point at = ToWindow(cell.left + 30, (cell.top + cell.bottom) / 2);
        screen->InjectButton(window->GetHandle(), 1, true, at.x, at.y);
        screen->Dispatch();
        Ticks(1);
        screen->InjectButton(window->GetHandle(), 1, false, at.x, at.y);
        screen->Dispatch();
        Ticks(1);
    };
    const uint32_t plain = shade(2);
    click(2);
    EXPECT_EQ(SelectedRows(), "2");
    EXPECT_EQ(title(), "b.wav");
    EXPECT_NE(shade(2), plain) << "the selected row is lit";
    EXPECT_NE(shade(2), FileListTesting::HeaderTeal);
    click(4);
    EXPECT_EQ(SelectedRows(), "4");
    EXPECT_EQ(title(), "zero.wav");
    EXPECT_EQ(shade(2), plain) << "the row left is plain again";
    EXPECT_NE(shade(4), plain);
    click(0);
    EXPECT_EQ(SelectedRows(), "0");
    EXPECT_EQ(title(), "nothing selected");
}
