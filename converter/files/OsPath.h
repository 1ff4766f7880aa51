#pragma once
// The one place where the converter's paths meet the outside.
//
// Inside, the converter keeps paths in the Windows form its readers expect:
// "C:\" is the root of the file system and "\" the separator. The caller
// (the module) hands paths over in the file system's own slash form, as
// UTF-16; every call of the operating system takes UTF-8 in the slash form.
//
// Only a plain path, or the content of a leading "{...}" image prefix, is a
// file-system path; whatever follows such a prefix (a path inside the
// image), drive numbers and names are the converter's own texts and cross
// unchanged. A file-system name that holds "\" cannot be told from two
// names inside, so listings leave such names out.

#include <string>
#include <string_view>

// A caller's text in the converter's form: "/a/b" becomes "C:\a\b", and so
// does the content of a leading "{/a/b}" prefix; anything else is kept.
std::u16string FromCallerPath(std::u16string_view text);
// The inverse, for texts handed back to the caller.
std::u16string ToCallerPath(std::u16string_view text);

// An operating-system path (UTF-8, slash form) in the converter's form.
std::u16string FromOsPath(std::string_view osPath);
// The operating-system path of a converter path, for a system call: UTF-8,
// slash form. When nothing exists at it, each component is looked up
// ignoring the case of its letters, as the platform the formats come from
// would; components that are not found stay as given, so a path to be
// created keeps its spelling. A path on another drive than "C:" names
// nothing (the empty text).
std::string ToOsPath(std::u16string_view path);

// A temporary file's path beside an operating-system path: its name
// followed by suffix, the name cut at a character boundary where the two
// would pass FileNameLimit, so that a file of the longest name can still
// be written whole under another name first.
std::string TemporaryPathBeside(const std::string& osPath, std::string_view suffix);

// While one lives, ToOsPath on this thread reads each folder it searches
// ignoring case once and keeps its names, so that a folder the converter
// fills with thousands of files is not read again for each of them. The
// answers stay those of a fresh listing for the names the folder held and
// those the converter created through ToOsPath since; names that others add
// meanwhile are seen by the next session. Sessions nest: the outermost one
// keeps the names.
class FolderListingSession {
public:
    FolderListingSession();
    ~FolderListingSession();
    FolderListingSession(const FolderListingSession&) = delete;
    FolderListingSession& operator=(const FolderListingSession&) = delete;

private:
    bool owner_;
};

// Whether an operating-system name can be held in a converter path and be
// mapped back to the same name (valid UTF-8 and no "\").
bool IsMappableName(std::string_view name);
