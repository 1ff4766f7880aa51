#include "converter/files/OsPath.h"

#include "converter/text/FileNameCase.h"
#include "converter/text/FileNameLimit.h"

#include "platform/os/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr std::u16string_view Root = u"C:";

bool IsRootDrive(std::u16string_view path)
{
    return path.size() >= 2 && (path[0] == u'C' || path[0] == u'c') && path[1] == u':';
}

bool IsOtherDrive(std::u16string_view path)
{
    return path.size() >= 2 && path[1] == u':' && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

std::u16string Replaced(std::u16string_view text, char16_t from, char16_t to)
{
    std::u16string result(text);
    std::replace(result.begin(), result.end(), from, to);
    return result;
}

// Splits a caller's or converter's text into its leading "{...}" content
// and the rest; the content is empty when there is no prefix.
bool SplitBracePrefix(std::u16string_view text, std::u16string_view& content, std::u16string_view& rest)
{
    if (!text.starts_with(u'{'))
        return false;
    std::size_t close = text.find(u'}');
    if (close == std::u16string_view::npos)
        return false;
    content = text.substr(1, close - 1);
    rest = text.substr(close);
    return true;
}

std::u16string PlainFromCaller(std::u16string_view text)
{
    return text.starts_with(u'/') ? std::u16string(Root) + Replaced(text, u'/', u'\\') : std::u16string(text);
}

std::u16string PlainToCaller(std::u16string_view text)
{
    if (!IsRootDrive(text) || (text.size() > 2 && text[2] != u'\\'))
        return std::u16string(text);
    std::u16string rest = Replaced(text.substr(2), u'\\', u'/');
    return rest.empty() ? u"/" : rest;
}

// A name with the case of its letters folded as FoldedFileName folds them,
// byte by byte in its UTF-8 form: two names are the same ignoring case when
// their folded forms are equal. Folding keeps each character's length, so
// no name is converted.
std::string FoldedCase(std::string_view name)
{
    std::string folded(name);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            folded[i] = char(FoldedFileNameLetter(c));
        } else if (i > 0 && static_cast<unsigned char>(name[i - 1]) == 0xC3 && c < 0xC0) {
            // U+00C0..U+00FF: 0xC3 followed by 0x80..0xBF; the letters fold
            // within it, so only the second byte changes.
            folded[i] = char(FoldedFileNameLetter(char16_t(0xC0 + (c - 0x80))) - 0xC0 + 0x80);
        }
    }
    return folded;
}

bool Exists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// The names of a folder by their folded form, as listed once, with the
// names looked for in it since and not found, which the converter may have
// created since.
struct FolderNames {
    std::unordered_map<std::string, std::vector<std::string>> byFolded;

    void Add(std::string_view name)
    {
        std::vector<std::string>& same = byFolded[FoldedCase(name)];
        if (std::find(same.begin(), same.end(), name) == same.end())
            same.emplace_back(name);
    }
};

// The folders listed during one session of this thread, by device and
// inode, so that every spelling of a folder finds the same listing.
struct Listings {
    std::map<std::pair<dev_t, ino_t>, FolderNames> folders;
};

thread_local Listings* sessionListings = nullptr;

DIR* OpenListing(const std::string& folder) { return ::opendir(folder.empty() ? "." : folder.c_str()); }

// The session's names of the folder, listed at the first call; null when
// the folder cannot be read.
FolderNames* SessionNames(const std::string& folder)
{
    struct stat status;
    if (::stat(folder.empty() ? "." : folder.c_str(), &status) != 0)
        return nullptr;
    const std::pair<dev_t, ino_t> identity(status.st_dev, status.st_ino);
    auto known = sessionListings->folders.find(identity);
    if (known != sessionListings->folders.end())
        return &known->second;
    DIR* listing = OpenListing(folder);
    if (!listing)
        return nullptr;
    FolderNames names;
    while (const dirent* entry = ::readdir(listing))
        names.Add(entry->d_name);
    ::closedir(listing);
    return &sessionListings->folders.emplace(identity, std::move(names)).first->second;
}

// The name in a folder that equals the wanted one ignoring case, the first
// in name order; empty when there is none. In a session the folder is read
// once: of the names it held or was given since, those that exist now
// answer, as a fresh listing would. A name not found is remembered, for the
// converter is about to create it.
std::string FindIgnoringCase(const std::string& folder, std::string_view wanted)
{
    const std::string folded = FoldedCase(wanted);
    std::vector<std::string> found;
    if (sessionListings) {
        FolderNames* names = SessionNames(folder);
        if (!names)
            return {};
        if (auto same = names->byFolded.find(folded); same != names->byFolded.end())
            for (const std::string& name : same->second)
                if (Exists(folder + name))
                    found.push_back(name);
        if (found.empty())
            names->Add(wanted);
    } else {
        DIR* listing = OpenListing(folder);
        if (!listing)
            return {};
        while (const dirent* entry = ::readdir(listing))
            if (FoldedCase(entry->d_name) == folded)
                found.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    return found.empty() ? std::string() : *std::min_element(found.begin(), found.end());
}

// Follows the components of a missing path one by one, each found exactly
// or else ignoring case; the rest stays as given once one is not found. The
// caller has just found nothing at the path as given, so that spelling is
// not looked at again: a file someone makes at it meanwhile is one made just
// after the lookup.
std::string ResolveIgnoringCase(const std::string& path)
{
    std::string resolved = path.starts_with('/') ? "/" : "";
    std::size_t start = resolved.size();
    // A folder that exists as given has every component before it as given
    // too: only the name after it is looked for (the usual case of a file
    // about to be created).
    const std::size_t lastSlash = path.rfind('/');
    if (lastSlash != std::string::npos && lastSlash > start && Exists(path.substr(0, lastSlash))) {
        resolved = path.substr(0, lastSlash + 1);
        start = lastSlash + 1;
    }
    bool searching = true;
    while (start <= path.size()) {
        std::size_t end = std::min(path.find('/', start), path.size());
        std::string_view component(path.data() + start, end - start);
        if (!component.empty()) {
            std::string candidate = resolved + std::string(component);
            if (searching && (candidate == path || !Exists(candidate))) {
                std::string match = FindIgnoringCase(resolved, component);
                if (match.empty())
                    searching = false;
                else
                    candidate = resolved + match;
            }
            resolved = std::move(candidate);
        }
        if (end < path.size())
            resolved += '/';
        start = end + 1;
    }
    return resolved;
}

} // namespace

std::u16string FromCallerPath(std::u16string_view text)
{
    std::u16string_view content, rest;
    if (SplitBracePrefix(text, content, rest))
        return std::u16string(u"{").append(PlainFromCaller(content)).append(rest);
    return PlainFromCaller(text);
}

std::u16string ToCallerPath(std::u16string_view text)
{
    std::u16string_view content, rest;
    if (SplitBracePrefix(text, content, rest))
        return std::u16string(u"{").append(PlainToCaller(content)).append(rest);
    return PlainToCaller(text);
}

std::u16string FromOsPath(std::string_view osPath)
{
    std::u16string wide = os::Utf8ToUtf16(osPath);
    return osPath.starts_with('/') ? std::u16string(Root) + Replaced(wide, u'/', u'\\') : Replaced(wide, u'/', u'\\');
}

std::string ToOsPath(std::u16string_view path)
{
    if (IsRootDrive(path))
        path.remove_prefix(2);
    else if (IsOtherDrive(path) || path.starts_with(u"\\\\"))
        return {};
    if (path.empty())
        return "/";
    std::string os = os::Utf16ToUtf8(Replaced(path, u'\\', u'/'));
    if (os.empty() || Exists(os))
        return os;
    return ResolveIgnoringCase(os);
}

FolderListingSession::FolderListingSession() : owner_(sessionListings == nullptr)
{
    if (owner_)
        sessionListings = new Listings;
}

FolderListingSession::~FolderListingSession()
{
    if (owner_) {
        delete sessionListings;
        sessionListings = nullptr;
    }
}

bool IsMappableName(std::string_view name)
{
    return name.find('\\') == std::string_view::npos && os::Utf16ToUtf8(os::Utf8ToUtf16(name)) == name;
}

std::string TemporaryPathBeside(const std::string& osPath, std::string_view suffix)
{
    const std::size_t slash = osPath.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t room = suffix.size() < FileNameLimit ? FileNameLimit - suffix.size() : 0;
    std::size_t end = osPath.size();
    if (end - start > room) {
        end = start + room;
        // Never inside a UTF-8 sequence: back over its continuation bytes.
        while (end > start && (static_cast<unsigned char>(osPath[end]) & 0xC0) == 0x80)
            --end;
    }
    return osPath.substr(0, end) + std::string(suffix);
}
