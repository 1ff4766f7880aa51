/*
 * Keeps one process-wide list of the tables that modules add, and searches it by module, id and
 * type. One mutex guards the list, while the records stay in the modules' own memory. A found
 * record is therefore usable only until its module takes the table away.
 */
#include "platform/os/Resources.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace os {

namespace {

struct ModuleTable {
    ModuleHandle module;
    std::span<const Resource> table;
};

std::mutex tablesLock;
std::vector<ModuleTable> tables;

bool SameTypeName(std::string_view a, std::string_view b)
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return upper(x) == upper(y); });
}

} // namespace

void AddResources(ModuleHandle module, std::span<const Resource> table)
{
    std::lock_guard lock(tablesLock);
    tables.push_back({module, table});
}

void RemoveResources(ModuleHandle module, std::span<const Resource> table)
{
    std::lock_guard lock(tablesLock);
    // Tables are matched by address and length, not by contents, so removal needs the very span
    // that was added; one added twice goes entirely.
    std::erase_if(tables, [&](const ModuleTable& entry) {
        return entry.module == module && entry.table.data() == table.data() &&
               entry.table.size() == table.size();
    });
}

const Resource* FindResource(ModuleHandle module, int id, std::string_view type)
{
    std::lock_guard lock(tablesLock);
    for (const ModuleTable& entry : tables) {
        if (entry.module != module)
            continue;
        for (const Resource& resource : entry.table)
            if (resource.id == id && resource.type && SameTypeName(resource.type, type))
                return &resource;
    }
    return nullptr;
}

} // namespace os
