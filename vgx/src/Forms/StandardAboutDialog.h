#pragma once
// The program's about box: the about form is FRM 10001 with its page area
// (control 1), header area (2) and switch panel (9); the header is FRM
// 10003; page i is FRM 10101 + i, shown by switch 19001 + i, which 19101 +
// i and 19201 + i accompany; switch 19000 closes the box with result 1.
// Binding makes the texts 18000..18999 of every page read-only wrapping
// fields and lets the dialog hear every switch 19000..19999.

#include "vgx/src/Forms/AboutDialog.h"

#include <cstdint>

namespace OV::VGX {

constexpr int32_t AboutFormId = 10001;
constexpr int32_t AboutHeaderFormId = 10003;
constexpr int32_t FirstAboutPageId = 10101;
constexpr int32_t AboutCloseSwitch = 19000;
constexpr int32_t FirstAboutPageSwitch = 19001;
// Between the page switches of one page.
constexpr int32_t AboutSwitchStride = 100;
constexpr int32_t AboutCaptionFont = 10007;
constexpr int32_t AboutSelectedCaptionFont = 10008;

class StandardAboutDialog : public AboutDialog, private ControlListener {
public:
    int32_t GetAboutFormId() const override { return AboutFormId; }
    int32_t GetTitleFontId(bool selected) const override
    {
        return selected ? AboutSelectedCaptionFont : AboutCaptionFont;
    }
    int32_t GetHeaderFormId() const override { return AboutHeaderFormId; }
    int32_t GetPagesControlId() const override { return 9; }
    int32_t GetHeaderControlId() const override { return 2; }
    // Page i exists while its FRM resource does; its switches are those of
    // page i when the switch panel holds the main one, else none.
    bool GetPageInfo(const Form& switches, int32_t i, AboutPageInfo& info) const override;
    // Sub-forms are bound in turn; text fields 18000..18999 become
    // read-only wrapping fields with insets of 3; switches 19000..19999
    // report to the dialog. A control of those ids of another type is
    // fatal.
    void BindControls(Form& form) override;

private:
    // 19000 ends the box with result 1; another switch selects the page its
    // number names (hundreds dropped), when there is one.
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;
};

} // namespace OV::VGX
