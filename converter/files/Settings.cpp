/*
 * Reads settings from two places, an ini file in the host program's folder and the registry store,
 * and answers with text in both cases. The ini file is parsed once into a CCollection that later
 * lookups share, with keys lower-cased on both sides so that they match in any case. A setting
 * that is not found is no failure: the ini side answers IniSentinel and the registry side the
 * caller's default.
 */
#include "converter/files/Settings.h"

#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"

#include "platform/os/Windows1252.h"
#include "platform/registry/Key.h"

#include <cerrno>

namespace {

// The company whose registry key the settings store's user root stands for.
constexpr std::u16string_view StoreCompany = u"orvale";
constexpr int StringType = 1;

bool IsComment(std::u16string_view line)
{
    return line.starts_with(u";") || line.starts_with(u"//") || line.starts_with(u"'") || line.starts_with(u"\\");
}

std::u16string Unquoted(const std::u16string& value)
{
    // The size test keeps a lone quotation mark from counting as both the opening and the closing
    // one.
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

void CCollection::Add(std::u16string_view key, std::u16string_view value)
{
    // The two lists are parallel: a key and its value share an index, so both must always grow
    // together.
    keys_.emplace_back(key);
    values_.emplace_back(value);
}

std::u16string CCollection::Lookup(std::u16string_view key) const
{
    // The first match wins, so of a key given twice in the file the earlier line counts.
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key)
            return values_[i];
    return std::u16string(IniSentinel);
}

void ParseIniText(std::u16string_view text, CCollection& collection)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos)
            end = text.size();
        const std::u16string line = TextUtil::Trim(text.substr(start, end - start));
        // At the end of the text this sets start one past its size, which ends the loop.
        start = end + (text.substr(end).starts_with(u"\r\n") ? 2 : 1);
        // Section lines such as "[Main]" hold no "=" and are dropped, so keys of all sections
        // share one list.
        if (line.find(u'=') == std::u16string::npos || IsComment(line))
            continue;
        TextList pieces;
        // Pieces after the second are ignored. The line Path="C:\x" is stored as key "path" with
        // the value C:\x.
        TextUtil::SplitAndTrim(line, u"=", pieces);
        collection.Add(TextUtil::ToLower(pieces[0]), Unquoted(pieces[1]));
    }
}

std::u16string GetIniSetting(std::u16string_view key)
{
    // Loaded at the first call and kept for the life of the process, so later edits of the file
    // are not seen. The language lets only one thread run the initializer while others wait.
    static const CCollection store = [] {
        CCollection loaded;
        ParseIniText(FileUtil::ReadTextFile(GetModuleFolder() + u"vconvert.ini"), loaded);
        return loaded;
    }();
    return store.Lookup(TextUtil::ToLower(key));
}

std::u16string ReadRegistrySetting(std::u16string_view company, std::u16string_view product,
                                   std::u16string_view valueName, std::u16string_view defaultValue, int type)
{
    // The settings store's user root is the company's key; other companies
    // have no key here.
    if (TextUtil::ToLower(TextUtil::Trim(company)) != StoreCompany)
        return std::u16string(defaultValue);
    int error = 0;
    auto key = registry::Key::OpenForReading(registry::Root::User,
                                             os::Utf16ToWindows1252(TextUtil::Trim(product)), error);
    if (!key) {
        // A key that does not exist is an ordinary case and is not logged; any other error is,
        // though the caller gets the default either way.
        if (error != ENOENT)
            WriteLogLine(u"Could not open registry section; " + std::u16string(company) + u"; " +
                         std::u16string(product) + u"; " + std::u16string(valueName) +
                         u"; Error: " + TextUtil::IntToString(error));
        return std::u16string(defaultValue);
    }
    std::optional<registry::Value> value = key->GetValue(os::Utf16ToWindows1252(valueName));
    // A value stored under another type counts as missing, and so does any request for a type
    // other than StringType.
    if (!value || type != StringType || value->type != registry::ValueType::String)
        return std::u16string(defaultValue);
    return NarrowToWide(value->data);
}
