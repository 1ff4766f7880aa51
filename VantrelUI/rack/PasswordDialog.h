#pragma once
// The "Enter Password" dialog of a script slot (FRM 110). In set-password
// mode the password is typed twice, and an empty one (which removes the
// password) must be confirmed; in single-field mode, which unlocks a slot,
// the one field is taken as it is. The opener reads the result code (1
// accepted, 2 cancelled, 0 closed otherwise) and the entered text.

#include "VantrelUI/forms/EditorDialog.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

namespace OV::VGX {
class TextEditControl;
}

class PasswordForm final : public OV::VGX::Form {
public:
    static constexpr int32_t ResourceId = 110;
    static constexpr int32_t PasswordField = 16;
    static constexpr int32_t RetypeField = 17;
    static constexpr int32_t RetypeFrame = 19;
    static constexpr int32_t RetypeCaption1 = 28;
    static constexpr int32_t RetypeCaption2 = 27;
    static constexpr int32_t OkButton = 29;
    static constexpr int32_t CancelButton = 30;
    static constexpr int32_t Accepted = 1;
    static constexpr int32_t Cancelled = 2;

    explicit PasswordForm(bool singleField) : singleField(singleField) {}

    // The retype row is shown and enabled in set-password mode only.
    void Realize() override;

    OV::VGX::TextEditControl* passwordField = nullptr;
    OV::VGX::TextEditControl* retypeField = nullptr;
    const bool singleField;
    String enteredText;
    int32_t resultCode = 0;
};

class PasswordDialog final : public EditorDialog {
public:
    PasswordDialog(OV::VGX::ResourceContainer* resources, bool singleField);

    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    PasswordForm& GetForm() { return form_; }
    int32_t GetResultCode() const { return form_.resultCode; }
    const String& GetEnteredText() const { return form_.enteredText; }

private:
    // Ok: what the mode accepts ends the dialog; a mismatch or an
    // unconfirmed empty password keeps it open.
    void Accept();

    PasswordForm form_;
};
