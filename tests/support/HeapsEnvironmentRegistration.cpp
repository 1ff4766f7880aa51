/*
 * Registers the heaps' start-up during static initialization; googletest owns the object.
 */
#include "tests/support/HeapsEnvironment.h"

namespace {

const auto* environment = ::testing::AddGlobalTestEnvironment(new HeapsEnvironment);

} // namespace
