/*
 * Builds, queries and edits paths held as a vector of typed components or as an owned converter
 * location. Edits change the vector and then call UpdateHash, because Equals compares hashes first
 * and a stale one would make equal paths differ. Methods that answer a new path work on a copy or
 * a slice and leave this one alone. Many test location_ first, since a converter location has no
 * components to work on. The edits are lexical: they look at component kinds and names, not at the
 * disk.
 */
#include "gp/src/Paths/Path.h"

#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Text/Utf16String.h"

#include <algorithm>
#include <utility>

Path::Path() = default;

// The location is held by unique_ptr, which cannot be copied, so a new one is made from its
// content.
Path::Path(const Path& other)
    : hash_(other.hash_), components_(other.components_),
      location_(other.location_ ? std::make_unique<ConverterLocation>(*other.location_) : nullptr)
{
}

Path::Path(Path&& other) noexcept = default;

Path& Path::operator=(const Path& other)
{
    if (&other != this) {
        // The copy is made first, so an exception while copying leaves this path as it was.
        Path copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Path& Path::operator=(Path&& other) noexcept = default;

// Defaulted here and not in the header, where ConverterLocation is only declared: unique_ptr needs
// the complete type to delete it.
Path::~Path() = default;

Path Path::ConstructFromFileName(const char16_t* name, bool isFolder)
{
    Path path;
    if (!name)
        return path;
    PathComponent component;
    component.kind = isFolder ? ComponentKind::Folder : ComponentKind::File;
    component.name = name;
    path.components_.push_back(std::move(component));
    path.UpdateHash();
    return path;
}

Path Path::ConstructFromText(const String& text, bool isFolder)
{
    // An empty text stops here, whereas ConstructFromFileName would make a nameless component of
    // it.
    if (!text.Text() || !*text.Text())
        return Path();
    std::u16string name;
    Utf16String::AssignFromAnsi(name, text.Text());
    return ConstructFromFileName(name.c_str(), isFolder);
}

Path Path::FromComponents(std::vector<PathComponent> components)
{
    Path path;
    path.components_ = std::move(components);
    path.UpdateHash();
    return path;
}

bool Path::IsEmpty() const { return components_.empty() && !location_; }

bool Path::IsFile() const
{
    if (location_)
        return !location_->IsFolder;
    return !components_.empty() && components_.back().kind == ComponentKind::File;
}

bool Path::IsAbsolute() const
{
    if (location_)
        return true;
    return !components_.empty() && components_.front().kind == ComponentKind::Volume;
}

bool Path::IsContainerFile() const
{
    return !components_.empty() && components_.back().kind == ComponentKind::ContainerFile;
}

PathKind Path::GetKind() const
{
    if (location_)
        return PathKind::ConverterLocation;
    if (components_.empty())
        return PathKind::Empty;
    // Tested before the containers, so a library path that leads through a container file still
    // answers LibraryRelative.
    if (components_.front().kind == ComponentKind::LibraryRoot)
        return PathKind::LibraryRelative;
    // The container may stand at any position, unlike in IsContainerFile, which looks only at the
    // last component.
    for (const PathComponent& component : components_)
        if (component.kind == ComponentKind::ContainerFile)
            return PathKind::ThroughContainer;
    return PathKind::FileSystem;
}

int Path::GetComponentCount() const { return int(components_.size()); }

const char16_t* Path::GetComponentNameW(int index) const
{
    if (location_ || index < 0 || index >= GetComponentCount())
        return nullptr;
    return components_[std::size_t(index)].name.c_str();
}

String Path::GetComponentName(int index) const
{
    const char16_t* name = GetComponentNameW(index);
    return name ? Utf16String::ToAnsi(name) : String();
}

bool Path::Equals(const Path& other) const
{
    // With just one location present the answer is false; with two, they decide alone.
    if (location_ || other.location_)
        return location_ && other.location_ && location_->Equals(*other.location_);
    // The hash quickly rejects most differing paths, but equal hashes prove nothing, so the
    // components are compared as well.
    return hash_ == other.hash_ && components_ == other.components_;
}

bool Path::IsWithin(const Path& folder) const
{
    if (location_ || folder.location_ || !IsAbsolute() || !folder.IsAbsolute())
        return false;
    // std::equal below reads as many components from this path as the folder has, so this path
    // must not be shorter.
    if (components_.size() < folder.components_.size())
        return false;
    // Whole components are compared, not text, so "C:\Sam" does not count as a folder around
    // "C:\Samples".
    return std::equal(folder.components_.begin(), folder.components_.end(), components_.begin());
}

void Path::UpdateHash()
{
    if (location_)
        return;
    uint32_t hash = 0;
    // A sum does not depend on order: "a\b" and "b\a" as folder paths get the same hash.
    for (const PathComponent& component : components_)
        hash += component.HashWord();
    hash_ = hash;
}

void Path::Clear()
{
    components_.clear();
    location_.reset();
    hash_ = 0;
}

bool Path::Append(const Path& relative)
{
    // A path that ends in a container file is not a file by IsFile, so a member path can be
    // appended to it.
    if (location_ || relative.location_ || relative.IsAbsolute() || IsFile())
        return false;
    components_.insert(components_.end(), relative.components_.begin(), relative.components_.end());
    UpdateHash();
    return true;
}

bool Path::MakeFolder()
{
    if (location_)
        return true;
    if (!IsFile())
        return false;
    components_.back().kind = ComponentKind::Folder;
    return true;
}

bool Path::RemoveLastComponents(int n)
{
    if (location_ || IsFile())
        return false;
    // Has to precede the cast below, which would turn a negative n into a huge count.
    if (n <= 0)
        return true;
    // The minimum keeps the subtraction from wrapping: three components less 2 leave one, and less
    // 5 leave none.
    components_.resize(components_.size() - std::min(components_.size(), std::size_t(n)));
    UpdateHash();
    return true;
}

Path Path::GetFolder() const
{
    if (location_)
        return Path();
    Path folder(*this);
    // A container file at the end is not a file by IsFile, so it stays in the result.
    if (folder.IsFile()) {
        folder.components_.pop_back();
        folder.UpdateHash();
    }
    return folder;
}

Path Path::GetVolume() const
{
    if (location_ || !IsAbsolute())
        return Path();
    return GetLeadingComponents(1);
}

Path Path::GetLeadingComponents(int n) const
{
    if (location_ || n <= 0)
        return Path();
    std::size_t count = std::min(components_.size(), std::size_t(n));
    // The constructor takes a half-open range: with n = 2, "C:\a\b\" gives "C:\a\".
    return FromComponents(std::vector<PathComponent>(components_.begin(), components_.begin() + count));
}

Path Path::DropLeadingComponents(int n) const
{
    if (location_ || (n > 0 && std::size_t(n) >= components_.size()))
        return Path();
    // A negative n drops nothing. With n = 1, "C:\a\b\" gives the relative "a\b\".
    std::size_t dropped = n > 0 ? std::size_t(n) : 0;
    return FromComponents(std::vector<PathComponent>(components_.begin() + dropped, components_.end()));
}

Path Path::GetFileNamePath() const
{
    Path result;
    if (location_)
        result.Parse(location_->DisplayName, WindowsSeparators);
    else if (IsFile())
        result = FromComponents({components_.back()});
    return result;
}

Path Path::WithoutExtension() const
{
    if (location_)
        return Path();
    Path result(*this);
    // A folder named "v1.2" keeps its dot; only files are cut.
    if (result.IsFile()) {
        result.components_.back().StripExtension();
        result.UpdateHash();
    }
    return result;
}

// The old extension goes first, so the maximum length bounds the bare name with the new extension.
bool Path::ReplaceExtension(const String& extension, int maximumLength)
{
    if (location_)
        return false;
    *this = WithoutExtension();
    return AppendExtension(extension, maximumLength);
}

bool Path::AddToLastName(const char* text, bool atEnd)
{
    // The kind does not matter here: a volume or folder name is extended just like a file name.
    if (location_ || components_.empty())
        return false;
    std::u16string addition;
    Utf16String::AssignFromAnsi(addition, text);
    std::u16string& name = components_.back().name;
    name = atEnd ? name + addition : addition + name;
    UpdateHash();
    return true;
}

void Path::SanitizeComponentNames(bool dotsToo)
{
    for (PathComponent& component : components_) {
        // The other kinds, such as parent steps, library roots and container files, keep their
        // names.
        if (component.kind != ComponentKind::Volume && component.kind != ComponentKind::Folder &&
            component.kind != ComponentKind::File)
            continue;
        String narrow = Utf16String::ToAnsi(component.name);
        if (narrow.Text())
            narrow.ReplaceIllegalFileNameChars(dotsToo);
        Utf16String::AssignFromAnsi(component.name, narrow.Text());
    }
    UpdateHash();
}

void Path::Normalize()
{
    if (location_) {
        // The path to normalise lies in the location's source. The operation has no use for a
        // base, so an empty path fills that argument.
        RewriteConverterSource([](Path& source, const Path&) { source.Normalize(); }, Path());
        return;
    }
    // Each step is judged with the component before it, so the walk starts at 1 and a leading
    // parent step stays.
    std::size_t i = 1;
    bool changed = false;
    while (i < components_.size()) {
        if (components_[i].kind != ComponentKind::ParentFolder) {
            ++i;
            continue;
        }
        ComponentKind before = components_[i - 1].kind;
        if (before == ComponentKind::Volume || before == ComponentKind::LibraryRoot) {
            // The index stays, because the next component has moved into this place.
            components_.erase(components_.begin() + std::ptrdiff_t(i));
            changed = true;
        } else if (before == ComponentKind::ParentFolder) {
            // A step that leads out of a relative path cannot be cancelled.
            ++i;
        } else {
            // Erases the name and the step after it. In "C:\a\b\..\..\c" the first step takes "b"
            // and the second takes "a", which leaves "C:\c".
            components_.erase(components_.begin() + std::ptrdiff_t(i - 1), components_.begin() + std::ptrdiff_t(i + 1));
            // Goes back one place, since another parent step may now follow an earlier name. It
            // stops at 1 because index 0 has nothing before it: "a\..\.." ends as a single "..".
            i = std::max<std::size_t>(i - 1, 1);
            changed = true;
        }
    }
    // The hash is kept up to date by every edit, so a path without steps to
    // remove keeps its own.
    if (changed)
        UpdateHash();
}
