#pragma once
// The window-layer module of the test executable and the resources the
// tests give it, found through the module as the libraries find theirs.

#include <string>

// Adds (or replaces) the module's resource of this type name and id.
void SetModuleResource(const std::string& type, int id, const std::string& bytes);
// The module keeps no resource.
void ClearModuleResources();
