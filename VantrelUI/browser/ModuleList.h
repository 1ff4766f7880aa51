#pragma once
// The module browser's list: one entry per module kind of the category
// chosen, stacked top to bottom with a gap of 2 pixels, one of them
// selected. A press selects an entry and shows its module in the browser's
// information box; moving more than 8 pixels from the press drags the
// module out (the drag format "BrowserDropFormatModule", whose data is the
// dragged module's ModuleDragEntry), with a copy of the entry following
// the pointer inside the window until the drag is over: at the moves the
// list sees and, on each timer tick, where the drag saw the pointer last.

#include "VantrelUI/browser/ModuleForm.h"
#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "vgx/src/Forms/ScrollForm.h"

#include <cstdint>
#include <string>
#include <vector>

class FormController;
class ModuleListSubFormControl;

// Form resource of the list (the rack's instrument lists share it: an
// empty form on black).
constexpr int32_t ModuleListForm = 140;

// The nine lists of the catalogue: filters of the sampler (1), of the
// synthesizer (2), of the effects (3), the EQs (4), the effects (6), the
// envelopes (7), the LFOs (8), the other modulators (9) and the external
// sources (10).
enum ModuleListKind : int32_t {
    SamplerFilterList = 1,
    SynthFilterList = 2,
    EffectFilterList = 3,
    EqList = 4,
    EffectList = 6,
    EnvelopeList = 7,
    LfoList = 8,
    OtherModulatorList = 9,
    ExternalSourceList = 10,
};

struct ModuleListEntry {
    bool selected = false;
    int32_t moduleClassId = -1;
    // A child control of the list form, which owns it.
    ModuleFormSubFormControl* control = nullptr;
};

class ModuleList final : public OV::VGX::ScrollForm {
public:
    static OV::VGX::Form* Create() { return new ModuleList; }

    static constexpr int32_t EntryGap = 2;
    // A move of more than this many pixels from the press drags.
    static constexpr int32_t DragThreshold = 8;
    static constexpr uint32_t DragImageColour = 0xA0476569;
    // The browser's control that shows the module information.
    static constexpr int32_t ModuleInfoControl = 5;

    // A drag still running ends, its image leaving the window, and the
    // window layer forgets the list.
    ~ModuleList() override;

    // Presses, releases and moves on the entries, and the end of a drag;
    // the rest goes to the scroll form.
    bool OnEvent(int32_t code, void* data) override;
    // Once: the scroll bar's look, the drag image's form.
    void Realize() override;

    // Each entry's look from its selected flag, then the entries stacked.
    void Relayout();
    // The entries stacked at the list's visible width, each 2 pixels
    // narrower, the list's size the widest entry and the stack's height.
    void StackEntries();
    // The module's title, information picture and help text in the
    // browser's information box.
    void ShowModuleInfo(int32_t classId);
    // The catalogue's list of the kind, its first entry selected and shown
    // in the information box; a kind outside the nine gives an empty list.
    void ShowCategory(int32_t kind);

    // The browser's GUI context guards the filling; its control 5 is the
    // information box.
    void SetBrowser(FormController* browser) { browser_ = browser; }
    void SetHostControl(ModuleListSubFormControl* host) { host_ = host; }
    const std::vector<ModuleListEntry>& GetEntries() const { return entries_; }
    int32_t GetDraggedEntry() const { return draggedEntry_; }
    ModuleFormSubFormControl& GetDragImage() { return dragImage_; }

    // "Type (subtype)" from the long names, the type alone for modules
    // without subtype name.
    static std::string ModuleTitle(int32_t classId);
    // The index of the module's information picture.
    static int32_t InfoPictureIndex(int32_t classId);
    // The module class ids of the catalogue's list of the kind, empty for
    // another kind.
    static std::vector<int32_t> Catalogue(int32_t kind);

private:
    bool OnPress(int32_t x, int32_t y);
    bool OnMove(int32_t x, int32_t y);
    // From the entry pressed, the pointer at the content point.
    void StartModuleDrag(int32_t moveX, int32_t moveY);
    // The drag image with its top-left corner at the window point, kept
    // inside the window.
    void PlaceDragImage(int32_t x, int32_t y);
    // The capture given back, the drag forgotten and its image taken away.
    void EndModuleDrag(bool hideImage);
    void ReleaseCapture();

    FormController* browser_ = nullptr;
    ModuleListSubFormControl* host_ = nullptr;
    int32_t pressX_ = -1;
    int32_t pressY_ = -1;
    int32_t pressedEntry_ = -1;
    int32_t draggedEntry_ = -1;
    ModuleFormSubFormControl dragImage_;
    ModuleDragEntry dragPayload_{-1};
    std::vector<ModuleListEntry> entries_;
    bool lookedUp_ = false;
};

class ModuleListSubFormControl final : public SubFormCtrl<ModuleList> {
public:
    static OV::VGX::Control* Create() { return new ModuleListSubFormControl; }

    // The list, told that this control hosts it.
    OV::VGX::Form* CreateForm() override;
    // The list shows the rectangle's size, its entries stacked again for
    // it (the sub-form control alone would make the content that small).
    void SetRect(const OV::UIA::Rect& rect) override;
    // A new size: the control's rectangle from its corner, the list resized
    // and its entries stacked again; nothing for the size it has.
    virtual void Resize(int32_t width, int32_t height);
};
