/*
 * Keeps registry-style keys and values in maps indexed by folded name, while the node or entry
 * itself stores the spelling first given. SplitKeyPath turns a path into names; Find, Create and
 * DeleteTree then descend one map per name, folding it on the way, and of these only Create adds
 * nodes. Values carry their bytes in the registry's layout, built by Value::Dword and
 * Value::String. A node owns its subkeys, so a pointer to a key is good only until that key or one
 * above it is removed.
 */
#include "platform/registry/KeyTree.h"

namespace registry {

namespace {

// Lower case of a Windows-1252 character: ASCII letters, the accented
// capitals 0xC0..0xDE (except the multiplication sign) and the four
// capitals of the 0x80..0x9F block.
unsigned char FoldCharacter(unsigned char c)
{
    // Capital and small letters lie 0x20 apart here, so 0xC9 becomes 0xE9. Without the exception
    // for 0xD7 the multiplication sign would fold to 0xF7, the division sign, and two different
    // names would meet.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    switch (c) {
    // These three have their small forms only 0x10 further on: 0x8A becomes 0x9A.
    case 0x8A: // S caron
    case 0x8C: // OE ligature
    case 0x8E: // Z caron
        return static_cast<unsigned char>(c + 0x10);
    case 0x9F: // Y diaeresis
        return 0xFF;
    default:
        return c;
    }
}

} // namespace

Value Value::Dword(uint32_t number)
{
    Value value;
    value.type = ValueType::Dword;
    // Shifting puts the lowest byte first whatever the byte order of the machine: 42 gives 2A 00
    // 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        value.data.push_back(static_cast<char>((number >> shift) & 0xFF));
    return value;
}

Value Value::String(std::string_view text)
{
    Value value;
    value.type = ValueType::String;
    value.data.assign(text);
    // The zero byte counts as data, so an empty text is stored as one byte and "ab" as three.
    value.data.push_back('\0');
    return value;
}

std::string FoldCase(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = static_cast<char>(FoldCharacter(static_cast<unsigned char>(c)));
    return folded;
}

bool SplitKeyPath(std::string_view path, std::vector<std::string>& names, size_t maxLength)
{
    names.clear();
    if (path.size() > maxLength)
        return false;
    if (path.empty())
        return true;
    // For "a\b" the first pass takes "a" and leaves "b", which has no separator and ends the loop.
    // A trailing separator leaves an empty rest, which the next pass refuses. After a false answer
    // names may hold the part already split.
    for (;;) {
        size_t separator = path.find('\\');
        std::string_view name = path.substr(0, separator);
        if (name.empty())
            return false;
        names.emplace_back(name);
        if (separator == std::string_view::npos)
            return true;
        path.remove_prefix(separator + 1);
    }
}

size_t KeyPathLength(const std::vector<std::string>& names)
{
    // One separator goes between two names: "ab" and "c" give 1 + 2 + 1 = 4, the length of "ab\c".
    size_t length = names.empty() ? 0 : names.size() - 1;
    for (const std::string& name : names)
        length += name.size();
    return length;
}

KeyNode::~KeyNode()
{
    std::vector<std::unique_ptr<KeyNode>> pending;
    for (auto& [folded, subkey] : subkeys_)
        pending.push_back(std::move(subkey));
    subkeys_.clear();
    while (!pending.empty()) {
        std::unique_ptr<KeyNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& [folded, subkey] : node->subkeys_)
            pending.push_back(std::move(subkey));
        // Moving the children out left null pointers in this map. Were they not cleared, the
        // node's own destructor would queue them and then reach through a null pointer.
        node->subkeys_.clear();
    }
}

const Value* KeyNode::FindValue(std::string_view name) const
{
    auto found = values_.find(FoldCase(name));
    return found == values_.end() ? nullptr : &found->second.value;
}

void KeyNode::SetValue(std::string_view name, Value value)
{
    // An existing entry is left as it is, so only a new one takes the spelling given here.
    auto [entry, added] = values_.try_emplace(FoldCase(name));
    if (added)
        entry->second.name.assign(name);
    entry->second.value = std::move(value);
}

bool KeyNode::DeleteValue(std::string_view name) { return values_.erase(FoldCase(name)) != 0; }

const KeyNode* KeyNode::Find(const std::vector<std::string>& path) const
{
    const KeyNode* key = this;
    for (const std::string& name : path) {
        auto found = key->subkeys_.find(FoldCase(name));
        if (found == key->subkeys_.end())
            return nullptr;
        key = found->second.get();
    }
    return key;
}

KeyNode* KeyNode::Find(const std::vector<std::string>& path)
{
    return const_cast<KeyNode*>(static_cast<const KeyNode*>(this)->Find(path));
}

KeyNode& KeyNode::Create(const std::vector<std::string>& path)
{
    KeyNode* key = this;
    for (const std::string& name : path) {
        // Indexing adds a null pointer for an unknown name, which is filled at once, so no null
        // subkey stays in the map.
        std::unique_ptr<KeyNode>& subkey = key->subkeys_[FoldCase(name)];
        if (!subkey)
            subkey = std::make_unique<KeyNode>(name);
        key = subkey.get();
    }
    return *key;
}

bool KeyNode::DeleteTree(const std::vector<std::string>& path)
{
    if (path.empty())
        return false;
    KeyNode* parent = Find(std::vector<std::string>(path.begin(), path.end() - 1));
    // Erasing the owning pointer runs the destructor, which frees everything below the key.
    return parent && parent->subkeys_.erase(FoldCase(path.back())) != 0;
}

} // namespace registry
