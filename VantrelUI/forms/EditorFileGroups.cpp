/*
 * Keeps three file type filters in one process-wide record, which the setter replaces whole and
 * the getters read.
 */
#include "VantrelUI/forms/EditorFileGroups.h"

namespace {

// Not owned: nothing here deletes the filters, so clear them before they are freed.
struct Groups {
    OV::GP::FileTypeFilter* instruments = nullptr;
    OV::GP::FileTypeFilter* multis = nullptr;
    OV::GP::FileTypeFilter* banks = nullptr;
};

Groups groups;

} // namespace

void SetEditorFileGroups(OV::GP::FileTypeFilter* instruments, OV::GP::FileTypeFilter* multis,
                         OV::GP::FileTypeFilter* banks)
{
    groups = {instruments, multis, banks};
}

OV::GP::FileTypeFilter* GetInstrumentFileGroup() { return groups.instruments; }
OV::GP::FileTypeFilter* GetMultiFileGroup() { return groups.multis; }
OV::GP::FileTypeFilter* GetBankFileGroup() { return groups.banks; }
