#include "VantrelUI/frame/GuiClassTable.h"

#include "VantrelUI/browser/BrowserFileInfo.h"
#include "VantrelUI/browser/BrowserModuleInfo.h"
#include "VantrelUI/browser/BrowserPreview.h"
#include "VantrelUI/browser/BrowserView.h"
#include "VantrelUI/browser/BrowserViewFiles.h"
#include "VantrelUI/browser/BrowserViewAutomation.h"
#include "VantrelUI/browser/BrowserViewFavourites.h"
#include "VantrelUI/browser/BrowserViewModules.h"
#include "VantrelUI/browser/BrowserViewStructure.h"
#include "VantrelUI/browser/DatabaseSearchDialog.h"
#include "VantrelUI/browser/SearchCriteriaForms.h"
#include "VantrelUI/browser/ListControlEx.h"
#include "VantrelUI/browser/ListForm.h"
#include "VantrelUI/browser/ModuleList.h"
#include "VantrelUI/browser/TreeControlEx.h"
#include "VantrelUI/browser/TreeForm.h"
#include "VantrelUI/controls/CheckBoxArray.h"
#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/GraphDisplay.h"
#include "VantrelUI/controls/IFXIcon.h"
#include "VantrelUI/controls/IREnvelope.h"
#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/controls/LevelMeterForm.h"
#include "VantrelUI/controls/LogFreqGrid.h"
#include "VantrelUI/controls/MultiLineTextEdit.h"
#include "VantrelUI/controls/ProgressBar.h"
#include "VantrelUI/controls/SampleTimeScale.h"
#include "VantrelUI/controls/SimpleWaveFormDisplay.h"
#include "VantrelUI/controls/StepEditor.h"
#include "VantrelUI/controls/SurroundEditor.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/controls/WaveFormDisplay.h"
#include "VantrelUI/controls/ZoneList.h"
#include "VantrelUI/controls/ZoneMap.h"
#include "VantrelUI/controls/ZF3Envelope.h"
#include "VantrelUI/frame/instopts/CatIconList.h"
#include "VantrelUI/frame/instopts/InstPropertyPage.h"
#include "VantrelUI/frame/instopts/InstrumentOptionsDialog.h"
#include "VantrelUI/frame/library/LibraryAboutPages.h"
#include "VantrelUI/frame/options/OptAppearanceForm.h"
#include "VantrelUI/frame/options/OptDFDContentForms.h"
#include "VantrelUI/frame/options/OptDFDForm.h"
#include "VantrelUI/frame/options/OptEngineForm.h"
#include "VantrelUI/frame/options/OptHandlingForm.h"
#include "VantrelUI/frame/options/OptLoadSaveForm.h"
#include "VantrelUI/frame/options/OptSearchDBForm.h"
#include "VantrelUI/frame/options/OptionsDialog.h"
#include "VantrelUI/panels/GroupAmpModule.h"
#include "VantrelUI/panels/GroupEditorModule.h"
#include "VantrelUI/panels/GroupListForm.h"
#include "VantrelUI/panels/GroupRouterAddModule.h"
#include "VantrelUI/panels/RouterPanel.h"
#include "VantrelUI/panels/GroupSourceModule.h"
#include "VantrelUI/panels/FilterModulePanels.h"
#include "VantrelUI/panels/IRCModule.h"
#include "VantrelUI/panels/IRWaveFormForm.h"
#include "VantrelUI/panels/InsertEffectPanels.h"
#include "VantrelUI/panels/EffectChainModules.h"
#include "VantrelUI/panels/InstEdit.h"
#include "VantrelUI/panels/InstEditSubFormControl.h"
#include "VantrelUI/panels/InstSeparatorModule.h"
#include "VantrelUI/panels/MapEditorModule.h"
#include "VantrelUI/panels/ModulatorPanels.h"
#include "VantrelUI/panels/PerfViewModule.h"
#include "VantrelUI/panels/ScriptEditModule.h"
#include "VantrelUI/panels/ScriptModule.h"
#include "VantrelUI/panels/ScriptSlotUIModule.h"
#include "VantrelUI/panels/SendEffectPanels.h"
#include "VantrelUI/panels/SendLevelsModule.h"
#include "VantrelUI/panels/SurPanModule.h"
#include "VantrelUI/panels/StartCritRouterForm.h"
#include "VantrelUI/panels/StartCriteriaSubForms.h"
#include "VantrelUI/panels/UpDownMixModule.h"
#include "VantrelUI/panels/SampleEditorModule.h"
#include "VantrelUI/panels/WaveFormForm.h"
#include "VantrelUI/panels/ZoneMapForm.h"
#include "VantrelUI/rack/InstEditSubFormCtrl.h"
#include "VantrelUI/rack/HeaderControls.h"
#include "VantrelUI/rack/HeaderControlsMini.h"
#include "VantrelUI/rack/InstList.h"
#include "VantrelUI/rack/InstTableSubForm.h"
#include "VantrelUI/rack/Multi.h"
#include "VantrelUI/rack/MultiControlsEditForm.h"
#include "VantrelUI/rack/MultiControlsNonEditForm.h"
#include "VantrelUI/rack/InstAuxLevelsModule.h"
#include "VantrelUI/rack/InstHeader.h"
#include "VantrelUI/rack/InstContainer.h"
#include "VantrelUI/rack/InstContainerSmall.h"
#include "VantrelUI/rack/InstSmall.h"
#include "VantrelUI/rack/KeyboardModule.h"
#include "VantrelUI/rack/LibraryForm.h"
#include "VantrelUI/rack/LibraryList.h"
#include "VantrelUI/rack/MasterModule.h"
#include "VantrelUI/rack/OutputModule.h"
#include "VantrelUI/rack/Outputs.h"
#include "VantrelUI/rack/PerfView.h"
#include "VantrelUI/rack/OutputChannel.h"
#include "vgx/src/Controls/ScopeControl.h"

namespace {

constexpr GuiClassEntry FormClass(const char* name, OV::VGX::FormCreator create)
{
    return {GuiRegistry::FormClass, name, nullptr, create, nullptr};
}

constexpr GuiClassEntry ControlType(const char* name, OV::VGX::ControlCreator create)
{
    return {GuiRegistry::ControlType, name, nullptr, nullptr, create};
}

constexpr GuiClassEntry ControlTypeFromGetter(OV::VGX::ControlTypeNameGetter typeName,
                                              OV::VGX::ControlCreator create)
{
    return {GuiRegistry::ControlTypeFromGetter, nullptr, typeName, nullptr, create};
}

// In the order the editor's views come: the header classes, the custom
// controls, the DFD option pages, the browser views, the rack and multi
// views, the instrument views and module panels, the start-criteria and
// output views, the option pages, the generic tree and list forms, the
// favourites and search views, the master and keyboard modules, the
// instrument property pages and the library information pages. Each view
// adds its classes at its place in this order.
constexpr GuiClassEntry Table[] = {
    // The header bars and the sub-form controls of the header strip.
    FormClass("HeaderControls", &HeaderControls::Create),
    FormClass("HeaderControlsMini", &HeaderControlsMini::Create),
    ControlType("HeaderControlsSubFormCtrl", &HeaderControlsSubFormCtrl::Create),
    ControlType("HeaderControlsMiniSubFormCtrl", &HeaderControlsMiniSubFormCtrl::Create),
    // The custom controls. The scope comes from the widget library; its
    // old name stays for forms that still use it.
    FormClass("ComboKnobSubForm", &ComboKnobSubForm::Create),
    FormClass("ComboFaderSubFormUni", &ComboFaderSubFormUni::Create),
    FormClass("ComboFaderSubFormBi", &ComboFaderSubFormBi::Create),
    FormClass("LevelMeterForm", &LevelMeterForm::Create),
    // The content forms of the options dialog's DFD page.
    FormClass("OptDFDContentSubFormDisabled", &OptDFDContentSubFormDisabled::Create),
    FormClass("OptDFDContentSubFormEasy", &OptDFDContentSubFormEasy::Create),
    FormClass("OptDFDContentSubFormExpert", &OptDFDContentSubFormExpert::Create),
    ControlTypeFromGetter(&OV::VGX::ScopeControl::TypeName, &OV::VGX::ScopeControl::Create),
    ControlType("scope.dll", &OV::VGX::ScopeControl::Create),
    ControlTypeFromGetter(&ComboKnob::TypeName, &ComboKnob::Create),
    ControlType("ComboFader", &ComboFader::Create),
    ControlType("LevelMeter", &LevelMeter::Create),
    ControlType("StepEditor", &StepEditor::Create),
    ControlTypeFromGetter(&ProgressBar::TypeName, &ProgressBar::Create),
    ControlType("LogFreqGrid", &LogFreqGrid::Create),
    ControlTypeFromGetter(&SurroundEditor::TypeName, &SurroundEditor::Create),
    ControlTypeFromGetter(&MultiLineTextEdit::TypeName, &MultiLineTextEdit::Create),
    ControlTypeFromGetter(&ZF3Envelope::TypeName, &ZF3Envelope::Create),
    ControlType("OptDFDContentSubFormControl", &OptDFDContentSubFormControl::Create),
    // The browser's view hosts.
    ControlType("BrowserViewSubFormControl", &BrowserViewSubFormControl::Create),
    // The browser's Files view.
    FormClass("BrowserViewFiles", &BrowserViewFiles::Create),
    // The browser's database view.
    FormClass("BrowserViewFavourites", &BrowserViewFavourites::Create),
    // The browser's module view.
    FormClass("BrowserViewModules", &BrowserViewModules::Create),
    // The browser's Engine and Auto views.
    FormClass("BrowserViewStructure", &BrowserViewStructure::Create),
    FormClass("BrowserViewAutomation", &BrowserViewAutomation::Create),
    // The browser's information boxes and their host controls.
    FormClass("BrowserFileInfo", &BrowserFileInfo::Create),
    FormClass("BrowserModuleInfo", &BrowserModuleInfo::Create),
    ControlType("BrowserFileInfoCtrl", &BrowserFileInfoCtrl::Create),
    ControlType("BrowserModuleInfoCtrl", &BrowserModuleInfoCtrl::Create),
    // The multi rack: its header bar, its edit header and the instrument
    // lists of its pages.
    FormClass("Multi", &Multi::Create),
    ControlType("MultiSubFormControl", &MultiSubFormControl::Create),
    FormClass("MultiControlsEditForm", &MultiControlsEditForm::Create),
    ControlType("MultiControlsEdit", &MultiControlsEdit::Create),
    FormClass("MultiControlsNonEditForm", &MultiControlsNonEditForm::Create),
    ControlType("MultiControlsNonEdit", &MultiControlsNonEdit::Create),
    FormClass("InstList", &InstList::Create),
    ControlType("InstListSubFormControl", &InstListSubFormControl::Create),
    // The instrument edit view in the rack.
    FormClass("InstEdit", &InstEdit::Create),
    ControlType("InstEditSubFormControl", &InstEditSubFormControl::Create),
    // The rack's slot views: the composite of an instrument header and its
    // performance view, the one-line instrument view, the header, and the
    // full and one-line bank views.
    FormClass("Inst", &Inst::Create),
    FormClass("InstSmall", &InstSmall::Create),
    FormClass("InstHeader", &InstHeader::Create),
    ControlType("InstHeaderSubFormControl", &InstHeaderSubFormControl::Create),
    FormClass("InstContainer", &InstContainer::Create),
    FormClass("InstContainerSmall", &InstContainerSmall::Create),
    // The program table of a bank slot's full view.
    FormClass("InstTableSubForm", &InstTableSubForm::Create),
    ControlType("InstTableSubFormControl", &InstTableSubFormControl::Create),
    // The module browser's list.
    FormClass("ModuleList", &ModuleList::Create),
    ControlType("ModuleListSubFormControl", &ModuleListSubFormControl::Create),
    // The sample libraries' list, which the browser's list form embeds,
    // and a library's tile.
    FormClass("LibraryList", &LibraryList::Create),
    FormClass("LibraryForm", &LibraryForm::Create),
    ControlType("LibraryListSubFormControl", &LibraryListSubFormControl::Create),
    ControlType("LibraryFormSubFormControl", &LibraryFormSubFormControl::Create),
    // The module list's entries and the module icon they share with the
    // effect chains.
    FormClass("ModuleForm", &ModuleForm::Create),
    FormClass("IFXIconForm", &IFXIconForm::Create),
    ControlType("ModuleFormSubFormControl", &ModuleFormSubFormControl::Create),
    ControlType("IFXIcon", &IFXIcon::Create),
    // The host of every panel of the instrument edit view.
    ControlType("InstEditSubFormCtrl", &InstEditSubFormCtrl::Create),
    // The effect chains of the edited group and instrument.
    FormClass("IFXChainModuleGroup", &IFXChainModuleGroup::Create),
    FormClass("IFXChainModuleInst", &IFXChainModuleInst::Create),
    FormClass("SFXChainModule", &SFXChainModule::Create),
    // The filter and EQ panels: the five families' Group leaves, then their
    // Inst leaves.
    FormClass("FilterModuleGroup", &CreateEffectPanel<FilterModuleGroup>),
    FormClass("Filter3x2ModuleGroup", &CreateEffectPanel<Filter3x2ModuleGroup>),
    FormClass("FilterEQ1ModuleGroup", &CreateEffectPanel<FilterEQ1ModuleGroup>),
    FormClass("FilterEQ2ModuleGroup", &CreateEffectPanel<FilterEQ2ModuleGroup>),
    FormClass("FilterEQ3ModuleGroup", &CreateEffectPanel<FilterEQ3ModuleGroup>),
    FormClass("FilterModuleInst", &CreateEffectPanel<FilterModuleInst>),
    FormClass("Filter3x2ModuleInst", &CreateEffectPanel<Filter3x2ModuleInst>),
    FormClass("FilterEQ1ModuleInst", &CreateEffectPanel<FilterEQ1ModuleInst>),
    FormClass("FilterEQ2ModuleInst", &CreateEffectPanel<FilterEQ2ModuleInst>),
    FormClass("FilterEQ3ModuleInst", &CreateEffectPanel<FilterEQ3ModuleInst>),
    // The effect panels: each insert-only kind's Group and Inst leaves,
    // then the send-capable effects.
    FormClass("LoFiModuleGroup", &CreateEffectPanel<LoFiModuleGroup>),
    FormClass("DistModuleGroup", &CreateEffectPanel<DistModuleGroup>),
    FormClass("CompModuleGroup", &CreateEffectPanel<CompModuleGroup>),
    FormClass("InvModuleGroup", &CreateEffectPanel<InvModuleGroup>),
    FormClass("LimiterModuleGroup", &CreateEffectPanel<LimiterModuleGroup>),
    FormClass("StSprModuleGroup", &CreateEffectPanel<StSprModuleGroup>),
    FormClass("ShaperModuleGroup", &CreateEffectPanel<ShaperModuleGroup>),
    FormClass("SurPanModuleGroup", &CreateEffectPanel<SurPanModuleGroup>),
    FormClass("LoFiModuleInst", &CreateEffectPanel<LoFiModuleInst>),
    FormClass("DistModuleInst", &CreateEffectPanel<DistModuleInst>),
    FormClass("SendLevelsModuleGroup", &CreateEffectPanel<SendLevelsModuleGroup>),
    FormClass("SendLevelsModuleInst", &CreateEffectPanel<SendLevelsModuleInst>),
    FormClass("CompModuleInst", &CreateEffectPanel<CompModuleInst>),
    FormClass("InvModuleInst", &CreateEffectPanel<InvModuleInst>),
    FormClass("LimiterModuleInst", &CreateEffectPanel<LimiterModuleInst>),
    FormClass("StSprModuleInst", &CreateEffectPanel<StSprModuleInst>),
    FormClass("ShaperModuleInst", &CreateEffectPanel<ShaperModuleInst>),
    FormClass("SurPanModuleInst", &CreateEffectPanel<SurPanModuleInst>),
    FormClass("ChorusModule", &CreateEffectPanel<ChorusModule>),
    FormClass("FlangerModule", &CreateEffectPanel<FlangerModule>),
    FormClass("PhaserModule", &CreateEffectPanel<PhaserModule>),
    FormClass("GainerModule", &CreateEffectPanel<GainerModule>),
    FormClass("ReverbModule", &CreateEffectPanel<ReverbModule>),
    FormClass("IRCModule", &CreateEffectPanel<InstrumentEffectPanel<IRCModule>>),
    FormClass("DelayModule", &CreateEffectPanel<DelayModule>),
    // The panels of the group's internal modulators.
    FormClass("GroupAHDSRModule", &GroupAHDSRModule::Create),
    FormClass("GroupLFOModule", &GroupLFOModule::Create),
    FormClass("GroupLFOMultiModule", &GroupLFOMultiModule::Create),
    FormClass("GroupDBDModule", &GroupDBDModule::Create),
    FormClass("GroupEnvFModule", &GroupEnvFModule::Create),
    FormClass("GroupZF3Module", &GroupZF3Module::Create),
    FormClass("GroupGlideModule", &GroupGlideModule::Create),
    FormClass("GroupStepModModule", &GroupStepModModule::Create),
    // The add-modulator rows and the modulation router rows of the edit view.
    FormClass("GroupRouterAddModuleFX", &GroupRouterAddModuleFX::Create),
    FormClass("GroupRouterAddModuleSource", &GroupRouterAddModuleSource::Create),
    FormClass("GroupRouterAddModuleAmp", &GroupRouterAddModuleAmp::Create),
    FormClass("GroupRouterAddModuleIntMod", &GroupRouterAddModuleIntMod::Create),
    FormClass("GroupIntModRouterModule", &GroupIntModRouterModule::Create),
    FormClass("GroupExtModRouterModule", &GroupExtModRouterModule::Create),
    // The group's source, amplifier and channel routing panels.
    FormClass("GroupSourceModule", &GroupSourceModule::Create),
    FormClass("GroupAmpModule", &GroupAmpModule::Create),
    FormClass("UpDownMixModule", &UpDownMixModule::Create),
    FormClass("UpDownMixSubForm", &UpDownMixSubForm::Create),
    ControlType("UpDownMixSubFormControl", &UpDownMixSubFormControl::Create),
    // The instrument views and module panels.
    // The script slot panel and its controls areas (made as the slot
    // variant), with the hosts of the script panels.
    FormClass("ScriptModule", &ScriptModule::Create),
    FormClass("ScriptUIModule", &ScriptSlotUIModule::Create),
    FormClass("ScriptEditModule", &ScriptEditModule::Create),
    ControlType("ScriptSubFormCtrl", &ScriptSubFormCtrl::Create),
    ControlType("ScriptUISubFormCtrl", &ScriptUISubFormCtrl::Create),
    ControlType("ScriptEditSubFormCtrl", &ScriptEditSubFormCtrl::Create),
    FormClass("GroupEditorModule", &GroupEditorModule::Create),
    FormClass("GroupListForm", &GroupListForm::Create),
    ControlType("GroupListSubFormCtrl", &GroupListSubFormCtrl::Create),
    // The mapping editor, its map area and the host of that area.
    FormClass("MapEditorModule", &MapEditorModule::Create),
    FormClass("ZoneMapForm", &ZoneMapForm::Create),
    ControlType("ZoneMapSubFormCtrl", &ZoneMapSubFormCtrl::Create),
    // The performance view of a rack slot.
    FormClass("PerfViewModule", &PerfViewModule::Create),
    // The mapping editor's zone map and the zone list beside its list view.
    ControlType("ZoneMap", &ZoneMap::Create),
    ControlType("ZoneList", &ZoneList::Create),
    ControlType("PerfViewSubFormCtrl", &PerfViewSubFormCtrl::Create),
    // The wave editor panel.
    FormClass("SampleEditorModule", &SampleEditorModule::Create),
    // The wave editor's scrolling waveform, its sample view and its time
    // ruler.
    FormClass("WaveFormForm", &WaveFormForm::Create),
    ControlType("WaveFormSubFormCtrl", &WaveFormSubFormCtrl::Create),
    FormClass("IRWaveFormForm", &IRWaveFormForm::Create),
    ControlType("WaveFormDisplay", &WaveFormDisplay::Create),
    ControlType("SampleTimeScale", &SampleTimeScale::Create),
    ControlType("SimpleWaveFormDisplay", &SimpleWaveFormDisplay::Create),
    ControlType("IREnvelope", &IREnvelope::Create),
    ControlType("IRWaveFormSubFormCtrl", &IRWaveFormSubFormCtrl::Create),
    FormClass("ValueEditSubForm", &ValueEditSubForm::Create),
    // The bars over the edit view's collapsible sections.
    FormClass("InstSeparatorModule", &InstSeparatorModule::Create),
    ControlType("ValueEditEx", &ValueEditEx::Create),
    // The preview strip of the browser's file views and its host.
    FormClass("BrowserPreviewSubForm", &BrowserPreviewSubForm::Create),
    ControlType("BrowserPreviewSubFormControl", &BrowserPreviewSubFormControl::Create),
    // The start-criteria rows of the group editor and the fields of each
    // criterion.
    FormClass("StartCriteriaSubForm_CC", &StartCriteriaSubForm_CC::Create),
    FormClass("StartCriteriaSubForm_Default", &StartCriteriaSubForm_Default::Create),
    FormClass("StartCriteriaSubForm_Key", &StartCriteriaSubForm_Key::Create),
    FormClass("StartCriteriaSubForm_RoundRobin", &StartCriteriaSubForm_RoundRobin::Create),
    FormClass("StartCriteriaSubForm_Slice", &StartCriteriaSubForm_Slice::Create),
    FormClass("StartCritRouterForm", &StartCritRouterForm::Create),
    // The output section: its row of channel strips, the strips and the
    // section.
    FormClass("Outputs", &Outputs::Create),
    ControlType("OutputsSubFormControl", &OutputsSubFormControl::Create),
    FormClass("OutputChannel", &OutputChannel::Create),
    FormClass("OutputModule", &OutputModule::Create),
    ControlType("OutputModuleSubFormControl", &OutputModuleSubFormControl::Create),
    // The options dialog's pages and its page area.
    FormClass("OptAppearanceForm", &OptAppearanceForm::Create),
    FormClass("OptDFDForm", &OptDFDForm::Create),
    FormClass("OptEngineForm", &OptEngineForm::Create),
    FormClass("OptHandlingForm", &OptHandlingForm::Create),
    FormClass("OptLoadSaveForm", &OptLoadSaveForm::Create),
    FormClass("OptSearchDBForm", &OptSearchDBForm::Create),
    ControlType("OptSubFormControl", &OptSubFormControl::Create),
    // The point-list graph of the filter and modulator panels.
    ControlType("GraphDisplay", &GraphDisplay::Create),
    // The browser's tree and list forms, their hosts, the tree and list
    // themselves and the check-box column beside them.
    FormClass("TreeForm", &TreeForm::Create),
    FormClass("ListForm", &ListForm::Create),
    ControlType("TreeSubFormCtrl", &TreeSubFormCtrl::Create),
    ControlType("TreeControlEx", &TreeControlEx::Create),
    ControlType("ListSubFormCtrl", &ListSubFormCtrl::Create),
    ControlType("ListControlEx", &ListControlEx::Create),
    ControlType("CheckBoxArray", &CheckBoxArray::Create),
    // The database search dialog's criteria forms and their host.
    FormClass("FavSearchSamples", &FavSearchSamples::Create),
    FormClass("FavSearchPatches", &FavSearchPatches::Create),
    ControlType("FavSearchSubFormCtrl", &FavSearchSubFormCtrl::Create),
    // The aux send levels row below a rack slot's view.
    FormClass("InstAuxLevelsModule", &InstAuxLevelsModule::Create),
    ControlType("InstAuxLevelsSubFormControl", &InstAuxLevelsSubFormControl::Create),
    // The master strip above the rack.
    FormClass("MasterModule", &MasterModule::Create),
    ControlType("MasterModuleSubFormControl", &MasterModuleSubFormControl::Create),
    // The on-screen keyboard of the rack area.
    FormClass("KeyboardModule", &KeyboardModule::Create),
    ControlType("KeyboardModuleSubFormControl", &KeyboardModuleSubFormControl::Create),
    // The instrument options dialog's pages, its icon strip and their
    // sub-form controls.
    FormClass("InstPropertyPageInst", &InstPropertyPageInst::Create),
    FormClass("InstPropertyPageInfo", &InstPropertyPageInfo::Create),
    FormClass("CatIconListSubForm", &CatIconListSubForm::Create),
    FormClass("InstPropertyPageController", &InstPropertyPageController::Create),
    FormClass("InstPropertyPageDFD", &InstPropertyPageDFD::Create),
    ControlType("InstPropertyPageSubFormCtrl", &InstPropertyPageSubFormCtrl::Create),
    ControlType("CatIconListSubFormControl", &CatIconListSubFormControl::Create),
    // The information pages of a content library and their page area.
    FormClass("LibraryAboutPage1", &LibraryAboutPage1::Create),
    FormClass("LibraryAboutPage2", &LibraryAboutPage2::Create),
    FormClass("LibraryAboutPage4", &LibraryAboutPage4::Create),
    FormClass("LibraryAboutPage5", &LibraryAboutPage5::Create),
    ControlType("LibraryAboutPageSubFormCtrl", &LibraryAboutPageSubFormCtrl::Create),
};

} // namespace

std::span<const GuiClassEntry> GetGuiClassTable() { return Table; }

void RegisterFormsAndControls()
{
    for (const GuiClassEntry& entry : Table) {
        switch (entry.registry) {
        case GuiRegistry::FormClass:
            OV::VGX::RegisterFormClass(entry.name, entry.createForm);
            break;
        case GuiRegistry::ControlType:
            OV::VGX::RegisterControlType(entry.name, entry.createControl);
            break;
        case GuiRegistry::ControlTypeFromGetter:
            OV::VGX::RegisterControlTypeFromGetter(entry.typeName, entry.createControl);
            break;
        }
    }
}
