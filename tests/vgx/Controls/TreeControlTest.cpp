// The tree view: sorted and placed insertion, rows with and without the
// root's own, label rectangles, what a row draws (icons, "+" marks,
// selection, marks, drop target), hit tests with the icon trim, clicks
// that select, toggle and expand, the drag it arms and the drags it takes
// with their auto-scroll, and its records of versions 1 to 4. Events reach
// it through a form manager and its form, as in a window.
#include "gp/src/Screen/RectNodePool.h"
#include "platform/window/HeadlessConnection.h"
#include "tests/vgx/Controls/WidgetForms.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/RecordBytes.h"
#include "uia/src/windows/DragDrop.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Lists/TreeControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using OV::UIA::Rect;
using OV::VGX::TreeControl;
using OV::VGX::TreeNode;
using OV::VGX::TreeNotification;
using RecordTesting::Bytes;

namespace TreeTesting {

// The form sources further down spell 732 and 31 out as text and pass them to the compiler helper,
// so a change here has to be made there too. Font 31 is defined over the picture Strip; trees name
// the font, not the strip.
constexpr int32_t FontId = 31, Strip = 731, Icons = 732;
// The icon is taller than the glyph on purpose: the icon decides the row height, and a label's
// offset of (12 - 9) / 2 = 1 pixel shows up in the expected pixels.
constexpr int32_t GlyphWidth = 6, GlyphHeight = 9, IconSide = 12;
// Two different opaque colours, so that one pixel tells whether the tree painted its own
// background or left the form's showing. The form source of WindowedTree repeats both as literals.
constexpr uint32_t FormColour = 0xFF000080, TreeColour = 0xFF202020;
// The tree's rectangle, and its view inside the content insets of 3.
constexpr Rect Area{10, 20, 210, 220};
// Area less 3 on each side: 10 + 3 = 13, 20 + 3 = 23, 220 - 3 = 217. The view is therefore 194
// pixels high, room for 14 whole rows of 13, and its right edge, written out where it is needed,
// is 207.
constexpr int32_t ViewLeft = 13, ViewTop = 23, ViewBottom = 217;
// max(glyph height, icon height) + row gap 1.
constexpr int32_t Row = IconSide + 1;

// Glyphs of six columns: the left three in 0xFF000000 | code, the right
// three transparent, so that what lies beneath a label shows between its
// letters.
LookTesting::PictureMaking HalfGlyphStrip()
{
    // Since the colour carries the character code, a single pixel test names the letter drawn: the
    // left columns of 'A' (65) are 0xFF000041.
    LookTesting::PictureMaking making;
    making.draw = [](OV::UIA::Image& strip) {
        // One cell for each of the 256 codes, and one row more than the glyph is high: row 0 holds
        // a red pixel at the first column of each cell, and the glyph itself starts at row 1.
        strip.Resize(256 * GlyphWidth, GlyphHeight + 1, true);
        for (int c = 0; c < 256; ++c)
            for (int32_t i = 0; i < GlyphWidth; ++i) {
                strip.PixelAt(c * GlyphWidth + i, 0) = i == 0 ? 0xFFFF0000u : 0u;
                for (int32_t y = 1; y <= GlyphHeight; ++y)
                    strip.PixelAt(c * GlyphWidth + i, y) = i < 3 ? 0xFF000000u | uint32_t(c) : 0u;
            }
    };
    // The right halves of the glyphs are transparent, so the picture has to be declared with
    // alpha; tests that look at column 4 of a letter rely on seeing the background or a tint
    // there.
    making.hasAlpha = true;
    return making;
}

// Four stacked icon frames, frame f in 0xFF00A000 + f.
uint32_t IconPixel(int32_t, int32_t y) { return 0xFF00A000u + uint32_t(y / IconSide); }

// A notification kept by value. The tree's record, its event and its nodes may be gone by the time
// a test compares, so the node is reduced to its name ("-" for none) and the event to whether
// there was one.
struct Heard {
    int32_t message;
    int32_t code;
    int32_t x, y;
    std::string node;
    bool withEvent;
    bool operator==(const Heard&) const = default;
};

// Lets gtest print a failed comparison readably, as 100106{1000,event,40,40,Alpha} instead of raw
// bytes. It has to stay in the namespace of Heard to be found.
std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << h.message << "{" << h.code << (h.withEvent ? ",event," : ",null,") << h.x << "," << h.y << ","
               << h.node << "}";
}

// Writes down each message and gives the same answer to all of them. The answer matters for drags,
// where it decides whether the node under the mouse becomes the drop target; the expected clicks
// below hold with the default false.
struct Listener : OV::VGX::ControlListener {
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        // The record arrives untyped and the cast is unchecked, so this listener may be added to
        // tree controls only.
        const auto* note = static_cast<const TreeNotification*>(record);
        heard.push_back({message, note->code, note->x, note->y, note->node != nullptr ? note->node->name : "-",
                         note->event != nullptr});
        return answer;
    }
    std::vector<Heard> heard;
    bool answer = false;
};

// The bytes that stand before the tree's own part in a record. Only the rectangle varies; the
// other values are fixed, and since the record test also compares what Write produces, they must
// match both what is read and what is written.
std::string ControlPart(Rect rect)
{
    return Bytes().U32(6).I32(rect.left).I32(rect.top).I32(rect.right).I32(rect.bottom).U8(1).U32(0).U32(3).data;
}

// The tree part after the version word, as far as version 2 has it.
std::string SecondPart()
{
    // In order: multipleSelection, row gap, icon gap, indent, icon picture, background, thumb,
    // selection and mark colour. That is one byte and eight words, 33 bytes. The values differ
    // from the constructor's defaults, so a field that was skipped in reading is noticed. The cut
    // record below counts on this layout.
    return Bytes()
        .U8(1)
        .I32(2)
        .I32(5)
        .I32(7)
        .U32(Icons)
        .U32(0xFF102030)
        .U32(0xFF445566)
        .U32(0x40FFFFFF)
        .U32(0x40800000)
        .data;
}

// The colour a fill of colour leaves over a pixel of under.
uint32_t Over(uint32_t under, uint32_t colour)
{
    // Blends with the library's own FillRect on a single pixel, so the expected colours round
    // exactly as the painted ones do and no blending formula is repeated here.
    OV::UIA::Image pixel;
    pixel.Resize(1, 1, true);
    pixel.PixelAt(0, 0) = under;
    pixel.FillRect(0, 0, 1, 1, colour);
    return pixel.PixelAt(0, 0);
}

// The first node of the name, depth first.
TreeNode* Find(TreeControl* in, const std::string& name, TreeNode* from = nullptr)
{
    // Without a start the search begins at the root and includes it, so "<root>" can be found too.
    // The comparison is exact in case and uses the name, not the label, and collapsed children are
    // searched like others. The result is null if no node matches.
    TreeNode* node = from != nullptr ? from : &in->GetRoot();
    if (node->name == name)
        return node;
    for (TreeNode* child : node->children)
        if (TreeNode* found = Find(in, name, child))
            return found;
    return nullptr;
}

// The fixture chains a host, one form and, through Add, a tree. Mouse and drag events enter at the
// host and travel down; ticks and painting enter at the form.
struct Trees : public ::testing::Test {
    void SetUp() override
    {
        // Painting needs regions, so they are set up before anything else and given back last in
        // TearDown. A failure here keeps the test body from running.
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        resources.Pictures().Define(Strip, HalfGlyphStrip());
        resources.Fonts().Define(FontId, Strip);
        // A picture 12 wide and 48 high, cut into four frames of 12 by the frame count below.
        // IconPixel gives rows 12 to 23 the colour 0xFF00A001, so a pixel tells which frame was
        // drawn.
        LookTesting::PictureMaking icons = LookTesting::Drawn(IconSide, IconSide * 4, IconPixel);
        icons.frames = 4;
        resources.Pictures().Define(Icons, icons);
        host = std::make_unique<FormTesting::Host>();
        // Set before the form is added, so that a tree put on the form finds its font and icons.
        host->container = &resources;
        form = std::make_unique<OV::VGX::Form>();
        form->SetSize({300, 300});
        form->SetBackgroundColor(FormColour);
        form->Realize();
        // The form lies at 0, 0 of the host, so a position means the same to the host, the form
        // and the tree's HitTest, and the tests use one set of numbers for all three.
        host->AddForm(form.get(), 0, 0, 300, 300, true);
    }
    void TearDown() override
    {
        host->RemoveAllForms();
        // The form goes while the listener still exists. Left to the members' own destruction the
        // listener, declared last, would go first, with trees still pointing at it.
        form.reset();
        host.reset();
        OV::GP::ExitRegions();
    }
    // A tree over the form: root > Alpha (a1, a2), beta, gamma, with the
    // test's font and icons.
    TreeControl* Add(bool withIcons = true)
    {
        // The form takes the tree over in AddControl, so tests do not delete it themselves; they
        // call DeleteControl when they want it gone early.
        auto* made = new TreeControl;
        made->SetRect(Area);
        made->SetFont(FontId);
        if (withIcons)
            made->SetIconPicture(Icons);
        made->AddListener(&listener);
        form->AddControl(made);
        // The names are added out of order with sorting on and end up as Alpha, beta, gamma. The
        // two children below are unsorted with no place given, so they are appended as a1, a2. All
        // nodes start collapsed.
        TreeNode& root = made->GetRoot();
        for (const char* name : {"beta", "Alpha", "gamma"})
            made->AddNode(&root, name, nullptr, true, nullptr);
        TreeNode* alpha = Find(made, "Alpha");
        made->AddNode(alpha, "a1", nullptr, false, nullptr);
        made->AddNode(alpha, "a2", nullptr, false, nullptr);
        // Nodes and public fields are changed directly in these tests. Invalidate follows before
        // the content size is read or the tree painted, so that the layout fits the new state.
        made->Invalidate(0);
        return made;
    }
    // Sends one button event through the host and returns whether anything took it. The actions
    // are 1 for a press, 2 for a release and 3 for a double click; the default is the left button
    // without modifiers.
    bool Button(int32_t x, int32_t y, int32_t action, uint32_t modifiers = 0, int32_t button = 1)
    {
        OV::UIA::MouseButtonEvent event{x, y, modifiers, button, action};
        return host->HandleEvent(OV::UIA::EventMouseButton, &event);
    }
    bool Move(int32_t x, int32_t y)
    {
        OV::UIA::MouseMoveEvent event{x, y, 0};
        return host->HandleEvent(OV::UIA::EventMouseMove, &event);
    }
    // Goes straight to the form rather than through the host, so a test decides exactly how many
    // ticks the tree sees.
    void Tick() { form->OnEvent(OV::UIA::EventTimerTick, nullptr); }
    // The region covers the whole form, so the image is complete whatever was marked dirty before,
    // and its coordinates are the form's.
    void Paint(OV::UIA::Image& image)
    {
        image.Resize(300, 300, true);
        OV::GP::Region all;
        all.SetRect(0, 0, 300, 300);
        form->PaintControls(image, all);
    }
    // Direct children only, in their stored order; grandchildren such as "deep" do not show up in
    // the lists compared.
    std::vector<std::string> Names(const TreeNode& node)
    {
        std::vector<std::string> names;
        for (const TreeNode* child : node.children)
            names.push_back(child->name);
        return names;
    }

    // Declared first and so destroyed last: the libraries outlive the host and the form that use
    // them.
    LookTesting::MemoryResources resources;
    std::unique_ptr<FormTesting::Host> host;
    std::unique_ptr<OV::VGX::Form> form;
    Listener listener;
};

TEST_F(Trees, SortedNodesGoInOrderOfTheirNamesAndOthersWhereTheyAreAsked)
{
    // A tree on its own, with no form, font or picture: sorting and placing nodes depend on the
    // names and the node lists alone.
    TreeControl tree;
    TreeNode& root = tree.GetRoot();
    EXPECT_EQ(root.name, "<root>");
    EXPECT_TRUE(root.expanded);
    for (const char* name : {"beta", "Alpha", "gamma"})
        tree.AddNode(&root, name, nullptr, true, nullptr);
    EXPECT_EQ(Names(root), (std::vector<std::string>{"Alpha", "beta", "gamma"}));

    // One insertion under the root. The field before names the node to insert in front of, null
    // for none, and order is the root's whole child list afterwards.
    struct Case {
        const char* what;
        std::string name;
        bool sorted;
        const char* before;
        std::vector<std::string> order;
    };
    // The order ignores case. By character codes 'C' (67) would come before 'b' (98) and "Charlie"
    // would land in front of "beta"; here it belongs after it. Likewise "alp" is a shortened
    // "Alpha" and goes first, although 'a' is greater than 'A'.
    const Case cases[] = {
        {"a prefix is smaller", "alp", true, nullptr, {"alp", "Alpha", "beta", "gamma"}},
        {"between two", "Charlie", true, nullptr, {"Alpha", "beta", "Charlie", "gamma"}},
        {"past the last", "zulu", true, nullptr, {"Alpha", "beta", "gamma", "zulu"}},
        {"an equal name after its equal, not at the end", "BETA", true, nullptr,
         {"Alpha", "beta", "BETA", "gamma"}},
        {"unsorted, before the parent: first", "omega", false, "<root>", {"omega", "Alpha", "beta", "gamma"}},
        {"unsorted, before a child", "omega", false, "gamma", {"Alpha", "beta", "omega", "gamma"}},
        {"unsorted, no place given: last", "omega", false, nullptr, {"Alpha", "beta", "gamma", "omega"}},
        {"unsorted, before a node of elsewhere: last", "omega", false, "deep", {"Alpha", "beta", "gamma", "omega"}},
    };
    // A child of Alpha, hence at depth 2. It serves as a valid node that is not among the root's
    // children, which AddNode answers by appending.
    TreeNode* deep = tree.AddNode(root.children[0], "deep", nullptr, false, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeNode* before = c.before == nullptr ? nullptr : std::string(c.before) == "deep" ? deep
                                                       : Find(&tree, c.before);
        // Only the address is compared, to see that the pointer is handed through unchanged. The
        // node is deleted before this variable goes out of scope.
        int user = 0;
        TreeNode* node = tree.AddNode(&root, c.name, &user, c.sorted, before);
        EXPECT_EQ(Names(root), c.order);
        EXPECT_EQ(node->parent, &root);
        EXPECT_EQ(node->depth, 1);
        EXPECT_EQ(node->userData, &user);
        EXPECT_EQ(node->iconFrame, -1);
        EXPECT_EQ(node->openIconFrame, -1);
        EXPECT_FALSE(node->expanded || node->selected || node->marked || node->openWhileSelected);
        // Taken out by hand so that the next case starts from the same three names again. The
        // pointer leaves the list before the node is deleted, or the root would keep a dangling
        // child. Nothing else refers to the node, as the tree has had no click or drag.
        root.children.erase(std::find(root.children.begin(), root.children.end(), node));
        delete node;
    }
    EXPECT_EQ(deep->depth, 2);
}

TEST_F(Trees, RowsCountTheRootOnlyWhenShownYetLabelRectanglesAlwaysCountItsRow)
{
    TreeControl* tree = Add();
    TreeNode& root = tree->GetRoot();
    TreeNode* alpha = Find(tree, "Alpha");
    TreeNode* gamma = Find(tree, "gamma");
    TreeNode* a2 = Find(tree, "a2");
    // max(9, 12) + 1 = 13: the icon's height wins over the glyph's.
    EXPECT_EQ(tree->GetRowHeight(), Row);
    EXPECT_EQ(tree->GetScrollView().GetViewRect(), (Rect{ViewLeft, ViewTop, 207, ViewBottom}));

    // One combination of the three settings that decide which nodes have rows, with the rows
    // counted, the place of gamma's rectangle and whether a2 has one at all.
    struct Case {
        const char* what;
        bool showRoot, alphaExpanded, always;
        int32_t rows;
        // The row gamma's label rectangle starts on (its top less the gap),
        // counted from the root's row.
        int32_t gammaRow;
        bool a2Reachable;
    };
    // With Alpha collapsed and the root shown the rows are root, Alpha, beta, gamma: 4, with gamma
    // on row 3. Hiding the root leaves 3 rows, yet gamma's rectangle still starts on row 3. A
    // caller that turns these rectangles into view positions must allow for that extra row.
    const Case cases[] = {
        {"root shown, Alpha collapsed", true, false, false, 4, 3, false},
        {"root shown, Alpha expanded", true, true, false, 6, 5, true},
        {"root hidden, Alpha expanded", false, true, false, 5, 5, true},
        {"root hidden, Alpha collapsed", false, false, false, 3, 3, false},
        {"always expanded", false, false, true, 5, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets all three fields, so none depends on what the one before it left behind.
        tree->showRoot = c.showRoot;
        alpha->expanded = c.alphaExpanded;
        tree->alwaysExpanded = c.always;
        tree->Invalidate(0);
        EXPECT_EQ(tree->CountVisibleNodes(&root), c.rows);
        int32_t width = 0, height = 0;
        tree->GetScrollView().GetContentSize(width, height);
        EXPECT_EQ(height, c.rows * Row);
        // "<root>" at depth 0, or "a1" at depth 2, is the widest label.
        int32_t widest = c.alphaExpanded || c.always ? 2 * GlyphWidth + 2 * 4 : 6 * GlyphWidth;
        // 36 + 3 + 12 = 51 in all cases. "a1" needs just 12 + 8 = 20, and Alpha and gamma need 30
        // + 4 = 34, so "<root>" with 36 stays the widest. It counts even while the root is hidden.
        EXPECT_EQ(width, std::max(widest, 6 * GlyphWidth) + 3 + IconSide);
        Rect label = tree->GetNodeRect(gamma);
        int32_t top = c.gammaRow * Row;
        // The rectangle covers the label without icon or gap, relative to the content and not to
        // the form, so ViewLeft and ViewTop are absent. For gamma on row 3: left 4 + 3 + 12 = 19,
        // right 19 + 30 = 49, top 39 + 1 = 40, bottom 52.
        EXPECT_EQ(label, (Rect{4 + 3 + IconSide, top + 1, 4 + 3 + IconSide + 5 * GlyphWidth, top + Row}));
        // A node below a collapsed parent has no row and answers with an empty rectangle, so
        // callers have to test for that before using it.
        EXPECT_EQ(tree->GetNodeRect(a2).IsEmpty(), !c.a2Reachable);
        if (c.a2Reachable) {
            EXPECT_EQ(tree->GetNodeRect(a2).left, 8 + 3 + IconSide);
        }
        bool onIcon = true;
        // The first row of the view is the root's, or its first child's.
        EXPECT_EQ(tree->HitTest(ViewLeft + 20, ViewTop + 2, onIcon), c.showRoot ? &root : alpha);
    }
    // The last case left the root hidden, and its rectangle is given all the same: from 12 + 3 =
    // 15 to 15 + 36 = 51.
    EXPECT_EQ(tree->GetNodeRect(&root), (Rect{3 + IconSide, 1, 3 + IconSide + 6 * GlyphWidth, Row}));

    // The scroll position moves the rectangles; a tree without picture
    // measures 10-pixel icon cells and without font 10-pixel rows.
    tree->showRoot = true;
    // The content has to be higher than the view before it can scroll. alwaysExpanded is still on,
    // so there are 6 + 20 = 26 rows, 338 pixels against a view of 194, and a position of -30 is
    // within reach.
    for (int i = 0; i < 20; ++i)
        tree->AddNode(&root, "n" + std::to_string(i), nullptr, false, nullptr);
    tree->Invalidate(0);
    tree->GetScrollView().SetScrollPosition(0, -30);
    // 5 * 13 + 1 - 30 = 36: scroll positions are zero or negative and are simply added to the
    // content's coordinates.
    EXPECT_EQ(tree->GetNodeRect(gamma).top, 5 * Row + 1 - 30);
    TreeControl bare;
    EXPECT_EQ(bare.GetRowHeight(), 11);
    EXPECT_EQ(bare.GetIconWidth(), 10);
    // Without a font no label can be measured, so the width is 0, not even the icon cell being
    // counted.
    EXPECT_EQ(bare.GetContentWidth(&bare.GetRoot()), 0);
}

TEST_F(Trees, RowsDrawIconsPlusMarksLabelsSelectionMarksAndTheDropTarget)
{
    TreeControl* tree = Add();
    tree->backgroundColour = TreeColour;
    // The pixels between letters are compared with a single tint over the background, so the
    // font's own highlight background is set to 0 here.
    tree->GetFont()->SetHighlightBackgroundColour(0);
    TreeNode* alpha = Find(tree, "Alpha");
    TreeNode* beta = Find(tree, "beta");
    TreeNode* gamma = Find(tree, "gamma");
    // The frames cover each way to choose an icon: Alpha is expanded with children, beta is
    // expanded without any, gamma is collapsed, and the root, a1 and a2 keep frame -1 and get the
    // "+".
    alpha->iconFrame = 0;
    alpha->openIconFrame = 1;
    alpha->expanded = 1;
    beta->iconFrame = 2;
    beta->openIconFrame = 3;
    beta->expanded = 1;
    Find(tree, "a1")->selected = 1;
    Find(tree, "a2")->marked = 1;
    gamma->iconFrame = 2;
    tree->Invalidate(0);
    // Rows from the view's top: <root>, Alpha, a1, a2, beta, gamma; a row's
    // label starts one pixel down ((12 - 9) / 2) after its icon and gap.
    auto rowTop = [](int row) { return ViewTop + row * Row; };
    auto labelX = [](int depth) { return ViewLeft + 4 * depth + IconSide + 3; };

    OV::UIA::Image image;
    Paint(image);
    // The corner lies inside the tree's rectangle but outside its view, so the insets are filled
    // as well.
    EXPECT_EQ(image.PixelAt(Area.left, Area.top), TreeColour) << "the background fills the rectangle";
    // The root's icon frame is -1: a "+" centred in the 12-pixel cell.
    EXPECT_EQ(image.PixelAt(ViewLeft + 3, rowTop(0) + 1), 0xFF000000u | '+');
    // The glyph starts (12 - 6) / 2 = 3 columns and (12 - 9) / 2 = 1 row into the cell, so the
    // column to its left and the row above it still show the background.
    EXPECT_EQ(image.PixelAt(ViewLeft + 2, rowTop(0) + 1), TreeColour);
    EXPECT_EQ(image.PixelAt(ViewLeft + 3, rowTop(0)), TreeColour);
    EXPECT_EQ(image.PixelAt(labelX(0), rowTop(0) + 1), 0xFF000000u | '<');
    // Expanded with children: the open frame; expanded without: the icon.
    EXPECT_EQ(image.PixelAt(ViewLeft + 4, rowTop(1)), 0xFF00A001u) << "Alpha open";
    EXPECT_EQ(image.PixelAt(ViewLeft + 4, rowTop(4)), 0xFF00A002u) << "beta expanded, but a leaf";
    EXPECT_EQ(image.PixelAt(labelX(1), rowTop(1) + 1), 0xFF000000u | 'A');
    // Column 4 of a letter is in its transparent half, so this pixel shows whatever lies under the
    // label: nothing here, a tint for the selected and marked rows below.
    EXPECT_EQ(image.PixelAt(labelX(1) + 4, rowTop(1) + 1), TreeColour) << "between letters";
    // a1 selected: its box in the selection colour, a2 marked: the mark
    // colour, both with the letters over it.
    EXPECT_EQ(image.PixelAt(labelX(2) + 4, rowTop(2) + 1), Over(TreeColour, 0x80FFFFFF));
    // The letter keeps its pure colour, so the selection box is painted before the text. The drop
    // target's tint further down goes on after it.
    EXPECT_EQ(image.PixelAt(labelX(2), rowTop(2) + 1), 0xFF000000u | 'a');
    EXPECT_EQ(image.PixelAt(labelX(2) + 4, rowTop(3) + 1), Over(TreeColour, 0x80800000));
    // Two letters of six columns end at column 12, and the first pixel past them is untouched.
    EXPECT_EQ(image.PixelAt(labelX(2) + 2 * GlyphWidth, rowTop(2) + 1), TreeColour) << "the box ends with the text";

    // The drop target is tinted over its label.
    OV::UIA::DragEvent drag{};
    // A drop target needs both: the tree must accept drops and a listener must say yes to the
    // node.
    tree->acceptDrops = true;
    listener.answer = true;
    drag.x = labelX(1) + 2;
    drag.y = rowTop(5) + 3;
    // Given to the tree directly; this part is about the painting, and the way through the host is
    // covered by the drag test.
    tree->OnEvent(OV::UIA::EventDragOver, &drag);
    ASSERT_EQ(tree->GetDropTarget(), gamma);
    Paint(image);
    // The letter itself is tinted, not just the space around it, unlike with selection and mark.
    EXPECT_EQ(image.PixelAt(labelX(1), rowTop(5) + 1), Over(0xFF000000u | 'g', 0x80FF0000));
    EXPECT_EQ(image.PixelAt(labelX(1) + 4, rowTop(5) + 1), Over(TreeColour, 0x80FF0000));

    // Without a picture, 10-pixel cells: the "+" is centred in them only
    // sideways, the font being taller than the cell.
    form->DeleteControl(tree->GetId());
    tree = Add(false);
    Paint(image);
    EXPECT_EQ(tree->GetRowHeight(), 11);
    // (10 - 6) / 2 = 2 columns in, while (10 - 9) / 2 is 0 in whole numbers, so the mark starts on
    // the row's first line.
    EXPECT_EQ(image.PixelAt(ViewLeft + 2, ViewTop), 0xFF000000u | '+');
    EXPECT_EQ(image.PixelAt(ViewLeft + 1, ViewTop), FormColour) << "a tree built in code paints no background";
    // The label follows the 10-pixel cell and the gap of 3, so it starts at 13 instead of 15.
    EXPECT_EQ(image.PixelAt(ViewLeft + 13, ViewTop), 0xFF000000u | '<');
    EXPECT_TRUE(tree->IsTransparent());
}

TEST_F(Trees, HitsCoverIconAndLabelAndTheTrimTakesTheIconsRightEnd)
{
    TreeControl* tree = Add();
    TreeNode* alpha = Find(tree, "Alpha");
    // Alpha's row: y 36 to 48, x from 17; icon 17..28, gap to 31, "Alpha"
    // 32..61.
    struct Case {
        int32_t trim, x, y;
        const char* node;
        bool onIcon;
    };
    // With a trim of 4 the icon part ends at 27 instead of 31. Pixels 28 to 31 still hit Alpha,
    // but count as its label. The misses are one pixel past the label, one before the icon, above
    // the view (22), below the last row (23 + 4 * 13 = 75) and right of the view (208).
    const Case cases[] = {
        {0, 17, 36, "Alpha", true},   {0, 31, 48, "Alpha", true},   {0, 32, 40, "Alpha", false},
        {0, 61, 40, "Alpha", false},  {0, 62, 40, nullptr, false},  {0, 16, 40, nullptr, false},
        {0, 17, 49, "beta", true},    {4, 27, 40, "Alpha", true},   {4, 28, 40, "Alpha", false},
        {4, 31, 40, "Alpha", false},  {0, 13, 22, nullptr, false},  {0, 20, 150, nullptr, false},
        {0, 208, 30, nullptr, false}, {0, 13, 23, "<root>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " trim " + std::to_string(c.trim));
        tree->iconHitTrim = c.trim;
        // Starts as the opposite of what is expected, so a HitTest that forgot to write the flag
        // would fail. A miss has to set it to false as well.
        bool onIcon = !c.onIcon;
        TreeNode* hit = tree->HitTest(c.x, c.y, onIcon);
        EXPECT_EQ(hit != nullptr ? hit->name : "-", c.node != nullptr ? c.node : "-");
        EXPECT_EQ(onIcon, c.onIcon);
    }
    EXPECT_NE(alpha, nullptr);
}

TEST_F(Trees, ClicksSelectToggleAndExpandAndTellTheListeners)
{
    TreeControl* tree = Add();
    TreeNode* alpha = Find(tree, "Alpha");
    TreeNode* beta = Find(tree, "beta");
    // Rows: <root> 23, Alpha 36, beta 49, gamma 62; labels of depth 1 from
    // x 32, icons from 17.
    const int32_t Label = 40, Icon = 20;
    auto rowY = [](int row) { return ViewTop + row * Row + 4; };
    constexpr int32_t Press = 1, Release = 2, Double = 3;
    constexpr uint32_t Shift = OV::UIA::ModifierShift;
    // One event and the whole state after it: what was told, what is selected and which node is
    // current. Selected and current are separate: a node can be current without being selected.
    struct Step {
        const char* what;
        int32_t x, y, action;
        uint32_t modifiers;
        bool multiple;
        bool handled;
        std::vector<Heard> heard;
        std::vector<std::string> selected;
        std::string current;
    };
    // Told first for each button event in the table, whatever was hit and even if nothing was,
    // before the tree acts on it.
    auto button = [](int32_t x, int32_t y, const char* node) {
        return Heard{100101, 1000, x, y, node, true};
    };
    // A change the user made to the node clicked: it carries the event, its position and the code
    // 1000.
    auto with = [](int32_t message, int32_t x, int32_t y, const char* node) {
        return Heard{message, 1000, x, y, node, true};
    };
    // The notice for a node deselected because another one was clicked. It has no event, and its
    // code and position are 0, which sets it apart from a node deselected by Shift and click.
    auto cleared = [](const char* node) { return Heard{100107, 0, 0, 0, node, false}; };
    // The steps form one sequence, each starting from the state the last one left, so they cannot
    // be reordered or removed singly. For example, taking gamma away with Shift leaves Alpha
    // selected but makes gamma current, and the icon clicks after that change neither.
    const Step steps[] = {
        {"a press on a label selects", Label, rowY(1), Press, 0, false, true,
         {button(Label, rowY(1), "Alpha"), with(100106, Label, rowY(1), "Alpha")}, {"Alpha"}, "Alpha"},
        {"its release is left alone", Label, rowY(1), Release, 0, false, false,
         {button(Label, rowY(1), "Alpha")}, {"Alpha"}, "Alpha"},
        {"pressing it again changes nothing", Label, rowY(1), Press, 0, false, true,
         {button(Label, rowY(1), "Alpha")}, {"Alpha"}, "Alpha"},
        {"another node: the first is cleared", Label, rowY(2), Press, 0, false, true,
         {button(Label, rowY(2), "beta"), cleared("Alpha"), with(100106, Label, rowY(2), "beta")}, {"beta"}, "beta"},
        {"Shift without multiple selection is a plain click", Label, rowY(3), Press, Shift, false, true,
         {button(Label, rowY(3), "gamma"), cleared("beta"), with(100106, Label, rowY(3), "gamma")}, {"gamma"},
         "gamma"},
        {"Shift with multiple selection adds", Label, rowY(1), Press, Shift, true, true,
         {button(Label, rowY(1), "Alpha"), with(100106, Label, rowY(1), "Alpha")}, {"Alpha", "gamma"}, "Alpha"},
        {"and takes away", Label, rowY(3), Press, Shift, true, true,
         {button(Label, rowY(3), "gamma"), with(100107, Label, rowY(3), "gamma")}, {"Alpha"}, "gamma"},
        {"the icon of a leaf expands it", Icon, rowY(2), Press, 0, false, true,
         {button(Icon, rowY(2), "beta"), with(100108, Icon, rowY(2), "beta")}, {"Alpha"}, "gamma"},
        {"and collapses it", Icon, rowY(2), Press, 0, false, true,
         {button(Icon, rowY(2), "beta"), with(100109, Icon, rowY(2), "beta")}, {"Alpha"}, "gamma"},
        {"a double click on an icon is left alone", Icon, rowY(2), Double, 0, false, false,
         {button(Icon, rowY(2), "beta")}, {"Alpha"}, "gamma"},
        {"a double click on a label expands", Label, rowY(2), Double, 0, false, true,
         {button(Label, rowY(2), "beta"), with(100108, Label, rowY(2), "beta")}, {"Alpha"}, "gamma"},
        {"a press beside the rows hits nothing", 150, rowY(2), Press, 0, false, false,
         {button(150, rowY(2), "-")}, {"Alpha"}, "gamma"},
        {"the right button is only told", Label, rowY(2), Press, 0, false, false,
         {button(Label, rowY(2), "beta")}, {"Alpha"}, "gamma"},
        {"a press on the root clears the selection", 40, rowY(0), Press, 0, true, true,
         {button(40, rowY(0), "<root>"), cleared("Alpha")}, {}, "-"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        listener.heard.clear();
        tree->multipleSelection = s.multiple;
        // The button is picked by the word "right" in the step's description, so rewording a
        // description can change what the step does.
        bool right = std::string(s.what).find("right") != std::string::npos;
        EXPECT_EQ(Button(s.x, s.y, s.action, s.modifiers, right ? 2 : 1), s.handled);
        EXPECT_EQ(listener.heard, s.heard);
        // A fresh vector each time. The nodes come in tree order and not in the order of the
        // clicks, so Alpha is listed before gamma although gamma was selected first.
        std::vector<TreeNode*> selected;
        tree->GetSelectedNodes(selected, &tree->GetRoot());
        std::vector<std::string> names;
        for (TreeNode* node : selected)
            names.push_back(node->name);
        EXPECT_EQ(names, s.selected);
        EXPECT_EQ(tree->GetCurrentNode() != nullptr ? tree->GetCurrentNode()->name : "-", s.current);
    }
    EXPECT_TRUE(beta->expanded) << "the double click toggled it after telling";

    // A double click on an expanded node collapses it, telling first.
    listener.heard.clear();
    alpha->expanded = 1;
    tree->Invalidate(0);
    EXPECT_TRUE(Button(Label, rowY(1), Double));
    EXPECT_EQ(listener.heard.back(), (Heard{100109, 1000, Label, rowY(1), "Alpha", true}));
    EXPECT_FALSE(alpha->expanded);
}

TEST_F(Trees, OpenWhileSelectedChildrenAreDrawnButOnlyHitWhenExpanded)
{
    TreeControl* tree = Add();
    TreeNode* alpha = Find(tree, "Alpha");
    alpha->iconFrame = 0;
    alpha->openIconFrame = 1;
    alpha->selected = 1;
    // Alpha itself stays collapsed: only this flag together with the selection opens it, and it
    // does so for the drawing alone.
    alpha->openWhileSelected = 1;
    tree->Invalidate(0);
    OV::UIA::Image image;
    Paint(image);
    // Drawn: Alpha with its open icon, then a1 and a2 in the rows below it.
    EXPECT_EQ(image.PixelAt(ViewLeft + 4, ViewTop + Row), 0xFF00A001u);
    // The label of a1 at depth 2 starts 8 + 12 + 3 = 23 pixels into the view, on the third row.
    EXPECT_EQ(image.PixelAt(ViewLeft + 8 + IconSide + 3, ViewTop + 2 * Row + 1), 0xFF000000u | 'a');
    // Hit: the rows below Alpha are beta's and gamma's.
    bool onIcon = false;
    // The same row that was just seen to show a1. The hit test goes by the expanded flag and
    // counts root, Alpha, beta, gamma.
    TreeNode* hit = tree->HitTest(ViewLeft + 4 + IconSide + 3 + 1, ViewTop + 2 * Row + 2, onIcon);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name, "beta");
    EXPECT_EQ(tree->HitTest(ViewLeft + 4 + IconSide + 3 + 1, ViewTop + 4 * Row + 2, onIcon), nullptr)
        << "beta is drawn in the fifth row, but only four rows are hit";
    // No Invalidate follows: the hit test reads the nodes' flags at the time of the call, so the
    // change counts at once.
    alpha->expanded = 1;
    hit = tree->HitTest(ViewLeft + 8 + IconSide + 3 + 1, ViewTop + 2 * Row + 2, onIcon);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name, "a1");
}

TEST_F(Trees, DragsAreArmedOverAcceptedDroppedAndFinished)
{
    TreeControl* tree = Add();
    TreeNode* gamma = Find(tree, "gamma");
    // A point on gamma's label: row 3 starts at 23 + 39 = 62, and the label covers x 32 to 61.
    const int32_t x = 40, y = ViewTop + 3 * Row + 4;

    // A press arms a drag source; the first move tells and disarms.
    Button(x, y, 1);
    EXPECT_FALSE(tree->IsDragArmed()) << "not a drag source";
    tree->dragSource = true;
    Button(x, y, 1);
    EXPECT_TRUE(tree->IsDragArmed());
    listener.heard.clear();
    // Arming waits for a move, so a plain click does not start a drag. The tree takes this move as
    // handled even though the listener answers false.
    EXPECT_TRUE(Move(x + 1, y));
    EXPECT_TRUE(!Move(x + 2, y)) << "once";
    // The start message carries the event but neither a node nor a position, so a listener has to
    // learn from the tree what is being dragged.
    EXPECT_EQ(listener.heard, (std::vector<Heard>{{100102, 1001, 0, 0, "-", true}}));
    Button(x, y, 1);
    Button(x, y, 2);
    EXPECT_FALSE(tree->IsDragArmed()) << "the release disarms";

    // One drag-over event with the two answers it depends on, the tree's own setting and the
    // listener's. It leaves two separate results: the target node, and the control noted in the
    // event as accepting.
    struct Case {
        const char* what;
        bool accepts, answer;
        int32_t x, y;
        bool handled;
        std::vector<Heard> heard;
        const char* target;
        bool accepting;
    };
    // Being handled says nothing about being accepted: the first two cases are handled with no one
    // accepting. The last replaces gamma, the target of the case before, by none and still
    // accepts, so a drop can arrive without a node.
    const Case cases[] = {
        {"drops not taken: handled, nothing told", false, true, x, y, true, {}, "-", false},
        {"a listener refusing: no target", true, false, x, y, true, {{100103, 1300, x, y, "gamma", true}}, "-",
         false},
        {"a listener taking it: gamma", true, true, x, y, true, {{100103, 1300, x, y, "gamma", true}}, "gamma",
         true},
        {"taken beside the rows: no node, yet the tree takes it", true, true, 150, y, true,
         {{100103, 1300, 150, y, "-", true}}, "-", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listener.heard.clear();
        tree->acceptDrops = c.accepts;
        listener.answer = c.answer;
        // Zeroed for each case, so an accepting control found afterwards was written by this call.
        OV::UIA::DragEvent drag{};
        drag.x = c.x;
        drag.y = c.y;
        EXPECT_EQ(host->HandleEvent(OV::UIA::EventDragOver, &drag), c.handled);
        EXPECT_EQ(listener.heard, c.heard);
        EXPECT_EQ(tree->GetDropTarget() != nullptr ? tree->GetDropTarget()->name : "-", c.target);
        // The tree enters itself in the event, which is how the sender learns where the drop
        // should go.
        EXPECT_EQ(drag.accepting, c.accepting ? tree : nullptr);
    }

    // The drop goes to the accepting tree itself and names the target.
    OV::UIA::DragEvent drag{};
    // The last case left drops accepted and the listener answering yes, which this part needs.
    drag.x = x;
    drag.y = y;
    host->HandleEvent(OV::UIA::EventDragOver, &drag);
    ASSERT_EQ(tree->GetDropTarget(), gamma);
    listener.heard.clear();
    OV::UIA::DragEvent drop = drag;
    // Far outside the tree. The message repeats this position but still names gamma, so the drop
    // uses the target stored by the last drag-over and does not look for a node again.
    drop.x = 1234;
    EXPECT_TRUE(tree->HandleEvent(OV::UIA::EventDrop, &drop));
    OV::UIA::DragNotice finished{};
    // The end of a drag is told without node or position, and clears the stored target.
    EXPECT_TRUE(host->HandleEvent(OV::UIA::EventDragFinished, &finished));
    EXPECT_EQ(listener.heard,
              (std::vector<Heard>{{100104, 1301, 1234, y, "gamma", true}, {100105, 1304, 0, 0, "-", true}}));
    EXPECT_EQ(tree->GetDropTarget(), nullptr);

    // The mouse leaving clears a drop target.
    host->HandleEvent(OV::UIA::EventDragOver, &drag);
    ASSERT_EQ(tree->GetDropTarget(), gamma);
    // Still inside the form but beyond the tree's 210 and 220, so the form sees the mouse go from
    // the tree to nothing.
    Move(250, 250);
    EXPECT_EQ(tree->GetDropTarget(), nullptr);
}

TEST_F(Trees, ADragNearTheViewsEdgesScrollsEverySecondTick)
{
    TreeControl* tree = Add();
    for (int i = 0; i < 30; ++i)
        tree->AddNode(&tree->GetRoot(), "n" + std::to_string(i), nullptr, false, nullptr);
    tree->Invalidate(0);
    tree->acceptDrops = true;
    OV::VGX::ScrollView& view = tree->GetScrollView();
    // 34 rows: the root, its three children with Alpha collapsed, and the 30 added. 34 * 13 = 442,
    // so the lowest position is 194 - 442 = -248.
    const int32_t lowest = (ViewBottom - ViewTop) - 34 * Row;
    // The wheel steps by rows; the bar the long content brings is drawn
    // at the tree's right edge in the bars' thumb colour.
    OV::UIA::MouseWheelEvent wheel{40, 100, 0, -120};
    EXPECT_TRUE(host->HandleEvent(OV::UIA::EventMouseWheel, &wheel));
    EXPECT_EQ(view.GetScrollPosition().y, -Row);
    ASSERT_TRUE(view.IsVerticalBarShown());
    OV::UIA::Image image;
    Paint(image);
    const Rect& thumb = view.GetPart(OV::VGX::VerticalThumbPart).rect;
    ASSERT_FALSE(thumb.IsEmpty());
    EXPECT_LE(thumb.right, Area.right);
    EXPECT_EQ(image.PixelAt(thumb.left + 1, thumb.top + 1), view.GetThumbColor());
    // Far beyond the end on purpose: the view limits the position to the lowest one.
    view.SetScrollPosition(0, -100000);
    ASSERT_EQ(view.GetScrollPosition().y, lowest);

    struct Case {
        const char* what;
        int32_t y;
        int32_t step;
    };
    // A positive step moves the content down, towards its top. The first y, 21, is above the view
    // but still within the tree's rectangle, so the event reaches it. The top zone takes in 38,
    // the bottom one starts at 202, and 201 is already outside it.
    const Case cases[] = {
        {"above the view's top", ViewTop - 2, 22},
        {"in its top 16 pixels", ViewTop + 15, 5},
        {"in the middle", 120, 0},
        {"in its bottom 16 pixels", ViewBottom - 15, -5},
        {"just above them", ViewBottom - 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OV::UIA::DragEvent drag{};
        drag.x = 40;
        drag.y = c.y;
        // The listener answers false throughout this test, so scrolling does not depend on the
        // drag being accepted.
        host->HandleEvent(OV::UIA::EventDragOver, &drag);
        EXPECT_EQ(tree->GetAutoScrollStep(), c.step);
    }
    // Above the top: 22 pixels every second tick, until the top is shown.
    OV::UIA::DragEvent drag{};
    drag.x = 40;
    drag.y = ViewTop - 2;
    host->HandleEvent(OV::UIA::EventDragOver, &drag);
    // Set after the drag-over, so the ticks start from a known position with the step already
    // chosen.
    view.SetScrollPosition(0, lowest);
    std::vector<int32_t> positions;
    for (int i = 0; i < 4; ++i) {
        Tick();
        positions.push_back(view.GetScrollPosition().y);
    }
    // In numbers -248, -226, -226, -204: the first tick waits, the second moves.
    EXPECT_EQ(positions, (std::vector<int32_t>{lowest, lowest + 22, lowest + 22, lowest + 44}));
    // 40 ticks are 20 moves of 22, or 440 pixels, where 204 are left. The surplus shows that
    // scrolling stops at 0.
    for (int i = 0; i < 40; ++i)
        Tick();
    EXPECT_EQ(view.GetScrollPosition().y, 0);
    // The drag's end stops it.
    OV::UIA::DragNotice finished{};
    host->HandleEvent(OV::UIA::EventDragFinished, &finished);
    EXPECT_EQ(tree->GetAutoScrollStep(), 0);
}

TEST_F(Trees, ALabelIsShownMeasuredAndHitInsteadOfTheName)
{
    TreeControl* tree = Add();
    tree->backgroundColour = TreeColour;
    TreeNode* gamma = Find(tree, "gamma");
    // The name stays as it is, so sorting and Find still go by "gamma" while drawing and measuring
    // go by the label.
    gamma->label = "Zy";
    tree->Invalidate(0);
    Rect rect = tree->GetNodeRect(gamma);
    EXPECT_EQ(rect.Width(), 2 * GlyphWidth) << "the label's width, not the name's";
    // gamma's row is the fourth: <root>, Alpha, beta, gamma.
    const int32_t x = ViewLeft + 4 + IconSide + 3, y = ViewTop + 3 * Row + 1;
    OV::UIA::Image image;
    Paint(image);
    EXPECT_EQ(image.PixelAt(x, y), 0xFF000000u | 'Z');
    EXPECT_EQ(image.PixelAt(x + GlyphWidth, y), 0xFF000000u | 'y');
    EXPECT_EQ(image.PixelAt(x + 2 * GlyphWidth, y), TreeColour) << "nothing of the name after the label";
    bool onIcon = false;
    // The right edge is exclusive: "Zy" covers 12 columns, column 11 hits and column 12 misses.
    EXPECT_EQ(tree->HitTest(x + 2 * GlyphWidth - 1, y, onIcon), gamma);
    EXPECT_EQ(tree->HitTest(x + 2 * GlyphWidth, y, onIcon), nullptr);
}

TEST_F(Trees, AlwaysExpandedShowsAndHitsTheChildrenOfCollapsedNodesWithTheirOpenIcons)
{
    TreeControl* tree = Add();
    TreeNode* alpha = Find(tree, "Alpha");
    TreeNode* beta = Find(tree, "beta");
    alpha->iconFrame = 0;
    alpha->openIconFrame = 1;
    beta->iconFrame = 2;
    beta->openIconFrame = 3;
    tree->alwaysExpanded = true;
    tree->Invalidate(0);
    // The mode leaves the nodes' own flags alone, so turning it off again brings back what was
    // expanded before.
    ASSERT_FALSE(alpha->expanded);
    // Rows: <root>, Alpha, a1, a2, beta, gamma.
    auto rowTop = [](int row) { return ViewTop + row * Row; };
    OV::UIA::Image image;
    Paint(image);
    EXPECT_EQ(image.PixelAt(ViewLeft + 4, rowTop(1)), 0xFF00A001u) << "Alpha's open icon";
    EXPECT_EQ(image.PixelAt(ViewLeft + 8 + IconSide + 3, rowTop(2) + 1), 0xFF000000u | 'a');
    // Like an expanded leaf: the open icon is for nodes that have children to show.
    EXPECT_EQ(image.PixelAt(ViewLeft + 4, rowTop(4)), 0xFF00A002u) << "beta has no children: its own icon";
    bool onIcon = false;
    // Row 3 belongs to a2 only if its collapsed parent's children are counted. Here hits and
    // drawing agree, unlike with openWhileSelected.
    TreeNode* hit = tree->HitTest(ViewLeft + 8 + IconSide + 3 + 1, rowTop(3) + 2, onIcon);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name, "a2");
    hit = tree->HitTest(ViewLeft + 4 + IconSide + 3 + 1, rowTop(5) + 2, onIcon);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name, "gamma");
}

TEST_F(Trees, LeavingTheTreeDisarmsADrag)
{
    TreeControl* tree = Add();
    tree->dragSource = true;
    const int32_t x = 40, y = ViewTop + 3 * Row + 4;
    Button(x, y, 1);
    ASSERT_TRUE(tree->IsDragArmed());
    // Sent to the tree directly, without a move, so that nothing but the leaving can have disarmed
    // the drag.
    tree->HandleEvent(OV::VGX::EventMouseLeft, nullptr);
    EXPECT_FALSE(tree->IsDragArmed());
    listener.heard.clear();
    EXPECT_FALSE(Move(x + 1, y));
    EXPECT_TRUE(listener.heard.empty()) << "no 100102";
}

TEST_F(Trees, DeselectingWithoutNoticeTellsNothingAndReachesCollapsedSubtrees)
{
    TreeControl* tree = Add();
    TreeNode* alpha = Find(tree, "Alpha");
    ASSERT_FALSE(alpha->expanded);
    // The flags are set directly, which tells no one; the list is cleared all the same so that it
    // holds just what DeselectAll tells.
    Find(tree, "a1")->selected = 1;
    Find(tree, "a2")->selected = 1;
    Find(tree, "gamma")->selected = 1;
    listener.heard.clear();
    // With notice, only the subtree given, every selected node told.
    tree->DeselectAll(alpha, true);
    auto cleared = [](const char* node) { return Heard{100107, 0, 0, 0, node, false}; };
    EXPECT_EQ(listener.heard, (std::vector<Heard>{cleared("a1"), cleared("a2")}));
    // gamma lies outside the subtree given and keeps its selection.
    EXPECT_TRUE(Find(tree, "gamma")->selected);
    // Selected once more, so the silent call has a node to find inside the collapsed Alpha as well
    // as gamma.
    Find(tree, "a2")->selected = 1;
    listener.heard.clear();
    tree->DeselectAll(&tree->GetRoot(), false);
    EXPECT_TRUE(listener.heard.empty());
    std::vector<TreeNode*> selected;
    tree->GetSelectedNodes(selected, &tree->GetRoot());
    EXPECT_TRUE(selected.empty());
}

TEST_F(Trees, AFontChangedWhileAttachedIsSwappedInTheLibraryAndRedrawn)
{
    constexpr int32_t OtherFont = 32;
    // Another font over the same strip. Users are counted by font id, so the swap shows in both
    // counts although the glyphs are the same.
    resources.Fonts().Define(OtherFont, Strip);
    TreeControl* tree = Add();
    OV::VGX::FontLibrary& fonts = resources.Fonts();
    ASSERT_EQ(LookTesting::UsersOf(fonts, FontId), 1);
    tree->SetFont(FontId);
    EXPECT_EQ(LookTesting::UsersOf(fonts, FontId), 1) << "the same id changes nothing";
    // Cleared first, so the mask found after the change comes from SetFont alone.
    tree->dirtyMask = 0;
    tree->SetFont(OtherFont);
    EXPECT_EQ(LookTesting::UsersOf(fonts, FontId), 0);
    EXPECT_EQ(LookTesting::UsersOf(fonts, OtherFont), 1);
    EXPECT_EQ(tree->GetFontId(), OtherFont);
    EXPECT_NE(tree->GetFont(), nullptr);
    EXPECT_EQ(tree->dirtyMask, OV::VGX::WholeControlDirty) << "invalidated";
}

TEST_F(Trees, DetachingStopsTheTimerAndGivesBackFontIconsAndBarPictures)
{
    constexpr int32_t BarPicture = 733;
    resources.Pictures().Define(BarPicture, LookTesting::Drawn(8, 8, IconPixel));
    // Built here instead of with Add, so that the thumb picture is set before the tree is attached
    // and is taken from the library along with the font and the icons.
    auto* tree = new TreeControl;
    tree->SetRect(Area);
    tree->SetFont(FontId);
    tree->SetIconPicture(Icons);
    tree->GetScrollView().SetVerticalThumbPicture(BarPicture);
    form->AddControl(tree);
    OV::VGX::PictureLibrary& pictures = resources.Pictures();
    // The timers of this tree alone, as pairs of id and period; others on the form would not
    // disturb the comparison.
    auto timersOf = [&] {
        std::vector<std::pair<int32_t, uint32_t>> timers;
        for (const OV::VGX::FormTimer& timer : form->GetTimers())
            if (timer.control == tree)
                timers.push_back({timer.timerId, timer.period});
        return timers;
    };
    using Timers = std::vector<std::pair<int32_t, uint32_t>>;
    EXPECT_EQ(timersOf(), (Timers{{1, 1}}));
    EXPECT_EQ(LookTesting::UsersOf(resources.Fonts(), FontId), 1);
    EXPECT_EQ(LookTesting::UsersOf(pictures, Icons), 1);
    EXPECT_EQ(LookTesting::UsersOf(pictures, BarPicture), 1);
    // Called without going through the form, which keeps the control: it can still be deleted by
    // its id at the end.
    tree->Detach();
    EXPECT_EQ(timersOf(), Timers{});
    EXPECT_EQ(LookTesting::UsersOf(resources.Fonts(), FontId), 0);
    EXPECT_EQ(LookTesting::UsersOf(pictures, Icons), 0);
    EXPECT_EQ(LookTesting::UsersOf(pictures, BarPicture), 0);
    // Attached again it takes them back; deleted, it lets them go.
    tree->Attach(form.get());
    EXPECT_EQ(timersOf(), (Timers{{1, 1}}));
    EXPECT_EQ(LookTesting::UsersOf(pictures, BarPicture), 1);
    // Deleting an attached control has to give back the same things as detaching it, or the
    // libraries would count users that no longer exist.
    form->DeleteControl(tree->GetId());
    EXPECT_EQ(LookTesting::UsersOf(resources.Fonts(), FontId), 0);
    EXPECT_EQ(LookTesting::UsersOf(pictures, Icons), 0);
    EXPECT_EQ(LookTesting::UsersOf(pictures, BarPicture), 0);
}

TEST_F(Trees, RemovedNodesTakeTheCurrentNodeAndTheDropTargetWithThem)
{
    TreeControl* tree = Add();
    TreeNode* alpha = Find(tree, "Alpha");
    alpha->expanded = 1;
    Find(tree, "a2")->selected = 1;
    alpha->selected = 1;
    Find(tree, "gamma")->selected = 1;
    std::vector<TreeNode*> selected;
    tree->GetSelectedNodes(selected, &tree->GetRoot());
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_EQ(selected[0], alpha) << "the node before its children";
    EXPECT_EQ(selected[1]->name, "a2");
    alpha->expanded = 0;
    selected.clear();
    tree->GetSelectedNodes(selected, alpha);
    // Alpha and a2. The start node is included in the result, and gamma lies outside the subtree.
    EXPECT_EQ(selected.size(), 2u) << "collapsed subtrees count";

    tree->Invalidate(0);
    Button(ViewLeft + 4 + IconSide + 3 + 1, ViewTop + Row + 2, 1);
    ASSERT_EQ(tree->GetCurrentNode(), alpha);
    // The vector above still holds a2's address, so it is not to be used after this.
    tree->RemoveChildren(alpha);
    EXPECT_EQ(tree->GetCurrentNode(), alpha) << "the node itself stays";
    EXPECT_TRUE(alpha->children.empty());
    // Alpha has to be expanded for a3 to get a row, the third at depth 2, that the press and the
    // drag below can hit.
    alpha->expanded = 1;
    tree->AddNode(alpha, "a3", nullptr, false, nullptr);
    tree->Invalidate(0);
    Button(ViewLeft + 8 + IconSide + 3 + 1, ViewTop + 2 * Row + 2, 1);
    ASSERT_EQ(tree->GetCurrentNode()->name, "a3");
    tree->acceptDrops = true;
    listener.answer = true;
    OV::UIA::DragEvent drag{};
    drag.x = ViewLeft + 8 + IconSide + 3 + 1;
    drag.y = ViewTop + 2 * Row + 2;
    host->HandleEvent(OV::UIA::EventDragOver, &drag);
    ASSERT_EQ(tree->GetDropTarget()->name, "a3");
    // a3 is both current and drop target, and it is a grandchild of the root, so the clearing has
    // to reach further down than the nodes directly removed.
    tree->RemoveChildren(&tree->GetRoot());
    EXPECT_EQ(tree->GetCurrentNode(), nullptr);
    EXPECT_EQ(tree->GetDropTarget(), nullptr);
    EXPECT_EQ(tree->CountVisibleNodes(&tree->GetRoot()), 1);
}

TEST_F(Trees, RecordsOfVersionsOneToFourReadAndTheNewestIsWritten)
{
    // A record's tail from the version word on, and the fields it should leave in the tree. Fields
    // a version does not have are expected at their defaults.
    struct Case {
        const char* what;
        std::string tail;
        bool multiple;
        int32_t rowGap, icons, font;
        uint32_t background;
        uint8_t flag;
    };
    const std::string second = SecondPart();
    // Version 1 ends after its number. Version 2 adds the second part, version 3 a word and the
    // font, and version 4 a flag byte before those two. The 77 in version 4 is there to show that
    // the word is not kept: it is written back as 1.
    const Case cases[] = {
        {"version 1", Bytes().U32(1).data, false, 1, 0, 0, 0, 0},
        {"version 2", Bytes().U32(2).data + second, true, 2, Icons, 0, 0xFF102030, 0},
        {"version 3", Bytes().U32(3).data + second + Bytes().U32(1).U32(FontId).data, true, 2, Icons, FontId,
         0xFF102030, 0},
        {"version 4", Bytes().U32(4).data + second + Bytes().U8(1).U32(77).U32(FontId).data, true, 2, Icons, FontId,
         0xFF102030, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string record = ControlPart({5, 6, 105, 86}) + c.tail;
        auto* tree = new TreeControl;
        RecordTesting::ReadOutcome outcome =
            RecordTesting::ReadFrom(record, [&](OV::GP::BinaryReader& reader) { return tree->Read(reader); });
        EXPECT_TRUE(outcome.result);
        // The whole record must be consumed, no more and no less, or whatever follows it in a form
        // would be read from the wrong place.
        EXPECT_EQ(outcome.position, int64_t(record.size()));
        EXPECT_EQ(tree->GetRect(), (Rect{5, 6, 105, 86}));
        EXPECT_EQ(tree->multipleSelection, c.multiple);
        EXPECT_EQ(tree->rowGap, c.rowGap);
        EXPECT_EQ(tree->GetIconPictureId(), c.icons);
        EXPECT_EQ(tree->GetFontId(), c.font);
        EXPECT_EQ(tree->backgroundColour, c.background);
        EXPECT_EQ(tree->storedFlag, c.flag);
        if (c.icons != 0) {
            EXPECT_EQ(tree->iconGap, 5);
            EXPECT_EQ(tree->indent, 7);
            EXPECT_EQ(tree->GetScrollView().GetThumbColor(), 0xFF445566u);
            EXPECT_EQ(tree->selectionColour, 0x40FFFFFFu);
            EXPECT_EQ(tree->markColour, 0x40800000u);
        }
        // Read before the form: the pictures come with it.
        form->AddControl(tree);
        EXPECT_EQ(tree->GetIconPicture() != nullptr, c.icons != 0);
        EXPECT_EQ(tree->GetFont() != nullptr, c.font != 0);
        // Written as version 4 with the word after the flag 1.
        std::string expected = ControlPart({5, 6, 105, 86}) + Bytes().U32(4).data;
        // A version 1 record is written back in full with the defaults: single selection, row gap
        // 1, icon gap 3, indent 4, no icons, no background, then the thumb, selection and mark
        // colours. Changing a default in the constructor breaks this line.
        expected += c.icons != 0 ? second
                                 : Bytes().U8(0).I32(1).I32(3).I32(4).U32(0).U32(0).U32(0xFF516861).U32(0x80FFFFFF)
                                       .U32(0x80800000).data;
        expected += Bytes().U8(c.flag).U32(1).U32(uint32_t(c.font)).data;
        bool written = false;
        EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return tree->Write(writer); },
                                           &written),
                  expected);
        EXPECT_TRUE(written);
        form->DeleteControl(tree->GetId());
    }

    // A cut record keeps what came before the cut and reads false.
    TreeControl cut;
    // Nine bytes of the second part are the flag (1), the row gap (4) and the icon gap (4). The
    // indent is the first field missing, so it stays at its default of 4 while the icon gap is
    // already the record's 5.
    std::string record = ControlPart({}) + Bytes().U32(4).data + second.substr(0, 9);
    EXPECT_FALSE(RecordTesting::ReadFrom(record, [&](OV::GP::BinaryReader& reader) { return cut.Read(reader); })
                     .result);
    EXPECT_EQ(cut.iconGap, 5);
    EXPECT_EQ(cut.indent, 4);
}

TEST_F(Trees, ANewerRecordEndsTheProcess)
{
    // In this style gtest starts the test program anew for the child process, instead of going on
    // in a plain fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The reading happens in the child process, which has to end and print a text matching the one
    // below; the test itself goes on.
    EXPECT_DEATH(
        {
            TreeControl tree;
            RecordTesting::ReadFrom(ControlPart({}) + Bytes().U32(5).data,
                                    [&](OV::GP::BinaryReader& reader) { return tree.Read(reader); });
        },
        "Invalid Tree control resource version!");
}

TEST_F(Trees, TheRegisteredTypeReadsACompiledFormAndWritesItBack)
{
    Shutdown_VGX();
    OV::VGX::RegisterBuiltinControlTypes();
    // The type name is the key by which form sources and the registry find the control, so it has
    // to be the same text in both.
    std::unique_ptr<OV::VGX::Control> made(OV::VGX::CreateControlByTypeName("Tree View"));
    EXPECT_NE(dynamic_cast<TreeControl*>(made.get()), nullptr);
    made.reset();

    // Control 1 leaves out the icon gap and the mark colour, and control 2 all but its rectangle,
    // so the schema's defaults are tested along with the values given.
    const char* const source = R"(
form 940
size 220 240

control 1 "Tree View"
    rect 10 20 210 220
    multiple 1
    rowgap 2
    indent 9
    icons 732
    background 0xFF203040
    thumb 0xFF00FF00
    selection 0x40FFFFFF
    flag 1
    font 31

control 2 "Tree View"
    rect 0 0 10 10
)";
    // Static, so the source is compiled once even if the test is repeated in one process. The
    // reference taken from it below stays valid for the same reason.
    static const std::map<int, std::string> compiled =
        WidgetTesting::CompileWithModuleSchemas({{"tree.form", source}}, "732", "31");
    const std::string& record = compiled.at(940);
    OV::VGX::Form read;
    // This form belongs to no host, so it is given the libraries itself.
    read.SetResourceContainer(&resources);
    ASSERT_TRUE(RecordTesting::ReadFrom(record, [&](OV::GP::BinaryReader& reader) { return read.Read(reader); })
                    .result);
    read.Realize();
    auto* tree = dynamic_cast<TreeControl*>(read.FindControl(1));
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->multipleSelection);
    EXPECT_EQ(tree->rowGap, 2);
    EXPECT_EQ(tree->iconGap, 3);
    EXPECT_EQ(tree->indent, 9);
    EXPECT_EQ(tree->backgroundColour, 0xFF203040u);
    EXPECT_EQ(tree->GetScrollView().GetThumbColor(), 0xFF00FF00u);
    EXPECT_EQ(tree->storedFlag, 1);
    EXPECT_NE(tree->GetFont(), nullptr);
    EXPECT_NE(tree->GetIconPicture(), nullptr);
    // 12 + 2 = 14: the icon height with the row gap from the source.
    EXPECT_EQ(tree->GetRowHeight(), IconSide + 2);
    EXPECT_FALSE(tree->IsTransparent());
    auto* plain = dynamic_cast<TreeControl*>(read.FindControl(2));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->backgroundColour, 0u);
    EXPECT_EQ(plain->GetScrollView().GetThumbColor(), TreeControl().GetScrollView().GetThumbColor())
        << "the schema's default is the library's bar colour";
    // Byte for byte the same as compiled, so the schema's defaults and the tree's own way of
    // writing have to agree.
    EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return read.Write(writer); }), record);
    Shutdown_VGX();
}

// A tree of a compiled form in a window of the headless system: the
// window layer's clicks, double clicks and drag reach it, and the window's
// image shows what they did.
struct WindowedTree : public WidgetTesting::HeadlessLayer {
    void SetUp() override
    {
        HeadlessLayer::SetUp();
        // A fatal failure in the base class only returns from its own SetUp, so it has to be asked
        // for here before going on.
        if (HasFatalFailure())
            return;
        OV::VGX::RegisterBuiltinControlTypes();
        resources.Pictures().Define(Strip, HalfGlyphStrip());
        resources.Fonts().Define(FontId, Strip);
        LookTesting::PictureMaking icons = LookTesting::Drawn(IconSide, IconSide * 4, IconPixel);
        icons.frames = 4;
        resources.Pictures().Define(Icons, icons);
        static const std::map<int, std::string> compiled = WidgetTesting::CompileWithModuleSchemas(
            {{"tree.form", "form 941\nsize 200 120\nbackground colour 0xFF000080\n\n"
                           "control 5 \"Tree View\"\n    rect 0 0 200 120\n    icons 732\n"
                           "    background 0xFF202020\n    font 31\n"}},
            "732", "31");
        // Puts the compiled record where AddFormFromResource looks for number 941.
        SetModuleResource("FRM", 941, compiled.at(941));
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        // Borrowed from the window, so it must not be used once the window is destroyed.
        manager = window->GetManager();
        form = std::make_unique<OV::VGX::Form>();
        ASSERT_EQ(manager->AddFormFromResource(form.get(), 941, true), 1u);
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        // The window, the form and the tree have the same size and origin, so the tree's view
        // starts at 3, 3 of the window's image.
        params.rect = {0, 0, 200, 120};
        window->Create(params);
        window->Show(true);
        // The handle is taken after Create; the injected events and the pixel reads below address
        // the window by it.
        id = window->GetHandle();
        manager->Update(nullptr);
        tree = dynamic_cast<TreeControl*>(form->FindControl(5));
        ASSERT_NE(tree, nullptr);
        // Without the root's row the first row is "one", at depth 1.
        tree->showRoot = false;
        TreeNode& root = tree->GetRoot();
        for (const char* name : {"one", "two", "three"}) {
            // Unsorted, so the order stays one, two, three; sorted, "three" would come before
            // "two".
            TreeNode* node = tree->AddNode(&root, name, nullptr, false, nullptr);
            node->iconFrame = 0;
            node->openIconFrame = 1;
            tree->AddNode(node, std::string(name) + "-a", nullptr, false, nullptr)->iconFrame = 2;
        }
        tree->AddListener(&listener);
        tree->Invalidate(0);
        // A tick lets the window paint what has changed before a test reads its pixels.
        Ticks(1);
    }
    void TearDown() override
    {
        // A test that stopped at a failed assertion may leave a drag running that refers to this
        // window, so it is ended before the window goes.
        OV::UIA::EndDrag();
        // The checks for null are needed because SetUp can return before the window and the
        // manager exist.
        if (window != nullptr)
            window->Close();
        if (manager != nullptr)
            manager->RemoveAllForms();
        form.reset();
        window.reset();
        HeadlessLayer::TearDown();
    }
    void Press(int32_t x, int32_t y, bool pressed)
    {
        screen->InjectButton(id, 1, pressed, x, y);
        screen->Dispatch();
    }
    // The state holds the buttons held down during the move; a drag has to pass the left button
    // here, as the move itself does not imply it.
    void MoveTo(int32_t x, int32_t y, uint32_t state = 0)
    {
        screen->InjectMotion(id, x, y, state);
        screen->Dispatch();
    }
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        window::Rect geometry = screen->GetGeometry(id);
        // The pixels lie row after row, so with a width of 200 the point 4, 4 is entry 804.
        return screen->GetPixels(id)[size_t(y) * size_t(geometry.Width()) + size_t(x)];
    }
    // The icon pixel of a row of depth d, and the first letter of its label.
    uint32_t IconAt(int row, int depth) const { return Pixel(3 + 4 * depth + 1, 3 + row * Row + 1); }
    // For depth 1 the letter starts at x = 3 + 4 + 12 + 3 = 22, and for depth 2 at 26. The extra 1
    // in y is the label's offset in its row.
    uint32_t LetterAt(int row, int depth) const { return Pixel(3 + 4 * depth + IconSide + 3, 3 + row * Row + 1); }

    LookTesting::MemoryResources resources;
    std::unique_ptr<OV::VGX::Window<OV::UIA::Window>> window;
    OV::VGX::WindowManager* manager = nullptr;
    std::unique_ptr<OV::VGX::Form> form;
    window::WindowId id = 0;
    TreeControl* tree = nullptr;
    Listener listener;
};

TEST_F(WindowedTree, ADoubleClickOpensANodeAndTheWindowShowsItsChildRow)
{
    // Rows of depth 1 from the view's top (3): one, two, three.
    EXPECT_EQ(IconAt(0, 1), 0xFF00A000u);
    EXPECT_EQ(LetterAt(1, 1), 0xFF000000u | 't');
    EXPECT_EQ(Pixel(150, 60), 0xFF202020u) << "the tree's background";

    // A click selects "two"; a second press soon after is a double click
    // on its label, which opens it: its child's row comes in below it.
    const int32_t x = 3 + 4 + IconSide + 3 + 1, y = 3 + Row + 2;
    Press(x, y, true);
    Press(x, y, false);
    Press(x, y, true);
    Press(x, y, false);
    Ticks(1);
    ASSERT_TRUE(Find(tree, "two")->selected);
    EXPECT_TRUE(Find(tree, "two")->expanded);
    std::vector<int32_t> messages;
    // The message for button events comes with each press and release, so it is left out to show
    // just the changes made.
    for (const Heard& heard : listener.heard)
        if (heard.message != 100101)
            messages.push_back(heard.message);
    EXPECT_EQ(messages, (std::vector<int32_t>{100106, 100108}));
    EXPECT_EQ(IconAt(1, 1), 0xFF00A001u) << "the open icon";
    EXPECT_EQ(IconAt(2, 2), 0xFF00A002u) << "two-a's icon, one level in";
    // "two", "two-a" and "three" all begin with 't', so it is the column that tells the depths
    // apart here.
    EXPECT_EQ(LetterAt(2, 2), 0xFF000000u | 't');
    EXPECT_EQ(LetterAt(3, 1), 0xFF000000u | 't') << "three moved down a row";

    // A click on an icon closes it again.
    Press(3 + 4 + 2, y, true);
    Press(3 + 4 + 2, y, false);
    Ticks(1);
    EXPECT_FALSE(Find(tree, "two")->expanded);
    EXPECT_EQ(IconAt(1, 1), 0xFF00A000u);
    EXPECT_EQ(LetterAt(2, 1), 0xFF000000u | 't') << "three is back";
}

// Drags its tree's nodes through the window layer and takes them on nodes.
struct Dragger : OV::VGX::ControlListener {
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        const auto* note = static_cast<const TreeNotification*>(record);
        switch (message) {
        case OV::VGX::MessageTreeDragStart:
            OV::UIA::StartDrag({1, 4, window, nullptr, 0, 0, &payload, false, 0, 0});
            return true;
        case OV::VGX::MessageTreeDragOver:
            // With no node under the mouse the drag is refused too, and the null check has to come
            // before the name is read.
            return note->node != nullptr && note->node->name != "one";
        case OV::VGX::MessageTreeDrop:
            dropped = note->node != nullptr ? note->node->name : "-";
            return true;
        case OV::VGX::MessageTreeDragFinished:
            ++finished;
            return true;
        // Clicks and selection messages are left unanswered, so the tree deals with them as usual.
        default: return false;
        }
    }
    OV::UIA::WindowBase* window = nullptr;
    int payload = 0;
    std::string dropped;
    int finished = 0;
};

TEST_F(WindowedTree, ANodeDraggedThroughTheWindowLayerIsDroppedOnTheNodeUnderTheMouse)
{
    Dragger dragger;
    dragger.window = window.get();
    tree->dragSource = true;
    tree->acceptDrops = true;
    // The fixture's listener is attached as well and answers false; the yes of this one is enough
    // for the tree to accept.
    tree->AddListener(&dragger);
    const int32_t labelX = 3 + 4 + IconSide + 3 + 1;
    auto rowY = [](int row) { return 3 + row * Row + 4; };
    // The press on "one" arms the drag, and the move by a single pixel after it starts it.
    Press(labelX, rowY(0), true);
    MoveTo(labelX, rowY(0) + 1, window::StateLeftButton);
    ASSERT_TRUE(OV::UIA::IsDragActive()) << "the first move after the press started it";
    MoveTo(labelX, rowY(2), window::StateLeftButton);
    Ticks(1);
    ASSERT_NE(tree->GetDropTarget(), nullptr);
    EXPECT_EQ(tree->GetDropTarget()->name, "three");
    EXPECT_TRUE(OV::UIA::IsDragAccepted());
    // The target's label is tinted in red over its letters.
    EXPECT_EQ(LetterAt(2, 1), Over(0xFF000000u | 't', 0x80FF0000));
    // Moving from an accepted node to a refused one must take the old target away, or a release
    // here would drop on "three".
    MoveTo(labelX, rowY(0), window::StateLeftButton);
    EXPECT_EQ(tree->GetDropTarget(), nullptr) << "refused over one";
    MoveTo(labelX, rowY(1), window::StateLeftButton);
    // The release ends the drag and drops on the node last accepted, "two".
    Press(labelX, rowY(1), false);
    Ticks(1);
    EXPECT_FALSE(OV::UIA::IsDragActive());
    EXPECT_EQ(dragger.dropped, "two");
    EXPECT_EQ(dragger.finished, 1);
    EXPECT_EQ(tree->GetDropTarget(), nullptr);
    EXPECT_EQ(LetterAt(1, 1), 0xFF000000u | 't') << "the tint is gone";
}

} // namespace TreeTesting
