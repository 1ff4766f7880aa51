/*
 * Fills the controls of a library's information pages with texts about that library. The page area
 * hands a new page its host in CreateForm, and the page's Realize then reads the library id, the
 * name and the keyed links through that host. The small Set functions find a control by id and
 * class, so the Realize methods need no null checks of their own.
 */
#include "VantrelUI/frame/library/LibraryAboutPages.h"

#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/frame/library/LibraryInfoFiles.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"

#include <cstring>

namespace {

constexpr int32_t TitleText = 28;
constexpr int32_t CopyrightText = 30;
constexpr int32_t VersionText = 31;
constexpr int32_t ReadmeSwitch = 33;
constexpr int32_t FirstLinkSwitch = 34;
constexpr int32_t SecondLinkSwitch = 35;
constexpr int32_t DescriptionText = 38;

// The pointer comes from the String passed in. With a temporary argument, as in SetLink, use it
// within the same statement.
const char* TextOf(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// The text of one of the library's information files; the fallback when
// it is not found.
String InfoText(uint32_t libraryId, const char* fileName, const char* missing)
{
    // Size 0 means not found, so an information file that exists but is empty gives the fallback
    // too.
    const LibraryInfoLocation location = LocateLibraryInfoFile(libraryId, fileName);
    if (location.size < 1)
        return String(missing);
    return ReadLibraryInfoText(location.path, location.offset, location.size);
}

} // namespace

String LibraryAboutPage::LookupText(const char* key) const
{
    // The null test must come before strcmp, which needs two valid strings. When a key occurs
    // twice, the earlier pair wins.
    if (LibraryInfoHost* info = GetInfoHost())
        for (const auto& [name, text] : info->keyedTexts)
            if (name.Text() != nullptr && std::strcmp(name.Text(), key) == 0)
                return text.Text() != nullptr ? text : String("");
    return String(" ");
}

uint32_t LibraryAboutPage::GetLibraryId() const
{
    LibraryInfoHost* info = GetInfoHost();
    // The host's id is signed: the test turns a negative id into 0, where the cast alone would
    // make 4294967295 of -1.
    return info != nullptr && info->libraryId > 0 ? uint32_t(info->libraryId) : 0;
}

String LibraryAboutPage::GetLibraryName() const
{
    String name = GetContentLibraryName(GetLibraryId());
    return name.Text() != nullptr ? name : String("");
}

String LibraryAboutPage::WithLibraryName(const char* format) const
{
    String text;
    // The name is the sole argument, so a format may hold one %s and no other placeholder. "%s
    // forum" with the name "Strings" gives "Strings forum".
    text.Format(format, TextOf(GetLibraryName()));
    return text;
}

void LibraryAboutPage::SetLabel(int32_t id, const String& text)
{
    // The cast yields null both for an id that is not on the form and for a control of another
    // class; either way nothing is set.
    if (auto* label = dynamic_cast<OV::VGX::LabelControl*>(FindControl(id)))
        label->SetText(TextOf(text));
}

void LibraryAboutPage::SetField(int32_t id, const String& text)
{
    if (auto* field = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(id)))
        field->SetText(TextOf(text));
}

void LibraryAboutPage::SetLink(int32_t id, const char* key)
{
    // For a key the host lacks, LookupText returns " ", and that blank becomes the link's address.
    if (auto* link = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(id)))
        link->SetUrl(TextOf(LookupText(key)));
}

void LibraryAboutPage::SetCaption(int32_t id, const String& text)
{
    if (auto* button = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(id)))
        button->SetText(TextOf(text));
}

void LibraryAboutPage1::Realize()
{
    Form::Realize();
    const LibraryInfoHost* info = GetInfoHost();
    if (info == nullptr || info->libraryId < 1)
        return;
    const uint32_t id = uint32_t(info->libraryId);
    SetLabel(TitleText, GetLibraryName());
    SetLabel(VersionText, GetContentLibraryVersion(id));
    SetField(DescriptionText, InfoText(id, "LibDescription.txt", "???"));
    SetField(CopyrightText, InfoText(id, "LibCopyright.txt", ""));
    SetLink(ReadmeSwitch, "tab1_readme");
}

void LibraryAboutPage2::Realize()
{
    Form::Realize();
    SetLabel(TitleText, WithLibraryName("%s updates"));
    SetLink(FirstLinkSwitch, "tab2_softupgrade");
}

void LibraryAboutPage4::Realize()
{
    Form::Realize();
    SetLabel(TitleText, WithLibraryName("%s forum"));
    // The first switch gets its caption and its address here. The second gets an address alone, so
    // its caption stays as the form has it.
    SetCaption(FirstLinkSwitch, WithLibraryName("Enter %s forum"));
    SetLink(SecondLinkSwitch, "tab4_ov_forum");
    SetLink(FirstLinkSwitch, "tab4_lib_forum");
}

void LibraryAboutPage5::Realize()
{
    Form::Realize();
    SetLabel(TitleText, WithLibraryName("%s support"));
    SetCaption(SecondLinkSwitch, WithLibraryName("%s online FAQ"));
    SetCaption(FirstLinkSwitch, WithLibraryName("%s support"));
    SetLink(SecondLinkSwitch, "tab5_lib_faq");
    SetLink(FirstLinkSwitch, "tab5_lib_support");
}

OV::VGX::Form* LibraryAboutPageSubFormCtrl::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    // The page's lookups go through host, so it is set before the caller gets the page. A form of
    // another class is passed on unchanged.
    if (auto* page = dynamic_cast<LibraryAboutPage*>(form))
        page->host = GetOwner();
    return form;
}
