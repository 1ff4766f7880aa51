/*
 * Carries a script slot's settings to and from keyed text values. On loading, BeginRead comes
 * before the first ReadValue, which appends persistent variables and would otherwise add them to
 * those of an earlier load. WriteXml emits the keys that ReadValue understands.
 */
#include "gp/src/Files/ScriptSlot.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char PersistentPrefix[] = "persistent_var_";
constexpr std::size_t PersistentPrefixLength = sizeof PersistentPrefix - 1;

const char* YesNo(bool flag) { return flag ? "yes" : "no"; }

const char* TextOf(const String& text) { return text.Text() ? text.Text() : ""; }

} // namespace

// The persistent variables are left as they are; BeginRead clears those.
void ScriptSlot::Reset()
{
    sourceText = String();
    password = String();
    description = String();
    touchedButNotApplied = false;
    bypass = false;
    sourceEditorOpen = false;
    unlocked = false;
    restart = true;
    version = CurrentVersion;
}

void ScriptSlot::BeginRead()
{
    persistentVariables.clear();
    // WriteXml leaves out an empty password, so a missing one has to read as none.
    password = String();
    restart = true;
}

void ScriptSlot::ReadVersion(const char* text)
{
    unsigned short major = 0, minor = 0;
    // Both parts are hexadecimal: "4.10" gives 4 * 256 + 16 = 0x410. Text that does not parse, or
    // gives zero, keeps the version already set.
    if (text && std::sscanf(text, "%hx.%hx", &major, &minor) == 2) {
        auto read = uint16_t(major * 256 + minor);
        if (read != 0)
            version = read;
    }
}

bool ScriptSlot::ReadValue(const char* key, const char* value)
{
    if (!key)
        return false;
    if (!value)
        value = "";
    // Only the exact text "yes" sets a flag; anything else, a null value included, clears it.
    bool yes = std::strcmp(value, "yes") == 0;
    if (std::strcmp(key, "sourceText") == 0)
        sourceText = String(value);
    else if (std::strcmp(key, "password") == 0)
        password = String(value);
    else if (std::strcmp(key, "description") == 0)
        description = String(value);
    else if (std::strcmp(key, "touchedButNotApplied") == 0)
        touchedButNotApplied = yes;
    else if (std::strcmp(key, "bypass") == 0)
        bypass = yes;
    else if (std::strcmp(key, "sourceEditorOpen") == 0)
        sourceEditorOpen = yes;
    else if (std::strncmp(key, PersistentPrefix, PersistentPrefixLength) == 0) {
        // Name and value are joined by a blank: key "persistent_var_x" with value "5" is kept as
        // "x 5".
        String entry(key + PersistentPrefixLength);
        entry.AppendText(" ");
        entry.AppendText(value);
        persistentVariables.push_back(std::move(entry));
    } else
        return false;
    return true;
}

void ScriptSlot::WriteXml(ScriptElementWriter& writer, const std::vector<String>& compiledVariables)
{
    char versionText[16];
    // The current version is written, whatever version was read.
    std::snprintf(versionText, sizeof versionText, "%x.%x", CurrentVersion >> 8, CurrentVersion & 0xFF);
    writer.WriteAttribute("version", versionText);
    bool hasPassword = password.Length() != 0;
    // This changes the slot itself, not just the output: saving with a password marks the source
    // editor closed.
    if (hasPassword)
        sourceEditorOpen = false;
    writer.WriteValue("sourceText", TextOf(sourceText));
    writer.WriteValue("sourceEditorOpen", YesNo(sourceEditorOpen));
    writer.WriteValue("touchedButNotApplied", YesNo(touchedButNotApplied));
    writer.WriteValue("bypass", YesNo(bypass));
    if (hasPassword)
        writer.WriteValue("password", TextOf(password));
    if (description.Length() != 0)
        writer.WriteValue("description", TextOf(description));
    // The variables come from the caller, not from persistentVariables. Each is split at its first
    // blank, so "x 5 6" becomes key "persistent_var_x" with value "5 6"; without a blank the value
    // is empty.
    for (const String& variable : compiledVariables) {
        const char* text = TextOf(variable);
        const char* blank = std::strchr(text, ' ');
        String key(PersistentPrefix);
        String name(text);
        if (blank)
            name.Truncate(std::size_t(blank - text));
        key.AppendString(name);
        writer.WriteValue(TextOf(key), blank ? blank + 1 : "");
    }
}
