/*
 * Joins a container path and a member path into one component list and takes them apart again. The
 * ContainerFile kind marks the border: joining sets it on the container's last component, and
 * splitting looks for the first one and turns it back into File. Where a parsed text carries the
 * border as "<<<name>>>", ResolveContainerMarkers restores the kind.
 */
#include "gp/src/Paths/Path.h"

#include "gp/src/Paths/ConverterLocation.h"

#include <algorithm>

namespace {

auto FirstContainerFile(const std::vector<PathComponent>& components)
{
    return std::find_if(components.begin(), components.end(),
                        [](const PathComponent& c) { return c.kind == ComponentKind::ContainerFile; });
}

} // namespace

bool Path::MakeContainerMember(const Path& container, const Path& member)
{
    // Built in a copy, so either argument may be this path; a container holding a converter
    // location counts as empty.
    Path result = container.location_ ? Path() : container;
    if (result.components_.empty()) {
        Clear();
        return false;
    }
    result.components_.back().kind = ComponentKind::ContainerFile;
    result.Append(member);
    result.UpdateHash();
    *this = std::move(result);
    return true;
}

bool Path::SplitContainerPath(Path& container, Path& member) const
{
    // Cleared before this path is read, so neither output may be this path.
    container.Clear();
    member.Clear();
    if (GetKind() != PathKind::ThroughContainer)
        return false;
    container = GetContainerFilePath();
    member = GetContainerMemberPath();
    return true;
}

Path Path::GetContainerFilePath() const
{
    if (GetKind() != PathKind::ThroughContainer)
        return Path();
    auto container = FirstContainerFile(components_);
    std::vector<PathComponent> components(components_.begin(), container + 1);
    components.back().kind = ComponentKind::File;
    return FromComponents(std::move(components));
}

Path Path::GetContainerMemberPath() const
{
    if (GetKind() != PathKind::ThroughContainer)
        return Path();
    auto container = FirstContainerFile(components_);
    return FromComponents(std::vector<PathComponent>(container + 1, components_.end()));
}

void Path::ResolveContainerMarkers()
{
    for (PathComponent& component : components_) {
        const std::u16string& name = component.name;
        // "<<<a>>>" has 7 units, so 7 - 6 leaves the 1 unit "a"; "<<<>>>" leaves an empty name.
        if (name.size() > 5 && name.starts_with(u"<<<") && name.ends_with(u">>>")) {
            component.name = name.substr(3, name.size() - 6);
            component.kind = ComponentKind::ContainerFile;
        }
    }
    UpdateHash();
}
