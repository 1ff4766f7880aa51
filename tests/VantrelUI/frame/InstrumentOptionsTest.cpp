// The instrument options dialog on a loaded instrument, run from the
// editor's main controller on the headless window system: the page buttons
// and the page remembered across openings, the Instrument page's key switch
// ("???" when there is none), ranges, transpose (only the key switch and
// the transpose rebuild the zone maps) and skin bitmap row, the preload
// selector stored on every move and the samples reloaded on release only,
// the global size under the options' override, the Controller page's
// engine parameters, and the Infos page's texts, categories and icon strip.
#include "tests/VantrelUI/frame/OptionsTesting.h"
#include "tests/engine/ConverterStandIn.h"
#include "tests/engine/LoadHoldingTheLock.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "tests/support/WaitUntil.h"
#include "VantrelUI/frame/instopts/CatIconList.h"
#include "VantrelUI/frame/instopts/InstPropertyPage.h"
#include "VantrelUI/frame/instopts/InstrumentOptionsDialog.h"
#include "engine/core/DfdBinding.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "gp/src/Common/ProductName.h"
#include "gp/src/Screen/CursorScope.h"
#include "gp/src/Settings/RegistryStore.h"
#include "vgx/src/Controls/SelectorControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

using OptionsTesting::P;

namespace {

// Counts the wait cursors shown over the whole program.
class WaitCursors final : public CursorPresenter {
public:
    WaitCursors() { SetCursorPresenter(this); }
    ~WaitCursors() { SetCursorPresenter(nullptr); }
    void ShowCursor(int32_t kind) override { waits_ += kind == CursorWait ? 1 : 0; }
    int32_t TakeWaits() { return std::exchange(waits_, 0); }

private:
    int32_t waits_ = 0;
};

constexpr int32_t Address = 2 * 128;
// Where the tests make new instruments beside the edited one.
constexpr int32_t OtherAddress = 3 * 128;

} // namespace

class InstrumentOptions : public OptionsTesting::Options {
protected:
    void SetUp() override
    {
        Options::SetUp();
        tab = GetPreferences().tabIdxInstProperties;
        author = GetPreferences().defInstAuthor.Get();
        instrument = Occupy(Address, "Piano");
        zone = instrument->GetZone(instrument->AddZone(0));
        zone->lowKey = 10;
        zone->highKey = 20;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        engine->RebuildZoneMaps(Address, false);
    }
    void TearDown() override
    {
        GetPreferences().tabIdxInstProperties = tab;
        GetPreferences().defInstAuthor = author;
        Options::TearDown();
    }

    // Runs the dialog on the page of the index; the steps must end it.
    void RunDialog(int32_t page, const std::function<void(InstrumentOptionsDialog&)>& steps)
    {
        GetPreferences().tabIdxInstProperties = page;
        InstrumentOptionsDialog dialog(&resources, engine.get(), Address);
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            steps(dialog);
        });
        const int failed = screen->FailedModalLoops();
        EXPECT_EQ(dialog.Run(controller, "Instrument Options"), 1);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the steps ended the dialog";
    }
    static InstPropertyPage& Page(InstrumentOptionsDialog& dialog)
    {
        return *dialog.GetForm().GetPageArea()->GetCurrentPage();
    }
    void ClickIn(InstrumentOptionsDialog& dialog, OV::VGX::Form& form, int32_t id)
    {
        Click(dialog, form.FindControl(id));
    }
    void Close(InstrumentOptionsDialog& dialog)
    {
        ClickIn(dialog, dialog.GetForm(), InstrumentOptionsDialog::CloseButton);
    }
    static OV::VGX::ValueEditControl* Box(OV::VGX::Form& page, int32_t id)
    {
        auto* field = dynamic_cast<ValueEditEx*>(page.FindControl(id));
        return field != nullptr ? field->GetFieldForm()->box : nullptr;
    }
    // Whether the key map still sees the zone where it was at the last
    // rebuild: the test moves the zone behind the map's back.
    bool MapSeesKey(int32_t key) const { return instrument->GetKeyZones(key) != nullptr; }
    void TypeText(OV::VGX::Form& page, int32_t id, const char* text)
    {
        auto* field = dynamic_cast<OV::VGX::TextEditControl*>(page.FindControl(id));
        ASSERT_NE(field, nullptr) << id;
        field->SetText(text);
        field->NotifyListeners(OV::VGX::MessageCommitted, nullptr, false);
    }

    Instrument* instrument = nullptr;
    Zone* zone = nullptr;
    int32_t tab = 0;
    String author;
};

TEST_F(InstrumentOptions, EachButtonShowsItsPageAndTheLastPageComesBack)
{
    struct Case {
        int32_t button;
        int32_t index;
        const char* formClass;
        int32_t formId;
    };
    // In the order of the buttons on screen.
    const Case cases[] = {{3, 0, "InstPropertyPageInst", 66},
                          {6, 1, "InstPropertyPageDFD", 78},
                          {4, 2, "InstPropertyPageController", 94},
                          {8, 3, "InstPropertyPageInfo", 103}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formClass);
        std::string shown, fresh;
        int32_t formId = 0;
        std::vector<std::pair<uint32_t, int32_t>> lit;
        InstPropertyPage* first = nullptr;
        InstPropertyPage* again = nullptr;
        // Opened on another page than the case's.
        RunDialog((c.index + 1) % InstPropertyPageCount, [&](InstrumentOptionsDialog& dialog) {
            ClickIn(dialog, dialog.GetForm(), c.button);
            first = &Page(dialog);
            shown = typeid(*first).name();
            formId = dialog.GetForm().GetPageArea()->GetFormId();
            std::unique_ptr<OV::VGX::Form> made(OV::VGX::CreateFormByClassName(c.formClass));
            fresh = made != nullptr ? typeid(*made).name() : "(unregistered)";
            for (const DialogPageEntry& entry : InstPropertyPageTable)
                lit.push_back(Lit(dialog.GetForm(), entry.button));
            // The lit button again keeps the page as it is.
            ClickIn(dialog, dialog.GetForm(), c.button);
            again = &Page(dialog);
            Close(dialog);
        });
        EXPECT_EQ(shown, fresh);
        EXPECT_EQ(formId, c.formId);
        EXPECT_EQ(again, first);
        EXPECT_EQ(GetPreferences().tabIdxInstProperties.load(), c.index);
        for (int32_t i = 0; i < InstPropertyPageCount; ++i)
            EXPECT_EQ(lit[size_t(i)], (i == c.index ? std::pair<uint32_t, int32_t>{1, LitSwitchFont}
                                                    : std::pair<uint32_t, int32_t>{0, UnlitSwitchFont}))
                << i;

        // The next opening starts on the remembered page.
        std::string reopened;
        GetPreferences().tabIdxInstProperties = c.index;
        InstrumentOptionsDialog dialog(&resources, engine.get(), Address);
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            reopened = typeid(Page(dialog)).name();
            Close(dialog);
        });
        EXPECT_EQ(dialog.Run(controller, "Instrument Options"), 1);
        EXPECT_EQ(reopened, fresh);
    }
}

TEST_F(InstrumentOptions, OnlyANewKeySwitchOrTransposeRebuildsTheZoneMaps)
{
    instrument->defaultKeyKeySwitch = -1;
    instrument->transpose = 0;
    bool undefinedAtFirst = false, undefinedAfterEntry = true;
    struct Step {
        const char* what;
        int32_t field;
        double value;
        bool rebuilds;
    };
    const Step steps[] = {
        {"a key switch entered", InstPropertyPageInst::KeySwitch, 40, true},
        {"the same key switch again", InstPropertyPageInst::KeySwitch, 40, false},
        {"another key switch", InstPropertyPageInst::KeySwitch, 41, true},
        {"low key", InstPropertyPageInst::LowKey, 5, false},
        {"high key", InstPropertyPageInst::HighKey, 100, false},
        {"low velocity", InstPropertyPageInst::LowVelocity, 9, false},
        {"high velocity", InstPropertyPageInst::HighVelocity, 99, false},
        {"transpose", InstPropertyPageInst::Transpose, 2, true},
        {"the same transpose", InstPropertyPageInst::Transpose, 2, false},
    };
    std::vector<bool> rebuilt;
    RunDialog(0, [&](InstrumentOptionsDialog& dialog) {
        InstPropertyPage& page = Page(dialog);
        undefinedAtFirst = Box(page, InstPropertyPageInst::KeySwitch)->undefined;
        int32_t shift = 0;
        for (const Step& step : steps) {
            // The zone moves behind the map's back: only a rebuild shows
            // the map its new keys.
            shift = shift == 0 ? 50 : 0;
            zone->lowKey = uint8_t(10 + shift);
            zone->highKey = uint8_t(20 + shift);
            Enter(page, step.field, step.value);
            // The middle of the zone's keys, inside them however a small
            // transpose moves the map.
            rebuilt.push_back(MapSeesKey(15 + shift));
            // The map as it is now, for the next step.
            engine->RebuildZoneMaps(Address, false);
        }
        undefinedAfterEntry = Box(page, InstPropertyPageInst::KeySwitch)->undefined;
        Close(dialog);
    });
    EXPECT_TRUE(undefinedAtFirst) << "no key switch shows ???";
    EXPECT_FALSE(undefinedAfterEntry);
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(rebuilt[i], steps[i].rebuilds) << steps[i].what;
    EXPECT_EQ(instrument->defaultKeyKeySwitch, 41);
    EXPECT_EQ(std::tuple(instrument->lowKey, instrument->highKey, instrument->lowVelocity, instrument->highVelocity),
              std::tuple(uint8_t(5), uint8_t(100), uint8_t(9), uint8_t(99)));
    EXPECT_EQ(instrument->transpose, 2);
}

TEST_F(InstrumentOptions, TheInstrumentPageShowsAndSetsVoiceStealing)
{
    instrument->defaultKeyKeySwitch = 36;
    instrument->voiceGroups[0].mode = 1;
    instrument->voiceGroups[0].msFadeTime = 25;
    std::string caption, chosenCaption;
    double fade = 0, key = 0;
    bool undefined = true;
    RunDialog(0, [&](InstrumentOptionsDialog& dialog) {
        InstPropertyPage& page = Page(dialog);
        caption = Caption(page, InstPropertyPageInst::StealingMenu);
        fade = Shown(page, InstPropertyPageInst::FadeTime);
        key = Shown(page, InstPropertyPageInst::KeySwitch);
        undefined = Box(page, InstPropertyPageInst::KeySwitch)->undefined;
        Choose(page, InstPropertyPageInst::StealingMenu, 3);
        chosenCaption = Caption(page, InstPropertyPageInst::StealingMenu);
        Enter(page, InstPropertyPageInst::FadeTime, 400);
        Close(dialog);
    });
    EXPECT_EQ(caption, "oldest");
    EXPECT_EQ(fade, 25);
    EXPECT_EQ(key, 36);
    EXPECT_FALSE(undefined);
    EXPECT_EQ(chosenCaption, "highest");
    EXPECT_EQ(instrument->voiceGroups[0].mode, 3);
    EXPECT_EQ(instrument->voiceGroups[0].msFadeTime, 400);
}

TEST_F(InstrumentOptions, TheSkinBitmapRowIsChosenClearedAndHiddenByLoadingFlagBitZero)
{
    // The row and its labels, as bit 0 of loadingFlags hides them.
    const int32_t row[] = {3, 43, 44, 33, 47, 49, 50};
    for (int32_t flags : {0, 1, 2, 3}) {
        SCOPED_TRACE(flags);
        instrument->loadingFlags = flags;
        std::vector<bool> visible, enabled;
        RunDialog(0, [&](InstrumentOptionsDialog& dialog) {
            for (int32_t id : row) {
                visible.push_back(Page(dialog).FindControl(id)->IsVisible());
                enabled.push_back(Page(dialog).FindControl(id)->IsEnabled());
            }
            Close(dialog);
        });
        const bool hidden = (flags & 1) != 0;
        for (size_t i = 0; i < std::size(row); ++i)
            EXPECT_EQ(visible[i], !hidden) << row[i];
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(enabled[i], !hidden) << row[i];
    }

    instrument->loadingFlags = 0;
    const ScratchFolder scratch;
    const std::filesystem::path install = scratch / "install";
    std::filesystem::create_directories(install / "presets" / "wallpaper");
    GetPreferences().SetInstallDir(NativePath(install.string()));
    const std::string picture = (install / "skins" / "wood.tga").string();
    std::vector<std::string> names;
    HeaderTesting::Scripted::chosen = {picture};
    RunDialog(0, [&](InstrumentOptionsDialog& dialog) {
        InstPropertyPage& page = Page(dialog);
        names.push_back(Text(page, InstPropertyPageInst::SkinName));
        ClickIn(dialog, page, InstPropertyPageInst::ChooseSkin);
        names.push_back(Text(page, InstPropertyPageInst::SkinName));
        // A cancelled chooser, opened on the chosen picture's folder.
        ClickIn(dialog, page, InstPropertyPageInst::ChooseSkin);
        names.push_back(Text(page, InstPropertyPageInst::SkinName));
        names.push_back(instrument->wallpaperFile.ToNativeText());
        ClickIn(dialog, page, InstPropertyPageInst::ClearSkin);
        names.push_back(Text(page, InstPropertyPageInst::SkinName));
        Close(dialog);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"<none>", "wood.tga", "wood.tga", picture, "<none>"}));
    EXPECT_TRUE(instrument->wallpaperFile.IsEmpty());
    EXPECT_EQ(HeaderTesting::Scripted::chooserModes, (std::vector<int32_t>{18, 18}));
    ASSERT_EQ(HeaderTesting::Scripted::startFolders.size(), 2u);
    EXPECT_EQ(std::filesystem::path(HeaderTesting::Scripted::startFolders[0]).lexically_normal(),
              (install / "presets" / "wallpaper" / "").lexically_normal());
    EXPECT_EQ(std::filesystem::path(HeaderTesting::Scripted::startFolders[1]).lexically_normal(),
              (install / "skins" / "").lexically_normal());
}

// The instrument's zone streams a file written by Python's wave module: a
// reload gives it a sample with the preload size then stored.
class StreamedInstrumentOptions : public InstrumentOptions {
protected:
    void SetUp() override
    {
        // Before the engine, which takes its streaming part when made.
        ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
        InstrumentOptions::SetUp();
        const std::string file = scratch / "ramp.wav";
        RunPython("import wave, struct\n"
                  "w = wave.open('" + file + "', 'wb')\n"
                  "w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)\n"
                  "w.writeframes(b''.join(struct.pack('<h', f % 2000 - 1000) for f in range(200000)))\n"
                  "w.close()\n");
        instrument->GetGroup(0)->playbackMode.type = PlaybackStreaming;
        instrument->dfdChannelPreloadSize = 61440;
        ASSERT_EQ(engine->LoadZoneSample(Address, 0, NativePath(file), Path(), false, true, false), ZoneSampleLoaded);
        ASSERT_EQ(zone->sample->streamed, 1);
    }
    void TearDown() override
    {
        InstrumentOptions::TearDown();
        DfdBinding::Get().Release();
    }
    // Presses the preload selector at its middle, far enough after the
    // click before, and drags it dx across; the release at the point given
    // back is the caller's.
    OV::UIA::Point DragSelector(InstrumentOptionsDialog& dialog, int32_t dx)
    {
        OV::VGX::Control* selector = Page(dialog).FindControl(InstPropertyPageDFD::PreloadSelector);
        screen->AdvanceClock(DoubleClickGap);
        OV::UIA::Rect rect = selector->GetRect();
        EXPECT_TRUE(selector->GetOwner()->RectToWindow(rect));
        const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
        const window::WindowId surface = dialog.GetSurface().GetHandle();
        screen->InjectButton(surface, 1, true, x, y);
        screen->InjectMotion(surface, x + dx, y, 0x100);
        screen->Dispatch();
        return {x + dx, y};
    }
    void ReleaseSelector(InstrumentOptionsDialog& dialog, OV::UIA::Point at)
    {
        screen->InjectButton(dialog.GetSurface().GetHandle(), 1, false, at.x, at.y);
    }
    // Holds the streamed file.
    ScratchFolder scratch;
};

TEST_F(StreamedInstrumentOptions, ThePreloadSelectorStoresOnEveryMoveAndReloadsOnRelease)
{
    GetPreferences().overrideInstDFD = false;
    WaitCursors cursors;
    struct Seen {
        int32_t preload;
        std::string text;
        int32_t reloads;
        int32_t streamed;
    };
    std::vector<Seen> seen;
    float atOpening = -1.0f;
    bool noteShown = true;
    RunDialog(1, [&](InstrumentOptionsDialog& dialog) {
        InstPropertyPage& page = Page(dialog);
        auto* selector = dynamic_cast<OV::VGX::SelectorControl*>(page.FindControl(InstPropertyPageDFD::PreloadSelector));
        atOpening = selector->GetValue();
        noteShown = page.FindControl(InstPropertyPageDFD::GlobalNote)->IsVisible();
        auto record = [&] {
            seen.push_back({instrument->dfdChannelPreloadSize, Text(page, InstPropertyPageDFD::SizeLabel),
                            cursors.TakeWaits(), zone->sample->preloadBytes});
        };
        record();
        for (int32_t dx : {-2000, 2000}) {
            const OV::UIA::Point at = DragSelector(dialog, dx);
            record();
            ReleaseSelector(dialog, at);
            screen->Dispatch();
            record();
        }
        Close(dialog);
    });
    // 61440 bytes are step 10 of 40; the selector keeps its own steps.
    EXPECT_NEAR(atOpening, 9.0f / 39.0f, 1.0f / 65536);
    EXPECT_FALSE(noteShown);
    ASSERT_EQ(seen.size(), 5u);
    // The streamed sample keeps its preload until the button comes up.
    const std::vector<std::tuple<int32_t, std::string, int32_t, int32_t>> expected = {
        {61440, "60.00 kB", 0, 61440},     {6144, "6.00 kB", 0, 61440},     {6144, "6.00 kB", 1, 6144},
        {245760, "240.00 kB", 0, 6144}, {245760, "240.00 kB", 1, 245760}};
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(std::tuple(seen[i].preload, seen[i].text, seen[i].reloads, seen[i].streamed), expected[i]) << i;
}

// The reload on the selector's release throws on its way (memory that runs
// out while a file loads again): the instrument's slot is given back, so
// the instrument sounds again.
TEST_F(StreamedInstrumentOptions, AReloadThatThrowsLeavesTheSlotSuspendedNoLonger)
{
    GetPreferences().overrideInstDFD = false;
    ConverterStandIn converter(scratch / "installation", scratch / "ramp.wav");
    ASSERT_EQ(engine->LoadZoneSample(Address, 0, ConverterStandIn::BankLocation(), Path(), false, true, false),
              ZoneSampleLoaded);
    // Only the flag is asked: the reload takes the zone as streamed.
    zone->sample->streamed = 1;
    // Only the first reload fails: the events after it may reload again.
    int32_t thrown = 0;
    ConverterStandIn::Hook() = [&] {
        if (thrown++ == 0)
            throw std::bad_alloc();
    };
    OptionsTesting::Scripted::boxes.clear();
    RunDialog(1, [&](InstrumentOptionsDialog& dialog) {
        const OV::UIA::Point at = DragSelector(dialog, -2000);
        ReleaseSelector(dialog, at);
        // The window layer reports the memory and goes on with the next
        // event.
        EXPECT_NO_THROW(screen->Dispatch());
        // The throw cut the selector's release short: another ends its drag.
        ReleaseSelector(dialog, at);
        screen->Dispatch();
        Close(dialog);
    });
    ConverterStandIn::Hook() = nullptr;
    EXPECT_GT(thrown, 0) << "the release reloaded nothing";
    EXPECT_EQ(std::count(OptionsTesting::Scripted::boxes.begin(), OptionsTesting::Scripted::boxes.end(),
                         std::string("Out of memory:\nCannot process GUI event!\n")),
              1);
    EXPECT_EQ(engine->rack.GetSlot(Address / InstrumentRack::ProgramCount)->suspendCount, 0);
    EXPECT_FALSE(engine->IsSuspended());
}

TEST_F(InstrumentOptions, UnderTheGlobalOverrideOnlyTheGlobalSizeShows)
{
    P& p = GetPreferences();
    p.overrideInstDFD = true;
    p.overrideInstPreloadSize = 61440;
    instrument->dfdChannelPreloadSize = 12288;
    std::string size;
    std::vector<bool> visible;
    bool selectorEnabled = true;
    RunDialog(1, [&](InstrumentOptionsDialog& dialog) {
        InstPropertyPage& page = Page(dialog);
        size = Text(page, InstPropertyPageDFD::SizeLabel);
        for (int32_t id : {30, 20, 27, 28, 14, 29})
            visible.push_back(page.FindControl(id)->IsVisible());
        selectorEnabled = page.FindControl(InstPropertyPageDFD::PreloadSelector)->IsEnabled();
        Close(dialog);
    });
    EXPECT_EQ(size, "60.00 kB");
    EXPECT_EQ(visible, (std::vector<bool>{false, false, false, false, true, true}));
    EXPECT_FALSE(selectorEnabled);
}

TEST_F(InstrumentOptions, TheControllerPageReadsAndWritesItsEngineParameters)
{
    struct Case {
        int16_t sustain;
        int32_t volume;
        bool standard7and10, standard120to123;
        const char* sustainCaption;
        int32_t sustainSelected;
    };
    // Sustain mode 2 has no item: the menu selects nothing.
    const Case cases[] = {{0, -12, true, false, "Pedal + CC", 0},
                          {3, 12, false, true, "CC only", 2},
                          {2, 6, true, true, nullptr, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sustain);
        instrument->cc64Mode = c.sustain;
        instrument->cc7MaxVolume = c.volume;
        instrument->useStdCC_7_10 = c.standard7and10;
        instrument->useStdCC_120_123 = c.standard120to123;
        std::string sustainCaption;
        int32_t sustainSelected = 0, volumeId = 0;
        uint32_t volumeAndPan = 99, notesOff = 99;
        RunDialog(2, [&](InstrumentOptionsDialog& dialog) {
            InstPropertyPage& page = Page(dialog);
            auto* sustain = dynamic_cast<OV::VGX::ButtonMenu*>(page.FindControl(InstPropertyPageController::SustainMenu));
            sustainSelected = sustain->GetMenu().GetSelectedIndex();
            sustainCaption = Caption(page, InstPropertyPageController::SustainMenu);
            auto* volume = dynamic_cast<OV::VGX::ButtonMenu*>(page.FindControl(InstPropertyPageController::VolumeRangeMenu));
            volumeId = volume->GetMenu().GetItem(volume->GetMenu().GetSelectedIndex())->id;
            volumeAndPan = SwitchValue(page, InstPropertyPageController::VolumeAndPan);
            notesOff = SwitchValue(page, InstPropertyPageController::AllNotesOff);
            // Each control changed: the switches turned over, the menus to
            // their first items.
            ClickIn(dialog, page, InstPropertyPageController::VolumeAndPan);
            ClickIn(dialog, page, InstPropertyPageController::AllNotesOff);
            ChooseAt(page, InstPropertyPageController::SustainMenu, 1);
            ChooseAt(page, InstPropertyPageController::VolumeRangeMenu, 1);
            Close(dialog);
        });
        EXPECT_EQ(sustainSelected, c.sustainSelected);
        if (c.sustainCaption != nullptr) {
            EXPECT_EQ(sustainCaption, c.sustainCaption);
        }
        EXPECT_EQ(volumeId, c.volume);
        EXPECT_EQ(volumeAndPan, c.standard7and10 ? 1u : 0u);
        EXPECT_EQ(notesOff, c.standard120to123 ? 1u : 0u);
        EXPECT_EQ(instrument->useStdCC_7_10, c.standard7and10 ? 0 : 1);
        EXPECT_EQ(instrument->useStdCC_120_123, c.standard120to123 ? 0 : 1);
        EXPECT_EQ(instrument->cc64Mode, 1);
        EXPECT_EQ(instrument->cc7MaxVolume, -6);
    }
}

TEST_F(InstrumentOptions, TheInfosPageCutsAuthorAndLinkAndStoresOneCategoryAtATime)
{
    instrument->instrumentCat1 = 4;
    instrument->instrumentCat2 = 2;
    instrument->instrumentCat3 = 7;
    instrument->instrumentCredits = String("Recorded in one take");
    const std::string link = "http://example.org/" + std::string(100, 'x');
    std::vector<std::string> shown;
    std::string authorShown;
    RunDialog(3, [&](InstrumentOptionsDialog& dialog) {
        InstPropertyPage& page = Page(dialog);
        for (int32_t id : {InstPropertyPageInfo::Category1, InstPropertyPageInfo::Category2,
                           InstPropertyPageInfo::Category3})
            shown.push_back(Caption(page, id));
        shown.push_back(Text(page, InstPropertyPageInfo::InfoText));
        TypeText(page, InstPropertyPageInfo::Author, "Twelve chars");
        authorShown = Text(page, InstPropertyPageInfo::Author);
        TypeText(page, InstPropertyPageInfo::WebLink, link.c_str());
        TypeText(page, InstPropertyPageInfo::InfoText, "Played softly");
        Choose(page, InstPropertyPageInfo::Category2, 13);
        Close(dialog);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"Drums", "Electric", "Groovy", "Recorded in one take"}));
    EXPECT_STREQ(instrument->instrumentAuthor.Text(), "Twelve c");
    EXPECT_EQ(authorShown, "Twelve c");
    EXPECT_STREQ(GetPreferences().defInstAuthor.Get().Text(), "Twelve c");
    EXPECT_EQ(std::string(instrument->instrumentURL.Text()), link.substr(0, 85));
    EXPECT_STREQ(instrument->instrumentCredits.Text(), "Played softly");
    EXPECT_EQ(std::tuple(instrument->instrumentCat1, instrument->instrumentCat2, instrument->instrumentCat3),
              std::tuple(int16_t(4), int16_t(13), int16_t(7)));
}

// The author the page keeps is the one the next new instrument takes and
// the one the settings file gets; an author cleared on the page stays empty
// in both.
TEST_F(InstrumentOptions, TheAuthorWrittenOnThePageReachesTheNextNewInstrumentAndTheSettingsFile)
{
    const struct {
        const char* typed;
        const char* kept;
    } rows[] = {{"Twelve chars", "Twelve c"}, {"", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        testing_support::TemporarySettings settings;
        OV::GP::ReopenRegistryStore(ProductName);
        RunDialog(3, [&](InstrumentOptionsDialog& dialog) {
            TypeText(Page(dialog), InstPropertyPageInfo::Author, row.typed);
            Close(dialog);
        });
        engine->CreateDefaultInstrument(OtherAddress);
        const Instrument* made = engine->rack.GetInstrument(OtherAddress);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->instrumentAuthor.Text(), row.kept);
        GetPreferences().Save();
        OV::GP::CloseRegistryStore();
        OV::GP::RegistryStore fresh;
        fresh.Open(ProductName);
        std::string stored;
        EXPECT_EQ(fresh.ReadString("defInstAuthor", "-", stored, OV::GP::ReadUserKey), 1);
        EXPECT_EQ(stored, row.kept);
    }
}

TEST_F(InstrumentOptions, TheIconStripLightsTheInstrumentsIconAndScrollsALateOneToTheLeft)
{
    struct Case {
        int32_t catIconIdx;
        int32_t lit;
        int32_t scroll;
    };
    // The strip control is 448 pixels wide: icons up to its middle (the
    // sixth starts at 200) stay where they are, later ones come to the left
    // edge, as far as the strip's end (1157 pixels) lets them; an index
    // outside 0..28 lights nothing.
    constexpr int32_t End = -(1157 - 448);
    const Case cases[] = {{0, 0, 0},   {5, 5, 0},     {6, 6, -240},  {10, 10, -400},
                          {28, 28, End}, {29, -1, 0}, {-1, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catIconIdx);
        instrument->catIconIdx = c.catIconIdx;
        int32_t lit = -2, scroll = 1;
        RunDialog(3, [&](InstrumentOptionsDialog& dialog) {
            auto* strip = dynamic_cast<CatIconListSubFormControl*>(Page(dialog).FindControl(InstPropertyPageInfo::IconList));
            lit = strip->GetIconForm()->GetLitIcon();
            scroll = strip->GetIconForm()->GetScrollView().GetScrollPosition().x;
            Close(dialog);
        });
        EXPECT_EQ(lit, c.lit);
        EXPECT_EQ(scroll, c.scroll);
    }

    // Pressing the 29th icon (switch 57) makes it the instrument's; the
    // next showing of the page scrolls it to the left edge.
    instrument->catIconIdx = 2;
    int32_t litAfterPress = -2, scrollAfterPress = 1, scrollAgain = 1;
    RunDialog(3, [&](InstrumentOptionsDialog& dialog) {
        auto* strip = dynamic_cast<CatIconListSubFormControl*>(Page(dialog).FindControl(InstPropertyPageInfo::IconList));
        CatIconListSubForm& icons = *strip->GetIconForm();
        icons.GetScrollView().SetScrollPosition(-(1157 - 448), 0);
        screen->Dispatch();
        ClickIn(dialog, icons, 57);
        litAfterPress = icons.GetLitIcon();
        icons.GetScrollView().SetScrollPosition(0, 0);
        scrollAfterPress = icons.GetScrollView().GetScrollPosition().x;
        ClickIn(dialog, dialog.GetForm(), 3);
        ClickIn(dialog, dialog.GetForm(), 8);
        auto* shown = dynamic_cast<CatIconListSubFormControl*>(Page(dialog).FindControl(InstPropertyPageInfo::IconList));
        scrollAgain = shown->GetIconForm()->GetScrollView().GetScrollPosition().x;
        Close(dialog);
    });
    EXPECT_EQ(instrument->catIconIdx, 28);
    EXPECT_EQ(litAfterPress, 28);
    EXPECT_EQ(scrollAfterPress, 0);
    EXPECT_EQ(scrollAgain, -(1157 - 448));
}

// Each page as the dialog draws it: its visible controls lie inside the
// page and apart from each other, and the dialog's picture goes to the
// build tree's screenshots folder (identify reads it back at its size),
// where `make screenshots` collects it.
TEST_F(InstrumentOptions, EveryPageKeepsItsControlsInsideAndApartAndIsPictured)
{
    const char* names[InstPropertyPageCount] = {"instrument", "dfd-load", "controller", "infos"};
    instrument->defaultKeyKeySwitch = 36;
    instrument->instrumentCredits = String("Sampled with care");
    std::filesystem::create_directories(VANTREL_SCREENSHOTS);
    for (int32_t index = 0; index < InstPropertyPageCount; ++index) {
        SCOPED_TRACE(names[index]);
        std::vector<std::string> faults;
        window::WindowId surface = 0;
        window::Rect geometry;
        std::vector<uint32_t> pixels;
        RunDialog(index, [&](InstrumentOptionsDialog& dialog) {
            InstPropertyPage& page = Page(dialog);
            const OV::UIA::Size size = page.GetSize();
            std::vector<const OV::VGX::Control*> shown;
            // Layer 0 holds the backgrounds the others stand on.
            for (const OV::VGX::Control* control : page.GetControls())
                if (control->IsVisible() && control->GetLayer() != 0)
                    shown.push_back(control);
            for (size_t i = 0; i < shown.size(); ++i) {
                const OV::UIA::Rect& a = shown[i]->GetRect();
                if (a.left < 0 || a.top < 0 || a.right > size.width || a.bottom > size.height)
                    faults.push_back("control " + std::to_string(shown[i]->GetId()) + " leaves the page");
                for (size_t j = i + 1; j < shown.size(); ++j) {
                    const OV::UIA::Rect& b = shown[j]->GetRect();
                    if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                        faults.push_back("controls " + std::to_string(shown[i]->GetId()) + " and " +
                                         std::to_string(shown[j]->GetId()) + " overlap");
                }
            }
            screen->Dispatch();
            surface = dialog.GetSurface().GetHandle();
            geometry = screen->GetGeometry(surface);
            pixels = screen->GetPixels(surface);
            Close(dialog);
        });
        EXPECT_EQ(faults, std::vector<std::string>{});
        ASSERT_EQ(pixels.size(), size_t(geometry.Width()) * size_t(geometry.Height()));
        const std::string raw = std::string(VANTREL_SCREENSHOTS) + "/instrument-options-" + names[index] + ".bgra";
        const std::string png = std::string(VANTREL_SCREENSHOTS) + "/instrument-options-" + names[index] + ".png";
        WriteBytes(raw, std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4));
        RunCommand("convert -size " + std::to_string(geometry.Width()) + "x" + std::to_string(geometry.Height()) +
                   " -depth 8 BGRA:" + raw + " -alpha off " + png + " && rm " + raw);
        EXPECT_EQ(RunCommand("identify -format '%wx%h' " + png),
                  std::to_string(geometry.Width()) + "x" + std::to_string(geometry.Height()));
    }
}

// The opener reloads the slot's wallpaper only when the dialog changed the
// instrument's skin bitmap: a picture written by Pillow becomes picture
// 772 + slot, an unchanged path loads nothing, a cleared one brings the
// placeholder back. A load on another thread that holds the lock as the
// dialog opens or ends frees the instrument the opener reads: the opener
// waits for it and compares what the load left.
TEST_F(InstrumentOptions, TheOpenerLoadsAChangedSkinBitmapAsTheSlotsWallpaper)
{
    const ScratchFolder scratch;
    const std::string file = scratch / "skin.tga";
    RunPython("from PIL import Image\n"
              "Image.new('RGBA', (5, 3), (200, 40, 10, 255)).save('" + file + "')\n");
    const Path skin = NativePath(file);
    enum Writer { TheDialog, ALoadAsItOpens, ALoadAsItEnds };
    struct Case {
        const char* what;
        bool loadedBefore;
        Path before, during;
        int32_t id;
        Writer writer = TheDialog;
    };
    const int32_t slot = Address / 128;
    const Case cases[] = {
        {"a new skin bitmap", false, Path(), skin, 772 + slot},
        {"the same skin bitmap, not loaded", false, skin, skin, -1},
        {"the skin bitmap cleared", true, skin, Path(), -1},
        // The opener's first look waits: the dialog changed nothing.
        {"a skin bitmap a load left as the dialog opened", false, Path(), skin, -1, ALoadAsItOpens},
        {"a skin bitmap a load left as the dialog ended", false, Path(), skin, 772 + slot, ALoadAsItEnds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->LoadSlotWallpaper(slot, c.loadedBefore ? c.before : Path());
        instrument->wallpaperFile = c.before;
        OptionsTesting::Scripted::Clear();
        std::atomic<bool> held{false};
        std::thread loader;
        const auto load = [&] {
            loader = std::thread([&] {
                std::lock_guard<std::recursive_mutex> loading(engine->loadMutex);
                held = true;
                // Open until the editor's thread waits for the load.
                engine->AskYesNo("Go on?");
                instrument->wallpaperFile = c.during;
            });
            WaitUntil([&] { return held.load(); }, "the load never took the lock");
        };
        if (c.writer == ALoadAsItOpens)
            load();
        std::string title;
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            window::WindowId dialog = screen->Focused();
            title = screen->GetTitle(screen->GetParent(dialog));
            if (c.writer == TheDialog)
                instrument->wallpaperFile = c.during;
            else if (c.writer == ALoadAsItEnds)
                load();
            screen->InjectCloseRequest(screen->GetParent(dialog));
        });
        const int failed = screen->FailedModalLoops();
        EXPECT_EQ(controller->ShowInstrumentOptions(engine.get(), Address), 0);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the steps ended the dialog";
        // An opener that did not wait left the question open: this wait
        // ends it.
        { std::unique_lock<std::recursive_mutex> after = engine->LockLoads(); }
        if (loader.joinable())
            loader.join();
        EXPECT_EQ(title, "Instrument Options");
        EXPECT_EQ(controller->GetSlotWallpaperId(slot), c.id);
        EXPECT_TRUE(OptionsTesting::Scripted::boxes.empty()) << "the load's question took its default";
    }
}

// A page shown while a load on another thread (a script's on the worker,
// the host's state) holds the lock reads the instrument the load frees or
// writes anew: with no tick to catch up on, the page waits for the load
// (its question meanwhile taking its default) and shows what it left. So
// does a page's action that reads the instrument (the skin chooser's start
// folder, read before the chooser opens).
TEST_F(InstrumentOptions, APageShownWhileALoadHoldsTheLockWaitsForItAndShowsWhatItLeft)
{
    using Strip = CatIconListSubFormControl;
    const ScratchFolder scratch;
    const std::filesystem::path loadedSkins = scratch / "loaded";
    const struct {
        const char* name;
        int32_t index;
        std::function<void()> change;
        std::function<std::string(InstPropertyPage&)> shown;
        std::string left;
        // The action on the page, shown before the load took the lock;
        // none: the page is shown while the load holds it.
        int32_t action = 0;
    } rows[] = {
        {"the instrument page's transpose", 0, [this] { instrument->transpose = 7; },
         [](InstPropertyPage& page) { return std::to_string(int32_t(Shown(page, InstPropertyPageInst::Transpose))); },
         "7"},
        {"the preload page's size", 1, [this] { instrument->dfdChannelPreloadSize = 24576; },
         [](InstPropertyPage& page) { return Text(page, InstPropertyPageDFD::SizeLabel); }, "24.00 kB"},
        {"the controller page's sustain mode", 2, [this] { instrument->cc64Mode = 3; },
         [](InstPropertyPage& page) { return Caption(page, InstPropertyPageController::SustainMenu); }, "CC only"},
        {"the infos page's author and icon", 3,
         [this] {
             instrument->instrumentAuthor = String("Loader");
             instrument->catIconIdx = 5;
         },
         [](InstPropertyPage& page) {
             auto* strip = dynamic_cast<Strip*>(page.FindControl(InstPropertyPageInfo::IconList));
             return Text(page, InstPropertyPageInfo::Author) + ", icon " +
                    std::to_string(strip != nullptr ? strip->GetIconForm()->GetLitIcon() : -2);
         },
         "Loader, icon 5"},
        {"the skin chooser's start folder", 0,
         [&] { instrument->wallpaperFile = NativePath((loadedSkins / "skin.tga").string()); },
         [](InstPropertyPage&) {
             return HeaderTesting::Scripted::startFolders.empty()
                        ? std::string("(no chooser)")
                        : std::filesystem::path(HeaderTesting::Scripted::startFolders.back()).lexically_normal().string();
         },
         (loadedSkins / "").lexically_normal().string(), InstPropertyPageInst::ChooseSkin},
    };
    GetPreferences().overrideInstDFD = false;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OptionsTesting::Scripted::Clear();
        std::string shown;
        // Opened on another page: the row's page is shown as its button
        // shows it.
        RunDialog(row.action != 0 ? row.index : (row.index + 1) % InstPropertyPageCount, [&](InstrumentOptionsDialog& dialog) {
            LoadHoldingTheLock load(*engine, row.change);
            if (row.action != 0)
                ClickIn(dialog, Page(dialog), row.action);
            else
                dialog.GetForm().ShowPage(row.index);
            shown = row.shown(Page(dialog));
            load.End();
            Close(dialog);
        });
        EXPECT_EQ(shown, row.left);
        EXPECT_TRUE(OptionsTesting::Scripted::boxes.empty()) << "the load's question took its default";
    }
}

class InstrumentOptionsThreads : public InstrumentOptions {};

// The page's author edits on the editor's thread beside new instruments
// made on another, as a job's or a host's load makes them: each takes one
// of the authors the page kept, whole, never a torn text or the one typed
// before the page cut it.
TEST_F(InstrumentOptionsThreads, NewInstrumentsMadeBesideThePagesAuthorEditsTakeOneKeptAuthorWhole)
{
    const std::pair<const char*, const char*> texts[] = {
        {"Ann", "Ann"}, {"Bartholomew", "Bartholo"}, {"", ""}, {"Cecilia", "Cecilia"}};
    constexpr int WantedLoads = 640;
    std::vector<std::string> taken;
    RunDialog(3, [&](InstrumentOptionsDialog& dialog) {
        InstPropertyPage& page = Page(dialog);
        TypeText(page, InstPropertyPageInfo::Author, texts[0].first);
        std::atomic<int> loads{0};
        std::atomic<bool> edited{false};
        std::thread loader([&] {
            while (!edited) {
                engine->CreateDefaultInstrument(OtherAddress);
                std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
                const Instrument* made = engine->rack.GetInstrument(OtherAddress);
                const char* author = made != nullptr ? made->instrumentAuthor.Text() : "(no instrument)";
                taken.push_back(author != nullptr ? author : "(null)");
                ++loads;
            }
        });
        size_t next = 1;
        WaitUntil(
            [&] {
                TypeText(page, InstPropertyPageInfo::Author, texts[next++ % std::size(texts)].first);
                return loads >= WantedLoads;
            },
            "the new instruments stopped coming beside the page's edits");
        edited = true;
        loader.join();
        Close(dialog);
    });
    std::vector<std::string> strays;
    for (const std::string& author : taken)
        if (std::none_of(std::begin(texts), std::end(texts), [&](const auto& text) { return author == text.second; }))
            strays.push_back(author);
    EXPECT_GE(taken.size(), size_t(WantedLoads));
    EXPECT_EQ(strays, std::vector<std::string>{});
}

namespace {

// What happens while the user chooses in the scripted chooser, and how
// many choosers opened.
std::function<void()> whileChoosing;
int choosersOpened = 0;

bool ChooseWhileALoadComes(FileDialogRequest& request, const Path& path)
{
    ++choosersOpened;
    if (whileChoosing)
        whileChoosing();
    return HeaderTesting::Scripted::Chooser(request, path);
}

} // namespace

// A write on a page after a load on another thread replaced the instrument
// the page showed (it loaded the program anew, which counts a load, and
// left a value of its own): the load holds the lock as the write comes, or
// ended between the page's showing and the write (the skin chooser's: while
// the user chose, or before the chooser opened, which then opens only for
// the write after the tick). Nothing is written, the page's next tick shows
// what the load left, and the write after that goes in.
TEST_F(InstrumentOptions, AWriteAfterALoadReplacedThePagesInstrumentWaitsForThePageToShowWhatItLeft)
{
    using Strip = CatIconListSubFormControl;
    const ScratchFolder scratch;
    const std::string loadedSkin = scratch / "loaded.tga", chosenSkin = scratch / "chosen.tga";
    auto strip = [](InstPropertyPage& page) {
        return dynamic_cast<Strip*>(page.FindControl(InstPropertyPageInfo::IconList))->GetIconForm();
    };
    const struct {
        const char* name;
        int32_t index;
        std::function<void()> change;
        std::function<void(InstrumentOptionsDialog&, InstPropertyPage&)> write;
        // What the instrument holds, and what the page shows of it.
        std::function<std::string()> stored;
        std::function<std::string(InstPropertyPage&)> shown;
        std::string left, shownLeft, written;
        bool whileChoosing = false;
        int choosers = 0;
    } rows[] = {
        {"the instrument page's transpose", 0, [this] { instrument->transpose = 7; },
         [](InstrumentOptionsDialog&, InstPropertyPage& page) { Enter(page, InstPropertyPageInst::Transpose, 3); },
         [this] { return std::to_string(instrument->transpose); },
         [](InstPropertyPage& page) { return std::to_string(int32_t(Shown(page, InstPropertyPageInst::Transpose))); },
         "7", "7", "3"},
        {"the instrument page's skin chooser", 0, [&] { instrument->wallpaperFile = NativePath(loadedSkin); },
         [&](InstrumentOptionsDialog& dialog, InstPropertyPage& page) {
             HeaderTesting::Scripted::chosen = {chosenSkin};
             ClickIn(dialog, page, InstPropertyPageInst::ChooseSkin);
         },
         [this] { return instrument->wallpaperFile.ToNativeText(); },
         [](InstPropertyPage& page) { return Text(page, InstPropertyPageInst::SkinName); }, loadedSkin, "loaded.tga",
         chosenSkin, true, 2},
        {"the instrument page's skin chooser, the load before it opens", 0,
         [&] { instrument->wallpaperFile = NativePath(loadedSkin); },
         [&](InstrumentOptionsDialog& dialog, InstPropertyPage& page) {
             HeaderTesting::Scripted::chosen = {chosenSkin};
             ClickIn(dialog, page, InstPropertyPageInst::ChooseSkin);
         },
         [this] { return instrument->wallpaperFile.ToNativeText(); },
         [](InstPropertyPage& page) { return Text(page, InstPropertyPageInst::SkinName); }, loadedSkin, "loaded.tga",
         chosenSkin, false, 1},
        {"the instrument page's Clear", 0, [&] { instrument->wallpaperFile = NativePath(loadedSkin); },
         [&](InstrumentOptionsDialog& dialog, InstPropertyPage& page) {
             ClickIn(dialog, page, InstPropertyPageInst::ClearSkin);
         },
         [this] { return instrument->wallpaperFile.ToNativeText(); },
         [](InstPropertyPage& page) { return Text(page, InstPropertyPageInst::SkinName); }, loadedSkin, "loaded.tga",
         ""},
        {"the preload page's selector", 1, [this] { instrument->dfdChannelPreloadSize = 24576; },
         [](InstrumentOptionsDialog&, InstPropertyPage& page) {
             auto* selector =
                 dynamic_cast<OV::VGX::SelectorControl*>(page.FindControl(InstPropertyPageDFD::PreloadSelector));
             selector->SetValue(0.0f);
             page.OnControlMessage(InstPropertyPageDFD::PreloadSelector, OV::VGX::MessageCommitted, nullptr);
         },
         [this] { return std::to_string(instrument->dfdChannelPreloadSize); },
         [](InstPropertyPage& page) { return Text(page, InstPropertyPageDFD::SizeLabel); }, "24576", "24.00 kB",
         "6144"},
        {"the controller page's sustain mode", 2, [this] { instrument->cc64Mode = 3; },
         [](InstrumentOptionsDialog&, InstPropertyPage& page) {
             ChooseAt(page, InstPropertyPageController::SustainMenu, 1);
         },
         [this] { return std::to_string(instrument->cc64Mode); },
         [](InstPropertyPage& page) { return Caption(page, InstPropertyPageController::SustainMenu); }, "3",
         "CC only", "1"},
        {"the infos page's author, the default author too", 3,
         [this] { instrument->instrumentAuthor = String("Loader"); },
         [this](InstrumentOptionsDialog&, InstPropertyPage& page) {
             TypeText(page, InstPropertyPageInfo::Author, "Writer");
         },
         [this] {
             return std::string(instrument->instrumentAuthor.Text()) + ", " + GetPreferences().defInstAuthor.Get().Text();
         },
         [](InstPropertyPage& page) { return Text(page, InstPropertyPageInfo::Author); }, "Loader, Someone", "Loader",
         "Writer, Writer"},
        {"the infos page's icon strip", 3, [this] { instrument->catIconIdx = 5; },
         [this, strip](InstrumentOptionsDialog& dialog, InstPropertyPage& page) {
             ClickIn(dialog, *strip(page), CatIconSwitchId(3));
         },
         [this] { return std::to_string(instrument->catIconIdx); },
         [strip](InstPropertyPage& page) { return std::to_string(strip(page)->GetLitIcon()); }, "5", "5", "3"},
    };
    GetPreferences().overrideInstDFD = false;
    FileDialogRequest::SetPresenter(&ChooseWhileALoadComes);
    for (const auto& row : rows)
        for (const bool heldAsTheWriteComes : {true, false}) {
            SCOPED_TRACE(std::string(row.name) +
                         (heldAsTheWriteComes ? ", held as the write comes" : ", ended before"));
            OptionsTesting::Scripted::Clear();
            // Each row's value as the page first shows it.
            instrument->transpose = 0;
            instrument->wallpaperFile = Path();
            instrument->dfdChannelPreloadSize = 61440;
            instrument->cc64Mode = 0;
            GetPreferences().defInstAuthor = String("Someone");
            instrument->instrumentAuthor = String("Someone");
            instrument->catIconIdx = 0;
            ReplacingLoad replacing(*engine, Address, heldAsTheWriteComes);
            const auto load = [&] { replacing.Start(row.change); };
            std::string stored, shown, again;
            choosersOpened = 0;
            RunDialog(row.index, [&](InstrumentOptionsDialog& dialog) {
                InstPropertyPage& page = Page(dialog);
                if (row.whileChoosing)
                    whileChoosing = load;
                else
                    load();
                row.write(dialog, page);
                whileChoosing = nullptr;
                replacing.End();
                stored = row.stored();
                // The dialog's window ticks its page.
                screen->AdvanceClock(40);
                screen->Dispatch();
                shown = row.shown(page);
                row.write(dialog, page);
                again = row.stored();
                Close(dialog);
            });
            EXPECT_EQ(stored, row.left) << "nothing written into what the load left";
            EXPECT_EQ(shown, row.shownLeft) << "the page's tick shows what the load left";
            EXPECT_EQ(again, row.written) << "once shown, the write goes in";
            EXPECT_EQ(choosersOpened, row.choosers) << "no chooser for an instrument the page no longer shows";
            EXPECT_TRUE(OptionsTesting::Scripted::boxes.empty()) << "the load's question took its default";
        }
    FileDialogRequest::SetPresenter(&HeaderTesting::Scripted::Chooser);
}
