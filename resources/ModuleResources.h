#pragma once
// Every resource of the module (pictures, maps, fonts, forms, help texts),
// built from the sources in this folder and linked into the module.

#include "platform/os/Resources.h"

#include <span>

std::span<const os::Resource> ModuleResourceTable();
