/*
 * Turns the fields and menus of the sample and patch search pages into queries on the quick search
 * database. Realize looks up the controls and puts back the texts kept in
 * GetRememberedSearchTexts, which RememberTexts fills, so they outlast a form; the menu choices
 * are not kept. Search reads the size range before it queries, and returns false only when that
 * range is refused. Having no database counts as true.
 */
#include "VantrelUI/browser/SearchCriteriaForms.h"

#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

constexpr const char* SizeErrorText = "please enter correct values for the file size!";
constexpr const char* FirstSampleSearchText =
    "This is the first time you search for a sample. It will take\nconsiderably longer than the following searches.";

using MenuItems = std::initializer_list<std::pair<const char*, int32_t>>;

// Each number becomes the id of its menu item, which SelectedValue hands back and the mask
// functions translate.
const MenuItems RateItems = {{"22050  ", 22050}, {"32000  ", 32000}, {"44100  ", 44100}, {"48000  ", 48000},
                             {"88200  ", 88200}, {"96000  ", 96000}, {"192000  ", 192000}, {"other  ", 0}};
const MenuItems DepthItems = {{"16  ", 16}, {"24  ", 24}, {"32  ", 32}, {"other  ", 0}};
const MenuItems ChannelItems = {{"1  ", 1},   {"2  ", 2},   {"3  ", 3},   {"4  ", 4},   {"6  ", 6},
                                {"8  ", 8},   {"10  ", 10}, {"12  ", 12}, {"16  ", 16}, {"other  ", 0}};

// "any" first (no caption on the button), a separator, then the values;
// "any" selected.
void FillMenu(OV::VGX::ButtonMenu* button, const MenuItems& items)
{
    if (button == nullptr)
        return;
    OV::VGX::PopupMenu& menu = button->GetMenu();
    menu.RemoveAllItems();
    menu.AppendItem("any  ", "", -1);
    menu.AppendSeparator();
    for (const auto& [text, value] : items)
        menu.AppendItem(text, text, value);
    menu.SelectItemById(-1);
    button->UpdateCaption();
}

// The value of the menu's selected item; -1 (any) without one.
int32_t SelectedValue(OV::VGX::ButtonMenu* button)
{
    if (button == nullptr)
        return -1;
    OV::VGX::PopupMenu& menu = button->GetMenu();
    const OV::VGX::PopupMenuItem* item = menu.GetItem(menu.GetSelectedIndex());
    // An item's id is its value, so choosing 44100 returns 44100. The separator and a missing
    // selection count as "any", and the three mask functions turn that -1 into 0.
    return item != nullptr && item->separator == 0 ? item->id : -1;
}

// A criterion counts when its text is not empty.
String Criterion(const std::string& text) { return String(text.c_str()); }

template <class ControlType>
ControlType* FindAs(const OV::VGX::Form& form, int32_t id)
{
    return dynamic_cast<ControlType*>(form.FindControl(id));
}

} // namespace

RememberedSearchTexts& GetRememberedSearchTexts()
{
    // One object serves the whole program, made at the first call, so both search forms share name
    // and size texts.
    static RememberedSearchTexts texts;
    return texts;
}

// Reads leading spaces, digits, one point or comma and an optional k or m. "1,5k" gives 1536 and
// empty text gives 0. A digit must come before the point, so ".5" is refused, as is a space after
// the number. Reading stops at the suffix: in "10kb" the b is ignored and the result is 10240.
std::optional<uint32_t> ReadSizeText(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    double whole = 0, fraction = 0, scale = 1;
    double factor = 1;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
            if (point) {
                // The scale shrinks before it is used, so in "2.25" the digits after the point add
                // 0.2 and then 0.05.
                scale /= 10;
                fraction += (c - '0') * scale;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else if ((c == '.' || c == ',') && digit && !point) {
            point = true;
        } else if ((c == 'k' || c == 'K') && digit) {
            factor = 1024;
            break;
        } else if ((c == 'm' || c == 'M') && digit) {
            factor = 1048576;
            break;
        } else {
            return std::nullopt;
        }
    }
    const double value = std::floor((whole + fraction) * factor);
    // The range is tested while the value is still a double, since converting one too large for
    // uint32_t is undefined. "4095m" passes, but "4096m" is 4294967296, one above the limit.
    if (value > double(UINT32_MAX))
        return std::nullopt;
    return uint32_t(value);
}

// Gives each listed rate its own bit, with 128 for the "other" item's 0. Unlisted numbers, among
// them the -1 of "any", give no bit.
uint16_t SampleRateMask(int32_t rate)
{
    switch (rate) {
    case 22050: return 1;
    case 32000: return 2;
    case 44100: return 4;
    case 48000: return 8;
    case 88200: return 16;
    case 96000: return 32;
    case 192000: return 64;
    case 0: return 128;
    default: return 0;
    }
}

// Works like SampleRateMask: 24 bits give 2, "other" gives 8 and "any" gives 0.
uint8_t BitDepthMask(int32_t bits)
{
    switch (bits) {
    case 16: return 1;
    case 24: return 2;
    case 32: return 4;
    case 0: return 8;
    default: return 0;
    }
}

uint16_t ChannelMask(int32_t channels)
{
    if (channels <= 0 || channels >= 16)
        return 0;
    // The channel count is the bit number, so 1 gives 2 and 6 gives 64; bit 0 is never set.
    return uint16_t(1u << channels);
}

std::string SearchCriteriaForm::TextOf(const OV::VGX::TextEditControl* field)
{
    return field != nullptr ? field->GetText() : std::string();
}

void SearchCriteriaForm::SetTextOf(OV::VGX::TextEditControl* field, const std::string& text)
{
    if (field != nullptr)
        field->SetText(text.c_str());
}

std::string SearchCriteriaForm::GetNameText() const { return TextOf(nameField_); }
std::string SearchCriteriaForm::GetSizeFromText() const { return TextOf(sizeFromField_); }
std::string SearchCriteriaForm::GetSizeToText() const { return TextOf(sizeToField_); }
void SearchCriteriaForm::SetNameText(const std::string& text) { SetTextOf(nameField_, text); }
void SearchCriteriaForm::SetSizeFromText(const std::string& text) { SetTextOf(sizeFromField_, text); }
void SearchCriteriaForm::SetSizeToText(const std::string& text) { SetTextOf(sizeToField_, text); }

void SearchCriteriaForm::RememberTexts() const
{
    RememberedSearchTexts& remembered = GetRememberedSearchTexts();
    // A field that was not found reads as empty, so it overwrites the remembered text with an
    // empty one.
    remembered.name = GetNameText();
    remembered.sizeFrom = GetSizeFromText();
    remembered.sizeTo = GetSizeToText();
}

void SearchCriteriaForm::FindTextFields()
{
    // Both search forms come through here, so their resources must use the same ids for these
    // three fields.
    nameField_ = FindAs<OV::VGX::TextEditControl>(*this, FavSearchSamples::NameField);
    sizeFromField_ = FindAs<OV::VGX::TextEditControl>(*this, FavSearchSamples::SizeFromField);
    sizeToField_ = FindAs<OV::VGX::TextEditControl>(*this, FavSearchSamples::SizeToField);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (OV::VGX::Control* field : {static_cast<OV::VGX::Control*>(nameField_),
                                    static_cast<OV::VGX::Control*>(sizeFromField_),
                                    static_cast<OV::VGX::Control*>(sizeToField_)})
        if (field != nullptr)
            field->AddListener(this);
    // The texts go in after the lookup, because the setters do nothing while the field pointers
    // are null.
    const RememberedSearchTexts& remembered = GetRememberedSearchTexts();
    SetNameText(remembered.name);
    SetSizeFromText(remembered.sizeFrom);
    SetSizeToText(remembered.sizeTo);
}

bool SearchCriteriaForm::ReadSizeRange(uint32_t& from, uint32_t& to) const
{
    // Both results are cleared first, so a blank or refused range leaves 0 and 0 and no older
    // values.
    from = to = 0;
    const std::string fromText = GetSizeFromText(), toText = GetSizeToText();
    if (fromText.empty() && toText.empty())
        return true;
    const std::optional<uint32_t> low = ReadSizeText(fromText), high = ReadSizeText(toText);
    // A blank lower text counts as 0, so blank to "1k" gives 0 to 1024. A blank upper text is 0
    // too and is refused after any lower text, as are equal sizes.
    if (!low || !high || *high <= *low) {
        ShowMessageBox(SizeErrorText, MessageButtonsOk | MessageIconStop, 0);
        return false;
    }
    from = *low;
    to = *high;
    return true;
}

void FavSearchSamples::Realize()
{
    Form::Realize();
    // The base runs each time, the rest once; a second pass would add the listeners again and set
    // the menus back to "any".
    if (setUp_)
        return;
    setUp_ = true;
    rateMenu_ = FindAs<OV::VGX::ButtonMenu>(*this, RateMenu);
    depthMenu_ = FindAs<OV::VGX::ButtonMenu>(*this, DepthMenu);
    channelMenu_ = FindAs<OV::VGX::ButtonMenu>(*this, ChannelMenu);
    for (OV::VGX::ButtonMenu* menu : {rateMenu_, depthMenu_, channelMenu_})
        if (menu != nullptr)
            menu->AddListener(this);
    FindTextFields();
    FillMenu(rateMenu_, RateItems);
    FillMenu(depthMenu_, DepthItems);
    FillMenu(channelMenu_, ChannelItems);
}

bool FavSearchSamples::Search(uint32_t)
{
    QuickSearchDatabase* database = GetQuickSearchDatabase();
    if (database == nullptr)
        return true;
    if (!database->sampleEntriesLoaded) {
        // The notice comes before the load so that the user knows of the wait. Both happen before
        // the size texts are checked.
        ShowMessageBox(FirstSampleSearchText, MessageButtonsOk | MessageIconInformation, 0);
        database->LoadSampleEntries();
    }
    uint32_t from = 0, to = 0;
    if (!ReadSizeRange(from, to))
        return false;
    database->SearchSamples(Criterion(GetNameText()), from, to, ChannelMask(SelectedValue(channelMenu_)),
                            SampleRateMask(SelectedValue(rateMenu_)), BitDepthMask(SelectedValue(depthMenu_)));
    return true;
}

void FavSearchPatches::Realize()
{
    Form::Realize();
    if (setUp_)
        return;
    setUp_ = true;
    authorField_ = FindAs<OV::VGX::TextEditControl>(*this, AuthorField);
    authorFrame_ = FindControl(AuthorFrame);
    authorCaption_ = FindControl(AuthorCaption);
    if (authorField_ != nullptr)
        authorField_->AddListener(this);
    FindTextFields();
    // The author text is restored here and not in FindTextFields, as only this form has the field.
    SetTextOf(authorField_, GetRememberedSearchTexts().author);
}

bool FavSearchPatches::Search(uint32_t kind)
{
    QuickSearchDatabase* database = GetQuickSearchDatabase();
    if (database == nullptr)
        return true;
    uint32_t from = 0, to = 0;
    if (!ReadSizeRange(from, to))
        return false;
    // A hidden author field is no criterion: its text stays for the next
    // instrument search but must not narrow a search for multis or banks.
    const bool byAuthor = authorField_ != nullptr && authorField_->IsVisible();
    database->SearchPatches(Criterion(GetNameText()), Criterion(byAuthor ? TextOf(authorField_) : std::string()),
                            from, to, kind);
    return true;
}

void FavSearchPatches::SetAuthorEnabled(bool enabled)
{
    // Hiding the field is also what takes it out of the query, since Search tests its visibility.
    // The text itself is left alone and returns when the field is shown again.
    for (OV::VGX::Control* control :
         {static_cast<OV::VGX::Control*>(authorField_), authorFrame_, authorCaption_}) {
        if (control == nullptr)
            continue;
        control->SetEnabled(enabled);
        control->SetVisible(enabled);
    }
    SetDirtyFlag();
}

void FavSearchPatches::RememberTexts() const
{
    SearchCriteriaForm::RememberTexts();
    // The text is saved even while the field is hidden, so switching the kind of search does not
    // lose it.
    GetRememberedSearchTexts().author = TextOf(authorField_);
}
