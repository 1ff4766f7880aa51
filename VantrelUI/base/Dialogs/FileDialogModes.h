#pragma once
// What each mode of a file request shows: save, open or folder chooser, the
// filter entries of its file list, the extension a typed name gets, the
// title.

#include <cstdint>
#include <string_view>

enum class FileDialogKind : uint8_t { Save, Open, Folder };

struct FileFilter {
    const char* description;
    // One or more "*.ext" patterns joined by ';'.
    const char* pattern;
    // Only files with their execute permission: programs here carry no
    // extension of their own.
    bool executablesOnly = false;
};

struct FileDialogMode {
    FileDialogKind kind;
    const FileFilter* filters;
    int32_t filterCount;
    // Without the dot; null for none.
    const char* defaultExtension;
    // Null for none.
    const char* title;
};

// Unknown modes are plain save dialogs without filter, extension or title.
const FileDialogMode& GetFileDialogMode(int32_t mode);

// Whether a file name matches one of the filter's patterns ("*" alone, or
// "*.ext" compared without regard to case).
bool MatchesFilter(std::string_view pattern, std::string_view fileName);
