#pragma once
// The base library's narrow-text path: one text in the backslash style with
// its drive, folder, name and extension parts, a file type and a kind. A
// network path's drive part is "\\server\share". On Linux a path has no drive
// letter: "/home/a.wav" is held as "\home\a.wav" and turned back into slashes
// (its OS form) where it meets the file system.

#include <cstdint>
#include <string>
#include <string_view>

namespace OV::GP {

class FileType;

enum PathKind : int32_t {
    UnknownPathKind = 0,
    FilePathKind = 1,
    FolderPathKind = 2,
    VolumePathKind = 3,
};

class Path {
public:
    Path() = default;
    explicit Path(std::string text);
    Path(const Path& other);
    Path& operator=(const Path& other);

    // Replaces the text and splits it; answers 0 when the parts do not fit
    // the kind (a file or folder without a folder part, a file without a
    // name, an extension on anything but a file), else 1.
    int SetText(const std::string& text);
    // Replaces the text and splits it without judging the parts; answers 1.
    int SetTextLenient(const std::string& text);
    // The drive part is replaced; an unknown kind becomes a volume. Answers 1.
    int SetDrive(const std::string& drive);
    // The drive and folder parts become those of the text taken as a folder
    // (with a trailing backslash); an unknown kind becomes a folder.
    void SetFolder(const std::string& folder);
    // The path becomes a file path with this name; a folder or volume loses
    // its type. Answers 1.
    int SetName(const std::string& name);
    // Answers 1.
    int SetExtension(const std::string& extension, bool dotIncluded);
    // Empties every text, drops the type and the kind; answers 0.
    int Clear();

    // Drive and folder parts together.
    std::string& GetFolderText(std::string& out) const;
    // A path with a drive letter exists only on a listed drive.
    bool Exists() const;
    bool IsFolderOnDisk() const;
    // For a file path with a type: true when the file exists or could be
    // created empty.
    bool CreateIfMissing() const;
    // For an existing file path: takes the type from the extension when a
    // type other than "Unknown" lists it. Answers whether the type changed.
    bool DetermineType();
    // Answers whether the type changed.
    bool SetFileType(FileType* type);

    const std::string& Text() const { return text_; }
    const std::string& Drive() const { return drive_; }
    const std::string& Folder() const { return folder_; }
    const std::string& Name() const { return name_; }
    const std::string& Extension() const { return extension_; }
    FileType* Type() const { return type_; }
    int32_t Kind() const { return kind_; }
    // The text as the operating system takes it: backslashes become slashes.
    std::string OsText() const;

private:
    int Split(bool strict);
    void SplitParts(std::string_view text, bool withDrive);

    std::string text_;
    std::string drive_;
    std::string folder_;
    std::string name_;
    std::string extension_;
    FileType* type_ = nullptr;
    int32_t kind_ = UnknownPathKind;
};

} // namespace OV::GP
