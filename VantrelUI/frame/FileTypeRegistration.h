#pragma once
// The editor's own file types in the base library's file-type table, with
// the three groups the browser and the rack take drops of, all entered in
// one registration that the shut-down undoes; and the editor's drag
// formats (kept with the views that take the drags).

#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/forms/EditorFileGroups.h"
#include "gp/src/Paths/FileTypes.h"
#include "uia/src/windows/EventCodes.h"

// Begins a registration, enters the seven types and the instrument, multi
// and bank groups, ends it, then registers the drag formats. When another
// registration is open the record stays (-1, -1, -1) and the types go into
// that one.
void RegisterFileTypes();
// Removes what the kept registration entered and forgets the groups; the
// record becomes (-1, -1, -1). Nothing for a record that is (-1, -1, -1).
void UnregisterFileTypes();

// The record of the kept registration.
OV::GP::TypeRegistration GetFileTypeRegistration();

