/*
 * Keeps type names with their creator functions in one list, appended to by registration and
 * walked from the front by lookup. Duplicates are not rejected; the earlier entry simply hides the
 * later.
 */
#include "vgx/src/Framework/ControlRegistry.h"

#include "vgx/src/Framework/Control.h"

#include <string>
#include <vector>

namespace OV::VGX {

namespace {

struct ControlTypeEntry {
    std::string typeName;
    ControlCreator creator;
};

std::vector<ControlTypeEntry>& Entries()
{
    // Built on first use, so registrations run from static initialisers of other source files find
    // a constructed list whatever their order.
    static std::vector<ControlTypeEntry> entries;
    return entries;
}

} // namespace

int32_t RegisterControlType(const char* typeName, ControlCreator creator)
{
    // A null name is stored as an empty string, because std::string cannot be built from null.
    Entries().push_back({typeName != nullptr ? typeName : "", creator});
    return 0;
}

int32_t RegisterControlTypeFromGetter(ControlTypeNameGetter getter, ControlCreator creator)
{
    return RegisterControlType(getter(), creator);
}

Control* CreateControlByTypeName(const char* typeName)
{
    if (typeName == nullptr)
        return nullptr;
    for (const ControlTypeEntry& entry : Entries()) {
        if (entry.typeName != typeName)
            continue;
        Control* control = entry.creator();
        if (control != nullptr)
            control->typeName = entry.typeName;
        return control;
    }
    return nullptr;
}

bool IsControlTypeRegistered(const char* typeName)
{
    if (typeName == nullptr)
        return false;
    for (const ControlTypeEntry& entry : Entries())
        if (entry.typeName == typeName)
            return true;
    return false;
}

std::vector<std::string> GetControlTypeNames()
{
    std::vector<std::string> names;
    for (const ControlTypeEntry& entry : Entries())
        names.push_back(entry.typeName);
    return names;
}

void ClearControlRegistry()
{
    // Swapping with an empty temporary releases the storage as well, which clear() would keep.
    std::vector<ControlTypeEntry>().swap(Entries());
}

} // namespace OV::VGX
