#pragma once
// A module's resources: records of bytes found by numeric id and type name.
// Each module adds the table embedded in it under its own handle; none is
// added yet, so every look-up fails until a module brings its resources.

#include <cstddef>
#include <span>
#include <string_view>

namespace os {

// Names a loaded module; only compared, never followed.
using ModuleHandle = const void*;

struct Resource {
    const char* type;
    int id;
    const unsigned char* data;
    size_t size;
};

// The table must stay valid, unchanged, until it is removed.
void AddResources(ModuleHandle module, std::span<const Resource> table);
void RemoveResources(ModuleHandle module, std::span<const Resource> table);

// The module's resource with this id and type name (compared without regard
// to ASCII case), or null.
const Resource* FindResource(ModuleHandle module, int id, std::string_view type);

} // namespace os
