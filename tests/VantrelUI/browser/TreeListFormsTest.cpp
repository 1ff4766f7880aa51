// The browser's tree and list forms (forms 7 and 8) in their sub-form
// controls on the headless window system: the tree or list laid out beside
// the check-box column or without it, the scroll area fitted before each
// redraw, the tree's and list's events and the column's clicks heard by a
// view through the sub-form control, scrolling to a node or a row, moving
// the sub-form control, the records the tree and list keep in a form
// resource, and deleting every class through its base.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserLists.h"
#include "VantrelUI/browser/BrowserPanel.h"
#include "VantrelUI/browser/BrowserView.h"
#include "VantrelUI/browser/ListControlEx.h"
#include "VantrelUI/browser/ListForm.h"
#include "VantrelUI/browser/TreeControlEx.h"
#include "VantrelUI/browser/TreeForm.h"
#include "VantrelUI/controls/CheckBoxArray.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/Framework/FormRegistry.h"
#include "vgx/src/Lists/TreeControl.h"

#include <memory>
#include <string>
#include <vector>

namespace TreeListTesting {

// A view's tree and list sub-forms side by side.
const char* const Host = R"(
form 61020
size 500 320
background colour 0xFF262B31

control 20 SubForm class TreeSubFormCtrl
    rect 10 10 210 310
    class TreeForm
    form 7

control 21 SubForm class ListSubFormCtrl
    rect 220 10 470 310
    class ListForm
    form 8
)";

constexpr int32_t TreeHost = 20, ListHost = 21;

// What a view listening to a sub-form control hears; optionally it redraws
// the tree or list from inside the redraw notification.
struct ViewListener : public OV::VGX::ControlListener {
    bool OnControlMessage(int32_t id, int32_t message, void* record) override
    {
        heard.push_back({id, message, message == MessageCheckBoxClicked ? *static_cast<int32_t*>(record) : -1});
        if (message == MessageAboutToRedraw && redraw != nullptr)
            redraw->Invalidate(0);
        return false;
    }
    int32_t Count(int32_t message) const
    {
        int32_t n = 0;
        for (const Heard& h : heard)
            n += h.message == message ? 1 : 0;
        return n;
    }
    struct Heard {
        int32_t id, message, row;
    };
    std::vector<Heard> heard;
    OV::VGX::Control* redraw = nullptr;
};

} // namespace TreeListTesting

struct TreeListForms : public ControlsTesting::ControlsWindow {
    void SetUp() override
    {
        ControlsWindow::SetUp();
        Show(61020, TreeListTesting::Host);
        treeHost = Find<TreeSubFormCtrl>(TreeListTesting::TreeHost);
        listHost = Find<ListSubFormCtrl>(TreeListTesting::ListHost);
        ASSERT_NE(treeHost, nullptr);
        ASSERT_NE(listHost, nullptr);
        treeForm = treeHost->GetTypedForm();
        listForm = listHost->GetTypedForm();
        ASSERT_NE(treeForm, nullptr);
        ASSERT_NE(listForm, nullptr);
        tree = treeForm->GetTree();
        list = listForm->GetList();
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(treeForm->GetCheckColumn(), nullptr);
        ASSERT_NE(listForm->GetCheckColumn(), nullptr);
        treeHost->AddListener(&view);
        listHost->AddListener(&view);
    }
    // Three folders under the root, the second with two children, open or
    // closed.
    OV::VGX::TreeNode* FillTree(bool open)
    {
        OV::VGX::TreeNode* root = &tree->GetRoot();
        tree->AddNode(root, "Alpha", nullptr, false, nullptr);
        OV::VGX::TreeNode* beta = tree->AddNode(root, "Beta", nullptr, false, nullptr);
        tree->AddNode(root, "Gamma with a much longer name", nullptr, false, nullptr);
        tree->AddNode(beta, "Beta one", nullptr, false, nullptr);
        OV::VGX::TreeNode* two = tree->AddNode(beta, "Beta two", nullptr, false, nullptr);
        beta->expanded = open ? 1 : 0;
        return two;
    }
    void FillList(int32_t rows)
    {
        list->columns[0].width = 120;
        list->columns[0].title = "name";
        list->columns[1].width = 60;
        list->columns[1].title = "size";
        for (int32_t i = 0; i < rows; ++i) {
            int32_t row = list->AddRow();
            list->SetCellText(row, 0, ("file " + std::to_string(i)).c_str(), nullptr);
        }
    }
    // The content size of a scroll form: its own width and height.
    static OV::UIA::Size Content(const OV::VGX::Form* form) { return form->OV::VGX::Form::GetSize(); }

    TreeSubFormCtrl* treeHost = nullptr;
    ListSubFormCtrl* listHost = nullptr;
    TreeForm* treeForm = nullptr;
    ListForm* listForm = nullptr;
    TreeControlEx* tree = nullptr;
    ListControlEx* list = nullptr;
    TreeListTesting::ViewListener view;
};

// The forms show the part of their content the control covers, with the
// skinned bars of pictures 470 to 473; the column holds picture 581 and is
// hidden and disabled until a view shows it.
TEST_F(TreeListForms, TheFormsFillTheirControlsAndHideTheColumnUntilAsked)
{
    for (CheckColumnForm* form : {static_cast<CheckColumnForm*>(treeForm), static_cast<CheckColumnForm*>(listForm)}) {
        EXPECT_EQ(form->GetHostControl(), form == treeForm ? static_cast<OV::VGX::SubFormControl*>(treeHost)
                                                          : static_cast<OV::VGX::SubFormControl*>(listHost));
        const OV::UIA::Rect& rect = form->GetHostControl()->GetRect();
        EXPECT_EQ(form->GetSize(), (OV::UIA::Size{rect.Width(), rect.Height()}));
        const OV::VGX::ScrollView& bars = form->GetScrollView();
        EXPECT_EQ(bars.GetPart(OV::VGX::VerticalThumbPart).panel.GetPictureId(), 471);
        EXPECT_EQ(bars.GetPart(OV::VGX::VerticalTrackPart).panel.GetPictureId(), 470);
        EXPECT_EQ(bars.GetPart(OV::VGX::HorizontalThumbPart).panel.GetPictureId(), 473);
        EXPECT_EQ(bars.GetPart(OV::VGX::HorizontalTrackPart).panel.GetPictureId(), 472);
        EXPECT_TRUE(bars.IsVerticalBarShown());
        const CheckBoxArray* column = form->GetCheckColumn();
        EXPECT_EQ(column->GetPictureId(), 581);
        EXPECT_NE(column->GetPicture(), nullptr);
        EXPECT_FALSE(column->IsVisible());
        EXPECT_FALSE(column->IsEnabled());
    }
    EXPECT_EQ(tree->GetIconPictureId(), 218);
    EXPECT_EQ(tree->GetFontId(), 4);
    EXPECT_EQ(tree->selectionColour, 0xA0396269u);
    EXPECT_EQ(list->selectionMode, 2);
    EXPECT_FALSE(list->focusable);
    EXPECT_EQ(list->highlightColour, 0u);
}

// The tree and the list take their looks at construction from the text
// size preferred: the tree the icon strip of that size and font 4, the list
// rows and header in font 44 for large text (else 4), its row icons from the
// picture a view named last; both the browser's selection colour, no
// background, and the list a solid header.
TEST_F(TreeListForms, TheTreeAndListTakeTheLooksOfThePreferredTextSize)
{
    const int32_t storedSize = GetPreferences().fontSize.load();
    struct Case {
        int32_t fontSize, rowPicture;
        int32_t treeIcons, listFont;
    };
    for (const Case& c : {Case{0, 0, 218, 4}, Case{1, 661, 763, 44}, Case{2, 0, 763, 44}}) {
        GetPreferences().fontSize = c.fontSize;
        SetNextListRowPicture(c.rowPicture);
        const std::unique_ptr<TreeControlEx> madeTree(static_cast<TreeControlEx*>(TreeControlEx::Create()));
        const std::unique_ptr<ListControlEx> madeList(static_cast<ListControlEx*>(ListControlEx::Create()));
        EXPECT_EQ(madeTree->GetIconPictureId(), c.treeIcons) << c.fontSize;
        EXPECT_EQ(madeTree->GetFontId(), 4) << c.fontSize;
        EXPECT_EQ(madeTree->selectionColour, 0xA0396269u);
        EXPECT_EQ(madeTree->backgroundColour, 0u);
        EXPECT_EQ(madeList->rowItem.GetFontId(), c.listFont) << c.fontSize;
        EXPECT_EQ(madeList->headerItem.GetFontId(), c.listFont) << c.fontSize;
        EXPECT_EQ(madeList->iconPicture1Id, c.rowPicture) << c.fontSize;
        EXPECT_EQ(madeList->headerItem.GetMode(), OV::VGX::PanelColour);
        EXPECT_EQ(madeList->headerItem.GetColor(), 0xFF396269u);
        EXPECT_EQ(madeList->selectionColour, 0xA0396269u);
        EXPECT_TRUE(madeList->selectionBehindText);
        EXPECT_EQ(madeList->highlightColour, 0u);
        EXPECT_EQ(madeList->selectionMode, 2);
        EXPECT_FALSE(madeList->focusable);
    }
    SetNextListRowPicture(0);
    GetPreferences().fontSize = storedSize;
}

// Hidden, the column takes no room: the tree starts at the form's left
// edge and the list two pixels left of it. Shown, both start at the
// column's right edge; the column has a row per shown node (per list row)
// at the tree's (list's) row height, spans the tree's height, or starts
// below the list's header and ends with the list. The content is what the
// tree or list shows, the column's width added.
TEST_F(TreeListForms, TheTreeAndListStartAtTheColumnOnlyWhileItShows)
{
    FillTree(true);
    FillList(4);
    for (bool shown : {false, true, false}) {
        treeForm->SetCheckColumnShown(shown);
        listForm->SetCheckColumnShown(shown);
        const std::string what = shown ? "with the column" : "without the column";
        const CheckBoxArray* treeColumn = treeForm->GetCheckColumn();
        const CheckBoxArray* listColumn = listForm->GetCheckColumn();
        EXPECT_EQ(treeColumn->IsVisible(), shown) << what;
        EXPECT_EQ(treeColumn->IsEnabled(), shown) << what;
        const int32_t c = shown ? treeColumn->GetRect().right : 0;
        ASSERT_EQ(treeColumn->GetRect().right, 16);

        int32_t width = 0, height = 0;
        tree->GetScrollView().GetContentSize(width, height);
        ASSERT_EQ(height, 6 * tree->GetRowHeight()) << "the root and five nodes";
        EXPECT_EQ(Content(treeForm), (OV::UIA::Size{width + c, height})) << what;
        EXPECT_EQ(tree->GetRect(), (OV::UIA::Rect{c, -2, c + width + c + 10, height + 8})) << what;
        if (shown) {
            EXPECT_EQ(treeColumn->GetCount(), 6) << what;
            EXPECT_EQ(treeColumn->rowPitch, tree->GetRowHeight()) << what;
            EXPECT_EQ(treeColumn->GetRect(), (OV::UIA::Rect{0, 0, 16, tree->GetRect().Height()})) << what;
        }

        list->GetContentSize(width, height);
        const int32_t rowHeight = list->GetLineStep();
        ASSERT_EQ(height, 5 * rowHeight) << "the header and four rows";
        EXPECT_EQ(Content(listForm), (OV::UIA::Size{width + c, height})) << what;
        EXPECT_EQ(list->GetRect(), (OV::UIA::Rect{c - 2, -2, c + width + c + 8, height + 8})) << what;
        if (shown) {
            EXPECT_EQ(listColumn->GetCount(), 4) << what;
            EXPECT_EQ(listColumn->rowPitch, rowHeight) << what;
            EXPECT_EQ(listColumn->GetRect(), (OV::UIA::Rect{0, rowHeight, 16, list->GetRect().bottom})) << what;
        }
    }
}

// Every redraw of the tree or list tells the view once, through the
// sub-form control's id, after the form fitted its content; a redraw from
// inside that notification does not tell again. The list with a fixed
// content width is cut to it less 16 pixels.
TEST_F(TreeListForms, ARedrawTellsTheViewOnceEvenWhenTheViewRedrawsFromItsHandler)
{
    struct Case {
        const char* what;
        bool fromHandler;
    };
    for (const Case& c : {Case{"plain", false}, Case{"redrawn from the handler", true}}) {
        for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(tree), static_cast<OV::VGX::Control*>(list)}) {
            view.heard.clear();
            view.redraw = c.fromHandler ? control : nullptr;
            control->Invalidate(0);
            ASSERT_EQ(view.Count(MessageAboutToRedraw), 1) << c.what;
            EXPECT_EQ(view.heard[0].id, control == tree ? TreeListTesting::TreeHost : TreeListTesting::ListHost)
                << c.what;
        }
    }
    view.redraw = nullptr;
    // Nodes added and fitted: the notification came with the content grown.
    FillTree(false);
    tree->Invalidate(0);
    int32_t width = 0, height = 0;
    tree->GetScrollView().GetContentSize(width, height);
    EXPECT_EQ(Content(treeForm), (OV::UIA::Size{width, height}));

    FillList(3);
    listForm->fixedContentWidth = 300;
    list->Invalidate(0);
    list->GetContentSize(width, height);
    EXPECT_EQ(Content(listForm), (OV::UIA::Size{300 - 16, height}));
    EXPECT_EQ(list->GetRect().Width(), 300 - 16 + 10) << "laid out again for the content";
}

// A click on a box of the column reaches the view as 100202 with the row,
// under the sub-form control's id.
TEST_F(TreeListForms, AClickOnTheColumnReachesTheViewWithTheRow)
{
    FillTree(true);
    FillList(4);
    treeForm->SetCheckColumnShown(true);
    listForm->SetCheckColumnShown(true);
    for (CheckColumnForm* form : {static_cast<CheckColumnForm*>(treeForm), static_cast<CheckColumnForm*>(listForm)}) {
        CheckBoxArray* column = form->GetCheckColumn();
        const OV::UIA::Rect box = column->GetRowBox(2);
        view.heard.clear();
        OV::UIA::MouseButtonEvent press{box.left + 2, box.top + 2, 0, 1, 1};
        EXPECT_TRUE(column->OnEvent(OV::UIA::EventMouseButton, &press));
        ASSERT_EQ(view.Count(MessageCheckBoxClicked), 1);
        for (const auto& heard : view.heard)
            if (heard.message == MessageCheckBoxClicked) {
                EXPECT_EQ(heard.row, 2);
                EXPECT_EQ(heard.id, form == treeForm ? TreeListTesting::TreeHost : TreeListTesting::ListHost);
            }
    }
}

// Scrolling to a shown node centres its row in the part shown; a node in a
// closed branch changes only the fitted content, and no node nothing.
TEST_F(TreeListForms, ScrollToNodeCentresAShownNodeAndLeavesAHiddenOne)
{
    OV::VGX::TreeNode* root = &tree->GetRoot();
    for (int i = 0; i < 40; ++i)
        tree->AddNode(root, "folder " + std::to_string(100 + i), nullptr, false, nullptr);
    OV::VGX::TreeNode* last = root->children.back();
    OV::VGX::TreeNode* closed = tree->AddNode(root->children[30], "inside", nullptr, false, nullptr);
    treeForm->ScrollToNode(nullptr);
    const OV::VGX::ScrollView& view = treeForm->GetScrollView();
    EXPECT_EQ(view.GetScrollPosition().y, 0);

    treeForm->ScrollToNode(closed);
    EXPECT_EQ(view.GetScrollPosition().y, 0) << "a node in a closed branch";

    // The row's middle where the tree draws it, with and without its root
    // row: the tree's own hit test finds the node there.
    OV::VGX::TreeNode* middle = root->children[20];
    const int32_t rowHeight = tree->GetRowHeight();
    for (bool rootShown : {true, false}) {
        tree->showRoot = rootShown;
        treeForm->ScrollToNode(middle);
        int32_t offset = 0;
        ASSERT_TRUE(tree->GetNodeOffset(root, middle, offset));
        const int32_t rowMiddle =
            tree->GetScrollView().GetViewRect().top + offset - (rootShown ? 0 : rowHeight) + rowHeight / 2;
        const int32_t shownMiddle = -view.GetScrollPosition().y + view.GetViewRect().Height() / 2;
        EXPECT_LE(std::abs(rowMiddle - shownMiddle), 1)
            << "row middle " << rowMiddle << ", shown " << shownMiddle << ", root shown " << rootShown;
        bool onIcon = false;
        EXPECT_EQ(tree->HitTest(tree->GetRect().left + 40, shownMiddle, onIcon), middle) << "root shown " << rootShown;
    }
    tree->showRoot = true;

    treeForm->ScrollToNode(last);
    int32_t width = 0, height = 0;
    tree->GetScrollView().GetContentSize(width, height);
    EXPECT_EQ(view.GetScrollPosition().y, view.GetViewRect().Height() - height) << "held at the end";
}

// MakeRowVisible scrolls the least that shows the row under the header.
TEST_F(TreeListForms, MakeRowVisibleScrollsTheLeastThatShowsTheRow)
{
    FillList(60);
    list->Invalidate(0);
    const int32_t rowHeight = list->GetLineStep();
    OV::VGX::ScrollView& view = listForm->GetScrollView();
    const int32_t shown = view.GetViewRect().Height();
    const int32_t top0 = list->GetViewRect().top + rowHeight;
    struct Step {
        int32_t row;
        int32_t position;
    };
    const int32_t bottom40 = top0 + 41 * rowHeight;
    for (const Step& s : {Step{0, 0}, Step{5, 0}, Step{40, shown - bottom40}, Step{39, shown - bottom40},
                          Step{2, -(top0 + 2 * rowHeight)}, Step{-1, -(top0 + 2 * rowHeight)},
                          Step{60, -(top0 + 2 * rowHeight)}}) {
        listForm->MakeRowVisible(s.row);
        EXPECT_EQ(view.GetScrollPosition().y, s.position) << "row " << s.row;
    }
}

// Moving the control keeps the form's content size and gives the part it
// shows the new rectangle's size; without a form only the control moves.
TEST_F(TreeListForms, MovingTheSubFormControlKeepsTheContentAndSizesThePartShown)
{
    FillTree(true);
    FillList(8);
    tree->Invalidate(0);
    list->Invalidate(0);
    struct Move {
        OV::UIA::Rect rect;
    };
    for (OV::VGX::SubFormControl* host :
         {static_cast<OV::VGX::SubFormControl*>(treeHost), static_cast<OV::VGX::SubFormControl*>(listHost)}) {
        OV::VGX::Form* form = host->GetForm();
        for (const Move& m : {Move{{30, 40, 130, 90}}, Move{{5, 5, 400, 305}}, Move{{5, 5, 400, 305}}}) {
            const OV::UIA::Size content = Content(form);
            host->SetRect(m.rect);
            EXPECT_EQ(host->GetRect(), m.rect);
            EXPECT_EQ(form->GetSize(), (OV::UIA::Size{m.rect.Width(), m.rect.Height()}));
            EXPECT_EQ(Content(form), content);
        }
    }
    for (OV::VGX::Control* bare : {TreeSubFormCtrl::Create(), ListSubFormCtrl::Create()}) {
        std::unique_ptr<OV::VGX::Control> owned(bare);
        owned->SetRect({3, 4, 50, 60});
        EXPECT_EQ(owned->GetRect(), (OV::UIA::Rect{3, 4, 50, 60}));
        auto* typed = dynamic_cast<OV::VGX::SubFormControl*>(owned.get());
        EXPECT_EQ(typed->GetForm(), nullptr);
        // Forwarding a size to no form does nothing.
        OV::UIA::Size size{10, 10};
        if (auto* t = dynamic_cast<TreeSubFormCtrl*>(owned.get()))
            t->ForwardToForm(&size);
    }
    OV::UIA::Size size{90, 70};
    treeHost->ForwardToForm(&size);
    EXPECT_EQ(treeForm->GetSize(), size);
    treeHost->ForwardToForm(nullptr);
    EXPECT_EQ(treeForm->GetSize(), size);
}

// The tree and the list store only the common control record in a form
// resource: what follows it is left for the next record, and reading it
// back restores rectangle, transparency, anchor and layer alone.
TEST_F(TreeListForms, TheTreeAndListKeepOnlyTheCommonControlRecord)
{
    for (OV::VGX::Control* (*create)() : {&TreeControlEx::Create, &ListControlEx::Create}) {
        std::unique_ptr<OV::VGX::Control> control(create());
        control->SetRect({4, 5, 104, 205});
        control->transparent = false;
        control->anchor = 0x12;
        control->SetLayer(6);
        OV::VGX::Control plain;
        plain.SetRect({4, 5, 104, 205});
        plain.transparent = false;
        plain.anchor = 0x12;
        plain.SetLayer(6);
        const std::string written =
            RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return control->Write(writer); });
        EXPECT_EQ(written, RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return plain.Write(writer); }));
        EXPECT_EQ(written.size(), 29u);

        std::unique_ptr<OV::VGX::Control> read(create());
        const RecordTesting::ReadOutcome outcome = RecordTesting::ReadFrom(
            written + std::string(12, '\x7f'), [&](OV::GP::BinaryReader& reader) { return read->Read(reader); });
        EXPECT_TRUE(outcome.result);
        EXPECT_EQ(outcome.position, 29);
        EXPECT_EQ(read->GetRect(), (OV::UIA::Rect{4, 5, 104, 205}));
        EXPECT_FALSE(read->transparent);
        EXPECT_EQ(read->anchor, 0x12u);
        EXPECT_EQ(read->GetLayer(), 6u);
    }
    // Form 7 written back holds the records the module has. (Form 8's
    // library list takes the size of the form it shows.)
    std::unique_ptr<OV::VGX::Form> form = Load(OV::VGX::CreateFormByClassName("TreeForm"), TreeFormId);
    EXPECT_EQ(Written(*form), ModuleFormRecord(TreeFormId));
}

// Each class deleted through its widget-library base frees what it holds
// once: the sanitizer would report a double free or a leak. (The browser's
// views, made by their hosts, go when the panel goes: the panel's tests.)
TEST_F(TreeListForms, EveryClassDeletedThroughItsBaseFreesItselfOnce)
{
    for (OV::VGX::Control* control : {TreeControlEx::Create(), ListControlEx::Create(), TreeSubFormCtrl::Create(),
                                      ListSubFormCtrl::Create(), CheckBoxArray::Create(),
                                      BrowserViewSubFormControl::Create()})
        delete control;
    OV::VGX::Form* panel = new BrowserPanel;
    delete panel;
    for (const char* name : {"TreeForm", "ListForm"}) {
        OV::VGX::Form* form = OV::VGX::CreateFormByClassName(name);
        ASSERT_NE(dynamic_cast<CheckColumnForm*>(form), nullptr) << name;
        delete form;
    }
    // Loaded, with their controls and the library list they embed.
    for (int32_t id : {TreeFormId, ListFormId}) {
        std::unique_ptr<OV::VGX::Form> form = Load(OV::VGX::CreateFormByClassName(id == 7 ? "TreeForm" : "ListForm"), id);
        EXPECT_NE(form->FindControl(1), nullptr);
    }
    OV::VGX::ScrollForm* scroll = new ListForm;
    delete scroll;
}
