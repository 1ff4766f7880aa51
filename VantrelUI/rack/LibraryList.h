#pragma once
// The list of sample libraries that the browser's list form embeds: a table
// of up to 64 entries, each a name and a picture of the form's picture
// library. The form draws and answers nothing itself; what fills the table
// decides what it shows. An entry that holds its picture gives it back when
// the list goes.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "vgx/src/Framework/Form.h"

#include <array>
#include <cstdint>
#include <string>

// Form resource of the list (the rack's instrument lists share it: an
// empty form on black).
constexpr int32_t LibraryListForm = 140;

struct LibraryListEntry {
    int32_t pictureId = 0;
    // The entry holds one reference to its picture.
    bool pictureHeld = false;
    bool inUse = false;
    std::string name;
};

class LibraryList final : public OV::VGX::Form {
public:
    static OV::VGX::Form* Create() { return new LibraryList; }
    static constexpr int32_t EntryCount = 64;

    // Each entry in use that holds its picture gives it back to the form's
    // picture library.
    ~LibraryList() override;

    std::array<LibraryListEntry, EntryCount> entries;
};

class LibraryListSubFormControl final : public SubFormCtrl<LibraryList> {
public:
    static OV::VGX::Control* Create() { return new LibraryListSubFormControl; }
};
