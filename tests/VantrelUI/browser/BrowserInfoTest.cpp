// The browser's information boxes on the headless window system, in their
// host controls over the module's own forms, pictures and fonts: the
// picture each kind shows, the description wrapped to the box with the web
// line after its end, the scroll bar of a long text, the web line hidden
// for an empty address, the layout following the host's size, and the web
// line of the file box opening its address where the module box's does
// not.
#include "VantrelUI/browser/BrowserFileInfo.h"
#include "VantrelUI/browser/BrowserModuleInfo.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace BrowserInfoTesting {

const char* const HostForm = R"(
form 61101
size 520 420
background colour 0xFF000000

control 5 SubForm class BrowserFileInfoCtrl
    rect 10 10 230 170
    class BrowserFileInfo
    form 131

control 6 SubForm class BrowserModuleInfoCtrl
    rect 250 10 480 310
    class BrowserModuleInfo
    form 30

control 7 SubForm class BrowserFileInfoCtrl
    rect 10 320 230 400

control 8 SubForm class BrowserFileInfoCtrl
    rect 250 320 500 410
    class BrowserFileInfo
    form 131
)";

// Words enough to fill many lines of any box.
std::string LongText(int words)
{
    std::string text;
    for (int i = 0; i < words; ++i)
        text += (i ? " " : "") + std::string("sample") + std::to_string(i);
    return text;
}

} // namespace BrowserInfoTesting

struct BrowserInfoBox : public ControlsTesting::ControlsWindow {
    static constexpr int32_t FileBox = 5, ModuleBox = 6, EmptyHost = 7, OtherSizeBox = 8;
    static constexpr OV::UIA::Point FileCorner{10, 10}, ModuleCorner{250, 10};

    void SetUp() override
    {
        ControlsWindow::SetUp();
        Show(61101, BrowserInfoTesting::HostForm);
    }
    BrowserInfoCtrl* Host(int32_t id) { return Find<BrowserInfoCtrl>(id); }
    BrowserInfo* Box(int32_t id)
    {
        BrowserInfoCtrl* host = Host(id);
        return host != nullptr ? host->GetTypedForm() : nullptr;
    }
    static int32_t PictureShown(BrowserInfo& box) { return box.GetPicture()->item.GetPictureId(); }
    // Through the host, as the views call it.
    bool Fill(int32_t id, const char* description, const char* web = nullptr, int32_t kind = 0)
    {
        return ShowBrowserInfo(Host(id), "Title", kind, description, web);
    }
};

TEST_F(BrowserInfoBox, EachBoxIsRealizedWithItsControlsAndItsScrollBarLook)
{
    for (int32_t id : {FileBox, ModuleBox}) {
        SCOPED_TRACE(id);
        BrowserInfo* box = Box(id);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->GetDescription(), nullptr);
        ASSERT_NE(box->GetTitle(), nullptr);
        ASSERT_NE(box->GetPicture(), nullptr);
        ASSERT_NE(box->GetWebLine(), nullptr);
        // The description shows its text and takes no input.
        EXPECT_FALSE(box->GetDescription()->IsEnabled());
        EXPECT_TRUE(box->GetDescription()->readOnly);
        OV::VGX::ScrollView& view = box->GetScrollView();
        EXPECT_EQ(view.GetPart(OV::VGX::VerticalThumbPart).panel.GetPictureId(), 471);
        EXPECT_EQ(view.GetPart(OV::VGX::VerticalTrackPart).panel.GetPictureId(), 470);
        EXPECT_EQ(view.GetPart(OV::VGX::VerticalTrackPart).rect.Width(), 15);
        // Before any content there is no address to open.
        EXPECT_FALSE(box->GetWebLine()->IsVisible());
        EXPECT_FALSE(box->GetWebLine()->IsEnabled());
    }
    EXPECT_NE(dynamic_cast<BrowserFileInfo*>(Box(FileBox)), nullptr);
    EXPECT_NE(dynamic_cast<BrowserModuleInfo*>(Box(ModuleBox)), nullptr);
    EXPECT_EQ(Box(FileBox)->GetWebLine()->actionType, uint32_t(OV::VGX::SwitchOpenUrl));
    EXPECT_NE(Box(ModuleBox)->GetWebLine()->actionType, uint32_t(OV::VGX::SwitchOpenUrl));
}

TEST_F(BrowserInfoBox, EachKindShowsItsPictureAndOtherKindsKeepThePictureShown)
{
    struct Case {
        int32_t id;
        int32_t kind;
        int32_t picture;
    };
    // In order: each case starts from the picture the one before left.
    const Case cases[] = {
        {FileBox, 0, 147},     {FileBox, 1, 127},      {FileBox, 2, 146},        {FileBox, 3, 146},
        {FileBox, 999, 146},   {FileBox, -1, 146},     {FileBox, 1000, 670},     {FileBox, 1001, 672},
        {FileBox, 1027, 698},  {FileBox, 1028, 762},   {FileBox, 1029, 992},     {FileBox, 1057, 1020},
        {FileBox, 1058, 670},  {FileBox, 1057, 1020},  {FileBox, INT_MAX, 670},  {ModuleBox, 0, 582},
        {ModuleBox, 12, 594},  {ModuleBox, 13, 1025},  {ModuleBox, 14, 595},     {ModuleBox, 27, 608},
        {ModuleBox, 28, 610},  {ModuleBox, 29, 611},   {ModuleBox, 30, 613},     {ModuleBox, 36, 619},
        {ModuleBox, 37, 621},  {ModuleBox, 39, 623},   {ModuleBox, 40, 626},     {ModuleBox, 46, 632},
        {ModuleBox, 47, 632},  {ModuleBox, -1, 632},   {ModuleBox, 1057, 632},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " kind " << c.kind);
        ASSERT_TRUE(Fill(c.id, "text", nullptr, c.kind));
        EXPECT_EQ(PictureShown(*Box(c.id)), c.picture);
    }
    // Every module picture is one of its own, and is in the module.
    std::set<int32_t> pictures;
    for (int32_t kind = 0; kind < BrowserModuleInfo::PictureCount; ++kind)
        pictures.insert(BrowserModuleInfo::PictureOf(kind));
    EXPECT_EQ(pictures.size(), size_t(BrowserModuleInfo::PictureCount));
    EXPECT_EQ(pictures.count(0), 0u);
    for (int32_t picture : pictures)
        EXPECT_NE(form->GetPictureLibrary()->Acquire(uint32_t(picture), 0), nullptr) << picture;
    for (int32_t picture : pictures)
        form->GetPictureLibrary()->Release(uint32_t(picture));
}

TEST_F(BrowserInfoBox, TheDescriptionTakesItsTextsHeightAndTheWebLineFollowsItsEnd)
{
    struct Case {
        int32_t id;
        std::string description;
        bool barShown;
    };
    const Case cases[] = {
        {FileBox, "One line.", false},
        {FileBox, "", false},
        {FileBox, BrowserInfoTesting::LongText(120), true},
        {FileBox, "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl", true},
        {ModuleBox, "Two\nlines.", false},
        {ModuleBox, BrowserInfoTesting::LongText(200), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.description.substr(0, 20));
        ASSERT_TRUE(Fill(c.id, c.description.c_str(), "https://example.org/library"));
        BrowserInfo& box = *Box(c.id);
        const OV::UIA::Rect host = Host(c.id)->GetRect();
        const int32_t width = host.Width(), height = host.Height();
        OV::VGX::TextEditControl& text = *box.GetDescription();
        const OV::UIA::Rect field = text.GetRect();
        // Under the picture, as wide as the box less the bar's room.
        EXPECT_EQ(field.left, 0);
        EXPECT_EQ(field.top, box.GetPicture()->GetRect().bottom + 8);
        EXPECT_EQ(field.Width(), width - 16);
        // Every wrapped line fits: the field needs no bar of its own.
        int32_t lines = 0;
        if (!text.GetText().empty())
            for (const char* p = text.GetText().c_str(); p != nullptr; p = text.NextLine(p, nullptr, nullptr))
                ++lines;
        text.Layout();
        EXPECT_FALSE(text.IsVerticalBarShown());
        EXPECT_GE(field.Height(), lines * text.GetLineStep() + 8);
        EXPECT_LE(field.Height(), std::max(lines, 1) * text.GetLineStep() + 6 + 8);
        // The web line follows the text's end; the content ends 20 below.
        const OV::UIA::Rect web = box.GetWebLine()->GetRect();
        EXPECT_EQ(web, (OV::UIA::Rect{0, field.bottom, width - 16, field.bottom + 12}));
        EXPECT_EQ(box.GetDefaultSize(), (OV::UIA::Size{width - 16, field.bottom + 20}));
        EXPECT_EQ(box.GetTitle()->GetRect().Width(), width - 16);
        // The box keeps the host's size and scrolls a taller content.
        EXPECT_EQ(box.GetSize(), (OV::UIA::Size{width, height}));
        EXPECT_EQ(box.GetScrollView().IsVerticalBarShown(), c.barShown);
        EXPECT_EQ(c.barShown, field.bottom + 20 > height);
    }
}

TEST_F(BrowserInfoBox, AnEmptyOrMissingAddressHidesTheWebLineAgain)
{
    struct Case {
        const char* web;
        bool shown;
        const char* caption;
    };
    const Case cases[] = {
        {"https://example.org/a", true, "Web: https://example.org/a"},
        {"", false, nullptr},
        {"www.example.org", true, "Web: www.example.org"},
        {nullptr, false, nullptr},
    };
    for (int32_t id : {FileBox, ModuleBox})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << id << " " << (c.web ? c.web : "null"));
            ASSERT_TRUE(Fill(id, "text", c.web));
            OV::VGX::SwitchControl& web = *Box(id)->GetWebLine();
            EXPECT_EQ(web.IsVisible(), c.shown);
            EXPECT_EQ(web.IsEnabled(), c.shown);
            if (c.shown) {
                EXPECT_EQ(web.item.GetText(), c.caption);
                EXPECT_EQ(web.url, c.web);
            }
        }
}

TEST_F(BrowserInfoBox, ANewHostSizeLaysTheBoxOutAgainAndRewrapsTheText)
{
    ASSERT_TRUE(Fill(FileBox, BrowserInfoTesting::LongText(60).c_str(), "https://example.org/"));
    BrowserInfoCtrl& host = *Host(FileBox);
    BrowserInfo& box = *Box(FileBox);
    const int32_t narrowHeight = box.GetDescription()->GetRect().Height();
    ASSERT_TRUE(box.GetScrollView().IsVerticalBarShown());

    // Wider and taller: fewer lines, no bar.
    host.SetRect({10, 10, 410, 410});
    EXPECT_EQ(host.GetRect(), (OV::UIA::Rect{10, 10, 410, 410}));
    EXPECT_EQ(box.GetSize(), (OV::UIA::Size{400, 400}));
    EXPECT_EQ(box.GetDescription()->GetRect().Width(), 384);
    EXPECT_EQ(box.GetTitle()->GetRect().Width(), 384);
    const int32_t wideHeight = box.GetDescription()->GetRect().Height();
    EXPECT_LT(wideHeight, narrowHeight);
    EXPECT_EQ(box.GetWebLine()->GetRect().top, box.GetDescription()->GetRect().bottom);
    EXPECT_FALSE(box.GetScrollView().IsVerticalBarShown());

    // Narrower than the bar's room: nothing turned inside out.
    host.SetRect({10, 10, 20, 20});
    EXPECT_EQ(box.GetSize(), (OV::UIA::Size{10, 10}));
    for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(box.GetDescription()),
                                      static_cast<OV::VGX::Control*>(box.GetTitle()),
                                      static_cast<OV::VGX::Control*>(box.GetWebLine())})
        EXPECT_EQ(control->GetRect().Width(), 0);

    // Back to the first size: the same layout as before.
    host.SetRect({10, 10, 230, 170});
    EXPECT_EQ(box.GetSize(), (OV::UIA::Size{220, 160}));
    EXPECT_EQ(box.GetDescription()->GetRect().Height(), narrowHeight);
    EXPECT_TRUE(box.GetScrollView().IsVerticalBarShown());
}

TEST_F(BrowserInfoBox, AHostOfAnotherSizeThanItsFormKeepsItsPlaceAndTheBoxTakesIt)
{
    // The views place the box wherever their layout has room for it.
    EXPECT_EQ(Host(OtherSizeBox)->GetRect(), (OV::UIA::Rect{250, 320, 500, 410}));
    BrowserInfo& box = *Box(OtherSizeBox);
    EXPECT_EQ(box.GetSize(), (OV::UIA::Size{250, 90}));
    ASSERT_TRUE(Fill(OtherSizeBox, BrowserInfoTesting::LongText(60).c_str(), "https://example.org/"));
    EXPECT_EQ(Host(OtherSizeBox)->GetRect(), (OV::UIA::Rect{250, 320, 500, 410}));
    EXPECT_EQ(box.GetSize(), (OV::UIA::Size{250, 90}));
    EXPECT_EQ(box.GetDescription()->GetRect().Width(), 234);
    EXPECT_TRUE(box.GetScrollView().IsVerticalBarShown());
}

TEST_F(BrowserInfoBox, AHostWithoutABoxIsLeftAlone)
{
    BrowserFileInfoCtrl unattached;
    EXPECT_FALSE(ShowBrowserInfo(&unattached, "Title", 1, "text", "https://example.org/"));
    EXPECT_FALSE(ShowBrowserInfo(nullptr, "Title", 1, "text", "https://example.org/"));
    // A host whose form is no information box.
    ASSERT_NE(Host(EmptyHost), nullptr);
    EXPECT_EQ(Box(EmptyHost), nullptr);
    EXPECT_FALSE(Fill(EmptyHost, "text"));
    Host(EmptyHost)->SetRect({10, 320, 200, 380});
    EXPECT_EQ(Host(EmptyHost)->GetRect().left, 10);
}

// A stand-in xdg-open first on PATH records its argument; the module's
// desktop opener runs and reaps it on threads of its own.
struct BrowserInfoWebThreads : public BrowserInfoBox {
    void SetUp() override
    {
        folder = std::string(VANTREL_TEST_BINARY_DIR) + "/browser_info_web." + std::to_string(getpid());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/bin");
        WriteBytes(folder + "/bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$FAKE_RECORD\"\n");
        std::filesystem::permissions(folder + "/bin/xdg-open", std::filesystem::perms::owner_all);
        oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        setenv("PATH", (folder + "/bin:" + oldPath).c_str(), 1);
        setenv("FAKE_RECORD", (folder + "/record").c_str(), 1);
        BrowserInfoBox::SetUp();
    }
    void TearDown() override
    {
        BrowserInfoBox::TearDown();
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("FAKE_RECORD");
        std::filesystem::remove_all(folder);
    }
    std::string Opened() const
    {
        const std::string record = folder + "/record";
        return std::filesystem::exists(record) ? ReadBytes(record) : "";
    }
    // A click in the middle of the web line, in window coordinates.
    void ClickWebLine(int32_t id, OV::UIA::Point corner)
    {
        BrowserInfo& box = *Box(id);
        const OV::UIA::Rect web = box.GetWebLine()->GetRect();
        const OV::UIA::Point scroll = box.GetScrollView().GetScrollPosition();
        const int32_t x = corner.x + web.left + web.Width() / 2 + scroll.x;
        const int32_t y = corner.y + web.top + web.Height() / 2 + scroll.y;
        screen->InjectButton(window->GetHandle(), 1, true, x, y);
        Ticks(1);
        screen->InjectButton(window->GetHandle(), 1, false, x, y, 0x100);
        Ticks(1);
    }

    std::string folder, oldPath;
};

TEST_F(BrowserInfoWebThreads, TheFileBoxsWebLineOpensItsAddressAndTheModuleBoxsDoesNot)
{
    ASSERT_TRUE(Fill(ModuleBox, "text", "https://example.org/module"));
    ClickWebLine(ModuleBox, ModuleCorner);
    ASSERT_TRUE(Fill(FileBox, "text", "https://example.org/library"));
    ClickWebLine(FileBox, FileCorner);
    // The opener runs apart; a ceiling only a hang reaches.
    const auto until = std::chrono::steady_clock::now() + HangCeiling;
    while (Opened().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Opened(), "https://example.org/library\n");
}
