/*
 * Keeps three drag format numbers in one process-wide record, which the setter replaces whole and
 * the getters read without a lock.
 */
#include "VantrelUI/forms/EditorDragFormats.h"

namespace {

struct Formats {
    OV::UIA::DragFormat file = 0;
    OV::UIA::DragFormat module = 0;
    OV::UIA::DragFormat automation = 0;
};

Formats formats;

} // namespace

void SetEditorDragFormats(OV::UIA::DragFormat file, OV::UIA::DragFormat module, OV::UIA::DragFormat automation)
{
    // Filled by position, so the order must match the members.
    formats = {file, module, automation};
}

OV::UIA::DragFormat GetFileDragFormat() { return formats.file; }
OV::UIA::DragFormat GetModuleDragFormat() { return formats.module; }
OV::UIA::DragFormat GetAutomationDragFormat() { return formats.automation; }
