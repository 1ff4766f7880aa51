// The editor's start-up registration: the names the widget library's
// registries receive follow the editor's two lists in their order, each
// once, those named by their classes' type-name functions through them;
// the popup-menu look from the font-size preference; the seven file types
// and their three groups in one registration that the shut-down undoes,
// and that stays empty while another registration is open; and the drag
// formats a fresh window layer hands out.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/FileTypeRegistration.h"
#include "VantrelUI/frame/GuiClassRegistration.h"
#include "VantrelUI/frame/GuiClassTable.h"
#include "gp/src/Paths/FileList.h"
#include "gp/src/Paths/GPPath.h"
#include "gp/src/Screen/RectNodePool.h"
#include "gp/src/Files/Stream.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "uia/src/windows/DragDrop.h"
#include "vgx/src/Controls/ScopeControl.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/Init_VGX.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace GuiRegistrationTesting {

// Every form class of the editor, in registration order.
const std::vector<std::string> FormClasses = {
    "HeaderControls", "HeaderControlsMini", "ComboKnobSubForm", "ComboFaderSubFormUni", "ComboFaderSubFormBi",
    "LevelMeterForm", "OptDFDContentSubFormDisabled", "OptDFDContentSubFormEasy", "OptDFDContentSubFormExpert",
    "BrowserViewFiles", "BrowserViewFavourites", "BrowserViewModules", "BrowserViewStructure",
    "BrowserViewAutomation", "BrowserFileInfo", "BrowserModuleInfo", "Multi", "MultiControlsEditForm",
    "MultiControlsNonEditForm", "InstList", "InstEdit", "Inst", "InstSmall", "InstHeader", "InstContainer",
    "InstContainerSmall", "InstTableSubForm", "ModuleList", "LibraryList", "LibraryForm", "ModuleForm",
    "IFXIconForm", "IFXChainModuleGroup", "IFXChainModuleInst", "SFXChainModule", "FilterModuleGroup",
    "Filter3x2ModuleGroup", "FilterEQ1ModuleGroup", "FilterEQ2ModuleGroup", "FilterEQ3ModuleGroup",
    "FilterModuleInst", "Filter3x2ModuleInst", "FilterEQ1ModuleInst", "FilterEQ2ModuleInst",
    "FilterEQ3ModuleInst", "LoFiModuleGroup", "DistModuleGroup", "CompModuleGroup", "InvModuleGroup",
    "LimiterModuleGroup", "StSprModuleGroup", "ShaperModuleGroup", "SurPanModuleGroup", "LoFiModuleInst",
    "DistModuleInst", "SendLevelsModuleGroup", "SendLevelsModuleInst", "CompModuleInst", "InvModuleInst",
    "LimiterModuleInst", "StSprModuleInst", "ShaperModuleInst", "SurPanModuleInst", "ChorusModule",
    "FlangerModule", "PhaserModule", "GainerModule", "ReverbModule", "IRCModule", "DelayModule",
    "GroupAHDSRModule", "GroupLFOModule", "GroupLFOMultiModule", "GroupDBDModule", "GroupEnvFModule",
    "GroupZF3Module", "GroupGlideModule", "GroupStepModModule", "GroupRouterAddModuleFX",
    "GroupRouterAddModuleSource", "GroupRouterAddModuleAmp", "GroupRouterAddModuleIntMod",
    "GroupIntModRouterModule", "GroupExtModRouterModule", "GroupSourceModule", "GroupAmpModule",
    "UpDownMixModule", "UpDownMixSubForm", "ScriptModule", "ScriptUIModule", "ScriptEditModule",
    "GroupEditorModule", "GroupListForm", "MapEditorModule", "ZoneMapForm", "PerfViewModule",
    "SampleEditorModule", "WaveFormForm", "IRWaveFormForm", "ValueEditSubForm", "InstSeparatorModule",
    "BrowserPreviewSubForm", "StartCriteriaSubForm_CC", "StartCriteriaSubForm_Default",
    "StartCriteriaSubForm_Key", "StartCriteriaSubForm_RoundRobin", "StartCriteriaSubForm_Slice",
    "StartCritRouterForm", "Outputs", "OutputChannel", "OutputModule", "OptAppearanceForm", "OptDFDForm",
    "OptEngineForm", "OptHandlingForm", "OptLoadSaveForm", "OptSearchDBForm", "TreeForm", "ListForm",
    "FavSearchSamples", "FavSearchPatches", "InstAuxLevelsModule", "MasterModule", "KeyboardModule",
    "InstPropertyPageInst", "InstPropertyPageInfo", "CatIconListSubForm", "InstPropertyPageController",
    "InstPropertyPageDFD", "LibraryAboutPage1", "LibraryAboutPage2", "LibraryAboutPage3", "LibraryAboutPage4",
    "LibraryAboutPage5",
};

// Every control type of the editor, in registration order.
const std::vector<std::string> ControlTypes = {
    "HeaderControlsSubFormCtrl", "HeaderControlsMiniSubFormCtrl", "Scope", "scope.dll", "ComboKnob",
    "ComboFader", "LevelMeter", "StepEditor", "ProgressBar", "LogFreqGrid", "SurroundEditor",
    "MultiLineTextEdit", "ZF3Envelope", "OptDFDContentSubFormControl", "BrowserViewSubFormControl",
    "BrowserFileInfoCtrl", "BrowserModuleInfoCtrl", "MultiSubFormControl", "MultiControlsEdit",
    "MultiControlsNonEdit", "InstListSubFormControl", "InstEditSubFormControl", "InstHeaderSubFormControl",
    "InstTableSubFormControl", "ModuleListSubFormControl", "LibraryListSubFormControl",
    "LibraryFormSubFormControl", "ModuleFormSubFormControl", "IFXIcon", "InstEditSubFormCtrl",
    "UpDownMixSubFormControl", "ScriptSubFormCtrl", "ScriptUISubFormCtrl", "ScriptEditSubFormCtrl",
    "GroupListSubFormCtrl", "ZoneMapSubFormCtrl", "ZoneMap", "ZoneList", "PerfViewSubFormCtrl",
    "WaveFormSubFormCtrl", "WaveFormDisplay", "SampleTimeScale", "SimpleWaveFormDisplay", "IREnvelope",
    "IRWaveFormSubFormCtrl", "ValueEditEx", "BrowserPreviewSubFormControl", "OutputsSubFormControl",
    "OutputModuleSubFormControl", "OptSubFormControl", "GraphDisplay", "TreeSubFormCtrl", "TreeControlEx",
    "ListSubFormCtrl", "ListControlEx", "CheckBoxArray", "FavSearchSubFormCtrl", "InstAuxLevelsSubFormControl",
    "MasterModuleSubFormControl", "KeyboardModuleSubFormControl", "InstPropertyPageSubFormCtrl",
    "CatIconListSubFormControl", "LibraryAboutPageSubFormCtrl",
};

// "scope.dll" is not among them although it makes the same class as "Scope": that second name is
// given as text.
const std::set<std::string> NamedByTypeNameFunction = {"ComboKnob",         "ProgressBar", "SurroundEditor",
                                                       "MultiLineTextEdit", "ZF3Envelope", "Scope"};

// Whether the names occur in the list in the same order, none twice.
::testing::AssertionResult FollowsInOrder(const std::vector<std::string>& names, const std::vector<std::string>& list)
{
    // Each search starts behind the previous hit, so the names may leave gaps in the list but
    // never step back. With the list A, B, C the names A, C pass, C, A fail at A, and A, A fail at
    // the second A. No names at all pass.
    auto next = list.begin();
    for (const std::string& name : names) {
        auto found = std::find(next, list.end(), name);
        // The count runs over the whole list, which tells a name found only further up from one
        // the list lacks. A repeated name therefore reads as out of order, hence the added "or
        // registered twice".
        if (found == list.end())
            return ::testing::AssertionFailure()
                   << "\"" << name << "\" is " << (std::count(list.begin(), list.end(), name) ? "out of order" : "not listed")
                   << " or registered twice";
        // Stepping past the hit is what makes a second registration of the same name fail.
        next = found + 1;
    }
    return ::testing::AssertionSuccess();
}

// Class names, drag formats, menu defaults and preferences are shared by the whole process. The
// fixture therefore empties the registries before and after each test, and puts back the menu look
// and the font size it found.
struct Registration : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        Shutdown_VGX();
        OV::UIA::ReleaseDragState();
        // Kept as a copy, so the defaults that a registration sets later do not change what
        // TearDown restores.
        style = OV::VGX::PopupMenu::GetDefaultStyle();
        fontSize = GetPreferences().fontSize.load();
    }
    void TearDown() override
    {
        // This also runs after tests that have unregistered already, so a second call in a row has
        // to do no harm. For a test that an assertion ended early it is the call that takes the
        // registration back.
        UnregisterGuiClasses();
        GetPreferences().fontSize = fontSize;
        OV::VGX::SetPopupMenuDefaults(style.fontId, style.background, style.hoverBackground, style.shadow, style.frame,
                                      style.highlightText);
        OV::UIA::ReleaseDragState();
        Shutdown_VGX();
        // Pairs with InitRegions and comes last, after everything SetUp and the test made has been
        // released.
        OV::GP::ExitRegions();
    }

    OV::VGX::PopupMenuStyle style;
    int32_t fontSize = 0;
};

} // namespace GuiRegistrationTesting

using GuiRegistrationTesting::Registration;

TEST_F(Registration, TheRegisteredNamesFollowTheListsInOrderEachOnce)
{
    // The counts guard the two lists above: a name lost or added there by accident shows here
    // before anything is compared with them.
    ASSERT_EQ(GuiRegistrationTesting::FormClasses.size(), 134u);
    ASSERT_EQ(GuiRegistrationTesting::ControlTypes.size(), 63u);
    // Only the two registries are filled here, without the menu look, file types and drag formats
    // that the other tests get from RegisterGuiClasses.
    RegisterFormsAndControls();
    std::vector<std::string> forms = OV::VGX::GetFormClassNames();
    std::vector<std::string> controls = OV::VGX::GetControlTypeNames();
    // The registered names may be fewer than the listed ones; what counts is that each is listed
    // and that their order agrees. A class that joins the editor later passes as long as it is
    // registered at its place.
    EXPECT_TRUE(GuiRegistrationTesting::FollowsInOrder(forms, GuiRegistrationTesting::FormClasses));
    EXPECT_TRUE(GuiRegistrationTesting::FollowsInOrder(controls, GuiRegistrationTesting::ControlTypes));
    // A set drops repeats, so equal sizes mean that no name came twice. Unlike the order check,
    // this does not depend on the lists being free of repeats themselves.
    EXPECT_EQ(std::set<std::string>(forms.begin(), forms.end()).size(), forms.size());
    EXPECT_EQ(std::set<std::string>(controls.begin(), controls.end()).size(), controls.size());
    EXPECT_EQ(std::count(controls.begin(), controls.end(), "AboutContentSubForm"), 0)
        << "the about box registers it when it first opens";

    // The classes the editor has so far are all there.
    for (const char* name : {"ComboKnobSubForm", "ComboFaderSubFormUni", "ComboFaderSubFormBi", "LevelMeterForm",
                             "ValueEditSubForm"})
        EXPECT_EQ(std::count(forms.begin(), forms.end(), name), 1) << name;
    // The order check accepts gaps, so a class that dropped out of the registration would go
    // unnoticed without this count.
    for (const char* name : {"Scope", "scope.dll", "ComboKnob", "ComboFader", "LevelMeter", "StepEditor",
                             "ProgressBar", "LogFreqGrid", "SurroundEditor", "WaveFormDisplay", "SampleTimeScale",
                             "SimpleWaveFormDisplay", "ValueEditEx"})
        EXPECT_EQ(std::count(controls.begin(), controls.end(), name), 1) << name;

    // The six are named by their classes; every other name is given as
    // text.
    for (const GuiClassEntry& entry : GetGuiClassTable()) {
        std::string name = entry.Name();
        SCOPED_TRACE(name);
        bool byFunction = GuiRegistrationTesting::NamedByTypeNameFunction.count(name) != 0;
        // The three checks belong together: an entry has either a type-name function or a text,
        // never both and never neither, and its registry value says which of the two it is. A new
        // entry named by a function also has to join NamedByTypeNameFunction.
        EXPECT_EQ(entry.registry == GuiRegistry::ControlTypeFromGetter, byFunction);
        EXPECT_EQ(entry.typeName != nullptr, byFunction);
        EXPECT_EQ(entry.name == nullptr, byFunction);
    }

    // Each name makes its class.
    for (const std::string& name : forms) {
        // The factory hands over a new object, which the unique_ptr deletes at the end of the
        // round.
        std::unique_ptr<OV::VGX::Form> form(OV::VGX::CreateFormByClassName(name.c_str()));
        EXPECT_NE(form, nullptr) << name;
    }
    for (const std::string& name : controls) {
        std::unique_ptr<OV::VGX::Control> control(OV::VGX::CreateControlByTypeName(name.c_str()));
        // Asserted rather than expected, because the next line reads through the pointer.
        ASSERT_NE(control, nullptr) << name;
        // A control carries the name it was asked for by: the one made as "scope.dll" reports
        // "scope.dll", although its class is the one behind "Scope".
        EXPECT_EQ(control->typeName, name);
    }
    for (const char* name : {"Scope", "scope.dll"}) {
        std::unique_ptr<OV::VGX::Control> control(OV::VGX::CreateControlByTypeName(name));
        EXPECT_NE(dynamic_cast<OV::VGX::ScopeControl*>(control.get()), nullptr) << name;
    }
}

TEST_F(Registration, MenusAndListsTakeTheLargeFontOnlyForFontSizeOne)
{
    struct Case {
        int32_t fontSize;
        int fontId;
    };
    // Values on both sides of 1 show that the preference is compared for equality and not against
    // a threshold: 2 gives font 26 just as 0 and -1 do.
    for (const Case& c : {Case{0, 26}, Case{1, 41}, Case{2, 26}, Case{-1, 26}}) {
        SCOPED_TRACE(c.fontSize);
        // The preference has to be set before the registration, which is when the menu defaults
        // are made from it.
        GetPreferences().fontSize = c.fontSize;
        EXPECT_EQ(GetDefaultFontId(), c.fontId);
        RegisterGuiClasses();
        const OV::VGX::PopupMenuStyle& made = OV::VGX::PopupMenu::GetDefaultStyle();
        EXPECT_EQ(made.fontId, c.fontId);
        // The colours are the same in each case; only the font follows the preference.
        EXPECT_EQ(made.background, 0xE0DEDFC8u);
        EXPECT_EQ(made.hoverBackground, 0xF0F4AE44u);
        EXPECT_EQ(made.shadow, 0x408EAFA8u);
        EXPECT_EQ(made.frame, 0xFF32301Bu);
        EXPECT_FALSE(made.highlightText);
        OV::VGX::PopupMenu menu;
        EXPECT_EQ(menu.GetFontId(), c.fontId) << "a menu made afterwards copies the defaults";
        // Undone inside the loop, so that the next case registers into empty registries as the
        // first one did.
        UnregisterGuiClasses();
        Shutdown_VGX();
    }
}

TEST_F(Registration, TheFileTypesAndGroupsComeInOneRegistrationThatTheShutDownUndoes)
{
    // An empty registration, opened and undone at once, shows which id and which counts the next
    // one will get. The checks below compare with it instead of with fixed numbers, so they hold
    // whatever types the table already has.
    OV::GP::TypeRegistration probe = OV::GP::BeginTypeRegistration();
    ASSERT_GE(probe.id, 0);
    OV::GP::EndTypeRegistration(probe);
    OV::GP::UndoTypeRegistration(probe);

    RegisterGuiClasses();
    OV::GP::TypeRegistration record = GetFileTypeRegistration();
    EXPECT_EQ(record.id, probe.id);
    // The counts are those at the start of the registration: the empty probe and the one that
    // brought seven types and three groups have the same.
    EXPECT_EQ(record.typeCount, probe.typeCount);
    EXPECT_EQ(record.filterCount, probe.filterCount);
    // Opening another one works only once the previous has ended; while one is open, the id handed
    // out is -1. The next id is one higher because the editor's registration has ended but is not
    // undone.
    OV::GP::TypeRegistration later = OV::GP::BeginTypeRegistration();
    EXPECT_EQ(later.id, probe.id + 1) << "the registration was ended";
    OV::GP::EndTypeRegistration(later);
    // Undone right away, which leaves the editor's registration as the last one again before the
    // shut-down undoes it.
    OV::GP::UndoTypeRegistration(later);

    struct Case {
        const char* name;
        const char* plural;
        const char* extension;
        uint32_t typeCode;
        OV::GP::FileTypeFilter* group;
    };
    // The table is filled after the registration because the group getters return null without
    // one. After the shut-down its group pointers are no longer used; the last loop over it reads
    // the extensions only.
    const Case cases[] = {
        {"VQI File", "VQI Files", "vqi", FourCharCode("OvVI"), GetInstrumentFileGroup()},
        {"EXS File", "EXS Files", "exs", FourCharCode("????"), GetInstrumentFileGroup()},
        {"FXP File", "FXP Files", "fxp", FourCharCode("????"), GetInstrumentFileGroup()},
        {"TXT File", "TXT Files", "txt", FourCharCode("????"), GetInstrumentFileGroup()},
        {"KIT File", "KIT Files", "kit", FourCharCode("OvVt"), GetInstrumentFileGroup()},
        {"VQM File", "VQM Files", "vqm", FourCharCode("OvVM"), GetMultiFileGroup()},
        {"VQB File", "VQB Files", "vqb", FourCharCode("OvVB"), GetBankFileGroup()},
    };
    std::vector<OV::GP::FileType*> types;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        // The types are registered with small letters and looked up with capitals, "VQI" for
        // "vqi", so the search has to ignore case.
        std::string upper = c.extension;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        OV::GP::FileType* type = OV::GP::FindTypeByExtension(upper);
        ASSERT_NE(type, nullptr);
        // An extension nobody registered yields the unknown type and not null, so this is the
        // check that tells a hit from a miss.
        ASSERT_NE(type, OV::GP::GetFileType(OV::GP::UnknownFileType));
        EXPECT_EQ(type->Singular(), c.name);
        EXPECT_EQ(type->Plural(), c.plural);
        EXPECT_EQ(type->Extensions(), std::vector<std::string>{c.extension});
        EXPECT_EQ(type->TypeCode(), c.typeCode);
        ASSERT_NE(c.group, nullptr);
        EXPECT_TRUE(c.group->Contains(type));
        // Collected in the order of the cases: 0 to 4 are the instrument types, 5 is the multi and
        // 6 the bank. The comparisons of the groups below rely on these positions.
        types.push_back(type);
    }
    auto named = [](OV::GP::FileTypeFilter* group) { return group->Singular() + "/" + group->Plural(); };
    EXPECT_EQ(named(GetInstrumentFileGroup()), "Instrument/Instruments");
    EXPECT_EQ(named(GetMultiFileGroup()), "Multi/Multis");
    EXPECT_EQ(named(GetBankFileGroup()), "Bank/Banks");
    // Comparing the whole vector also shows that the group holds nothing else and keeps the order
    // of registration.
    EXPECT_EQ(GetInstrumentFileGroup()->Types(), std::vector<OV::GP::FileType*>(types.begin(), types.begin() + 5));
    EXPECT_EQ(GetMultiFileGroup()->Types(), std::vector<OV::GP::FileType*>{types[5]});
    EXPECT_EQ(GetBankFileGroup()->Types(), std::vector<OV::GP::FileType*>{types[6]});

    // A list of files walked by the instrument group finds the instruments
    // by their extensions, the multi and the sample not.
    ScratchFolder scratch;
    OV::GP::FileList list;
    for (const char* name : {"a.wav", "b.vqm", "c.exs", "d.TXT", "e.vqb", "f.kit"}) {
        scratch.WriteFile(name, "x");
        OV::GP::Path path(scratch / name);
        // With its type set to unknown, a path can be matched by nothing but its extension.
        path.SetFileType(OV::GP::GetFileType(OV::GP::UnknownFileType));
        list.Append(path);
    }
    std::vector<std::string> found;
    OV::GP::Path next;
    // The loop has no step of its own: the call moves the position on, and its false answer ends
    // the walk.
    for (size_t position = 0; list.FindNextOfType(GetInstrumentFileGroup(), position, next);)
        found.push_back(next.Name());
    // Name() leaves out the extension. "d.TXT" is found despite its capitals, while "a.wav",
    // "b.vqm" and "e.vqb" are passed over.
    EXPECT_EQ(found, (std::vector<std::string>{"c", "d", "f"}));

    UnregisterGuiClasses();
    record = GetFileTypeRegistration();
    // All three fields at -1 mean that there is no registration to undo.
    EXPECT_EQ(record.id, -1);
    EXPECT_EQ(record.typeCount, -1);
    EXPECT_EQ(record.filterCount, -1);
    for (const Case& c : cases)
        EXPECT_EQ(OV::GP::FindTypeByExtension(c.extension), OV::GP::GetFileType(OV::GP::UnknownFileType))
            << c.extension;
    EXPECT_EQ(GetInstrumentFileGroup(), nullptr);
    EXPECT_EQ(GetMultiFileGroup(), nullptr);
    EXPECT_EQ(GetBankFileGroup(), nullptr);
    OV::GP::TypeRegistration after = OV::GP::BeginTypeRegistration();
    EXPECT_EQ(after.id, probe.id) << "the undone registration's id is free again";
    // The counts are back at those of the probe, so the seven types and three groups have left the
    // table and not just the getters.
    EXPECT_EQ(after.typeCount, probe.typeCount);
    EXPECT_EQ(after.filterCount, probe.filterCount);
    OV::GP::EndTypeRegistration(after);
    OV::GP::UndoTypeRegistration(after);
}

// The types still go into the table, inside the registration that is open;
// the shut-down leaves them to it.
TEST_F(Registration, AnotherOpenRegistrationLeavesTheRecordEmptyAndTheShutDownUndoesNothing)
{
    // Stays open during the whole start-up and shut-down, so the editor cannot open a registration
    // of its own.
    OV::GP::TypeRegistration outer = OV::GP::BeginTypeRegistration();
    ASSERT_GE(outer.id, 0);
    RegisterGuiClasses();
    OV::GP::TypeRegistration record = GetFileTypeRegistration();
    EXPECT_EQ(record.id, -1);
    EXPECT_EQ(record.typeCount, -1);
    EXPECT_EQ(record.filterCount, -1);
    OV::GP::FileType* multi = OV::GP::FindTypeByExtension("vqm");
    // The type is in the table although the record is empty.
    ASSERT_NE(multi, OV::GP::GetFileType(OV::GP::UnknownFileType));
    EXPECT_EQ(multi->Singular(), "VQM File");
    // The refused attempt leaves the outer registration open, so it needs no end or undo of its
    // own.
    EXPECT_EQ(OV::GP::BeginTypeRegistration().id, -1) << "the other registration is still open";

    UnregisterGuiClasses();
    // The very same type object is still there: with an empty record the shut-down takes nothing
    // out of the table.
    EXPECT_EQ(OV::GP::FindTypeByExtension("vqm"), multi);
    EXPECT_EQ(GetBankFileGroup(), nullptr) << "the groups are the other registration's: no pointer is kept to them";
    EXPECT_EQ(GetInstrumentFileGroup(), nullptr);
    // Ending and then undoing the outer registration is what finally removes the editor's types
    // along with it.
    OV::GP::EndTypeRegistration(outer);
    OV::GP::UndoTypeRegistration(outer);
    EXPECT_EQ(OV::GP::FindTypeByExtension("vqm"), OV::GP::GetFileType(OV::GP::UnknownFileType));
}

// A fresh window layer hands out single bits in registration order.
TEST_F(Registration, TheDragFormatsAreTheFirstThreeBits)
{
    // Without the release in SetUp, formats left by an earlier test would have taken the low bits
    // and the values below would come out higher.
    ASSERT_FALSE(OV::UIA::HasDragFormats());
    RegisterGuiClasses();
    // Files, modules and automation get 1, 2 and 4, one bit each, so several formats fit into one
    // mask: files and automation together are 5.
    EXPECT_EQ(GetFileDragFormat(), 1u);
    EXPECT_EQ(GetModuleDragFormat(), 2u);
    EXPECT_EQ(GetAutomationDragFormat(), 4u);
    EXPECT_TRUE(OV::UIA::HasDragFormats()) << "files from other programs are taken from now on";
}
