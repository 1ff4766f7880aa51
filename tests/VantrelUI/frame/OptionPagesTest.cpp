// The Interface, Audio Engine, Handling and Load / Import option pages:
// each control shows its preference when the page opens and writes it the
// moment the user changes it, with the restart notice exactly when a value
// read only at start-up changed; menus by item id; radio pairs; the
// choosers of the path rows.
#include "tests/VantrelUI/frame/OptionsTesting.h"
#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/frame/options/OptAppearanceForm.h"
#include "VantrelUI/frame/options/OptEngineForm.h"
#include "VantrelUI/frame/options/OptHandlingForm.h"
#include "VantrelUI/frame/options/OptLoadSaveForm.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "gp/src/Common/ProductName.h"
#include "gp/src/Settings/RegistryStore.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

using OptionsTesting::Options;
using OptionsTesting::P;
using OptionsTesting::Scripted;

namespace {

// The initial folders the choosers were asked to open in.
std::vector<Path> initialFolders;

} // namespace

// The steps run inside the dialog's modal loop, act as the user and copy what they see into
// locals. The expectations come after RunDialog, where the dialog and its pages no longer exist,
// so anything read from a control has to be captured inside the steps.
TEST_F(Options, InterfaceFieldsKeepTheirRangesAndStartUpValuesGiveTheNotice)
{
    // One numeric field: what is entered and what the preference must then hold. The member
    // pointer lets a single loop check all six preferences.
    struct Field {
        int32_t id;
        P::Int P::*preference;
        double entered;
        int32_t stored;
    };
    // Values outside a field's range are stored as its nearest limit: 5000 becomes 1600, 10
    // becomes 640, 1300 becomes 1200 and 100 becomes 908. The 1000 and 700 lie inside their ranges
    // and are stored as entered.
    const Field fields[] = {
        {OptAppearanceForm::SmallWidth, &P::width_A, 5000, 1600}, {OptAppearanceForm::SmallHeight, &P::height_A, 10, 640},
        {OptAppearanceForm::MidWidth, &P::width_B, 1000, 1000},   {OptAppearanceForm::MidHeight, &P::height_B, 1300, 1200},
        {OptAppearanceForm::BigWidth, &P::width_C, 100, 908},     {OptAppearanceForm::BigHeight, &P::height_C, 700, 700},
    };
    P& p = GetPreferences();
    // These two values are read back from the page before anything is entered, which shows that
    // opening it fills the fields from the preferences.
    p.width_A = 1000;
    p.height_B = 800;
    // The switches need known starting values, since a click only toggles them. Auto refresh
    // starts on, so its click is the one that must end in false.
    p.catchHostKeyboard = false;
    p.catchHostMouseWheel = false;
    p.showMappingOnMasterKB = false;
    p.autoRefreshBrowserX = true;
    p.fontSize = 1;
    // The dialog opens on the page of this index, so no page button has to be clicked first.
    p.idxCurOptionPane = 0;
    std::vector<size_t> notices;
    double shownWidth = 0, shownHeight = 0;
    std::string fontCaption;
    std::vector<bool> switches;
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        shownWidth = Shown(page, OptAppearanceForm::SmallWidth);
        shownHeight = Shown(page, OptAppearanceForm::MidHeight);
        fontCaption = Caption(page, OptAppearanceForm::FontSizeMenu);
        // All six sizes are entered before the first notice count is taken. That count is expected
        // to be 1 after one switch click, so a notice given by a size field would show up there.
        for (const Field& f : fields)
            Enter(page, f.id, f.entered);
        // On and off again: a notice for each change.
        for (int32_t id : {OptAppearanceForm::CaptureKeyboard, OptAppearanceForm::CaptureKeyboard,
                           OptAppearanceForm::CaptureMouse, OptAppearanceForm::ShowMapping,
                           OptAppearanceForm::AutoRefresh}) {
            Click(dialog, page.FindControl(id));
            notices.push_back(NoticeCount());
        }
        // Read while the dialog is still open, so a page that wrote its values only on closing
        // would fail.
        switches = {p.catchHostKeyboard, p.catchHostMouseWheel, p.showMappingOnMasterKB, p.autoRefreshBrowserX};
        // "Large" while it is set: no notice; "Normal" then gives one.
        Choose(page, OptAppearanceForm::FontSizeMenu, 1);
        notices.push_back(NoticeCount());
        Choose(page, OptAppearanceForm::FontSizeMenu, 0);
        notices.push_back(NoticeCount());
        Close(dialog);
    });
    EXPECT_EQ(shownWidth, 1000);
    EXPECT_EQ(shownHeight, 800);
    EXPECT_EQ(fontCaption, "Large");
    for (const Field& f : fields)
        EXPECT_EQ((p.*f.preference).load(), f.stored) << f.id;
    EXPECT_EQ(switches, (std::vector<bool>{false, true, true, false}));
    // Running totals, not single notices: keyboard on 1, keyboard off 2, mouse 3, then mapping,
    // auto refresh and the unchanged "Large" stay at 3, and "Normal" makes 4.
    EXPECT_EQ(notices, (std::vector<size_t>{1, 2, 3, 3, 3, 3, 4}));
    EXPECT_EQ(p.fontSize.load(), 0);
}

TEST_F(Options, AudioEngineControlsSetTheEngineDefaultsAndMidiOutputBits)
{
    P& p = GetPreferences();
    // The amplifier default lives in the engine's parameter table and the processor count comes
    // from a replaceable source. Neither is among the preferences the fixture's snapshot restores,
    // so both are kept here and put back at the end of the test.
    const float volumeDefault = GetEngineParameterRow(AmplifierVolumeTag).defaultValue;
    const auto processors = ProcessorCountSource;
    // 5 is bits 0 and 2, so menu items 0 and 2 must open checked and item 1 merely checkable.
    p.midiOutMode = 5;
    // The preference holds 600 for the -6 dB button and 0 for the 0 dB button, while the engine's
    // default takes the signed level, -6.0 or 0.0.
    p.defaultVolume = 600;
    p.interpQualityOffline = 3;
    p.overloadVoiceKillMode = 2;
    p.multiProcessorSupport = false;
    p.idxCurOptionPane = 1;
    // What the steps saw. The audio row's flag starts as true, the opposite of what is expected,
    // so the check cannot pass unless the page was really read.
    struct Seen {
        std::vector<uint32_t> midiChecks;
        std::string midiCaption, offlineCaption, overloadCaption;
        std::pair<uint32_t, int32_t> minusSix, zero;
        bool audioRowShown = true;
        float defaults[3] = {};
        int32_t volumes[3] = {};
        int32_t midiAfter = 0;
    } seen;
    // Set before the dialog opens, so that the page finds several processors and its
    // multiprocessor switch can be clicked.
    ProcessorCountSource = [] { return 4u; };
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        auto& midi = dynamic_cast<OV::VGX::ButtonMenu*>(page.FindControl(OptEngineForm::MidiOutMenu))->GetMenu();
        for (int32_t i = 0; i < 3; ++i)
            seen.midiChecks.push_back(midi.GetItemFlags(i));
        seen.midiCaption = Caption(page, OptEngineForm::MidiOutMenu);
        seen.offlineCaption = Caption(page, OptEngineForm::OfflineQualityMenu);
        seen.overloadCaption = Caption(page, OptEngineForm::OverloadMenu);
        seen.minusSix = Lit(page, OptEngineForm::MinusSixDb);
        seen.zero = Lit(page, OptEngineForm::ZeroDb);
        seen.audioRowShown = page.FindControl(OptEngineForm::AudioSettings)->IsVisible();
        // "-6dB" while lit, "0dB", "-6dB" again.
        const int32_t order[] = {OptEngineForm::MinusSixDb, OptEngineForm::ZeroDb, OptEngineForm::MinusSixDb};
        // Preference and engine default are both read after each click, because the page has to
        // keep the two in step at once. The first click, on the button already lit, must leave 600
        // and -6.0 as they are.
        for (int i = 0; i < 3; ++i) {
            Click(dialog, page.FindControl(order[i]));
            seen.volumes[i] = p.defaultVolume;
            seen.defaults[i] = GetEngineParameterRow(AmplifierVolumeTag).defaultValue;
        }
        // "script generated CC's" joins bits 0 and 2.
        ChooseAt(page, OptEngineForm::MidiOutMenu, 1);
        // Item 1 adds bit 1, worth 2, to the 5 already set, which gives the expected 7.
        seen.midiAfter = p.midiOutMode;
        // Choose takes item ids, and in these two menus the id is the number that ends up in the
        // preference: 1 here and 3 for the overload menu.
        Choose(page, OptEngineForm::OfflineQualityMenu, 1);
        Choose(page, OptEngineForm::OverloadMenu, 3);
        Click(dialog, page.FindControl(OptEngineForm::MultiProcessor));
        Close(dialog);
    });
    EXPECT_EQ(seen.midiChecks, (std::vector<uint32_t>{OV::VGX::ItemChecked, OV::VGX::ItemCheckable, OV::VGX::ItemChecked}));
    EXPECT_EQ(seen.midiCaption, "choose options");
    EXPECT_EQ(seen.offlineCaption, "like realtime");
    EXPECT_EQ(seen.overloadCaption, "medium");
    EXPECT_EQ(seen.minusSix, (std::pair<uint32_t, int32_t>{1u, LitSwitchFont}));
    EXPECT_EQ(seen.zero, (std::pair<uint32_t, int32_t>{0u, UnlitSwitchFont}));
    EXPECT_FALSE(seen.audioRowShown) << "a plug-in's host owns the audio devices";
    EXPECT_EQ(seen.volumes[0], 600);
    EXPECT_EQ(seen.volumes[1], 0);
    EXPECT_EQ(seen.volumes[2], 600);
    EXPECT_FLOAT_EQ(seen.defaults[0], -6.0f);
    EXPECT_FLOAT_EQ(seen.defaults[1], 0.0f);
    EXPECT_FLOAT_EQ(seen.defaults[2], -6.0f);
    EXPECT_EQ(seen.midiAfter, 7);
    EXPECT_EQ(p.interpQualityOffline.load(), 1);
    EXPECT_EQ(p.overloadVoiceKillMode.load(), 3);
    EXPECT_TRUE(p.multiProcessorSupport.load());
    // One notice for all the clicks and choices above, so changing the volume, the MIDI bits and
    // the two menus cannot each have given one.
    EXPECT_EQ(NoticeCount(), 1u);

    // One processor: the row is gone and the preference stays.
    ProcessorCountSource = [] { return 1u; };
    // Starts as true so that the steps must really have found the row hidden.
    bool rowShown = true;
    RunDialog([&](OptionsDialog& dialog) {
        rowShown = Page(dialog)->FindControl(OptEngineForm::MultiProcessor)->IsVisible();
        Close(dialog);
    });
    EXPECT_FALSE(rowShown);
    EXPECT_TRUE(p.multiProcessorSupport.load());
    // The expectations above let the test go on after a failure, so these two lines still run and
    // later tests get the original source and default.
    ProcessorCountSource = processors;
    SetEngineParameterDefault(AmplifierVolumeTag, volumeDefault);
}

// Covers the menu, radio pair, fields and switches first, then the two path rows. The order of the
// steps matters: the page's requested result is sampled around the switches, and the scripted
// chooser answers are used up in the order of the clicks.
TEST_F(Options, HandlingControlsWriteTheirPreferencesAndPathsChangeOnlyByChoosers)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch.Path() + "/tools");
    P& p = GetPreferences();
    struct SwitchCase {
        int32_t id;
        P::Bool P::*preference;
    };
    const SwitchCase switches[] = {
        {OptHandlingForm::UseKeyboard, &P::useKBForMIDI},
        {OptHandlingForm::DoubleClickLoads, &P::doubleClickOnSampleCreatesInstrument},
        {OptHandlingForm::FilesFirst, &P::showFilesBeforeFoldersInBrowser},
    };
    // All start off, so one click on each must turn it on.
    for (const SwitchCase& s : switches)
        p.*s.preference = false;
    std::vector<bool> switchesBefore, switchesAfter;
    int32_t requestedBefore = 0, requestedAfter = 0;
    p.keepV1MIDIChannel = false;
    p.midiChannelAssignment = 1;
    // Solo in place and latch are a radio pair, and 3 belongs to neither, so both must open unlit.
    // The later click on latch stores 1.
    p.soloMode = 3;
    // With no path set, the field shows its placeholder text and the chooser gets no initial
    // folder.
    p.SetWaveEditorPath(Path());
    std::filesystem::create_directories(scratch.Path() + "/install");
    p.SetInstallDir(NativePath(scratch.Path() + "/install/"));
    p.idxCurOptionPane = 2;
    struct Seen {
        std::pair<uint32_t, int32_t> inPlace, latch;
        std::string editorShown, keepCaption, freeCaption, typedBack, editorChosen;
        uint32_t keepCheck = 0, keepCheckAfterFree = 0;
        bool keep = false;
        int32_t assignment = -1;
        Path initialFolder;
    } seen;
    // Notes the folder each request would open in, then hands the request on to the scripted
    // chooser for its answer. The lambda captures nothing, which is why the list it fills stands
    // at file level.
    FileDialogRequest::SetPresenter([](FileDialogRequest& request, const Path& suggested) {
        initialFolders.push_back(request.initialFolder);
        return Scripted::Chooser(request, suggested);
    });
    // The list outlives a single test, so it is emptied before the choosers run; the count of 2
    // checked below depends on it.
    initialFolders.clear();
    // Answers in the order the choosers open: the wave editor's program first, then the
    // installation folder. Swapping the two button clicks below would give each row the other's
    // path.
    Scripted::chosen = {scratch.Path() + "/tools/editor", scratch.Path() + "/tools/"};
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        auto& channels = dynamic_cast<OV::VGX::ButtonMenu*>(page.FindControl(OptHandlingForm::ChannelMenu))->GetMenu();
        // Item flags are read by index while Choose works by id, so the index is looked up once
        // here.
        const int32_t keepIndex = channels.FindItemById(OptHandlingForm::KeepV1ChannelItem);
        seen.inPlace = Lit(page, OptHandlingForm::SoloInPlace);
        seen.latch = Lit(page, OptHandlingForm::SoloLatch);
        seen.editorShown = Text(page, OptHandlingForm::WaveEditorField);
        // This item sets its own preference and leaves the channel assignment at 1, so the caption
        // still reads "omni". Choosing id 0 afterwards changes the assignment alone.
        Choose(page, OptHandlingForm::ChannelMenu, OptHandlingForm::KeepV1ChannelItem);
        seen.keep = p.keepV1MIDIChannel;
        seen.assignment = p.midiChannelAssignment;
        seen.keepCheck = channels.GetItemFlags(keepIndex);
        seen.keepCaption = Caption(page, OptHandlingForm::ChannelMenu);
        Choose(page, OptHandlingForm::ChannelMenu, 0);
        seen.keepCheckAfterFree = channels.GetItemFlags(keepIndex);
        seen.freeCaption = Caption(page, OptHandlingForm::ChannelMenu);
        Click(dialog, page.FindControl(OptHandlingForm::SoloLatch));
        // 0 lies below the field's range and is stored as 1, while the root key 48 is stored as
        // entered.
        Enter(page, OptHandlingForm::KeyboardVelocity, 0);
        Enter(page, OptHandlingForm::DefaultRootKey, 48);
        // Sampled before the switches, so that the menu, the solo button and the fields are shown
        // to ask for nothing. The second sample after the loop must then hold the browser refresh.
        requestedBefore = page.requestedResult;
        for (const SwitchCase& s : switches) {
            switchesBefore.push_back(SwitchValue(page, s.id) != 0);
            Click(dialog, page.FindControl(s.id));
            switchesAfter.push_back((p.*s.preference).load());
        }
        requestedAfter = page.requestedResult;
        Click(dialog, page.FindControl(OptHandlingForm::WaveEditorButton));
        seen.editorChosen = Text(page, OptHandlingForm::WaveEditorField);
        Click(dialog, page.FindControl(OptHandlingForm::InstallDirButton));
        // A typed path is undone when committed.
        auto* field = dynamic_cast<OV::VGX::TextEditControl*>(page.FindControl(OptHandlingForm::WaveEditorField));
        field->SetText("typed");
        // Sends the message a finished edit would send. The page answers by putting the stored
        // path's text back, so typing cannot change the path.
        field->NotifyListeners(OV::VGX::MessageCommitted, nullptr, false);
        seen.typedBack = Text(page, OptHandlingForm::WaveEditorField);
        Close(dialog);
    });
    EXPECT_EQ(switchesBefore, std::vector<bool>(std::size(switches), false));
    EXPECT_EQ(switchesAfter, std::vector<bool>(std::size(switches), true));
    EXPECT_EQ(requestedBefore, OptionPage::NoRequest);
    EXPECT_EQ(requestedAfter, OptHandlingForm::RefreshBrowserResult) << "the file order asks the browser to refresh";
    EXPECT_EQ(seen.inPlace.first, 0u) << "solo mode 3 lights neither";
    EXPECT_EQ(seen.latch.first, 0u);
    EXPECT_EQ(seen.editorShown, "< not set >");
    EXPECT_TRUE(seen.keep);
    EXPECT_EQ(seen.assignment, 1);
    EXPECT_EQ(seen.keepCheck, OV::VGX::ItemChecked);
    EXPECT_EQ(seen.keepCaption, "omni");
    EXPECT_EQ(seen.keepCheckAfterFree, OV::VGX::ItemChecked) << "1st free leaves the check mark";
    EXPECT_EQ(seen.freeCaption, "1st free");
    EXPECT_EQ(p.midiChannelAssignment.load(), 0);
    EXPECT_EQ(p.soloMode.load(), 1);
    EXPECT_EQ(p.kbForMIDIVelo.load(), 1) << "the field's range";
    EXPECT_EQ(p.defaultRootKey.load(), 48);
    EXPECT_EQ(Scripted::chooserModes, (std::vector<int32_t>{OptHandlingForm::ProgramChooser, FileDialogRequest::FolderBrowser}));
    ASSERT_EQ(initialFolders.size(), 2u);
    EXPECT_TRUE(initialFolders[0].IsEmpty()) << "no wave editor yet: no initial folder";
    EXPECT_EQ(initialFolders[1].ToNativeText(), scratch.Path() + "/install/") << "the installation folder";
    EXPECT_EQ(p.GetWaveEditorPath().ToNativeText(), scratch.Path() + "/tools/editor");
    // The field shows the path's display text, so the comparison uses that form and not the native
    // text checked just above.
    EXPECT_EQ(seen.editorChosen, std::string(p.GetWaveEditorPath().GetDisplayText().Text()));
    EXPECT_EQ(seen.typedBack, seen.editorChosen);
    EXPECT_EQ(p.GetInstallDir().ToNativeText(), scratch.Path() + "/tools/");
    EXPECT_EQ(NoticeCount(), 0u);
}

TEST_F(Options, LoadImportSwitchesAndTheLibraryFolderAskedAgainUntilCancelled)
{
    struct SwitchCase {
        int32_t id;
        P::Bool P::*preference;
    };
    // The sample format is left out of this table because it is a pair of buttons on one
    // preference, and it is checked separately below.
    const SwitchCase switches[] = {
        {OptLoadSaveForm::LoadPurged, &P::loadPatchesPurged},     {OptLoadSaveForm::ForceDfd, &P::importPreV2ForceDFD},
        {OptLoadSaveForm::UnwindAutomation, &P::unwindAutomationIDs}, {OptLoadSaveForm::LimitNames, &P::importLimitFNames31},
        {OptLoadSaveForm::SeparateKeyswitches, &P::importDistKeySW}, {OptLoadSaveForm::AbsolutePaths, &P::importWriteAbsPaths},
        {OptLoadSaveForm::MapBulkSamples, &P::importMapBulkSamples},
    };
    ScratchFolder scratch;
    P& p = GetPreferences();
    for (const SwitchCase& s : switches)
        p.*s.preference = false;
    p.importSamplesAsAIF = false;
    p.contentDir = String("");
    p.idxCurOptionPane = 3;
    std::vector<bool> before, after;
    std::pair<uint32_t, int32_t> wav, aiff;
    std::string libraryShown, libraryAfter;
    // Two answers for three choosers: the third finds the script used up and counts as cancelled,
    // which ends the asking.
    Scripted::chosen = {scratch.Path() + "/first/", scratch.Path() + "/second/"};
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        for (const SwitchCase& s : switches) {
            before.push_back(SwitchValue(page, s.id) != 0);
            Click(dialog, page.FindControl(s.id));
            after.push_back((p.*s.preference).load());
        }
        // Only the AIFF button is clicked. The WAV button is read as well, since it has to go dark
        // in the same step.
        Click(dialog, page.FindControl(OptLoadSaveForm::AsAiff));
        wav = Lit(page, OptLoadSaveForm::AsWav);
        aiff = Lit(page, OptLoadSaveForm::AsAiff);
        libraryShown = Text(page, OptLoadSaveForm::LibraryField);
        // A single click runs the whole exchange of choosers and refusals, and the field is read
        // again only once that is over.
        Click(dialog, page.FindControl(OptLoadSaveForm::ChooseLibrary));
        libraryAfter = Text(page, OptLoadSaveForm::LibraryField);
        Close(dialog);
    });
    EXPECT_EQ(before, std::vector<bool>(std::size(switches), false));
    EXPECT_EQ(after, std::vector<bool>(std::size(switches), true));
    EXPECT_TRUE(p.importSamplesAsAIF.load());
    EXPECT_EQ(wav, (std::pair<uint32_t, int32_t>{0u, UnlitSwitchFont}));
    EXPECT_EQ(aiff, (std::pair<uint32_t, int32_t>{1u, LitSwitchFont}));
    EXPECT_EQ(libraryShown, "< not set >");
    EXPECT_EQ(libraryAfter, "< not set >");
    // Two folders without the library, each refused; the third chooser
    // was cancelled.
    EXPECT_EQ(Scripted::chooserModes, std::vector<int32_t>(3, FileDialogRequest::FolderBrowser));
    // Two refusals, one for each folder, and the restart notice make three boxes.
    ASSERT_EQ(Scripted::boxes.size(), 3u);
    EXPECT_EQ(Scripted::boxes[0], "The Vantrel2 Library was not found at\n< " +
                                      std::string(NativePath(scratch.Path() + "/first/").GetDisplayText().Text()) +
                                      " >\nPlease choose again");
    // The refused folders must leave no trace in the stored library folder.
    EXPECT_EQ(GetContentFolder(0).ToNativeText(), "");
    EXPECT_EQ(NoticeCount(), 1u) << "the notice comes whether or not a folder was taken";
}

// Changes made on two pages must reach the settings text through Save, with nothing more than the
// dialog's own writes to the preferences.
TEST_F(Options, TheStoreWrittenAtShutDownHoldsThePagesChanges)
{
    P& p = GetPreferences();
    p.idxCurOptionPane = 0;
    // Starts off, so the click below leaves 1 to be found in the file.
    p.catchHostMouseWheel = false;
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        Enter(page, OptAppearanceForm::BigWidth, 1234);
        Click(dialog, page.FindControl(OptAppearanceForm::CaptureMouse));
        // Show clicks the page's button, which also stores index 1. That is where the last of the
        // expected lines comes from.
        OptionPage& engine = *Show<OptEngineForm>(dialog, 1);
        Choose(engine, OptEngineForm::OverloadMenu, 1);
        Close(dialog);
    });
    // Has to live until its file has been read below. The store is closed before that reading, so
    // the text examined is what a finished save leaves behind.
    testing_support::TemporarySettings settings;
    OV::GP::OpenRegistryStore(ProductName);
    p.Save();
    OV::GP::CloseRegistryStore();
    // The settings file as text, value names compared without case.
    std::string file = settings.UserFile();
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The numbers are eight hexadecimal digits: the width 1234 is 4 * 256 + 13 * 16 + 2, hence
    // 000004d2. The names are in lower case to match the lowered text.
    for (const char* line : {"width_c=dword:000004d2", "catchhostmousewheel=dword:00000001",
                             "overloadvoicekillmode=dword:00000001", "idxcuroptionpane=dword:00000001"})
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
}
