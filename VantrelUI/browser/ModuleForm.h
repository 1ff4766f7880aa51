#pragma once
// One entry of the module browser's list: the module's icon and its long
// name on a strip that stretches with the list. The entry control keeps
// what the entry shows (module, name, selected); its form shows it, in the
// plain look of form 124 or the selected look of form 126.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>
#include <string>

class IFXIcon;
class ModuleFormSubFormControl;

namespace OV::VGX {
class Control;
class LabelControl;
}

// Form resources of an entry: plain and selected.
constexpr int32_t ModuleEntryForm = 124;
constexpr int32_t SelectedModuleEntryForm = 126;

class ModuleForm final : public OV::VGX::Form {
public:
    static OV::VGX::Form* Create() { return new ModuleForm; }

    static constexpr int32_t IconControl = 1;
    static constexpr int32_t FrameLabel = 2;
    static constexpr int32_t BackgroundLabel = 15;
    static constexpr int32_t ExtraLabel = 19;
    static constexpr int32_t CornerLabel = 20;
    static constexpr int32_t NameLabel = 28;

    // Nothing while realized; otherwise the form realized, its controls
    // looked up and the owner's entry shown.
    void Realize() override;
    // Nothing for a width or height of 0; otherwise the corner label keeps
    // its size at the bottom-right corner, background and frame cover the
    // form (the frame 1 pixel in), the name and the extra label end 2
    // pixels before the right edge.
    void SetSize(OV::UIA::Size size) override;

    // The owner's name, and its module and selection on the icon.
    void Refresh();
    // The other entry's name and icon, for the image that follows a drag.
    void CopyDisplay(const ModuleForm& other);

    void SetOwner(ModuleFormSubFormControl* owner) { owner_ = owner; }
    OV::VGX::LabelControl* GetNameLabel() const { return name_; }
    IFXIcon* GetIcon() const { return icon_; }

private:
    ModuleFormSubFormControl* owner_ = nullptr;
    OV::VGX::LabelControl* name_ = nullptr;
    IFXIcon* icon_ = nullptr;
    OV::VGX::Control* corner_ = nullptr;
    OV::VGX::Control* background_ = nullptr;
    OV::VGX::Control* frame_ = nullptr;
    OV::VGX::Control* extra_ = nullptr;
};

class ModuleFormSubFormControl final : public SubFormCtrl<ModuleForm> {
public:
    static OV::VGX::Control* Create() { return new ModuleFormSubFormControl; }

    // The form, owned by this control.
    OV::VGX::Form* CreateForm() override;

    int32_t moduleClassId = -1;
    std::string displayName;
    bool selected = false;
};
