#pragma once
// Shared libraries: opened by absolute path, their symbols looked up by
// name, and the file a loaded library was read from.

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary() { Close(); }

    // Loads the library at an absolute path, its symbols kept to itself.
    // False (with the system's reason in Error) when it cannot be loaded.
    bool Open(const std::string& path);
    void Close();
    // Lets go of the library without unloading it: it stays in the process
    // for whoever else still uses it.
    void Forget() { handle_ = nullptr; }
    bool IsOpen() const { return handle_ != nullptr; }
    // Null when the library is not open or has no such symbol.
    void* Symbol(const char* name) const;
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The absolute path of the loaded file (executable or library) that holds
// an address; empty when none does.
std::string LoadedFileOf(const void* address);
// A symbol the process exports (the executable and the libraries loaded
// for everyone); null when none does.
void* FindExportedSymbol(const char* name);
// Whether the library at the path is loaded in the process now.
bool IsLibraryLoaded(const std::string& path);
// The folder (with its trailing slash) of the loaded file that holds an
// address, links resolved; empty when none does.
std::string LoadedFolderOf(const void* address);

// The version text of the loaded library that holds an address: what its
// exported GetVersionText answers; empty when it exports none.
std::string VersionTextOf(const void* address);

// Reads a library's version text: every run of digits is a number whose low
// 8 bits are shifted into the word; three numbers count as four with a last
// 0. Writes the word's four bytes as "%d.%d.%d.%d" into text (size bytes)
// and answers the word.
uint32_t ScanVersionText(const char* value, char* text, std::size_t size);

} // namespace os
