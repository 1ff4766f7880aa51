/*
 * Reads the kit's markup by scanning for keys and quotes, without building a tree. ReadKitElement
 * collects the attributes of one element, and KitLayerFile and FindUnclosedKitQuote build on it;
 * GetKitAttribute serves callers that step through the text from key to key.
 * ResolvePercivoKitSample turns a layer's reference into the path that rows and listings compare.
 */
#include "converter/readers/kits/KitText.h"

#include "converter/files/PathUtil.h"
#include "converter/files/StoredPathNotation.h"
#include "converter/text/TextUtil.h"


namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

} // namespace

KitEntry GetKitAttribute(std::u16string_view text, std::u16string_view key, std::size_t from)
{
    KitEntry entry;
    if (from >= text.size())
        return entry;
    entry.at = text.find(key, from);
    if (entry.at == KitNotFound)
        return entry;
    // The character after the key is the opening quote, whatever it is.
    const std::size_t begin = entry.at + key.size() + 1;
    const std::size_t close = begin < text.size() ? text.find(u'"', begin) : KitNotFound;
    if (close == KitNotFound) {
        // The position in at stays valid here, so a caller can still use the element; going on
        // from next ends its loop.
        entry.closed = false;
        entry.next = text.size();
        return entry;
    }
    // With the key file= and the text file="a.wav", begin is 6 and close is 11, so the value is
    // a.wav and next is 12.
    entry.value = std::u16string(text.substr(begin, close - begin));
    entry.next = close + 1;
    return entry;
}

const std::u16string* KitElement::Find(std::u16string_view name) const
{
    // The first of repeated attributes wins, and names must match in case. The pointer goes into
    // this element and must not outlive it.
    for (const auto& [key, value] : attributes)
        if (key == name)
            return &value;
    return nullptr;
}

double KitElement::Number(std::u16string_view name, double fallback) const
{
    const std::u16string* value = Find(name);
    // The fallback stands in only for a missing attribute; one that is present but empty goes to
    // ToFloat.
    return value != nullptr ? TextUtil::ToFloat(*value) : fallback;
}

KitElement ReadKitElement(std::u16string_view text, std::size_t begin)
{
    KitElement element;
    std::size_t i = begin + 1;
    while (i < text.size() && !IsBlank(text[i]) && text[i] != u'>' && text[i] != u'/')
        ++i;
    // Quoted values are jumped over whole, so a > or / inside one does not end the element.
    while (i < text.size() && text[i] != u'>') {
        if (IsBlank(text[i]) || text[i] == u'/') {
            ++i;
            continue;
        }
        const std::size_t nameBegin = i;
        while (i < text.size() && !IsBlank(text[i]) && text[i] != u'=' && text[i] != u'>' && text[i] != u'"')
            ++i;
        // Only a quote right after the = makes an attribute: in a = "b" the name, the = and the
        // quoted text are passed over one by one and nothing is recorded.
        if (i + 1 < text.size() && text[i] == u'=' && text[i + 1] == u'"') {
            const std::size_t close = text.find(u'"', i + 2);
            if (close == KitNotFound) {
                element.closed = false;
                return element;
            }
            element.attributes.emplace_back(std::u16string(text.substr(nameBegin, i - nameBegin)),
                                            std::u16string(text.substr(i + 2, close - i - 2)));
            i = close + 1;
        } else if (i < text.size() && text[i] == u'"') {
            // A stray quoted text without a name: skipped whole.
            const std::size_t close = text.find(u'"', i + 1);
            if (close == KitNotFound) {
                element.closed = false;
                return element;
            }
            i = close + 1;
        } else if (i == nameBegin || (i < text.size() && text[i] == u'=')) {
            // Steps over an = without a quote behind it; otherwise the loop would stay on this
            // character for ever.
            ++i;
        }
    }
    return element;
}

std::u16string KitLayerFile(std::u16string_view text, std::size_t begin)
{
    const KitElement layer = ReadKitElement(text, begin);
    const std::u16string* file = layer.Find(u"file");
    return file != nullptr ? *file : std::u16string();
}

std::size_t FindUnclosedKitQuote(std::u16string_view text)
{
    // All cells are checked before the layers, so the position returned need not be the earliest
    // in the text.
    for (std::u16string_view key : {KitCellKey, KitLayerKey})
        for (std::size_t at = text.find(key); at != KitNotFound; at = text.find(key, at + 1))
            if (!ReadKitElement(text, at).closed)
                return at;
    return KitNotFound;
}

std::u16string ResolvePercivoKitSample(std::u16string_view reference, std::u16string_view kitPath)
{
    if (reference.empty())
        return {};
    const bool drive = reference.size() > 1 && reference[1] == u':';
    // A bare name belongs to the folder named after the kit: kick.wav in C:\Kits\Rock.kit becomes
    // C:\Kits\Rock samples\kick.wav.
    if (reference.find(u'\\') == KitNotFound && !drive)
        return PathUtil::RemoveExtension(kitPath) + u" samples\\" + std::u16string(reference);
    // Anything that does not begin with a drive, colon and backslash is taken from the kit's
    // folder, C:kick.wav included. The empty test above keeps substr(1, 2) from throwing.
    if (reference.starts_with(u"..\\") || reference.substr(1, 2) != u":\\")
        return PathUtil::ResolveRelativePath(PathUtil::GetFolder(kitPath), reference);
    return std::u16string(reference);
}
