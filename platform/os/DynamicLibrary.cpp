#include "platform/os/DynamicLibrary.h"

#include <dlfcn.h>

namespace os {

bool DynamicLibrary::Open(const std::string& path)
{
    Close();
    error_.clear();
    if (path.empty() || path[0] != '/') {
        error_ = "not an absolute path";
        return false;
    }
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = ::dlerror();
        error_ = reason != nullptr ? reason : "cannot be loaded";
    }
    return handle_ != nullptr;
}

void DynamicLibrary::Close()
{
    if (handle_ != nullptr)
        ::dlclose(handle_);
    handle_ = nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const { return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr; }

std::string LoadedFileOf(const void* address)
{
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    return info.dli_fname;
}

void* FindExportedSymbol(const char* name) { return ::dlsym(RTLD_DEFAULT, name); }

bool IsLibraryLoaded(const std::string& path)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    ::dlclose(handle);
    return true;
}

} // namespace os
