/*
 * Keeps the creators of forms in a single list, which RegisterFormClass appends to and
 * CreateFormByClassName searches from the front.
 */
#include "vgx/src/Framework/FormRegistry.h"

#include <string>
#include <vector>

namespace OV::VGX {

namespace {

struct FormClassEntry {
    std::string className;
    FormCreator creator;
};

std::vector<FormClassEntry>& Entries()
{
    // Built at the first call, so a registration made while another file's statics are initialized
    // already finds it.
    static std::vector<FormClassEntry> entries;
    return entries;
}

} // namespace

int32_t RegisterFormClass(const char* className, FormCreator creator)
{
    Entries().push_back({className != nullptr ? className : "", creator});
    return 0;
}

Form* CreateFormByClassName(const char* className)
{
    if (className == nullptr)
        return nullptr;
    for (const FormClassEntry& entry : Entries())
        if (entry.className == className)
            return entry.creator();
    return nullptr;
}

std::vector<std::string> GetFormClassNames()
{
    std::vector<std::string> names;
    for (const FormClassEntry& entry : Entries())
        names.push_back(entry.className);
    return names;
}

void ClearFormRegistry()
{
    // Swapping with a temporary also frees the storage, which clear() would keep.
    std::vector<FormClassEntry>().swap(Entries());
}

} // namespace OV::VGX
