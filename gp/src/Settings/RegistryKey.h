#pragma once
// One key handle of the settings store; destroying the object closes the
// handle when one is set.

#include "platform/registry/Key.h"

#include <memory>

namespace OV::GP {

struct RegistryKey {
    std::unique_ptr<registry::Key> handle;
};

} // namespace OV::GP
