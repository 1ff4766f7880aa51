// The library tile and the library list on the headless window system, in
// their host controls over the module's forms: the tile listening to its
// own switches without answering them, its controls placed for the width
// gained since it was realized, a resize to nothing changing nothing, and
// the list giving back exactly the pictures its entries in use hold.
#include "VantrelUI/rack/LibraryForm.h"
#include "VantrelUI/rack/LibraryList.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "vgx/src/Resources/PictureLibrary.h"

#include <algorithm>
#include <map>

namespace LibraryTileTesting {

// Runs the library tile and the library list inside real host controls and checks their layout and
// clean-up. SetUp shows this form and notes the rectangle of each tile control before any resize;
// the tests then size the tile directly or through its host and compare against those notes. The
// tile's host is 224 - 10 = 214 wide and 109 - 10 = 99 high, the size that the expected positions
// start from. For the pictures a second list is built outside the window, because the test has to
// destroy it and look at the picture library afterwards.
const char* const HostForm = R"(
form 61201
size 700 300
background colour 0xFF000000

control 5 SubForm class LibraryFormSubFormControl
    rect 10 10 224 109
    class LibraryForm
    form 192

control 6 SubForm class LibraryListSubFormControl
    rect 10 150 210 250
    class LibraryList
    form 140
)";

// (left, right) of a control; tops and heights never change.
using Span = std::pair<int32_t, int32_t>;

} // namespace LibraryTileTesting

// Shared by the tile and list tests. The tile is looked up through its host on each call instead
// of being kept, so it can be used only after Show has built the form.
struct LibraryTile : public ControlsTesting::ControlsWindow {
    static constexpr int32_t TileHost = 5, ListHost = 6;

    void SetUp() override
    {
        ControlsWindow::SetUp();
        Show(61201, LibraryTileTesting::HostForm);
        ASSERT_NE(Tile(), nullptr);
        // Taken at the starting width of 214. The tests use these as the base for every expected
        // shift, so nothing may resize the tile before this loop.
        for (int32_t id : AllIds)
            rects[id] = Control(id)->GetRect();
    }
    LibraryForm* Tile() { return Find<LibraryFormSubFormControl>(TileHost)->GetTypedForm(); }
    OV::VGX::Control* Control(int32_t id) { return Tile()->FindControl(id); }
    LibraryTileTesting::Span SpanOf(int32_t id)
    {
        return {Control(id)->GetRect().left, Control(id)->GetRect().right};
    }
    // Every control kept its top and bottom.
    void ExpectRowsKept()
    {
        for (int32_t id : AllIds) {
            EXPECT_EQ(Control(id)->GetRect().top, rects[id].top) << id;
            EXPECT_EQ(Control(id)->GetRect().bottom, rects[id].bottom) << id;
        }
    }

    static constexpr int32_t AllIds[] = {1, 2, 3, 4, 6, 8, 9, 10, 11};
    std::map<int32_t, OV::UIA::Rect> rects;
};

TEST_F(LibraryTile, TheTileListensToItsSwitchesAndAnswersNone)
{
    LibraryForm& tile = *Tile();
    EXPECT_EQ(tile.GetResourceId(), LibraryFormResource);
    EXPECT_EQ(tile.GetSize(), (OV::UIA::Size{214, 99}));
    for (int32_t id : AllIds) {
        const auto& listeners = Control(id)->GetListeners();
        const bool switchId = id == 4 || id == 6 || id == 8 || id == 9 || id == 10 || id == 11;
        // Counted and not just searched for, so a tile added twice to one switch fails as well.
        // The labels must not have the tile as a listener at all.
        EXPECT_EQ(std::count(listeners.begin(), listeners.end(), &tile), switchId ? 1 : 0) << id;
    }
    // False leaves the message unanswered, so listening to a switch does not use up its clicks.
    EXPECT_FALSE(tile.OnControlMessage(LibraryForm::InfoSwitch, 100001, nullptr));
    // Realized again, it adds itself to no switch twice.
    tile.Unrealize();
    // Realizing adds the tile as a listener again, so a registration left over from the first time
    // would make the count 2.
    tile.Realize();
    EXPECT_EQ(Control(LibraryForm::InfoSwitch)->GetListeners().size(), 1u);
}

TEST_F(LibraryTile, ResizingKeepsInfoAtTheRightAndSharesTheGainedWidth)
{
    struct Case {
        int32_t width;
        LibraryTileTesting::Span instruments, instrumentsSide, multis, multisSide, info;
    };
    // In order, each from the width the tile had when realized: 214.
    const Case cases[] = {
        {254, {8, 106}, {106, 123}, {124, 195}, {195, 212}, {213, 246}},
        {255, {8, 106}, {106, 123}, {124, 196}, {196, 213}, {214, 247}},
        {204, {8, 81}, {81, 98}, {99, 145}, {145, 162}, {163, 196}},
        {214, {8, 86}, {86, 103}, {104, 155}, {155, 172}, {173, 206}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The widths run up, down and back to 214. Were each step worked out from the one before,
        // rounding could add up; the last case shows the tile returning to its first positions
        // exactly.
        Tile()->SetSize({c.width, 99});
        EXPECT_EQ(Tile()->GetSize(), (OV::UIA::Size{c.width, 99}));
        EXPECT_EQ(SpanOf(LibraryForm::InstrumentsSwitch), c.instruments);
        EXPECT_EQ(SpanOf(LibraryForm::InstrumentsSideSwitch), c.instrumentsSide);
        EXPECT_EQ(SpanOf(LibraryForm::MultisSwitch), c.multis);
        EXPECT_EQ(SpanOf(LibraryForm::MultisSideSwitch), c.multisSide);
        // "Info" keeps its width of 33 and its distance of 8 from the right edge: 254 - 246 and
        // 204 - 196 are both 8.
        EXPECT_EQ(SpanOf(LibraryForm::InfoSwitch), c.info);
        EXPECT_EQ(SpanOf(LibraryForm::BackgroundLabel), (LibraryTileTesting::Span{0, c.width}));
        EXPECT_EQ(SpanOf(LibraryForm::FrameLabel), (LibraryTileTesting::Span{0, c.width}));
        // The name and the library switch stay where they are.
        EXPECT_EQ(Control(LibraryForm::NameLabel)->GetRect(), rects[LibraryForm::NameLabel]);
        EXPECT_EQ(Control(LibraryForm::LibrarySwitch)->GetRect(), rects[LibraryForm::LibrarySwitch]);
        ExpectRowsKept();
    }
}

TEST_F(LibraryTile, TheHostsNewSizeReachesTheTileAndASizeOfNothingChangesNothing)
{
    // Widened by 40 through its host: "Info" and its neighbour 40 to the
    // right, switch 10 by 20, "Instruments" and "Multis" 20 wider each.
    Find<LibraryFormSubFormControl>(TileHost)->SetRect({10, 10, 264, 109});
    // The host is now 264 - 10 = 254 wide and passes that on to the form it holds.
    EXPECT_EQ(Tile()->GetSize(), (OV::UIA::Size{254, 99}));
    EXPECT_EQ(SpanOf(LibraryForm::InfoSwitch).first, rects[LibraryForm::InfoSwitch].left + 40);
    EXPECT_EQ(SpanOf(LibraryForm::MultisSideSwitch).first, rects[LibraryForm::MultisSideSwitch].left + 40);
    EXPECT_EQ(SpanOf(LibraryForm::InstrumentsSideSwitch).first, rects[LibraryForm::InstrumentsSideSwitch].left + 20);
    EXPECT_EQ(Control(LibraryForm::InstrumentsSwitch)->GetRect().Width(),
              rects[LibraryForm::InstrumentsSwitch].Width() + 20);
    EXPECT_EQ(Control(LibraryForm::MultisSwitch)->GetRect().Width(), rects[LibraryForm::MultisSwitch].Width() + 20);

    // Noted after the widening and not at the start, so a size of nothing that put the controls
    // back to their first places would be caught too.
    std::map<int32_t, OV::UIA::Rect> before;
    for (int32_t id : AllIds)
        before[id] = Control(id)->GetRect();
    // One side of 0 is enough for the size to be ignored whole. With 300 x 0 the tile must not
    // take over the width either.
    for (OV::UIA::Size nothing : {OV::UIA::Size{0, 99}, OV::UIA::Size{300, 0}, OV::UIA::Size{0, 0}}) {
        SCOPED_TRACE(testing::Message() << nothing.width << " x " << nothing.height);
        Tile()->SetSize(nothing);
        EXPECT_EQ(Tile()->GetSize(), (OV::UIA::Size{254, 99}));
        for (int32_t id : AllIds)
            EXPECT_EQ(Control(id)->GetRect(), before[id]) << id;
    }
}

TEST_F(LibraryTile, TheListGivesBackThePicturesOfItsEntriesInUseThatHoldThem)
{
    auto* host = Find<LibraryListSubFormControl>(ListHost);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->GetTypedForm(), nullptr);
    EXPECT_EQ(host->GetTypedForm()->GetResourceId(), LibraryListForm);

    // A list of the test's own, since destroying the hosted one would mean tearing down the
    // window. Load returns it as a plain form, hence the cast.
    std::unique_ptr<OV::VGX::Form> owned = Load(new LibraryList, LibraryListForm);
    auto& list = static_cast<LibraryList&>(*owned);
    for (const LibraryListEntry& entry : list.entries) {
        EXPECT_EQ(entry.pictureId, 0);
        EXPECT_FALSE(entry.pictureHeld);
        EXPECT_FALSE(entry.inUse);
        EXPECT_TRUE(entry.name.empty());
    }
    struct Case {
        int32_t entry;
        int32_t picture;
        bool held, inUse;
        int32_t usersLeft;
    };
    // A picture is given back only when its entry both holds it and is in use. The first two cases
    // meet both conditions and drop to 0 users; the last two each miss one and keep their single
    // user.
    const Case cases[] = {
        {0, 670, true, true, 0},
        {63, 672, true, true, 0},
        {1, 673, true, false, 1},
        {2, 674, false, true, 1},
    };
    // Fetched while the list is alive, because the list is gone by the time the counts are read.
    OV::VGX::PictureLibrary& pictures = *list.GetPictureLibrary();
    for (const Case& c : cases) {
        // Takes the one reference that the list is then made to answer for by writing its entry
        // directly.
        ASSERT_NE(pictures.Acquire(uint32_t(c.picture), 0), nullptr) << c.picture;
        list.entries[size_t(c.entry)] = {c.picture, c.held, c.inUse, "Library"};
    }
    // Destroying the list is the step under test; its entries give their pictures back here.
    owned.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const OV::VGX::PictureEntry* entry = pictures.FindEntryOf(uint32_t(c.picture));
        // An entry stays in the library at a count of 0, so it can still be found and read after
        // its last user has gone.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->referenceCount, c.usersLeft);
        // The test gives back the references the list rightly left alone. Releasing the others too
        // would be one release more than was acquired.
        if (c.usersLeft > 0)
            pictures.Release(uint32_t(c.picture));
    }
}
