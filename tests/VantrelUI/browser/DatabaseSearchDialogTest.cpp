// The database search dialog on the headless window system: how size texts
// read, the format masks of the sample menus, the kind chosen when it opens
// and the criteria form that follows it (names and sizes surviving every
// switch, the author field only for instruments), refused sizes keeping it
// open, and the marks a search leaves in the database.
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "VantrelUI/browser/DatabaseSearchDialog.h"
#include "VantrelUI/browser/SearchCriteriaForms.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using HeaderTesting::Header;
using HeaderTesting::Scripted;

namespace DatabaseSearchTesting {

// Compared character for character with the text of the box a refused search raises, so a
// rewording in the dialog has to be repeated here.
constexpr const char* SizeError = "please enter correct values for the file size!";

// Preferences, remembered texts and the database outlive a single dialog, so the fixture sets them
// aside before each test and puts them back afterwards. A test therefore begins with an empty
// database and no remembered texts, but has to choose the stored kind itself.
class DatabaseSearch : public Header {
protected:
    void SetUp() override
    {
        Header::SetUp();
        keptKind = GetPreferences().searchIdxFavSearch.load();
        keptTexts = GetRememberedSearchTexts();
        // Forms open with the texts of the last search, so without this reset a name or size left
        // by an earlier test would become a criterion here.
        GetRememberedSearchTexts() = {};
        database = GetQuickSearchDatabase();
        // Either a database already exists and its contents are borrowed, or one is created for
        // the test. madeDatabase records which, because TearDown must destroy the one and refill
        // the other.
        if (database == nullptr) {
            database = QuickSearchDatabase::Create();
            madeDatabase = true;
        } else {
            keptRoots = std::move(database->roots);
            keptLoaded = database->sampleEntriesLoaded;
        }
        // Needed on both paths: a moved-from vector has no guaranteed content, so it is emptied
        // explicitly before the tests add folders.
        database->roots.clear();
        // With samples reported as loaded, a sample search raises no first-time notice, and a box
        // found in Scripted::boxes then belongs to the behaviour under test.
        database->sampleEntriesLoaded = true;
    }
    void TearDown() override
    {
        // A created database goes away whole. A borrowed one gets back the folders and the flag
        // that SetUp took from it.
        if (madeDatabase) {
            QuickSearchDatabase::Destroy();
        } else {
            database->roots = std::move(keptRoots);
            database->sampleEntriesLoaded = keptLoaded;
        }
        GetRememberedSearchTexts() = keptTexts;
        GetPreferences().searchIdxFavSearch = keptKind;
        Header::TearDown();
    }

    // One folder of files: (name, kind bit, size, rate, bits, channels).
    struct File {
        const char* name;
        // A bit number, not a mask: Database() shifts 1 by it to form the attribute.
        uint32_t kind;
        uint32_t size;
        // The defaults serve tests that care just about names, kinds and sizes; a test of formats
        // gives all three.
        uint32_t rate = 44100, bits = 16, channels = 2;
    };
    // Appends one root folder holding the files in the order given, which is also the order in
    // which Marked() reports them.
    void Database(const std::vector<File>& files)
    {
        QuickSearchFolder folder;
        folder.path = NativeFolder("/data/");
        for (const File& file : files) {
            QuickSearchEntry entry;
            entry.path = NativePath(file.name);
            entry.size = file.size;
            entry.attributes = 1u << file.kind;
            entry.sampleRate = file.rate;
            entry.bitsPerSample = file.bits;
            entry.channels = file.channels;
            // The folder carries the union of its files' kinds: a folder with one sample and one
            // instrument has both bits set.
            folder.attributes |= entry.attributes;
            folder.files.push_back(entry);
        }
        // push_back stores a copy, so the folder has to be complete by this point; later changes
        // to the local would not reach the database.
        database->roots.push_back(folder);
    }
    // Reads the files directly under each root, which is where Database() puts them, and does not
    // descend further. Names come back in database order, so expectations are ordered lists.
    std::vector<std::string> Marked() const
    {
        std::vector<std::string> names;
        for (const QuickSearchFolder& root : database->roots)
            for (const QuickSearchEntry& entry : root.files)
                if (entry.HasAttribute(QuickSearchMarkBit))
                    names.push_back(entry.path.GetDisplayText().Text());
        return names;
    }

    // Runs a dialog; the step acts on it while it is open.
    bool RunDialog(const std::function<void(DatabaseSearchDialog&)>& step)
    {
        // The dialog lives on this stack frame, so a step must copy out what the test wants to
        // check later; references into the dialog end with this call.
        DatabaseSearchDialog dialog(&resources);
        // The script has to be registered before Run, since the step takes place inside the modal
        // loop that Run enters.
        screen->ScriptModalLoop([&] {
            // Handles the events that opening the dialog queued, so the step sees it settled.
            screen->Dispatch();
            step(dialog);
        });
        // Taken beforehand so that the check after Run compares against this dialog's own start
        // and not against zero.
        const int failed = screen->FailedModalLoops();
        // Run gives 1 after a cancel as well as after a search; the two are told apart by
        // Searched(), which is what the caller receives.
        EXPECT_EQ(dialog.Run(controller, "Database Search"), 1);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the dialog ended";
        return dialog.GetForm().Searched();
    }
    // A left click at the middle of a control of the dialog's form.
    void ClickAt(DatabaseSearchDialog& dialog, int32_t id)
    {
        const OV::UIA::Rect rect = dialog.GetForm().FindControl(id)->GetRect();
        const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
        window::WindowId surface = dialog.GetSurface().GetHandle();
        // A second before each click: two clicks never make a double click.
        screen->AdvanceClock(1000);
        screen->InjectButton(surface, 1, true, x, y);
        screen->InjectButton(surface, 1, false, x, y);
        // Press and release are only queued until this point; after it the click has taken effect
        // and the caller can read the result.
        screen->Dispatch();
    }
    // Which kind switches are on, in the order Multis, Banks, Instruments,
    // Samples.
    static std::string KindsOn(DatabaseSearchDialog& dialog)
    {
        std::string on;
        for (int32_t id : {DatabaseSearchForm::MultisSwitch, DatabaseSearchForm::BanksSwitch,
                           DatabaseSearchForm::InstrumentsSwitch, DatabaseSearchForm::SamplesSwitch})
            on += dynamic_cast<OV::VGX::SwitchControl*>(dialog.GetForm().FindControl(id))->GetState() != 0 ? '1'
                                                                                                            : '0';
        return on;
    }
    // What the criteria area shows: the form's class, and for the patch
    // form whether the author field, frame and caption are shown.
    static std::string Criteria(DatabaseSearchDialog& dialog)
    {
        SearchCriteriaForm* form = dialog.GetForm().GetCriteriaForm();
        if (form == nullptr)
            return "none";
        if (dynamic_cast<FavSearchSamples*>(form) != nullptr)
            return "samples";
        // Whatever is neither missing nor the sample form is taken to be the patch form, whose
        // three author controls are looked up next.
        std::string text = "patches";
        for (int32_t id : {FavSearchPatches::AuthorField, FavSearchPatches::AuthorFrame, FavSearchPatches::AuthorCaption})
            text += form->FindControl(id)->IsVisible() && form->FindControl(id)->IsEnabled() ? " +" : " -";
        return text;
    }
    // Replaces all three texts, so passing an empty string clears what an earlier call left. A
    // failed ASSERT returns from this helper alone, not from the step that called it.
    static void Fill(DatabaseSearchDialog& dialog, const std::string& name, const std::string& from,
                     const std::string& to)
    {
        SearchCriteriaForm* form = dialog.GetForm().GetCriteriaForm();
        ASSERT_NE(form, nullptr);
        form->SetNameText(name);
        form->SetSizeFromText(from);
        form->SetSizeToText(to);
    }
    // Selects through the menu object without opening a popup. Item ids are the values themselves,
    // such as 44100, with -1 for any and 0 for other.
    static void ChooseItem(DatabaseSearchDialog& dialog, int32_t menuId, int32_t itemId)
    {
        auto* menu = dynamic_cast<OV::VGX::ButtonMenu*>(dialog.GetForm().GetCriteriaForm()->FindControl(menuId));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->GetMenu().SelectItemById(itemId));
    }

    // Owned by the fixture only when madeDatabase is set; otherwise borrowed.
    QuickSearchDatabase* database = nullptr;
    std::vector<QuickSearchFolder> keptRoots;
    bool keptLoaded = false;
    bool madeDatabase = false;
    int32_t keptKind = 2;
    RememberedSearchTexts keptTexts;
};

} // namespace DatabaseSearchTesting

using DatabaseSearchTesting::DatabaseSearch;
using DatabaseSearchTesting::SizeError;

TEST(DatabaseSearchSizes, SuffixesCommasAndOverflowReadAsTheSearchExpects)
{
    struct Case {
        const char* text;
        // No value means the text is refused, which differs from 0, the reading of an empty text.
        std::optional<uint32_t> bytes;
    };
    // Suffixes count in powers of 1024 and a comma works as a decimal point: "1,5m" is 1.5 *
    // 1048576 = 1572864. Leading blanks pass, trailing ones do not. The limit is 32 bits: 4095m is
    // 4293918720 and fits, while 5000m would be 5242880000 and is refused.
    const Case cases[] = {
        {"", 0u},
        {"100k", 102400u},
        {"3m", 3145728u},
        {"3M", 3145728u},
        {"1,5m", 1572864u},
        {"1.5k", 1536u},
        {"3mb", 3145728u},
        {"  12", 12u},
        {"7.", 7u},
        {"4095m", 4293918720u},
        {"4294967295", 4294967295u},
        {"k100", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12x", std::nullopt},
        {"1 k", std::nullopt},
        {"12 ", std::nullopt},
        {".5", std::nullopt},
        {"5000m", std::nullopt},
        {"4294967296", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadSizeText(c.text), c.bytes);
    }
}

TEST(DatabaseSearchSizes, MenuValuesGiveTheDatabasesFormatMasks)
{
    struct Case {
        int32_t value;
        uint16_t rate;
        uint8_t depth;
        uint16_t channels;
    };
    // -1 any, 0 other: other is a rate and depth criterion of its own but
    // no channel criterion; 16 channels do not fit the 16-bit mask.
    const Case cases[] = {{-1, 0, 0, 0},        {0, 128, 8, 0},      {1, 0, 0, 2},          {2, 0, 0, 4},
                          {16, 0, 1, 0},        {24, 0, 2, 0},       {32, 0, 4, 0},         {12, 0, 0, 4096},
                          {22050, 1, 0, 0},     {32000, 2, 0, 0},    {44100, 4, 0, 0},      {48000, 8, 0, 0},
                          {88200, 16, 0, 0},    {96000, 32, 0, 0},   {192000, 64, 0, 0},    {11025, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SampleRateMask(c.value), c.rate);
        EXPECT_EQ(BitDepthMask(c.value), c.depth);
        EXPECT_EQ(ChannelMask(c.value), c.channels);
    }
}

TEST_F(DatabaseSearch, TheStoredKindChoosesTheSwitchAndTheCriteriaForm)
{
    struct Case {
        int32_t stored;
        const char* on;
        const char* criteria;
    };
    // 7 and -1 match no kind: no switch is lit, yet the patch form still appears, without its
    // author controls.
    const Case cases[] = {{3, "0001", "samples"},          {2, "0010", "patches + + +"},
                          {0, "1000", "patches - - -"},    {1, "0100", "patches - - -"},
                          {7, "0000", "patches - - -"},    {-1, "0000", "patches - - -"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        GetPreferences().searchIdxFavSearch = c.stored;
        // Declared outside the step because the dialog no longer exists when they are compared.
        std::string on, criteria;
        EXPECT_FALSE(RunDialog([&](DatabaseSearchDialog& dialog) {
            on = KindsOn(dialog);
            criteria = Criteria(dialog);
            ClickAt(dialog, DatabaseSearchForm::CancelButton);
        }));
        EXPECT_EQ(on, c.on);
        EXPECT_EQ(criteria, c.criteria);
        EXPECT_EQ(GetPreferences().searchIdxFavSearch.load(), c.stored) << "nothing chosen, nothing stored";
    }
}

TEST_F(DatabaseSearch, TheSampleMenusOfferTheListedValuesAndStartAtAny)
{
    GetPreferences().searchIdxFavSearch = 3;
    struct Menu {
        int32_t id;
        std::vector<std::string> texts;
        std::vector<int32_t> ids;
    };
    // The second entry of each list is a placeholder for the separator, which keeps the indexes
    // aligned with the menu. The two blanks ending each text are part of what is compared.
    const std::vector<Menu> expected = {
        {FavSearchSamples::RateMenu,
         {"any  ", "", "22050  ", "32000  ", "44100  ", "48000  ", "88200  ", "96000  ", "192000  ", "other  "},
         {-1, 0, 22050, 32000, 44100, 48000, 88200, 96000, 192000, 0}},
        {FavSearchSamples::DepthMenu, {"any  ", "", "16  ", "24  ", "32  ", "other  "}, {-1, 0, 16, 24, 32, 0}},
        {FavSearchSamples::ChannelMenu,
         {"any  ", "", "1  ", "2  ", "3  ", "4  ", "6  ", "8  ", "10  ", "12  ", "16  ", "other  "},
         {-1, 0, 1, 2, 3, 4, 6, 8, 10, 12, 16, 0}},
    };
    RunDialog([&](DatabaseSearchDialog& dialog) {
        SearchCriteriaForm* form = dialog.GetForm().GetCriteriaForm();
        ASSERT_NE(dynamic_cast<FavSearchSamples*>(form), nullptr);
        for (const Menu& menu : expected) {
            SCOPED_TRACE(menu.id);
            auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(form->FindControl(menu.id));
            ASSERT_NE(button, nullptr);
            OV::VGX::PopupMenu& popup = button->GetMenu();
            // Has to stop here on a mismatch, as the loop below uses the expected count to index
            // the real menu.
            ASSERT_EQ(popup.GetItemCount(), menu.texts.size());
            for (size_t i = 0; i < menu.texts.size(); ++i) {
                const OV::VGX::PopupMenuItem* item = popup.GetItem(int32_t(i));
                EXPECT_EQ(item->separator != 0, i == 1) << i;
                if (i == 1)
                    continue;
                EXPECT_EQ(item->text, menu.texts[i]) << i;
                // The any item has an empty short text; the others repeat their full text.
                EXPECT_EQ(item->shortText, i == 0 ? "" : menu.texts[i]) << i;
                EXPECT_EQ(item->id, menu.ids[i]) << i;
            }
            EXPECT_EQ(popup.GetSelectedIndex(), 0);
        }
        ClickAt(dialog, DatabaseSearchForm::CancelButton);
    });
}

TEST_F(DatabaseSearch, SwitchingKindsKeepsNameAndSizesAndShowsTheAuthorOnlyForInstruments)
{
    GetPreferences().searchIdxFavSearch = 3;
    std::vector<std::string> seen;
    RunDialog([&](DatabaseSearchDialog& dialog) {
        Fill(dialog, "Front", "100k", "3m");
        // The walk starts from Samples, so each click really changes the kind, and it crosses
        // between the two form classes in both directions.
        for (int32_t id : {DatabaseSearchForm::InstrumentsSwitch, DatabaseSearchForm::MultisSwitch,
                           DatabaseSearchForm::BanksSwitch, DatabaseSearchForm::SamplesSwitch}) {
            ClickAt(dialog, id);
            // Fetched again after each click, because changing between samples and patches puts a
            // different form in place.
            SearchCriteriaForm* form = dialog.GetForm().GetCriteriaForm();
            // The last number is the stored preference, read while the dialog is still open: the
            // click itself stores the kind, without waiting for a search.
            seen.push_back(KindsOn(dialog) + " " + Criteria(dialog) + " " + form->GetNameText() + " " +
                           form->GetSizeFromText() + " " + form->GetSizeToText() + " " +
                           std::to_string(GetPreferences().searchIdxFavSearch.load()));
        }
        ClickAt(dialog, DatabaseSearchForm::CancelButton);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"0010 patches + + + Front 100k 3m 2", "1000 patches - - - Front 100k 3m 0",
                                              "0100 patches - - - Front 100k 3m 1", "0001 samples Front 100k 3m 3"}));
}

TEST_F(DatabaseSearch, RefusedSizesKeepTheDialogOpenAndAGoodSearchMarksTheMatches)
{
    // Just the first file meets all criteria of the final attempt. Front_Left has 4000000 bytes,
    // above 3m = 3145728, Rear_Center lacks the name, and Front.vqi is an instrument.
    Database({{"Front_Center.wav", QuickSearchSampleBit, 200000},
              {"Front_Left.wav", QuickSearchSampleBit, 4000000},
              {"Rear_Center.wav", QuickSearchSampleBit, 200000},
              {"Front.vqi", QuickSearchInstrumentBit, 200000}});
    GetPreferences().searchIdxFavSearch = 3;
    struct Attempt {
        const char* from;
        const char* to;
        bool refused;
    };
    // From filled and to empty reads "to" as 0, not above "from".
    const Attempt attempts[] = {{"100k", "", true}, {"3m", "100k", true}, {"1.2.3", "3m", true},
                                {"100k", "5000m", true}, {"", "3m", false}};
    std::vector<std::string> boxesPerAttempt;
    const bool searched = RunDialog([&](DatabaseSearchDialog& dialog) {
        for (const Attempt& attempt : attempts) {
            // Emptied per attempt, so the front box below is the one this click raised.
            Scripted::boxes.clear();
            Fill(dialog, "Front", attempt.from, attempt.to);
            ClickAt(dialog, DatabaseSearchForm::SearchButton);
            boxesPerAttempt.push_back(Scripted::boxes.empty() ? "" : Scripted::boxes.front());
            EXPECT_EQ(dialog.GetForm().CheckPassed(), !attempt.refused) << attempt.from << " " << attempt.to;
        }
    });
    EXPECT_TRUE(searched);
    EXPECT_EQ(boxesPerAttempt, (std::vector<std::string>{SizeError, SizeError, SizeError, SizeError, ""}));
    EXPECT_EQ(Marked(), (std::vector<std::string>{"Front_Center.wav"}));
}

TEST_F(DatabaseSearch, OtherFormatsFindTheUnlistedOnesAndTheFirstSampleSearchSaysItIsSlow)
{
    Database({{"a.wav", QuickSearchSampleBit, 100, 44100, 16, 2},
              {"b.wav", QuickSearchSampleBit, 100, 11025, 16, 2},
              {"c.wav", QuickSearchSampleBit, 100, 11025, 8, 1},
              {"d.wav", QuickSearchSampleBit, 100, 48000, 24, 6}});
    struct Case {
        int32_t rate, depth, channels;
        std::vector<std::string> marked;
    };
    // Criteria combine: other rate alone finds b and c, and adding 16 bits leaves b. Channel
    // values 0 and 16 both have mask 0 and so restrict nothing, which marks all four files.
    const Case cases[] = {{0, -1, -1, {"b.wav", "c.wav"}},
                          {-1, 0, -1, {"c.wav"}},
                          {0, 16, -1, {"b.wav"}},
                          {-1, -1, 6, {"d.wav"}},
                          {-1, -1, 0, {"a.wav", "b.wav", "c.wav", "d.wav"}},
                          {-1, -1, 16, {"a.wav", "b.wav", "c.wav", "d.wav"}}};
    GetPreferences().searchIdxFavSearch = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.depth) + " " + std::to_string(c.channels));
        // Name and sizes stay empty, and files of 100 bytes are still found, so two empty sizes do
        // not act as a range from 0 to 0.
        EXPECT_TRUE(RunDialog([&](DatabaseSearchDialog& dialog) {
            ChooseItem(dialog, FavSearchSamples::RateMenu, c.rate);
            ChooseItem(dialog, FavSearchSamples::DepthMenu, c.depth);
            ChooseItem(dialog, FavSearchSamples::ChannelMenu, c.channels);
            ClickAt(dialog, DatabaseSearchForm::SearchButton);
        }));
        // Marks are not cleared between cases, so this also shows that a search replaces the
        // earlier ones: c alone remains in the second case after b and c in the first.
        EXPECT_EQ(Marked(), c.marked);
    }
    EXPECT_TRUE(Scripted::boxes.empty()) << "loaded already: no notice";
    // Puts the database back into the state before a first sample search, the one case in which
    // the notice is due.
    database->sampleEntriesLoaded = false;
    RunDialog([&](DatabaseSearchDialog& dialog) { ClickAt(dialog, DatabaseSearchForm::SearchButton); });
    ASSERT_FALSE(Scripted::boxes.empty());
    EXPECT_EQ(Scripted::boxes.front(), "This is the first time you search for a sample. It will take\n"
                                       "considerably longer than the following searches.");
}

TEST_F(DatabaseSearch, ReopeningShowsTheLastSearchTextsAndKind)
{
    // Only Front.vqm passes kind, name and size together: 2000 lies between 1k = 1024 and 3k =
    // 3072, Front.vqi is of another kind, and Back.vqm has another name.
    Database({{"Front.vqi", QuickSearchInstrumentBit, 2000, 0, 0, 0},
              {"Front.vqm", QuickSearchMultiBit, 2000, 0, 0, 0},
              {"Back.vqm", QuickSearchMultiBit, 2000, 0, 0, 0}});
    GetPreferences().searchIdxFavSearch = 2;
    EXPECT_TRUE(RunDialog([&](DatabaseSearchDialog& dialog) {
        // Typed while Instruments is chosen and the field is shown; the switch to Multis then
        // hides it with the text still inside.
        dynamic_cast<OV::VGX::TextEditControl*>(
            dialog.GetForm().GetCriteriaForm()->FindControl(FavSearchPatches::AuthorField))
            ->SetText("nobody");
        ClickAt(dialog, DatabaseSearchForm::MultisSwitch);
        Fill(dialog, "Front", "1k", "3k");
        ClickAt(dialog, DatabaseSearchForm::SearchButton);
    }));
    EXPECT_EQ(Marked(), (std::vector<std::string>{"Front.vqm"})) << "the hidden author is no criterion";
    std::string on, name, from, to, author;
    EXPECT_FALSE(RunDialog([&](DatabaseSearchDialog& dialog) {
        // The second dialog is given no kind by the test, so the lit switch comes from what the
        // first one stored.
        on = KindsOn(dialog);
        SearchCriteriaForm* form = dialog.GetForm().GetCriteriaForm();
        name = form->GetNameText();
        from = form->GetSizeFromText();
        to = form->GetSizeToText();
        // Multis hides the author field, but the control still exists and holds the remembered
        // text, ready for a return to Instruments.
        author = dynamic_cast<OV::VGX::TextEditControl*>(form->FindControl(FavSearchPatches::AuthorField))->GetText();
        ClickAt(dialog, DatabaseSearchForm::CancelButton);
    }));
    EXPECT_EQ(on, "1000");
    EXPECT_EQ(name, "Front");
    EXPECT_EQ(from, "1k");
    EXPECT_EQ(to, "3k");
    EXPECT_EQ(author, "nobody");
}
