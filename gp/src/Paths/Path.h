#pragma once
// The program's one type for a location: a file or folder on disk, a member
// inside a monolith container file, a place below the user's sample library
// ("<LIBRARY>"), or a place that only the converter library can open.
//
// A path is a list of typed components, not a text; texts are built from the
// components on demand, parsed into them, and stored in their own encoded
// form. A path is in exactly one of three states: empty; a component path;
// or a converter location (a ConverterLocation and no components). Paths are
// values: copies are deep, and a path has no lock of its own.
//
// Operations that cannot apply leave the path unchanged and say so by their
// result (false, or the empty path for those that build a new path).

#include "gp/src/Paths/PathComponent.h"
#include "gp/src/Text/String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ConverterLocation;

// The separator style of path texts; any other value v builds texts with the
// character v as separator and without volume and parent-folder texts, and
// parses a text as one file name.
enum PathSeparatorStyle : int16_t {
    WindowsSeparators = 0,    // "C:\Samples\a.wav"
    ClassicMacSeparators = 1, // "Disk:Samples:a.wav"
    SlashSeparators = 2,      // "/C:/Samples/a.wav", "/home/a.wav"
};

enum class PathKind {
    Empty = 0,
    FileSystem = 1,        // a plain file-system path, absolute or relative
    ThroughContainer = 2,  // leads through a container file to one of its members
    ConverterLocation = 3,
    LibraryRelative = 4,   // starts with a library root
};

class Path {
public:
    Path();
    Path(const Path& other);
    Path(Path&& other) noexcept;
    Path& operator=(const Path& other);
    Path& operator=(Path&& other) noexcept;
    ~Path();

    // A relative path of one folder or file component named by the text; a
    // null name gives the empty path, an empty name a component without name.
    static Path ConstructFromFileName(const char16_t* name, bool isFolder);
    // The same from narrow text; a null or empty text gives the empty path.
    // The text is one name: it is not split at separators.
    static Path ConstructFromText(const String& text, bool isFolder);
    // A path of exactly these components.
    static Path FromComponents(std::vector<PathComponent> components);

    // --- Queries ---
    bool IsEmpty() const;
    // For a converter location: its IsFolder flag is clear. Otherwise: the
    // last component is a file.
    bool IsFile() const;
    // A converter location, or a path that starts with a volume.
    bool IsAbsolute() const;
    // The last component is a container file.
    bool IsContainerFile() const;
    PathKind GetKind() const;
    int GetComponentCount() const;
    const std::vector<PathComponent>& Components() const { return components_; }
    // The stored name of a component, valid while the path is unchanged; null
    // for an index out of range and for a converter location.
    const char16_t* GetComponentNameW(int index) const;
    // The same in narrow text; the null string where the above gives null.
    String GetComponentName(int index) const;
    // Null unless the path is a converter location.
    const ConverterLocation* GetConverterLocation() const { return location_.get(); }
    uint32_t Hash() const { return hash_; }

    // Same components (kind, numbers, name and extension, case-sensitive), or
    // equal converter locations. A converter location never equals a path
    // without one.
    bool Equals(const Path& other) const;
    // Both absolute component paths, and every component of the folder
    // matches this path's leading components; a path lies within itself.
    bool IsWithin(const Path& folder) const;
    // A relative component path each of whose steps names a folder, file or
    // container file below the one before it (no volume, parent step or
    // library root; no empty, "." or ".." name; no '/' or NUL in a name):
    // appended to a folder, it names a place inside that folder. False for
    // the empty path and a converter location.
    bool StaysBelowFolder() const;

    // --- Editing (each keeps the hash up to date) ---
    void UpdateHash();
    // The empty path: no components, no converter location.
    void Clear();
    // Appends copies of a relative path's components. Refused when either is
    // a converter location, the argument is absolute or this is a file path.
    bool Append(const Path& relative);
    // A file path's last component becomes a folder. Refused for other
    // component paths; a converter location stays as it is and succeeds.
    bool MakeFolder();
    // Removes the last n components (all when n is not below the count; none
    // when n <= 0). Refused for converter locations and file paths.
    bool RemoveLastComponents(int n);
    // The path without its file component.
    Path GetFolder() const;
    // The volume alone, as a folder path ("C:\"), of an absolute path.
    Path GetVolume() const;
    // The first n components (all when n exceeds the count).
    Path GetLeadingComponents(int n) const;
    // The path without its first n components.
    Path DropLeadingComponents(int n) const;
    // A file path: its file component alone. A converter location: its
    // display name parsed as a Windows path text.
    Path GetFileNamePath() const;
    // A file path with its name (and extension field) cut at the last '.'.
    Path WithoutExtension() const;
    // The extension replaced: WithoutExtension, then AppendExtension.
    bool ReplaceExtension(const String& extension, int maximumLength);
    // Appends the narrow text to the last component's name (atEnd) or puts it
    // in front. Refused for converter locations and the empty path.
    bool AddToLastName(const char* text, bool atEnd);
    // Replaces the characters that file names may not hold ('.' too with
    // dotsToo) by '_' in every volume, folder and file name, through their
    // narrow form.
    void SanitizeComponentNames(bool dotsToo);
    // Removes parent-folder steps lexically: a step after a volume or library
    // root disappears (a path cannot rise above its root), a step after a
    // name takes that name with it, and steps that lead out of a relative
    // path stay.
    void Normalize();
    // Adds "." and the extension (a leading '.' of the argument is dropped)
    // to the file's name, through the narrow form of the name. A maximum
    // length above 0 bounds name, dot and extension together: a longer name
    // (or extension field) is cut and ends in "~"; refused when not even one
    // character of the name fits. Refused for anything but a file path and
    // for an empty extension.
    bool AppendExtension(const String& extension, int maximumLength);

    // --- Parsing ---
    // Replaces the whole path by the components of a path text. Purely
    // lexical: ".." steps stay, file names keep their extensions. A null or
    // empty text gives the empty path. Narrow texts are Windows-1252.
    void Parse(const char16_t* text, PathSeparatorStyle style);
    void Parse(const char* text, PathSeparatorStyle style);

    // --- Texts ---
    // The text of the path in a separator style: every name as it stands
    // (UTF-16) or in its narrow form, "<LIBRARY>" for a library root and
    // "<<<name>>>" for a container file. A folder path's text ends with the
    // separator. The empty path and a converter location give the empty text.
    // Extensions and numbers never appear.
    void BuildText(String& out, PathSeparatorStyle style) const;
    void BuildText(std::u16string& out, PathSeparatorStyle style) const;
    // The narrow text; the null string for a converter location.
    String ToText(PathSeparatorStyle style) const;
    // The UTF-16 text; the output stays untouched for a converter location.
    void ToWideText(std::u16string& out, PathSeparatorStyle style) const;
    // The narrow Windows-style text shown to the user; "vconvert internal"
    // for a converter location.
    String GetDisplayText() const;
    // What follows the last '.' of a file path's name, in narrow text; the
    // null string when there is no '.' or the path is no file path.
    String GetExtension() const;
    void SetFromWideText(const char16_t* text, PathSeparatorStyle style);
    // Parses a narrow text, or reads one of the ":::" forms: ":::m" + three
    // digits n + container text of n characters + member text names a
    // container member; ":::" + d, e, g, i or s gives the file name
    // "### unsupported path ###". A null or empty text, or another ":::"
    // form, leaves the path unchanged.
    void SetFromText(String text, PathSeparatorStyle style);

    // The form the host system's file functions take: UTF-8 in the slash
    // style, with "/" as the one volume. Empty for a converter location.
    std::string ToNativeText() const;
    // Parses a UTF-8 text in the slash style; replaces the whole path.
    void SetFromNativeText(const char* text);

    // --- Containers ---
    // This path becomes the member path through the container: the container
    // path with its last component made a container file, followed by the
    // member path unless that is absolute. Refused (this path empty) for a
    // container path without components.
    bool MakeContainerMember(const Path& container, const Path& member);
    // For a path through a container: the container file's path and the
    // member path; both outputs are cleared first.
    bool SplitContainerPath(Path& container, Path& member) const;
    // The components up to the first container file, that one made a file.
    Path GetContainerFilePath() const;
    // The components after the first container file, as a relative path.
    Path GetContainerMemberPath() const;
    // Every component named "<<<name>>>" (longer than 5 units) becomes a
    // container file named "name", as in a parsed display text.
    void ResolveContainerMarkers();

    // --- Stored form ---
    // The portable ASCII text of the path: "@" and one code per component, or
    // for a converter location the "#" descriptor (the empty text when the
    // location cannot be stored, see ToConverterDescriptor).
    String ToStoredText() const;
    // Replaces the whole path by what a stored text describes; any other text
    // gives the empty path. Reading stops at the end of the text (or a zero
    // byte) whatever it holds. Raw mode reads the names of "@" codes as
    // Windows-1252 text without escapes.
    void SetFromStoredText(const String& text, bool raw);
    void SetFromStoredText(std::string_view text, bool raw);
    // "#p%08xv%08xl%08xs%08xt%08xf%08xh%dc%dr%d" of the location's words and
    // flags, then "P" and "N" with four-digit lengths and the "@" texts of
    // the source path and display name when present. A location whose
    // nested text is too long for its length field cannot be stored: the
    // answer is the empty text (as it is for a path that is no location),
    // which the caller reports; no part of it is stored.
    String ToConverterDescriptor() const;
    // Reads a descriptor (the text starts at its "#") into a new converter
    // location; an unknown letter leaves the empty path.
    void SetFromConverterDescriptor(std::string_view text);

    // --- Relations ---
    // A relative path becomes the base folder followed by its components; an
    // absolute path stays. A base that is empty or no folder path leaves the
    // path as it is. A converter location rewrites a bank file's source.
    void MakeAbsolute(Path base);
    // Both absolute on the same volume: the path becomes its form as seen
    // from the base folder, with a parent step for every base component it
    // does not share (the empty path when it is the base). Otherwise it stays.
    // A converter location rewrites a bank file's source.
    void MakeRelativeTo(Path base);
    // A library root followed by the part below the library folder, when the
    // folder exists and this absolute path lies below it; else a copy.
    Path MakeLibraryRelative(Path library) const;
    // The library folder followed by the part below the library root, when
    // this path starts with one and the folder exists; else a copy. The part
    // below never leads out of the folder: its parent steps stop at the root,
    // and one that holds anything but plainly named folders, files and
    // container files leaves the copy.
    Path ResolveLibraryRoot(Path library) const;
    // A fresh folder name below the installation folder ("Temp.N") or, when
    // there is none, below the system's temporary folder ($TMPDIR, else /tmp;
    // "_Vantrel_temp.N"), N a 24-bit number that changes with every call.
    // Nothing is created on disk.
    void SetToTempFolder();
    // The folder path of the volume that holds the system's files.
    static Path GetSystemVolume();

    // --- Converter locations ---
    // The path becomes a converter location holding a copy of the location.
    void SetConverterLocation(const ConverterLocation& location);
    // Fills the caller's record with where this path leads for the converter:
    // a converter location gives a copy of itself; a folder path (or the
    // empty path) a folder request of its native text (file type 254); a
    // file with no extension or one of the converter's extensions is asked of
    // the converter library, which must be loaded and recognise the file.
    // False otherwise.
    bool QueryConverterLocation(ConverterLocation& out) const;

private:
    // For a converter location whose source is a bank file on disk: parses
    // the source path, applies the operation to it and stores its text back.
    // Other converter locations stay as they are.
    void RewriteConverterSource(void (*operation)(Path& source, const Path& base), const Path& base);

    uint32_t hash_ = 0;
    std::vector<PathComponent> components_;
    std::unique_ptr<ConverterLocation> location_;
};
