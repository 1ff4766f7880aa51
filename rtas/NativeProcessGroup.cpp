/*
 * Gives the host its description of the plug-in and the effect types it can insert. The
 * constructor fills a stem list shared by the whole module and then defines the group's identity.
 * CreateEffectTypes walks that list and builds one effect type per record, so the records have to
 * be in place before it runs. The types carry a factory function, through which the render
 * processes are made.
 */
#include "rtas/NativeProcessGroup.h"

#include "ab/src/PlugInDescription.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Settings/RegistryStore.h"
#include "platform/rtas/PlugInKitTable.h"
#include "rtas/NativeRtasProcess.h"

#include <cstdio>
#include <new>
#include <vector>

namespace OV::RTAS {

namespace {

constexpr char Manufacturer[] = "Orvale\nOV";
constexpr uint32_t ManufacturerId = KitFourCC("OvTq");
constexpr const char* PageTableResource = "OV_RTAS_PAGE_TABLE";
constexpr int32_t CapabilitiesBeforeOption[] = {8, 14, 7};
constexpr int32_t TypeOption = 6;
constexpr int32_t CapabilitiesAfterOption[] = {41, 48};

// The module's stem records, filled by the first group.
std::vector<StemRecord> stemRecords;

std::vector<StemRecord>& StemRecords() { return stemRecords; }

// A description without a name yields an empty string, so the text formatting and the name
// definitions below never receive a null pointer.
const char* GroupName() { return OV::AB::GetPlugInDescription().name != nullptr ? OV::AB::GetPlugInDescription().name : ""; }

} // namespace

NativeProcessGroup::NativeProcessGroup()
{
    SetModuleOption(true);
    // The list outlives the group object. A second group in the same module finds it filled and
    // adds nothing, which keeps the effect types from appearing twice.
    if (StemRecords().empty()) {
        AddStemRecord(KitFourCC("ovSS"), 1, 1, false);
        AddStemRecord(KitFourCC("ovMS"), 0, 1, false);
    }
    DefineGroupName(GroupName(), GroupVersion);
    DefineManufacturerName(Manufacturer, ManufacturerId);
    AddGroupGestalt(GroupOption);
}

void NativeProcessGroup::AddStemRecord(uint32_t identifier, int32_t inputFormat, int32_t outputFormat, bool skip)
{
    if (skip)
        return;
    StemRecords().push_back({identifier, inputFormat, outputFormat, false});
}

int32_t NativeProcessGroup::GetStemRecordCount() { return int32_t(StemRecords().size()); }

void NativeProcessGroup::CreateEffectTypes()
{
    const OV::AB::PlugInDescription& description = OV::AB::GetPlugInDescription();
    uint32_t signature = OV::AB::GetPlugInSignature();
    // Stays 0 when there is no settings store, so the message box appears only on an explicit
    // non-zero setting.
    int32_t debug = 0;
    if (OV::GP::RegistryStore* store = OV::GP::GetRegistryStore())
        store->ReadInt("DebugRTASPlugInInfo", 0, debug, OV::GP::ReadUserThenMachineKey);
    if (debug != 0) {
        char text[1024];
        std::snprintf(text, sizeof text, "Name: %s\nSignature: 0x%X\nCategory: %d", GroupName(), unsigned(signature),
                      int(description.category));
        OV::GP::ShowMessageBox(text, OV::GP::ButtonsOk, OV::GP::AnswerOk);
    }
    for (const StemRecord& record : StemRecords()) {
        auto* type = new CEffectTypeRTAS(record.identifier, signature, description.category);
        type->DefineTypeNames(GroupName());
        type->DefinePageTableResource(PageTableResource);
        type->DefineStemFormats(record.inputFormat, record.outputFormat);
        // The type receives 8, 14 and 7, then option 6, then 41 and 48; the two tables exist to
        // keep the option between them.
        for (int32_t code : CapabilitiesBeforeOption)
            type->AddGestalt(code);
        type->DefineTypeOption(TypeOption);
        for (int32_t code : CapabilitiesAfterOption)
            type->AddGestalt(code);
        type->DefineProcessFactory(&CreateNativeRtasProcess);
        AddEffectType(type);
    }
}

} // namespace OV::RTAS
