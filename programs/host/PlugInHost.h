#pragma once
// The module as the offline host drives it: loaded by path, opened through
// the hooks it hands the host at load (or its open entry when the host's
// hook is not found), one process of an effect type, and the kit's entry
// table for everything else.

#include "platform/os/DynamicLibrary.h"
#include "platform/rtas/PlugInKitTable.h"

#include <cstdint>
#include <string>

class PlugInHost {
public:
    PlugInHost() = default;
    PlugInHost(const PlugInHost&) = delete;
    PlugInHost& operator=(const PlugInHost&) = delete;
    // Deletes the process, closes and unloads the module.
    ~PlugInHost() { Unload(); }

    // False with the reason when the module cannot be loaded or opened.
    bool Load(const std::string& path, std::string& error);
    // False with the reason when the plug-in refuses the instance.
    bool CreateInstance(uint32_t effectType, std::string& error);
    void Unload();

    const KitEntryTable& Table() const { return *table_; }
    KitProcessHandle* Process() const { return process_; }

private:
    os::DynamicLibrary library_;
    const KitEntryTable* table_ = nullptr;
    KitProcessHandle* process_ = nullptr;
    KitModuleHook close_ = nullptr;
    bool open_ = false;
};
