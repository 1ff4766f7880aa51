#include "VantrelUI/frame/FileTypeRegistration.h"

#include "gp/src/Files/Stream.h"
#include "uia/src/windows/DragDrop.h"

#include <array>
#include <span>

namespace {

struct EditorFileType {
    const char* name;
    const char* plural;
    const char* extension;
    uint32_t typeCode;
};

// The first five are instruments, then the multi and the bank. Files of
// the other samplers' formats carry no code of their own.
constexpr std::array<EditorFileType, 7> EditorFileTypes{{
    {"VQI File", "VQI Files", "vqi", FourCharCode("OvVI")},
    {"EXS File", "EXS Files", "exs", FourCharCode("????")},
    {"FXP File", "FXP Files", "fxp", FourCharCode("????")},
    {"TXT File", "TXT Files", "txt", FourCharCode("????")},
    {"KIT File", "KIT Files", "kit", FourCharCode("OvVt")},
    {"VQM File", "VQM Files", "vqm", FourCharCode("OvVM")},
    {"VQB File", "VQB Files", "vqb", FourCharCode("OvVB")},
}};
constexpr size_t InstrumentTypeCount = 5;
constexpr size_t MultiType = 5;
constexpr size_t BankType = 6;

OV::GP::TypeRegistration registration;

OV::GP::FileTypeFilter* Group(const char* name, const char* plural, std::span<OV::GP::FileType* const> types)
{
    OV::GP::FileTypeFilter* group = OV::GP::CreateFileTypeFilter(name, plural);
    for (OV::GP::FileType* type : types)
        OV::GP::AddTypeToFilter(type, group);
    return group;
}

} // namespace

void RegisterFileTypes()
{
    registration = OV::GP::BeginTypeRegistration();
    std::array<OV::GP::FileType*, EditorFileTypes.size()> types{};
    for (size_t i = 0; i < EditorFileTypes.size(); ++i) {
        const EditorFileType& type = EditorFileTypes[i];
        types[i] = OV::GP::CreateFileType(type.name, type.plural, type.extension, type.typeCode);
    }
    std::span<OV::GP::FileType* const> all(types);
    OV::GP::FileTypeFilter* instruments = Group("Instrument", "Instruments", all.first(InstrumentTypeCount));
    OV::GP::FileTypeFilter* multis = Group("Multi", "Multis", all.subspan(MultiType, 1));
    SetEditorFileGroups(instruments, multis, Group("Bank", "Banks", all.subspan(BankType, 1)));
    OV::GP::EndTypeRegistration(registration);

    const OV::UIA::DragFormat file = OV::UIA::RegisterDragFormat();
    const OV::UIA::DragFormat module = OV::UIA::RegisterDragFormat();
    SetEditorDragFormats(file, module, OV::UIA::RegisterDragFormat());
}

void UnregisterFileTypes()
{
    // The groups go with the registration they were made in: ours, or the
    // one that was open when ours could not begin, whose owner undoes it.
    SetEditorFileGroups(nullptr, nullptr, nullptr);
    if (registration.id < 0)
        return;
    OV::GP::UndoTypeRegistration(registration);
    registration = {};
}

OV::GP::TypeRegistration GetFileTypeRegistration() { return registration; }
