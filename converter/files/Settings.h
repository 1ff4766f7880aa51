#pragma once
// The converter's settings: the plain-text "vconvert.ini" beside the host
// program and the module's registry key (read only; the converter never
// writes settings).

#include "converter/text/TextUtil.h"

#include <string>
#include <string_view>

// What a look-up answers for a key that is not there; callers compare.
constexpr std::u16string_view IniSentinel = u"QJT##NOTTHERE##QJT";

// Key/value pairs in two parallel lists; entry i of one belongs to entry i
// of the other.
class CCollection {
public:
    CCollection() = default;
    virtual ~CCollection() = default;

    void Add(std::u16string_view key, std::u16string_view value);
    // The value of the first entry whose key equals key exactly, or the
    // sentinel.
    std::u16string Lookup(std::u16string_view key) const;

    const TextList& Keys() const { return keys_; }
    const TextList& Values() const { return values_; }

private:
    TextList keys_;
    TextList values_;
};

// Reads ini text into a collection: lines end at LF, CR LF or CR; a trimmed
// line that holds "=" and does not start with ";", "//", "'" or "\" gives
// the lower-cased trimmed text before the first "=" as key and the trimmed
// text up to a second "=" as value, without the double quotes that enclose
// it whole. A repeated key is stored again; look-ups find the first.
void ParseIniText(std::u16string_view text, CCollection& collection);
// The setting of a key in any case from "vconvert.ini" in the host
// program's folder, read once per process; the sentinel when absent.
std::u16string GetIniSetting(std::u16string_view key);

// A text value of the current user's registry key "SOFTWARE\<company>\<product>";
// the default when the key or the value is missing, the type asked for is
// not the string type (1) or the value is not a text. A key that exists but
// cannot be read is logged.
std::u16string ReadRegistrySetting(std::u16string_view company, std::u16string_view product,
                                   std::u16string_view valueName, std::u16string_view defaultValue, int type);
