/*
 * Turns a wanted path into one to write to by editing the caller's string in steps: the extension
 * is completed, the name is cut to a short limit if the options ask for one, and the file system
 * is asked whether the result exists. Numbered candidates are tried only when it does and a unique
 * name is wanted. No file is created here, so a name is known to be free only at the moment of the
 * check.
 */
#include "converter/files/PathUtil.h"

#include "converter/files/FileUtil.h"
#include "converter/text/NoteNames.h"

#include <algorithm>

namespace {

// The first n characters of a text padded with spaces to at least n.
std::u16string PaddedLeft(std::u16string_view text, int n)
{
    std::u16string padded(text);
    // n falls below 0 when the digits and the kept tail outgrow the limit; cast unclamped, it
    // would ask resize for an enormous length.
    n = std::max(n, 0);
    padded.resize(static_cast<std::size_t>(n), u' ');
    return padded;
}

struct NameParts {
    std::u16string folder, head, tail, ext;
};

// The folder, the name without extension split before its last keep
// characters, and the lower-cased extension of a path.
NameParts Split(std::u16string_view path, int keep)
{
    const std::u16string base = PathUtil::RemoveExtension(PathUtil::GetFileName(path));
    const std::size_t dot = path.rfind(u'.');
    // With a name shorter than keep, the unsigned subtractions below would wrap and substr would
    // throw.
    keep = std::min(keep, static_cast<int>(base.size()));
    return {PathUtil::GetFolder(path), base.substr(0, base.size() - static_cast<std::size_t>(keep)),
            base.substr(base.size() - static_cast<std::size_t>(keep)),
            dot == std::u16string_view::npos ? std::u16string() : TextUtil::ToLower(path.substr(dot))};
}

} // namespace

int MakeOutputFileName(std::u16string& path, std::u16string_view extension, int32_t options, int64_t)
{
    // The end is compared ignoring case: "Kick.WAV" asked for ".wav" stays, while "Kick.v2"
    // becomes "Kick.v2.wav".
    if (!extension.empty() && (path.find(u'.') == std::u16string::npos ||
                               TextUtil::ToLower(TextUtil::Right(static_cast<int>(extension.size()), path)) !=
                                   TextUtil::ToLower(extension)))
        path += extension;

    const std::u16string base = PathUtil::RemoveExtension(PathUtil::GetFileName(path));
    const std::u16string suffix = TextUtil::ToUpper(TextUtil::Right(2, base));
    const bool stereo = (options & OutputNameKeepStereoSuffix) &&
                        (suffix == u"-L" || suffix == u" L" || suffix == u"-R" || suffix == u" R");
    // The characters at the end of the name that cutting and numbering keep:
    // a stereo suffix or a note name.
    int keep = 0;
    if (options & OutputNameKeepStereoSuffix)
        keep = stereo ? 2 : NoteSuffixLength(base);
    const int limit = options & OutputNameMax12 ? 12 : options & OutputNameMax8 ? 8 : 0;

    // Padding puts the stereo suffix in the last two columns whatever the length of the name: with
    // a limit of 8, "Kick-l" becomes "Kick", two spaces and "-L".
    if (limit > 0) {
        NameParts parts = Split(path, stereo ? 2 : 0);
        path = stereo ? parts.folder + PaddedLeft(parts.head, limit - 2) + TextUtil::ToUpper(parts.tail) + parts.ext
                      : parts.folder + TextUtil::Left(limit, parts.head + parts.tail) + parts.ext;
    }
    if (!FileUtil::FileExists(path))
        return 6;
    if (!(options & OutputNameUnique))
        return 0;

    const NameParts parts = Split(path, keep);
    for (int n = 1;; ++n) {
        const std::u16string number = TextUtil::IntToString(n);
        const int digits = static_cast<int>(number.size());
        std::u16string candidate;
        // With a limit of 8, "Piano -L" becomes "Piano1-L", the counter going before the kept
        // tail. Without a tail "Untitled" becomes "Untitl_1", and at 10 "Untit_10", since each
        // further digit takes a character from the name.
        if (limit > 0 && keep > 0)
            candidate = parts.folder + PaddedLeft(parts.head, limit - digits - keep) + number + parts.tail + parts.ext;
        else if (limit > 0)
            candidate = parts.folder + TextUtil::Left(std::max(limit - digits - 1, 0), parts.head) + u"_" + number + parts.ext;
        else
            candidate = FitFileName(PathUtil::RemoveExtension(path), u" " + number + parts.ext);
        if (!FileUtil::FileExists(candidate)) {
            path = candidate;
            return 6;
        }
    }
}

int MakeOutputFileNameDefault(std::u16string& path, std::u16string_view extension, int32_t options)
{
    return MakeOutputFileName(path, extension, options, 0);
}
