#pragma once
// The editor's drag formats, handed out by the window layer when the
// editor's file types are registered, and their payloads: the files
// dragged from the browser, and the two drags that knobs and faders take,
// a module dragged from the module browser and an automation source
// dragged from the automation view.

#include "gp/src/Paths/Path.h"
#include "uia/src/windows/EventCodes.h"

#include <cstdint>
#include <vector>

// One item of a file drag: the item's path and the browser's kind of it
// (2..6 sample files, 9..37 and 43 patch files, 40 a multi file). The data
// of a file drag points to the list of its items.
struct BrowserDragItem {
    Path path;
    int16_t kind;
};
using BrowserDragItems = std::vector<BrowserDragItem>;

// The data of a module drag points to the dragged entry.
struct ModuleDragEntry {
    // category << 16 | kind << 8 | subtype.
    int32_t moduleClassId;
};

struct AutomationDragData {
    uint16_t sourceNumber;
    // 1 a MIDI controller, 2 a host parameter.
    int32_t sourceKind;
};

// Kept until the next call; all three 0 forget them.
void SetEditorDragFormats(OV::UIA::DragFormat file, OV::UIA::DragFormat module, OV::UIA::DragFormat automation);

// What the window layer handed out; 0 before the registration.
OV::UIA::DragFormat GetFileDragFormat();
OV::UIA::DragFormat GetModuleDragFormat();
OV::UIA::DragFormat GetAutomationDragFormat();
