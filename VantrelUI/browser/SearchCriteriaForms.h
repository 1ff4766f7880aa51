#pragma once
// The two criteria forms of the database search: the sample criteria (file
// name, size, sample rate, bit depth, channel count) and the patch criteria
// (file name, author, size). Both read their size fields the same way, hand
// the search to the quick-search database, and take over the name and size
// texts of the other form when the dialog switches between them. The last
// searched texts are remembered for the next dialog.

#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>
#include <optional>
#include <string>

namespace OV::VGX {
class ButtonMenu;
class Control;
class TextEditControl;
} // namespace OV::VGX

// Form resources of the two criteria forms.
constexpr int32_t SampleCriteriaFormId = 40;
constexpr int32_t PatchCriteriaFormId = 41;

// The criteria texts of the last search, shown when a dialog opens.
struct RememberedSearchTexts {
    std::string name, author, sizeFrom, sizeTo;
};
RememberedSearchTexts& GetRememberedSearchTexts();

// A size field's text in bytes: digits with at most one decimal point (a
// comma counts as one) after leading spaces, optionally ended by k or m
// (KiB, MiB; anything after the suffix is ignored). Empty text is 0. No
// value for any other text, or one beyond 32 bits.
std::optional<uint32_t> ReadSizeText(const std::string& text);

// What the dialog asks of the criteria form it hosts.
class SearchCriteriaForm : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    // Runs the search (kind: the record kind bit); false when the sizes
    // were refused and the dialog should stay open.
    virtual bool Search(uint32_t kind) = 0;
    std::string GetNameText() const;
    std::string GetSizeFromText() const;
    std::string GetSizeToText() const;
    void SetNameText(const std::string& text);
    void SetSizeFromText(const std::string& text);
    void SetSizeToText(const std::string& text);
    virtual void SetAuthorEnabled(bool) {}
    // Stores this form's texts as the ones the next dialog shows.
    virtual void RememberTexts() const;

    // The form listens to its fields without reacting.
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }

protected:
    // Looks up the name and size fields and listens to them.
    void FindTextFields();
    // The size range of the fields in use; none (after the message) when
    // it is refused. Neither in use: 0 to 0, no limit.
    bool ReadSizeRange(uint32_t& from, uint32_t& to) const;
    static std::string TextOf(const OV::VGX::TextEditControl* field);
    static void SetTextOf(OV::VGX::TextEditControl* field, const std::string& text);

    OV::VGX::TextEditControl* nameField_ = nullptr;
    OV::VGX::TextEditControl* sizeFromField_ = nullptr;
    OV::VGX::TextEditControl* sizeToField_ = nullptr;
    bool setUp_ = false;
};

class FavSearchSamples final : public SearchCriteriaForm {
public:
    static constexpr int32_t NameField = 1, SizeFromField = 2, SizeToField = 3, RateMenu = 23, DepthMenu = 26,
                             ChannelMenu = 31;
    static OV::VGX::Form* Create() { return new FavSearchSamples; }

    void Realize() override;
    bool Search(uint32_t kind) override;

private:
    OV::VGX::ButtonMenu* rateMenu_ = nullptr;
    OV::VGX::ButtonMenu* depthMenu_ = nullptr;
    OV::VGX::ButtonMenu* channelMenu_ = nullptr;
};

class FavSearchPatches final : public SearchCriteriaForm {
public:
    static constexpr int32_t NameField = 1, SizeFromField = 2, SizeToField = 3, AuthorField = 4, AuthorCaption = 13,
                             AuthorFrame = 30;
    static OV::VGX::Form* Create() { return new FavSearchPatches; }

    void Realize() override;
    bool Search(uint32_t kind) override;
    // The author field with its frame and caption usable and shown, or
    // neither.
    void SetAuthorEnabled(bool enabled) override;
    void RememberTexts() const override;

private:
    OV::VGX::TextEditControl* authorField_ = nullptr;
    OV::VGX::Control* authorFrame_ = nullptr;
    OV::VGX::Control* authorCaption_ = nullptr;
};

// The sample-format masks of the database's sample search for the values
// of the menus' items (-1 any, 0 other).
uint16_t SampleRateMask(int32_t rate);
uint8_t BitDepthMask(int32_t bits);
uint16_t ChannelMask(int32_t channels);
