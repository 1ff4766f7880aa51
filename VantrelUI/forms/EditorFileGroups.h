#pragma once
// The three groups of the editor's file types that the browser and the rack
// take drops of (instruments, multis, banks), made when the editor's file
// types are registered and kept here so that every view reaches them.

#include "gp/src/Paths/FileTypes.h"

// Kept until the next call; all three null forget them.
void SetEditorFileGroups(OV::GP::FileTypeFilter* instruments, OV::GP::FileTypeFilter* multis,
                         OV::GP::FileTypeFilter* banks);
// Null before the registration and after its undoing.
OV::GP::FileTypeFilter* GetInstrumentFileGroup();
OV::GP::FileTypeFilter* GetMultiFileGroup();
OV::GP::FileTypeFilter* GetBankFileGroup();
