#pragma once
// The settings of one root in memory: a tree of keys, each holding typed
// values and subkeys. Key and value names compare case-insensitively
// (Windows-1252 letters) and keep the case they were first written with.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

enum class ValueType : uint8_t {
    Dword,
    String,
};

// A value as the registry holds it: its type and its bytes. A dword is four
// little-endian bytes; a string is its text followed by one zero byte.
struct Value {
    static Value Dword(uint32_t number);
    static Value String(std::string_view text);

    bool operator==(const Value&) const = default;

    ValueType type = ValueType::Dword;
    std::string data;
};

// The case-folded form under which a name is looked up.
std::string FoldCase(std::string_view name);

// A key path below a root holds at most this many characters, separators
// included, as a registry key name does; so keys nest at most 128 deep and
// the file, which lists every key by its path, stays linear in its keys.
constexpr size_t MaxKeyPathLength = 255;

// Splits a key path "a\b\c" into its key names. An empty path names the key
// itself; an empty name between separators, or a path longer than
// maxLength, makes the path invalid (false).
bool SplitKeyPath(std::string_view path, std::vector<std::string>& names, size_t maxLength = MaxKeyPathLength);
// The length of the path the names make, separators included.
size_t KeyPathLength(const std::vector<std::string>& names);

class KeyNode {
public:
    struct NamedValue {
        std::string name;
        Value value;
    };
    // Both maps are ordered by folded name.
    using ValueMap = std::map<std::string, NamedValue>;
    using SubkeyMap = std::map<std::string, std::unique_ptr<KeyNode>>;

    explicit KeyNode(std::string name = {}) : name_(std::move(name)) {}
    KeyNode(KeyNode&&) = default;
    KeyNode& operator=(KeyNode&&) = default;
    // Takes the subtree apart level by level, never recursing once per
    // level, however deep it is.
    ~KeyNode();

    const std::string& Name() const { return name_; }
    const ValueMap& Values() const { return values_; }
    const SubkeyMap& Subkeys() const { return subkeys_; }

    const Value* FindValue(std::string_view name) const;
    // An existing value keeps the case of its name.
    void SetValue(std::string_view name, Value value);
    // Answers false when there is no such value.
    bool DeleteValue(std::string_view name);

    // The key at a path of names below this one; null when absent.
    const KeyNode* Find(const std::vector<std::string>& path) const;
    KeyNode* Find(const std::vector<std::string>& path);
    // Finds or creates every key along the path.
    KeyNode& Create(const std::vector<std::string>& path);
    // Removes the key at the path with all it holds; false when absent. The
    // empty path (this key itself) is not removed.
    bool DeleteTree(const std::vector<std::string>& path);

private:
    std::string name_;
    ValueMap values_;
    SubkeyMap subkeys_;
};

} // namespace registry
