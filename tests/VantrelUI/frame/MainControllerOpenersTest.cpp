// The main controller's dialog openers on the headless window system, in
// one table: each opener's dialog opens over the editor window under its
// title, is ended one way, and what the opener then does with the result
// is checked: the instrument's skin bitmap loaded as the slot's wallpaper
// only when the dialog changed it, the group's routing opened only after
// "Out Routing..." for a group's panner, the quick-search choices copied
// out with the result mapped to 1 or 0, and the about box ended.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/QuickSearchRebuildDialog.h"
#include "VantrelUI/frame/SurroundPannerOptionsDialog.h"
#include "VantrelUI/frame/instopts/InstrumentOptionsDialog.h"
#include "effects/base/ModuleClassId.h"
#include "engine/model/Instrument.h"
#include "tests/VantrelUI/rack/HeaderTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace OpenerTesting {

using Kinds = std::array<bool, 4>;

class Openers : public HeaderTesting::Header {
protected:
    static constexpr int32_t Slot = 3;
    static constexpr int32_t Address = Slot * 128;
    static constexpr int32_t PannerSlot = 2;

    void SetUp() override
    {
        Header::SetUp();
        if (HasFatalFailure())
            return;
        const Preferences& preferences = GetPreferences();
        kept = {preferences.qsScanSamples, preferences.qsScanInstruments, preferences.qsScanBanks,
                preferences.qsScanMultis};
    }
    void TearDown() override
    {
        StoreKinds(kept);
        Header::TearDown();
    }
    static void StoreKinds(const Kinds& on)
    {
        Preferences& preferences = GetPreferences();
        preferences.qsScanSamples = on[0];
        preferences.qsScanInstruments = on[1];
        preferences.qsScanBanks = on[2];
        preferences.qsScanMultis = on[3];
    }

    // Runs the opener while the dialog it opens is acted on: first during,
    // then a click at the middle of the rectangle the button gives (the
    // frame's close box without button). The title of the dialog that ran.
    std::string RunWhileActing(const std::function<void()>& opener, const std::function<void()>& during,
                               const std::function<OV::UIA::Rect()>& button)
    {
        std::string title;
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            const window::WindowId content = screen->Focused();
            window::WindowId frame = content;
            while (screen->GetParent(frame) != 0 && screen->GetKind(frame) == window::WindowKind::Child)
                frame = screen->GetParent(frame);
            title = screen->GetTitle(frame);
            EXPECT_EQ(screen->GetParent(frame), window->GetHandle()) << "over the editor window";
            during();
            if (button) {
                const OV::UIA::Rect rect = button();
                const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
                screen->AdvanceClock(1000);
                screen->InjectButton(content, 1, true, x, y);
                screen->InjectButton(content, 1, false, x, y);
            } else {
                screen->InjectCloseRequest(frame);
            }
            screen->Dispatch();
        });
        const int failed = screen->FailedModalLoops();
        opener();
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the dialog ran and ended";
        return title;
    }

    Kinds kept{};
};

} // namespace OpenerTesting

using OpenerTesting::Kinds;
using OpenerTesting::Openers;

TEST_F(Openers, EachOpenerActsOnItsDialogsResult)
{
    Instrument* instrument = Occupy(Address, "opened");
    ASSERT_NE(instrument->GetGroup(0), nullptr);
    engine->AddGroupInsertEffect(Address, 0, PannerSlot, EffectSurroundPanner, 0);
    engine->SetInstrumentInsertEffect(Address, PannerSlot, EffectSurroundPanner, 0);
    // The slot's wallpaper entry stays loaded for a file it cannot read, so
    // its picture id tells whether the opener loaded the path.
    const Path skin = NativePath("/nonexistent/skin.tga");

    // The buttons' places, in forms laid out as the dialogs lay them out.
    InstrumentOptionsDialog optionsLayout(&resources, engine.get(), Address);
    SurroundPannerOptionsDialog pannerLayout(&resources, engine.get(), Address, 0, PannerSlot);
    QuickSearchRebuildDialog searchLayout(&resources);
    const auto pannerButton = [&](int32_t id) {
        return [&, id] { return pannerLayout.GetForm().FindControl(id)->GetRect(); };
    };
    const auto optionsClose = [&] {
        return optionsLayout.GetForm().FindControl(InstrumentOptionsDialog::CloseButton)->GetRect();
    };
    const auto searchButton = [&](int32_t id) {
        return [&, id] { return searchLayout.GetForm().FindControl(id)->GetRect(); };
    };
    const std::function<OV::UIA::Rect()> closeBox;

    int32_t result = -1;
    // The flags before the opener, and the switches the dialog shows.
    const Kinds untouched = {true, false, true, false};
    const Kinds shown = {false, true, false, true};
    Kinds copied{};
    const auto instrumentOptions = [&] { result = controller->ShowInstrumentOptions(engine.get(), Address); };
    const auto panner = [&](int32_t group) {
        return [&, group] { controller->ShowSurroundPannerOptions(engine.get(), Address, group, PannerSlot); };
    };
    const auto quickSearch = [&] {
        result = controller->ShowQuickSearchDatabase(copied[0], copied[1], copied[2], copied[3]);
    };
    const auto about = [&] { controller->ShowAbout(); };
    const auto setSkin = [&](const Path& path) { return [&, path] { instrument->wallpaperFile = path; }; };
    const auto nothing = [] {};

    // What follows the dialog: the slot's wallpaper loaded, the group's
    // routing opened, the quick-search kinds copied out.
    enum Follow { None, Wallpaper, Routing, KindsCopied };
    struct Case {
        const char* what;
        std::function<void()> before;
        std::function<void()> opener;
        std::function<void()> during;
        std::function<OV::UIA::Rect()> button;
        const char* title;
        int32_t result;
        Follow follow;
    };
    const Case cases[] = {
        // Instrument options: always 0; a skin bitmap that differs after
        // the dialog is loaded into the slot, an equal one is not.
        {"instrument options, skin kept", setSkin(skin), instrumentOptions, nothing, closeBox, "Instrument Options",
         0, None},
        {"instrument options, skin chosen", setSkin(Path()), instrumentOptions, setSkin(skin), closeBox,
         "Instrument Options", 0, Wallpaper},
        {"instrument options, Close", setSkin(Path()), instrumentOptions, nothing, optionsClose, "Instrument Options",
         0, None},
        // Surround panner options: only "Out Routing..." for a group's
        // panner opens its routing and tells the views of the address.
        {"panner, Out Routing..., group", nothing, panner(0), nothing,
         pannerButton(SurroundPannerOptionsForm::OutRoutingButton), "Surround Panner Options", -1, Routing},
        {"panner, Out Routing..., instrument", nothing, panner(-1), nothing,
         pannerButton(SurroundPannerOptionsForm::OutRoutingButton), "Surround Panner Options", -1, None},
        {"panner, Close, group", nothing, panner(0), nothing, pannerButton(SurroundPannerOptionsForm::CloseButton),
         "Surround Panner Options", -1, None},
        {"panner, close box, group", nothing, panner(0), nothing, closeBox, "Surround Panner Options", -1, None},
        // Quick-search database: Rebuild 1, Cancel and the close box 0; the
        // kinds copied out whichever way it ended.
        {"quick search, Rebuild", nothing, quickSearch, nothing, searchButton(QuickSearchRebuildForm::RebuildButton),
         "QuickSearch Database", 1, KindsCopied},
        {"quick search, Cancel", nothing, quickSearch, nothing, searchButton(QuickSearchRebuildForm::CancelButton),
         "QuickSearch Database", 0, KindsCopied},
        {"quick search, close box", nothing, quickSearch, nothing, closeBox, "QuickSearch Database", 0, KindsCopied},
        // About: nothing follows.
        {"about, close box", nothing, about, nothing, closeBox, "About", -1, None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->LoadSlotWallpaper(Slot, Path());
        instrument->upDownMixOpenGroup = false;
        controller->GetContext().DeliverPendingNotifications(true);
        StoreKinds(shown);
        copied = untouched;
        result = -1;
        c.before();
        EXPECT_EQ(RunWhileActing(c.opener, c.during, c.button), c.title);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(controller->GetSlotWallpaperId(Slot), c.follow == Wallpaper ? FirstSlotWallpaperPicture + Slot : -1);
        EXPECT_EQ(bool(instrument->upDownMixOpenGroup), c.follow == Routing);
        EXPECT_EQ(controller->GetContext().GetPendingCount(), c.follow == Routing ? 1u : 0u);
        EXPECT_EQ(copied, c.follow == KindsCopied ? shown : untouched);
    }

    // A skin bitmap cleared in the dialog takes the slot's picture away.
    instrument->wallpaperFile = skin;
    controller->LoadSlotWallpaper(Slot, skin);
    ASSERT_EQ(controller->GetSlotWallpaperId(Slot), FirstSlotWallpaperPicture + Slot);
    EXPECT_EQ(RunWhileActing(instrumentOptions, setSkin(Path()), closeBox), "Instrument Options");
    EXPECT_EQ(controller->GetSlotWallpaperId(Slot), -1);
}
