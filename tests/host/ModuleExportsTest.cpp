#include "tests/host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <regex>
#include <string>

// The module states its version through an export, as the stand-in
// libraries do, and hands out the window layer's module only to callers of
// interface version 0 or below.
TEST(ModuleExports, VersionTextAndWindowLayerEntry)
{
    PrivateSettings settings("module_exports");
    void* module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto version = reinterpret_cast<const char* (*)()>(dlsym(module, "GetVersionText"));
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(std::regex_match(version(), std::regex(R"(2\.0\.0\.\d+)"))) << version();
    auto entry = reinterpret_cast<void* (*)(void*, int32_t)>(dlsym(module, "OVUIAEntry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry(nullptr, 0), nullptr);
    EXPECT_NE(entry(nullptr, -1), nullptr);
    EXPECT_EQ(entry(nullptr, 1), nullptr);
    dlclose(module);
}
