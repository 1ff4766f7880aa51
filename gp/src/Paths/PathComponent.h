#pragma once
// One step of a Path: a volume, folder, parent-folder step, file, library
// root or container file, with the name that built texts show for it.

#include "gp/src/Text/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class ComponentKind : uint16_t {
    Reset = 0,         // freshly reset, or read from an unknown stored code; shows nothing
    Volume = 1,        // first component of an absolute path: drive letter or volume name
    Folder = 2,
    ParentFolder = 3,  // "..", no name
    File = 4,          // last component: the whole file name, extension included
    LibraryRoot = 5,   // first component of a path below the user's sample library
    ContainerFile = 7, // a monolith container whose member path follows
};

// A default-constructed component is in the reset state: kind Reset, no
// names, library number 0, file number unset.
struct PathComponent {
    std::u16string name;
    // A second text of a file, carried by the stored form only; never part of
    // a built text.
    std::u16string extension;
    ComponentKind kind = ComponentKind::Reset;
    // Which library a library root stands for.
    int16_t libraryNumber = 0;
    // A number the stored form carries for a file; -1 when unset.
    int32_t fileNumber = -1;

    // Cuts the name, and the extension when it has a '.', at the last '.',
    // working on the narrow form of both.
    void StripExtension();
    // This component's share of a path's hash: the name's length in the high
    // half, a shifted sum of its units in the low half.
    uint32_t HashWord() const;

    // This component's code in a stored path text: "v" volume, "d" folder,
    // "b" parent step, "F" file, "c" library root, "m" container file, with
    // the escaped lengths and names; empty for a reset component. Fields too
    // wide for their place are not written whole: a name or extension is cut
    // to the units whose escaped form fits 999 characters, and a file or
    // library number out of range is written as unset (-1, 0).
    String ToStoredCode() const;
    // Reads one stored code at the start of the text into this reset
    // component and answers the characters consumed: at least 1 and never
    // more than the text holds. Besides the written codes it takes "f"
    // (file without number), "g", "s" and "a?" (folders) and an "x#####"
    // prefix that gives the following code a file number; any other
    // character leaves the component reset. Raw mode reads names as
    // Windows-1252 text without escapes.
    std::size_t FromStoredCode(std::string_view text, bool raw);

    // Kind, name, extension, library number and file number all equal.
    bool operator==(const PathComponent& other) const = default;
};
