#pragma once
// The information texts a content library carries for the user
// ("LibDescription.txt", "LibCopyright.txt"): members of the folder "Info"
// of the library's information container "<name>_info.vqx" in its folder,
// or plain files of its folder "Info" where the container lacks them. A
// text is UTF-16 little-endian behind the bytes FF FE, or narrow text.

#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"

#include <cstdint>

// Where a text lies: the file, the offset of its bytes and their count (0:
// not found).
struct LibraryInfoLocation {
    Path path;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// A text longer than this is read only this far: no description or
// copyright comes near it, and a hostile size allocates no more.
constexpr uint32_t LibraryInfoTextLimit = 1u << 20;

// The member of the library's container when it is there (its data inside
// the container file), else the plain file; size 0 when neither is found,
// or when the container's entry is damaged or claims bytes past its end.
LibraryInfoLocation LocateLibraryInfoFile(uint32_t libraryId, const char* fileName);
// The text at the location in narrow form: at most LibraryInfoTextLimit
// bytes, and only those the file holds from the offset on; UTF-16 ends at
// its first zero character or at the bytes read (a last odd byte a
// character of its own). Empty when the file does not open.
String ReadLibraryInfoText(const Path& path, uint32_t offset, uint32_t size);
