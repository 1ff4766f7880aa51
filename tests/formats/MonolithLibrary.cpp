/*
 * Sets up a small fixed library on disk and packs it into a container that tests can compare with
 * its sources. The constructor fills the members_ table and writes the source files; Write turns
 * that table into a writer tree, and SourceBytes and SourcesJson answer from the same table. Write
 * passes on source paths and SourceBytes rereads the files, so these must stay in place while the
 * object is in use. The free functions at the end turn slash-separated text into a Path and any
 * text into a python literal.
 */
#include "tests/formats/MonolithLibrary.h"

#include "formats/containers/MonolithFormat.h"
#include "formats/containers/MonolithWriter.h"
#include "platform/os/Utf8.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace {

std::string RandomBytes(std::mt19937& random, std::size_t size)
{
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random() & 0xFF);
    return bytes;
}

// Only names closed by a slash become folders: "Strings/Legato/a.wav" and "Strings/Legato/" reach
// the same folder, and "loop.wav" stays at the root. Existing folders are reused, so repeated
// calls add no duplicates.
MonolithFolderNode* FolderFor(MonolithFolderNode& root, const std::string& path)
{
    MonolithFolderNode* folder = &root;
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        std::u16string name = os::Utf8ToUtf16(path.substr(start, slash - start));
        MonolithFolderNode* next = nullptr;
        for (auto& sub : folder->subfolders)
            if (sub->name == name)
                next = sub.get();
        folder = next != nullptr ? next : folder->AddFolder(name);
    }
    return folder;
}

} // namespace

MonolithLibrary::MonolithLibrary(const std::string& folder)
{
    // The fixed seed gives the same bytes on every run. All files draw from this one generator, so
    // a new or resized member changes the bytes of those after it.
    std::mt19937 random(29);
    members_ = {
        {"Strings/Legato/a.wav", MonolithKindSample, "", true},
        {"Strings/Legato/b.aif", MonolithKindSample, "", false},
        {"Keys/Flügel.vqi", MonolithKindPatch, "", false},
        {"Keys/notes.txt", MonolithKindFile, "", false},
        {"loop.wav", MonolithKindSample, "", false},
        {"Kit.vqm", MonolithKindPatch, "", false},
        {"readme.txt", MonolithKindFile, "", false},
    };
    std::filesystem::create_directories(folder + "/src");
    int index = 0;
    for (Member& member : members_) {
        std::string extension = member.path.substr(member.path.rfind('.'));
        member.source = folder + "/src/" + std::to_string(index++) + extension;
        // The index has already moved on here: the first member is 0.wav with 100 + 977 * 1 = 1077
        // bytes, the seventh 6.txt with 6939. No two sources share a size.
        WriteBytes(member.source, RandomBytes(random, 100 + 977 * std::size_t(index)));
        if (member.overview)
            WriteBytes(std::filesystem::path(member.source).replace_extension(".vqo"), RandomBytes(random, 333));
        names_.push_back(member.path);
    }
}

bool MonolithLibrary::Write(const std::string& container, bool withPrefix) const
{
    MonolithWriter writer;
    // The folders in the order the records list them: subfolders first.
    FolderFor(writer.root, "Strings/Legato/");
    // No member lies in this folder, so it exists through this call alone. It is one of the four
    // folders that MemberCount adds as a constant.
    FolderFor(writer.root, "Strings/Empty/");
    FolderFor(writer.root, "Keys/");
    for (const Member& member : members_) {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so "loop.wav" is kept whole.
        std::string leaf = member.path.substr(member.path.rfind('/') + 1);
        MonolithFileNode* node =
            FolderFor(writer.root, member.path)->AddFile(member.kind, os::Utf8ToUtf16(leaf), NativePath(member.source));
        node->sampleFormat = member.path.ends_with(".wav") ? 1 : member.path.ends_with(".aif") ? 2 : 0;
        node->patchType = member.path.ends_with(".vqm") ? 2 : 1;
        node->displaySize = 1234;
    }
    unsigned char prefix[170];
    for (int i = 0; i < 170; ++i)
        prefix[i] = static_cast<unsigned char>(i);
    return writer.WriteContainer(NativePath(container), withPrefix ? prefix : nullptr, sizeof prefix);
}

std::string MonolithLibrary::SourceBytes(const std::string& path) const
{
    for (const Member& member : members_)
        if (member.path == path)
            return ReadBytes(member.source) +
                   (member.overview ? ReadBytes(std::filesystem::path(member.source).replace_extension(".vqo")) : "");
    // This text is shorter than any member's source, so a mistyped name fails a comparison of
    // contents instead of throwing.
    return "(no such member)";
}

std::string MonolithLibrary::SourcesJson() const
{
    std::string json = "{";
    for (const Member& member : members_) {
        // A size above 1 means that a member already follows the opening brace, so a comma is due.
        json += (json.size() > 1 ? ", \"" : "\"") + member.path + "\": [\"" + member.source + "\"";
        if (member.overview)
            json += ", \"" + std::filesystem::path(member.source).replace_extension(".vqo").string() + "\"";
        json += "]";
    }
    return json + "}";
}

// Every component before the last is a folder; isFolder decides only the last. "a/b" gives folder
// a and then b, and an empty text gives an empty path.
Path MemberPath(const std::string& text, bool isFolder)
{
    Path path;
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        std::size_t slash = text.find('/', start);
        bool last = slash == std::string::npos;
        std::u16string name = os::Utf8ToUtf16(text.substr(start, last ? std::string::npos : slash - start));
        path.Append(Path::ConstructFromFileName(name.c_str(), !last || isFolder));
        if (last)
            break;
        start = slash + 1;
    }
    return path;
}

// Backslashes and single quotes get a backslash in front, so it's becomes 'it\'s'. Other
// characters pass unchanged, so the text must hold no line breaks.
std::string PythonText(const std::string& text)
{
    std::string literal = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'')
            literal += '\\';
        literal += c;
    }
    return literal + "'";
}
