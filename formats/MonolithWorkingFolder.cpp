#include "formats/MonolithWorkingFolder.h"

#include "gp/src/Common/ResultCode.h"
#include "platform/os/FileSystem.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr const char* Prefix = "~tmp__";
constexpr const char* Suffix = " Samples";
// The unique ending the held folder's name gets after its dot: six letters
// or digits.
constexpr std::size_t EndingLength = 6;

// "~tmp__<name> Samples." and six letters or digits.
bool IsWorkingFolderName(const std::string& name)
{
    const std::size_t prefix = std::strlen(Prefix), suffix = std::strlen(Suffix) + 1;
    if (name.size() < prefix + suffix + EndingLength || name.compare(0, prefix, Prefix) != 0)
        return false;
    const std::size_t ending = name.size() - EndingLength;
    if (name.compare(ending - suffix, suffix, std::string(Suffix) + ".") != 0)
        return false;
    for (std::size_t k = ending; k < name.size(); ++k)
        if (!std::isalnum(static_cast<unsigned char>(name[k])))
            return false;
    return true;
}

} // namespace

int MonolithWorkingFolder::Make(const Path& patchFile, Path& made)
{
    if (patchFile.GetKind() != PathKind::FileSystem)
        return ResultFolderFailed;
    // A patch path relative to the current folder lies below it, as the
    // plain save writes it.
    Path stem = patchFile;
    if (!stem.IsAbsolute()) {
        std::string current;
        if (os::CurrentFolder(current) != 0)
            return ResultFolderFailed;
        Path base;
        base.SetFromNativeText((current + "/").c_str());
        stem.MakeAbsolute(base);
    }
    stem = stem.WithoutExtension();
    stem.AddToLastName(Prefix, false);
    stem.AddToLastName(Suffix, true);
    std::string text = stem.ToNativeText();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return ResultFolderFailed;
    const std::string parent = slash == 0 ? "/" : text.substr(0, slash);
    os::RemoveUnheldFolders(parent, IsWorkingFolderName);
    if (held_.Make(parent, text.substr(slash + 1)) != 0)
        return ResultFolderFailed;
    made.SetFromNativeText((held_.GetPath() + "/").c_str());
    return ResultOk;
}
