/*
 * Turns texts into paths and paths into short component dumps, which lets the tests compare
 * structure as plain strings.
 */
#include "tests/gp/Common/PathTestSupport.h"

#include "platform/os/Utf8.h"

Path ParsedPath(const char* text, PathSeparatorStyle style)
{
    Path path;
    path.Parse(text, style);
    return path;
}

std::string Utf8(const std::u16string& text) { return os::Utf16ToUtf8(text); }

// A converter location has no components and comes out as an empty string, just like an empty
// path, so tests must tell the two apart by other queries.
std::string Describe(const Path& path)
{
    std::string out;
    for (const PathComponent& c : path.Components()) {
        if (!out.empty())
            out += '|';
        switch (c.kind) {
        case ComponentKind::Reset:
            out += "?" + Utf8(c.name);
            break;
        case ComponentKind::Volume:
            out += "V:" + Utf8(c.name);
            break;
        case ComponentKind::Folder:
            out += "D:" + Utf8(c.name);
            break;
        case ComponentKind::ParentFolder:
            out += "..";
            break;
        case ComponentKind::File:
            out += "F:" + Utf8(c.name);
            break;
        case ComponentKind::LibraryRoot:
            out += "<LIB" + std::to_string(c.libraryNumber) + ">";
            break;
        case ComponentKind::ContainerFile:
            out += "M:" + Utf8(c.name);
            break;
        }
        if (!c.extension.empty())
            out += "[" + Utf8(c.extension) + "]";
        // A file number of -1 means that none is set, so 0 is a real number and is shown as #0.
        if (c.fileNumber != -1)
            out += "#" + std::to_string(c.fileNumber);
    }
    return out;
}
