/*
 * Wraps the dynamic loader in a class that owns at most one library handle, and adds free
 * functions that ask about code already in the process. LoadedFileOf turns an address into a file
 * name, and both LoadedFolderOf and VersionTextOf build on it. ScanVersionText stands apart: it
 * packs the numbers in a text into one word.
 */
#include "platform/os/DynamicLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os {

bool DynamicLibrary::Open(const std::string& path)
{
    // Whatever was open is closed first, even when the new path is then refused.
    Close();
    error_.clear();
    if (path.empty() || path[0] != '/') {
        error_ = "not an absolute path";
        return false;
    }
    // RTLD_NOW resolves undefined functions here, so a library that lacks one fails to open
    // instead of failing at a later call.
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
    // RTLD_NOLOAD loads nothing, yet a handle it returns counts as a reference, which the dlclose
    // below gives back.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    ::dlclose(handle);
    return true;
}

std::string LoadedFolderOf(const void* address)
{
    std::string file = LoadedFileOf(address);
    char* resolved = ::realpath(file.c_str(), nullptr);
    std::string path = resolved != nullptr ? resolved : file;
    std::free(resolved);
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string VersionTextOf(const void* address)
{
    std::string file = LoadedFileOf(address);
    if (file.empty())
        return std::string();
    // Only a library already loaded is asked; this never loads one.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    if (handle == nullptr)
        return std::string();
    using VersionCall = const char* (*)();
    auto call = reinterpret_cast<VersionCall>(::dlsym(handle, "GetVersionText"));
    const char* text = call != nullptr ? call() : nullptr;
    // Copied before dlclose, since the text may lie in the library's own memory.
    std::string version = text != nullptr ? text : std::string();
    ::dlclose(handle);
    return version;
}

uint32_t ScanVersionText(const char* value, char* text, std::size_t size)
{
    char buffer[256] = {};
    std::strncpy(buffer, value, 255);
    uint32_t found = 0;
    int32_t numbers = 0;
    for (const char* p = buffer; *p != '\0';) {
        if (*p < '0' || *p > '9') {
            ++p;
            continue;
        }
        uint32_t n = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            n = n * 10 + uint32_t(*p - '0');
        // For example, 1.2.3 gives 0x010203 and, shifted once more below, 0x01020300, written as
        // 1.2.3.0. A fifth number pushes the first out of the word.
        found = found << 8 | (n & 0xFF);
        ++numbers;
    }
    if (numbers == 3)
        found <<= 8;
    std::snprintf(text, size, "%d.%d.%d.%d", int(found >> 24), int(found >> 16 & 0xFF), int(found >> 8 & 0xFF),
                  int(found & 0xFF));
    return found;
}

} // namespace os
