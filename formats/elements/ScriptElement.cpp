/*
 * Script slots are stored and read back through callbacks. For writing, the slot hands its version
 * and values to a ScriptLines, which turns them into lines, and WriteXml adds the closing tag. For
 * reading, the slot is prepared with BeginRead, given the pairs in order, and then checked for a
 * changed password.
 */
#include "formats/elements/ScriptElement.h"

#include "formats/xml/XmlAttributes.h"
#include "formats/xml/XmlLines.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/ScriptSlot.h"

#include <cstring>

namespace {

// Writes what the slot hands over as the lines of its element, every text
// escaped.
class ScriptLines final : public ScriptElementWriter {
public:
    ScriptLines(File& file, int32_t index, int level) : file_(file), index_(index), level_(level) {}

    // Opens the element, so it has to come before the values. The attribute's name is ignored; the
    // text is taken as the version.
    void WriteAttribute(const char*, const char* version) override
    {
        Stream::WriteIndentedLine(file_, level_, "<Script index=\"%d\" version=\"%s\">", index_, version);
    }
    void WriteValue(const char* key, const char* value) override
    {
        String escapedKey = EscapeXmlText(key);
        String escapedValue = EscapeXmlText(value);
        WriteXmlKeyword(file_, level_ + 1, escapedKey.Text(), escapedValue.Text());
    }

private:
    File& file_;
    int32_t index_;
    int level_;
};

} // namespace

void WriteXml(ScriptSlot& slot, File& file, int32_t index, int level, const std::vector<String>& variables)
{
    ScriptLines lines(file, index, level);
    // The slot decides which values are written and in what order.
    slot.WriteXml(lines, variables);
    Stream::WriteIndentedLine(file, level, "</Script>");
}

int32_t ReadXml(ScriptSlot& slot, const XmlAttributeList& list)
{
    // Copied before the reading starts, since the pairs may replace the password.
    String previous = slot.password;
    slot.BeginRead();
    int32_t taken = 0;
    const std::vector<XmlAttribute>& pairs = list.pairs;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (std::strcmp(pairs[i].name, "version") == 0) {
            // Of two versions in a row the second is read.
            if (i + 1 < pairs.size() && std::strcmp(pairs[i + 1].name, "version") == 0) {
                // The skipped version still counts: two in a row answer 2, though only the second
                // reaches ReadVersion.
                ++taken;
                continue;
            }
            slot.ReadVersion(pairs[i].value);
            ++taken;
        } else if (slot.ReadValue(pairs[i].name, pairs[i].value)) {
            ++taken;
        }
    }
    const char* password = slot.password.Text() != nullptr ? slot.password.Text() : "";
    const char* before = previous.Text() != nullptr ? previous.Text() : "";
    // Reading the same password again keeps the slot unlocked, and so does a password of one
    // character.
    if (std::strlen(password) >= 2 && std::strcmp(password, before) != 0)
        slot.unlocked = false;
    return taken;
}
