#pragma once
// What the hub of an editor window asks of the window that holds it: the
// editor's main controller implements it.

#include "platform/window/WindowEvent.h"
#include "uia/src/graphics/Geometry.h"

#include <cstdint>

class Engine;

namespace OV::UIA {
class WindowBase;
}

namespace OV::VGX {
class Control;
}

class GuiContextOwner {
public:
    // Ends text entry in every text and value field of the window except
    // keep (null: in all of them).
    virtual void EndTextEditing(OV::VGX::Control* keep) = 0;
    // The editor's native window, which owns the choosers the views open;
    // 0 while there is none.
    virtual window::WindowId GetOwnerWindow() const = 0;
    // The editor's hint: the text in a box at least of the size, its
    // top-left corner at the point of the editor window; hidden again by
    // HideHint. Neither does anything while a popup menu is open.
    virtual void ShowHint(OV::UIA::Point position, OV::UIA::Size minimum, const char* text) = 0;
    virtual void HideHint() = 0;

    // What the views ask of the editor's window; the defaults are those of
    // a hub without one.
    // The view preferences applied to the panels and the window laid out
    // and sized anew, unless a layout is running already.
    virtual void ApplyViewFlags() {}
    // The rack area lays its views out again.
    virtual void LayOutMainForm() {}
    // The editor window's rectangle on the screen, in which dialogs centre
    // themselves; empty without a window.
    virtual OV::UIA::Rect GetEditorWindowRect() const { return {}; }
    // The window the editor's dialogs belong to; null without one.
    virtual OV::UIA::WindowBase* GetEditorWindow() const { return nullptr; }
    // A rack slot's step buttons: the instrument address to step and
    // whether to the next patch file of its folder (else the previous one),
    // then the step itself, which loads that file into the address.
    virtual void SetPatchStep(int32_t, bool) {}
    virtual void StepInstrumentPatch() {}
    // The picture id of the rack slot's own icon, -1 while it has none.
    virtual int32_t GetSlotIconId(int32_t) const { return -1; }
    // The picture id of the rack slot's own header picture, -1 while it
    // has none.
    virtual int32_t GetSlotWallpaperId(int32_t) const { return -1; }
    // The "Undo List" (redo: "Redo List") of the instrument address: the
    // signed number of steps the user chose, 0 for none or without a
    // window to show it in. The caller applies it.
    virtual int32_t ShowUndoList(int32_t, bool) { return 0; }
    // Whether the user aborted the last load (in the samples-missing
    // dialog): a drop of several patch files goes on past a refused or
    // failed one but ends there. Cleared before each load.
    virtual void ClearLoadCancel() {}
    virtual bool IsLoadCancelled() const { return false; }
    // The instrument options dialog for the instrument address, run to its
    // end; answers 0.
    virtual int32_t ShowInstrumentOptions(Engine*, int32_t) { return 0; }
    // The modal "Batch Import" dialog with the destination folders, run to
    // its end: 0 when it closed with "Convert", 1 for its cancel button,
    // its close box, or without a window to show it in.
    virtual int32_t RunBatchImportDialog() { return 1; }
    // Whether files dropped onto the editor are being loaded into it.
    virtual bool IsLoadingFiles() const { return false; }
    // The modal "Surround Panner Options" dialog for the panner in the
    // slot of the address and group (-1: the instrument's chain).
    virtual void ShowSurroundPannerOptions(Engine*, int32_t, int32_t, int32_t) {}
    // Whether the script slot panel shows a slot's source editor, whose
    // typing must not be taken for anything else.
    virtual void SetScriptEditorOpen(bool) {}
    // The "QuickSearch Database" dialog before the browser's database is
    // rebuilt, with the kinds of files to take in: 1 rebuild, 2 rebuild
    // through the system's file index, anything else no rebuild.
    virtual int32_t ShowQuickSearchDatabase(bool&, bool&, bool&, bool&) { return 0; }

protected:
    ~GuiContextOwner() = default;
};
