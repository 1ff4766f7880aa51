#pragma once
// The information pages of a content library, shown one at a time in a
// page area of a host form: "About" (name, version, description, copyright
// and read-me link), "Update", "Forum" and "Support" (their links). The
// host form tells the library and holds the links as keyed texts; the
// pages fill themselves once, when they are realized, and react to no
// control: a link switch opens its address by itself.

#include "gp/src/Text/String.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>
#include <utility>
#include <vector>

// What a host form of the pages offers.
class LibraryInfoHost {
public:
    virtual ~LibraryInfoHost() = default;

    // The library shown; below 1: none.
    int32_t libraryId = 0;
    // (key, text) pairs of narrow texts, searched in order.
    std::vector<std::pair<String, String>> keyedTexts;
};

// The base of the page forms.
class LibraryAboutPage : public OV::VGX::Form {
public:
    // The text of the first pair whose key is the key exactly (empty for a
    // null text); " " without host or without such a pair.
    String LookupText(const char* key) const;

    // The form whose page area made the page; not owned.
    OV::VGX::Form* host = nullptr;

protected:
    LibraryInfoHost* GetInfoHost() const { return dynamic_cast<LibraryInfoHost*>(host); }
    // The host's library id, 0 without host.
    uint32_t GetLibraryId() const;
    // The library's name, empty for an unknown one.
    String GetLibraryName() const;
    // "<format with the library's name>".
    String WithLibraryName(const char* format) const;
    void SetLabel(int32_t id, const String& text);
    void SetField(int32_t id, const String& text);
    void SetLink(int32_t id, const char* key);
    void SetCaption(int32_t id, const String& text);
};

// "About": the name (28), version (31), description (38, "???" when there
// is none), copyright (30, empty when there is none) and the read-me link
// (33); without host or library the form's own texts stay.
class LibraryAboutPage1 final : public LibraryAboutPage {
public:
    static OV::VGX::Form* Create() { return new LibraryAboutPage1; }
    void Realize() override;
};

// "Update": the title (28) and the update link (34).
class LibraryAboutPage2 final : public LibraryAboutPage {
public:
    static OV::VGX::Form* Create() { return new LibraryAboutPage2; }
    void Realize() override;
};

// "Forum": the title (28), the library's forum (34) and the maker's (35).
class LibraryAboutPage4 final : public LibraryAboutPage {
public:
    static OV::VGX::Form* Create() { return new LibraryAboutPage4; }
    void Realize() override;
};

// "Support": the title (28), support (34) and the online FAQ (35).
class LibraryAboutPage5 final : public LibraryAboutPage {
public:
    static OV::VGX::Form* Create() { return new LibraryAboutPage5; }
    void Realize() override;
};

// The page area: each page it makes gets the form holding the control as
// its host.
class LibraryAboutPageSubFormCtrl final : public OV::VGX::SubFormControl {
public:
    static OV::VGX::Control* Create() { return new LibraryAboutPageSubFormCtrl; }
    OV::VGX::Form* CreateForm() override;

    // The page shown; null when the form is no page.
    LibraryAboutPage* GetPage() const { return dynamic_cast<LibraryAboutPage*>(GetForm()); }
};
