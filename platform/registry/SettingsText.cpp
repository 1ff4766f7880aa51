/*
 * Turns a key tree into lines of text and back. FormatSettings writes the root's values first, as
 * they have no key line, and AppendKeys then writes each key's line followed by its values.
 * ParseSettings reads the lines in order and remembers the key last opened: OpenKeyLine changes
 * it, ReadValueLine fills it. AppendEscaped and Unescape are inverses, which lets the reader split
 * lines at the syntax characters before it decodes anything.
 */
#include "platform/registry/SettingsText.h"

#include <optional>
#include <utility>
#include <vector>

namespace registry {

namespace {

constexpr std::string_view DwordTag = "dword:";
constexpr std::string_view StringTag = "sz:";
constexpr char HexDigits[] = "0123456789ABCDEF";

// Names may not show the separator of key paths nor the characters that
// open a key line or end a name; texts run to the end of their line.
bool NeedsEscape(unsigned char c, bool isName)
{
    // The percent sign must be escaped too, or a text "%41" would come back as "A".
    if (c < 0x20 || c >= 0x7F || c == '%')
        return true;
    // Texts may keep these characters because the reader splits a value line at its first equals
    // sign only.
    return isName && (c == '\\' || c == '[' || c == ']' || c == '=');
}

void AppendEscaped(std::string& out, std::string_view text, bool isName)
{
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte, isName)) {
            out += '%';
            // High digit first: byte 0xE9 becomes "%E9".
            out += HexDigits[byte >> 4];
            out += HexDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the percent sign: in "%4" the test is 0 + 2 >= 2, and the
        // whole text is refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%3D" gives 3 << 4 | 13 = 61, the equals sign. The step of 2 below and the loop's own
        // step pass all three characters.
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return out;
}

uint32_t DwordOf(const std::string& data)
{
    uint32_t number = 0;
    // Missing bytes count as zero and bytes after the fourth are ignored, so the line has eight
    // digits whatever the data's length.
    for (size_t i = 0; i < data.size() && i < 4; ++i)
        number |= uint32_t(static_cast<unsigned char>(data[i])) << (8 * i);
    return number;
}

void AppendValues(std::string& out, const KeyNode& key)
{
    for (const auto& [folded, entry] : key.Values()) {
        AppendEscaped(out, entry.name, true);
        out += '=';
        if (entry.value.type == ValueType::Dword) {
            out += DwordTag;
            uint32_t number = DwordOf(entry.value.data);
            // Runs from the highest four bits down, so 42 is written as 0000002A.
            for (int shift = 28; shift >= 0; shift -= 4)
                out += HexDigits[(number >> shift) & 0xF];
        } else {
            out += StringTag;
            std::string_view text = entry.value.data;
            // Leaves out the closing zero byte, which Value::String adds again on reading. Empty
            // data has none to drop and gives an empty text.
            AppendEscaped(out, text.substr(0, text.empty() ? 0 : text.size() - 1), false);
        }
        out += '\n';
    }
}

// Every key below the root in depth-first order, each followed by its
// subkeys in name order, walked with a stack of its own.
void AppendKeys(std::string& out, const KeyNode& root)
{
    // The paths on the stack are already escaped, with plain separators between the names.
    std::vector<std::pair<const KeyNode*, std::string>> pending;
    auto pushSubkeys = [&pending](const KeyNode& key, const std::string& path) {
        const KeyNode::SubkeyMap& subkeys = key.Subkeys();
        // Pushed in reverse because the stack gives back the last one first: for subkeys a and b,
        // b goes in first and a is written first.
        for (auto entry = subkeys.rbegin(); entry != subkeys.rend(); ++entry) {
            std::string subpath = path;
            if (!subpath.empty())
                subpath += '\\';
            AppendEscaped(subpath, entry->second->Name(), true);
            pending.emplace_back(entry->second.get(), std::move(subpath));
        }
    };
    pushSubkeys(root, {});
    while (!pending.empty()) {
        // The entry is moved out before the pop destroys it; the pushes below may also move the
        // stack's storage.
        auto [key, path] = std::move(pending.back());
        pending.pop_back();
        out += '[';
        out += path;
        out += "]\n";
        AppendValues(out, *key);
        pushSubkeys(*key, path);
    }
}

// Escaped names take up to three characters for each of theirs.
constexpr size_t EscapedFactor = 3;

KeyNode* OpenKeyLine(KeyNode& root, std::string_view line)
{
    if (line.size() < 2 || line.back() != ']')
        return nullptr;
    // The caller has seen the opening bracket. "[]" leaves an empty path, which names the root, so
    // the values after it go there.
    std::string_view path = line.substr(1, line.size() - 2);
    std::vector<std::string> names;
    // Splitting comes before unescaping, so that an escaped separator, %5C, stays part of its
    // name. The limit here is 3 x 255 = 765 characters, as the names are still escaped.
    if (!SplitKeyPath(path, names, EscapedFactor * MaxKeyPathLength))
        return nullptr;
    for (std::string& name : names) {
        std::optional<std::string> unescaped = Unescape(name);
        if (!unescaped)
            return nullptr;
        name = std::move(*unescaped);
    }
    // The real limit applies to the decoded names and is checked before Create, so a refused line
    // adds no keys.
    if (KeyPathLength(names) > MaxKeyPathLength)
        return nullptr;
    // A key listed twice opens the same node again, and the values of both places are merged.
    return &root.Create(names);
}

void ReadValueLine(KeyNode& key, std::string_view line)
{
    // Names hide their own equals signs, so the first one ends the name: "a=sz:b=c" is the name
    // "a" with the text "b=c".
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    std::optional<std::string> name = Unescape(line.substr(0, equals));
    std::string_view data = line.substr(equals + 1);
    if (!name)
        return;
    if (data.starts_with(DwordTag)) {
        data.remove_prefix(DwordTag.size());
        // Exactly eight digits fill the 32 bits, so the shifts below cannot push a digit out.
        if (data.size() != 8)
            return;
        uint32_t number = 0;
        for (char c : data) {
            int digit = HexValue(c);
            if (digit < 0)
                return;
            number = number << 4 | uint32_t(digit);
        }
        // When a name comes twice, the later line wins.
        key.SetValue(*name, Value::Dword(number));
    } else if (data.starts_with(StringTag)) {
        std::optional<std::string> text = Unescape(data.substr(StringTag.size()));
        if (text)
            key.SetValue(*name, Value::String(*text));
    }
}

} // namespace

std::string FormatSettings(const KeyNode& root)
{
    std::string out;
    AppendValues(out, root);
    AppendKeys(out, root);
    return out;
}

KeyNode ParseSettings(std::string_view text)
{
    KeyNode root;
    // Null after a key line that could not be read, which makes the loop pass over value lines
    // until a key line can be read again.
    KeyNode* key = &root;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line end is taken as well.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Accepts files with CR LF line ends. No data is lost, since a carriage return inside a
        // name or text is written as %0D.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.front() == '[')
            key = OpenKeyLine(root, line);
        else if (key)
            ReadValueLine(*key, line);
    }
    return root;
}

} // namespace registry
