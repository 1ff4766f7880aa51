/*
 * Lets tests give the program resources from memory, registered with the os layer under a
 * stand-alone module. A single static store, made on first use, maps type name and id to bytes;
 * setting or clearing changes that map and then publishes it, which replaces the table registered
 * before.
 */
#include "tests/vgx/ModuleResources.h"

#include "platform/os/Resources.h"
#include "uia/src/windows/Module.h"

#include <map>
#include <utility>
#include <vector>

namespace {

class TestModule final : public OV::UIA::Module {
public:
    bool OnOpen() override { return true; }
    void OnClose(bool) override {}
};

struct Resources {
    Resources()
    {
        static TestModule module;
        OV::UIA::Module::SetInstance(&handle);
    }
    // Only its address matters: it is the module's instance and the key under which the table is
    // added and removed.
    char handle = 0;
    std::map<std::pair<std::string, int>, std::string> bytes;
    std::vector<os::Resource> table;

    void Publish()
    {
        os::RemoveResources(&handle, table);
        table.clear();
        for (const auto& [key, data] : bytes)
            table.push_back({key.first.c_str(), key.second, reinterpret_cast<const unsigned char*>(data.data()),
                             data.size()});
        os::AddResources(&handle, table);
    }
};

Resources& TheResources()
{
    static Resources resources;
    return resources;
}

} // namespace

void SetModuleResource(const std::string& type, int id, const std::string& bytes)
{
    Resources& resources = TheResources();
    resources.bytes[{type, id}] = bytes;
    resources.Publish();
}

void ClearModuleResources()
{
    Resources& resources = TheResources();
    resources.bytes.clear();
    resources.Publish();
}
