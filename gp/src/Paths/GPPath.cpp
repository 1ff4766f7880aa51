/*
 * Keeps a path's text and its four parts in step by cutting the text anew after each change. The
 * setters join the old parts with the new one and call Split, which unifies the separators, fills
 * the parts, settles an unknown kind and gives folders and volumes their type. A kind once set
 * steers later splits until it is changed or the text becomes empty. The methods that ask the disk
 * use the slash form of the text. Folder and volume types come from the file type table, so they
 * are null until that is set up.
 */
#include "gp/src/Paths/GPPath.h"

#include "gp/src/Paths/Drives.h"
#include "gp/src/Paths/FileTypes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace OV::GP {

namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }

bool IsLetterAndColon(const std::string& text)
{
    // Any length other than two yields 0, which fails the letter test, so text[1] is read only
    // when it exists.
    unsigned char letter = static_cast<unsigned char>(text.size() == 2 ? text[0] : 0);
    return ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && text[1] == ':';
}

size_t FindSlash(std::string_view text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i)
        if (IsSlash(text[i]))
            return i;
    return std::string_view::npos;
}

std::string ToOsText(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool StatOsText(const std::string& osText, struct stat& info)
{
    return !osText.empty() && stat(osText.c_str(), &info) == 0;
}

} // namespace

Path::Path(std::string text) : text_(std::move(text)) { Split(false); }

Path::Path(const Path& other) : text_(other.text_), type_(other.type_), kind_(other.kind_)
{
    // The kind has to be copied before this split: a file path with an empty name, such as "\a\",
    // would otherwise be taken for a folder.
    Split(false);
}

Path& Path::operator=(const Path& other)
{
    if (this == &other)
        return *this;
    text_ = other.text_;
    type_ = other.type_;
    kind_ = other.kind_;
    Split(false);
    return *this;
}

int Path::SetText(const std::string& text)
{
    // The new text and parts stay in place even when the answer is 0.
    text_ = text;
    return Split(true);
}

int Path::SetTextLenient(const std::string& text)
{
    text_ = text;
    Split(false);
    return 1;
}

int Path::SetDrive(const std::string& drive)
{
    // The parts still describe the old text here; Split replaces them afterwards.
    text_ = drive + folder_ + name_ + extension_;
    if (kind_ == UnknownPathKind)
        kind_ = VolumePathKind;
    Split(false);
    return 1;
}

void Path::SetFolder(const std::string& folder)
{
    // Presetting the folder kind makes Split add the trailing backslash. Folder "C:\new" for a
    // path named "a" with extension ".wav" thus gives "C:\new\a.wav" and not "C:\newa.wav".
    Path asFolder;
    asFolder.kind_ = FolderPathKind;
    asFolder.SetTextLenient(folder);
    text_ = asFolder.text_ + name_ + extension_;
    if (kind_ == UnknownPathKind)
        kind_ = FolderPathKind;
    Split(false);
}

int Path::SetName(const std::string& name)
{
    text_ = drive_ + folder_ + name + extension_;
    // Has to look at the old kind before it is overwritten. A path that already was a file keeps
    // its type.
    if (kind_ == FolderPathKind || kind_ == VolumePathKind)
        type_ = nullptr;
    kind_ = FilePathKind;
    Split(false);
    return 1;
}

int Path::SetExtension(const std::string& extension, bool dotIncluded)
{
    // "wav" without its dot and ".wav" with it give the same text. To remove the extension, pass
    // an empty text with dotIncluded true; with false a lone "." would remain.
    text_ = drive_ + folder_ + name_ + (dotIncluded ? extension : "." + extension);
    Split(false);
    return 1;
}

int Path::Clear()
{
    text_.clear();
    drive_.clear();
    folder_.clear();
    name_.clear();
    extension_.clear();
    type_ = nullptr;
    kind_ = UnknownPathKind;
    return 0;
}

std::string& Path::GetFolderText(std::string& out) const
{
    out = drive_ + folder_;
    return out;
}

std::string Path::OsText() const { return ToOsText(text_); }

bool Path::Exists() const
{
    if (text_.size() >= 2 && text_[1] == ':') {
        DriveInfo drive;
        if (!FindDriveOfPath(*this, drive))
            return false;
    }
    struct stat info;
    return StatOsText(OsText(), info);
}

// Leaves name and extension out, so for a file path this asks about the folder that holds the
// file. With neither drive nor folder the text is empty and the answer is false.
bool Path::IsFolderOnDisk() const
{
    std::string folder = drive_ + folder_;
    // The root folder keeps its only backslash.
    if (folder.size() > 1 && folder.back() == '\\')
        folder.pop_back();
    struct stat info;
    return StatOsText(ToOsText(folder), info) && S_ISDIR(info.st_mode);
}

bool Path::CreateIfMissing() const
{
    if (kind_ != FilePathKind || !type_)
        return false;
    if (Exists())
        return true;
    // Mode "w" empties a file that is already there, so the Exists test has to come first.
    FILE* file = std::fopen(OsText().c_str(), "wbe");
    if (!file)
        return false;
    return std::fclose(file) == 0;
}

bool Path::DetermineType()
{
    if (kind_ != FilePathKind || !Exists())
        return false;
    // The part holds its dot and the table does not: ".wav" is looked up as "wav". The empty case
    // is kept apart because substr(1) throws on an empty string.
    FileType* type = FindTypeByExtension(extension_.empty() ? extension_ : extension_.substr(1));
    // Null means that the extension is ambiguous; the present type then stays.
    if (!type || type == GetFileType(UnknownFileType))
        return false;
    return SetFileType(type);
}

bool Path::SetFileType(FileType* type)
{
    bool changed = type_ != type;
    type_ = type;
    return changed;
}

void Path::SplitParts(std::string_view text, bool withDrive)
{
    if (withDrive) {
        // Any character before the colon counts as a drive here, not just a letter.
        size_t driveLength = text.size() >= 2 && text[1] == ':' ? 2 : 0;
        drive_ = text.substr(0, driveLength);
        text.remove_prefix(driveLength);
    }
    size_t lastSlash = text.find_last_of("\\/");
    size_t folderLength = lastSlash == std::string_view::npos ? 0 : lastSlash + 1;
    folder_ = text.substr(0, folderLength);
    text.remove_prefix(folderLength);
    // The last dot decides: "a.b.wav" gives the name "a.b" and the extension ".wav".
    size_t dot = text.rfind('.');
    if (dot == std::string_view::npos)
        dot = text.size();
    name_ = text.substr(0, dot);
    extension_ = text.substr(dot);
}

int Path::Split(bool strict)
{
    if (text_.empty()) {
        kind_ = UnknownPathKind;
        drive_.clear();
        folder_.clear();
        name_.clear();
        extension_.clear();
        return 1;
    }
    // A volume's text and a bare "C:" stay as given; a folder kind would otherwise turn "C:" into
    // "C:\".
    if (kind_ != VolumePathKind && !IsLetterAndColon(text_)) {
        std::replace(text_.begin(), text_.end(), '/', '\\');
        if (kind_ == FolderPathKind && text_.back() != '\\')
            text_ += '\\';
    }
    if (text_.size() >= 2 && IsSlash(text_[0]) && IsSlash(text_[1])) {
        // \\server\share is the drive part of a network path.
        size_t serverEnd = FindSlash(text_, 2);
        // "\\srv\share\dir\a.wav" gives the drive "\\srv\share", the folder "\dir\", the name "a"
        // and the extension ".wav". Without a slash after the share, the whole text is the drive
        // and the other parts are empty.
        size_t shareEnd =
            serverEnd == std::string::npos ? std::string::npos : FindSlash(text_, serverEnd + 1);
        drive_ = text_.substr(0, shareEnd);
        SplitParts(shareEnd == std::string::npos ? std::string_view{}
                                                 : std::string_view(text_).substr(shareEnd),
                   false);
    } else {
        SplitParts(text_, true);
    }
    // A last component such as ".cfg" is a name, not an extension.
    if (name_.empty() && !extension_.empty())
        name_.swap(extension_);

    // Only an unknown kind is deduced, from the last part present. "C:\dir" without a trailing
    // backslash therefore counts as a file.
    if (kind_ == UnknownPathKind) {
        if (!name_.empty())
            kind_ = FilePathKind;
        else if (!folder_.empty())
            kind_ = FolderPathKind;
        else if (!drive_.empty())
            kind_ = VolumePathKind;
    }
    if (kind_ == FolderPathKind)
        type_ = GetFileType(DirectoryFileType);
    else if (kind_ == VolumePathKind)
        type_ = GetFileType(VolumeFileType);

    if (!strict)
        return 1;
    // A bare "a.wav" fails here, because a file needs a folder part; a volume does not.
    if (kind_ != UnknownPathKind && kind_ != VolumePathKind && folder_.empty())
        return 0;
    if (kind_ == FilePathKind && name_.empty())
        return 0;
    if (kind_ != FilePathKind && !extension_.empty())
        return 0;
    return 1;
}

} // namespace OV::GP
