#pragma once
// A generated library for container tests: nested folders (one empty),
// samples with and without overview files, patches and plain files, each
// member a file of random bytes on disk, packed by the container writer.

#include "gp/src/Paths/Path.h"

#include <cstddef>
#include <string>
#include <vector>

class MonolithLibrary {
public:
    // The member files are written below the folder.
    explicit MonolithLibrary(const std::string& folder);

    // The container at the path; with the prefix the root block begins at
    // byte 170 behind the bytes 0, 1, ... 169.
    bool Write(const std::string& container, bool withPrefix) const;
    // Folders and files of the container.
    std::size_t MemberCount() const { return 4 + members_.size(); }
    // What a member stores: its source's bytes (a sample's overview after).
    std::string SourceBytes(const std::string& member) const;
    // {"member": ["source", "overview"], ...} for the python oracle.
    std::string SourcesJson() const;
    const std::vector<std::string>& MemberNames() const { return names_; }

private:
    struct Member {
        std::string path;
        uint16_t kind;
        std::string source;
        bool overview;
    };
    std::vector<Member> members_;
    std::vector<std::string> names_;
};

// The member path of a "/"-separated text; its last component a folder or a
// file.
Path MemberPath(const std::string& text, bool isFolder);
// A python string literal holding the text.
std::string PythonText(const std::string& text);
