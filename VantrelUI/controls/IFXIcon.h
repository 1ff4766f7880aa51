#pragma once
// The small square icon of a module the user places in an instrument (an
// effect, a filter or EQ, a modulator, an external source): its picture,
// its short name and a remove button. The effect chains show one per
// occupied slot, with the remove button; the module browser shows one in
// every entry of its list, without. The icon's look follows the selected
// flag; an icon of no module (id -1) keeps the name and picture it showed.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

class FormController;

namespace OV::VGX {
class LabelControl;
class SwitchControl;
}

// Form resource of the icon.
constexpr int32_t IFXIconFormId = 43;

class IFXIconForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new IFXIconForm; }

    static constexpr int32_t RemoveSwitch = 1;
    static constexpr int32_t BackgroundLabel = 42;
    static constexpr int32_t PictureLabel = 43;
    static constexpr int32_t NameLabel = 44;
    // The two looks: background, name font and remove button picture.
    static constexpr int32_t BackgroundPicture = 130, SelectedBackgroundPicture = 131;
    static constexpr int32_t NameFont = 18, SelectedNameFont = 19;
    static constexpr int32_t RemovePicture = 765, SelectedRemovePicture = 764;
    // The undo steps a removal records, by chain.
    static constexpr int32_t UndoGroupInsertRemoved = 27, UndoInstrumentInsertRemoved = 28,
                             UndoSendRemoved = 29;
    // The chain kinds of an instrument-level icon.
    static constexpr int32_t SendChain = 0, InstrumentInsertChain = 1;

    struct ModulePictures {
        int32_t normal = 0;
        int32_t selected = 0;
    };
    // The picture pair of a module class id; both 0 for an id without one.
    static ModulePictures PicturesOf(int32_t classId);

    // Once: the controls looked up, the icon listening to its remove
    // button, which is hidden until a chain shows it.
    void Realize() override;
    // The remove button's events (reported handled); others are not this
    // icon's.
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;

    // Each stores its value and redraws the icon.
    void SetModule(int32_t classId);
    void SetSelected(bool selected);
    // Name and picture from the module (kept for an id below 0), the look
    // from the selected flag.
    void ShowModuleName();
    // Shown and enabled, or hidden and disabled.
    void ShowRemoveButton(bool shown);
    // The other icon's name, background, picture and name font, for the
    // image that follows a drag.
    void CopyDisplay(const IFXIconForm& other);
    // Where the module lies, rewritten by the chain panel before each
    // SetModule: the group's insert chain for a group of 0 or more, else
    // the instrument's chain of the kind. The owner panel reaches the
    // engine and hears the notification a removal posts.
    void SetPlace(int32_t address, int32_t group, int32_t slot, int32_t chainKind, FormController* owner);

    int32_t GetModuleClassId() const { return classId_; }
    bool IsSelected() const { return selected_; }
    OV::VGX::LabelControl* GetNameLabel() const { return name_; }
    OV::VGX::LabelControl* GetBackgroundLabel() const { return background_; }
    OV::VGX::LabelControl* GetPictureLabel() const { return picture_; }
    OV::VGX::SwitchControl* GetRemoveSwitch() const { return remove_; }

private:
    void RemoveModule();

    bool selected_ = false;
    int32_t classId_ = -1;
    int32_t address_ = -1;
    int32_t group_ = -1;
    int32_t slot_ = -1;
    int32_t chainKind_ = SendChain;
    FormController* owner_ = nullptr;
    bool lookedUp_ = false;
    OV::VGX::LabelControl* name_ = nullptr;
    OV::VGX::LabelControl* background_ = nullptr;
    OV::VGX::LabelControl* picture_ = nullptr;
    OV::VGX::SwitchControl* remove_ = nullptr;
};

class IFXIcon final : public SubFormCtrl<IFXIconForm> {
public:
    static OV::VGX::Control* Create() { return new IFXIcon; }
    // Redraws the embedded icon; nothing before it exists.
    void ShowModuleName();
};
