// Persistent values: the "name value" entries a Script gives for its
// persistent variables, which the slot keeps across recompilations and the
// patch stores, and their application to a freshly compiled Script. An
// integer array drops the run of cells equal to its last one, and applying
// fills them again from the last value given.

#include "script/Script.h"
#include "script/ScriptBuiltinNames.h"
#include "script/ScriptVariableStorage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Text() can be null, and the callers pass the result straight to strchr, strlen or std::string,
// which need a real text.
const char* TextOf(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// The C library's decimal conversion: optional sign and digits, stopping at
// anything else; no digits give 0. Out-of-range values wrap as the 32-bit
// store of the conversion's result would.
int32_t Decimal(const char* text) { return int32_t(uint32_t(std::strtoll(text, nullptr, 10))); }

// The value part cut at blanks.
std::vector<std::string> Tokens(const char* text)
{
    std::vector<std::string> tokens;
    std::string current;
    bool any = false;
    for (const char* p = text;; ++p) {
        // The closing zero counts as a blank, so the last token is stored before the loop ends.
        // Runs of blanks give no empty tokens: "1  2 " becomes "1" and "2".
        if (*p == ' ' || *p == '\0') {
            if (any)
                tokens.push_back(current);
            current.clear();
            any = false;
            if (*p == '\0')
                break;
        } else {
            current += *p;
            any = true;
        }
    }
    return tokens;
}

} // namespace

// Builds one entry for each variable marked by MakePersistent, in table order. Kinds without a
// stored form, and controls whose record is not found, give none.
void Script::GetPersistentVariables(std::vector<String>& list) const
{
    // Patch writers call this on their own threads, so the entries are built
    // without the shared formatting buffer.
    list.clear();
    auto append = [](std::string& entry, int32_t value) {
        // The longest number, " -2147483648", takes 12 characters and the closing zero, so it
        // fits.
        char number[16];
        std::snprintf(number, sizeof number, " %d", value);
        entry += number;
    };
    for (const auto& variable : variables) {
        if (!variable->persistent)
            continue;
        std::string entry = TextOf(variable->name);
        bool any = true;
        switch (variable->kind) {
        case ScriptVariable::Integer: append(entry, static_cast<const IntegerVariable&>(*variable).value); break;
        case ScriptVariable::StringVariable:
            entry += ' ';
            entry += static_cast<const StringVariable&>(*variable).text.Text();
            break;
        case ScriptVariable::IntegerArray: {
            const std::vector<int32_t>& cells = static_cast<const IntegerArrayVariable&>(*variable).cells;
            // Cells are dropped from the end while the one before equals the last: 1 2 3 3 3 takes
            // the count from 5 to 3 and is stored as "1 2 3". One cell of a non-empty array stays,
            // so four zeros are stored as "0".
            std::size_t last = cells.size();
            while (last > 1 && cells[last - 2] == cells.back())
                --last;
            for (std::size_t k = 0; k < last; ++k)
                append(entry, cells[k]);
            break;
        }
        case ScriptVariable::Button:
        case ScriptVariable::Menu:
        case ScriptVariable::Knob:
        case ScriptVariable::ValueEdit: {
            const ScriptControl* control = FindControl(ControlTableOf(variable->kind),
                                                       static_cast<const IntegerVariable&>(*variable).value);
            if (control != nullptr)
                append(entry, control->value);
            any = control != nullptr;
            break;
        }
        case ScriptVariable::Table: {
            const ScriptControl* table =
                FindControl(ScriptControlTable, static_cast<const IntegerVariable&>(*variable).value);
            // Bounded by the table's own size and by the capacity of tableValues. Unlike an
            // integer array, equal values at the end are written out in full.
            for (int32_t k = 0; table != nullptr && k < table->tableSize && k < ScriptControl::TableCapacity; ++k)
                append(entry, table->tableValues[k]);
            any = table != nullptr;
            break;
        }
        default: any = false; break;
        }
        if (any && !entry.empty())
            list.emplace_back(entry.c_str());
    }
}

// Stores the value of one "name value" entry in the variable of that name. A name that is not
// declared, or a kind without a stored form, is passed over without a message.
void Script::ApplyPersistentText(const char* entry)
{
    if (entry == nullptr)
        return;
    const char* blank = std::strchr(entry, ' ');
    // The first blank splits the entry, so a string value keeps its own blanks: "@t a b" gives the
    // name @t and the text "a b". Without a blank the value is empty, which an integer or a
    // control takes as 0.
    const std::string name = blank != nullptr ? std::string(entry, std::size_t(blank - entry)) : std::string(entry);
    const char* value = blank != nullptr ? blank + 1 : "";
    // Looked up as a compilation looks names up, without the refusal of a
    // polyphonic variable, which has no stored form anyway.
    if (LookupBuiltinName(name.c_str()) >= BuiltinConstantCount)
        return;
    int32_t id = FindVariable(name.c_str());
    if (id < 0)
        return;
    ScriptVariable* variable = GetVariable(id - FirstVariableId);
    if (variable == nullptr)
        return;
    // The persistent flag is not tested here; name and kind decide. The casts below rely on the
    // kind matching the type that AddVariable created.
    switch (variable->kind) {
    case ScriptVariable::Integer: static_cast<IntegerVariable*>(variable)->value = Decimal(value); break;
    case ScriptVariable::StringVariable: static_cast<StringVariable*>(variable)->text.Assign(value); break;
    case ScriptVariable::IntegerArray: {
        std::vector<int32_t>& cells = static_cast<IntegerArrayVariable*>(variable)->cells;
        const std::vector<std::string> tokens = Tokens(value);
        // Cells past the last token repeat it, which undoes the trimming in
        // GetPersistentVariables: "1 2 3" over five cells gives 1 2 3 3 3. No token clears the
        // array, and tokens beyond its size go unused.
        for (std::size_t k = 0; k < cells.size(); ++k)
            cells[k] = tokens.empty() ? 0 : Decimal(tokens[std::min(k, tokens.size() - 1)].c_str());
        break;
    }
    case ScriptVariable::Button:
    case ScriptVariable::Menu:
    case ScriptVariable::Knob:
    case ScriptVariable::ValueEdit:
        if (ScriptControl* control =
                GetControl(ControlTableOf(variable->kind), static_cast<IntegerVariable*>(variable)->value))
            control->value = Decimal(value);
        break;
    case ScriptVariable::Table: {
        ScriptControl* table = GetControl(ScriptControlTable, static_cast<IntegerVariable*>(variable)->value);
        if (table == nullptr)
            break;
        const std::vector<std::string> tokens = Tokens(value);
        // Table cells beyond the stored tokens keep what they hold, whereas an integer array is
        // filled to its end.
        for (std::size_t k = 0; k < tokens.size() && int32_t(k) < table->tableSize &&
                                int32_t(k) < ScriptControl::TableCapacity;
             ++k)
            table->tableValues[k] = Decimal(tokens[k].c_str());
        break;
    }
    default: break;
    }
}

void Script::ReadPersistentVariable(const char* name)
{
    if (currentCallbackKind != ScriptCallbackInit) {
        ReportError("read_persistent_var() is not allowed in this callback type!");
        return;
    }
    int32_t id = LookupVariable(name);
    if (id < FirstVariableId) {
        String message;
        message.Format("variable \"%s\" was not declared", name);
        ReportError(message.Text());
        return;
    }
    const std::size_t length = std::strlen(name);
    for (auto entry = pendingPersistentValues.begin(); entry != pendingPersistentValues.end(); ++entry) {
        const char* text = TextOf(*entry);
        const char* blank = std::strchr(text, ' ');
        const std::size_t nameLength = blank != nullptr ? std::size_t(blank - text) : std::strlen(text);
        // Lengths are compared first, so that $vol does not take the entry of $volume and memcmp
        // stays within both texts. The match is exact, letter case included.
        if (nameLength == length && std::memcmp(text, name, length) == 0) {
            // The entry leaves the pending list before it is applied, so
            // ApplyPendingPersistentValues does not apply it again over what the script has stored
            // since. The erase invalidates the iterator, hence the return.
            String taken = std::move(*entry);
            pendingPersistentValues.erase(entry);
            ApplyPersistentText(TextOf(taken));
            return;
        }
    }
}

void Script::ApplyPendingPersistentValues()
{
    // Entries are applied in list order, so the later of two for the same name wins.
    for (const String& entry : pendingPersistentValues)
        ApplyPersistentText(TextOf(entry));
    pendingPersistentValues.clear();
}

void Script::SetPolyphonicSlot(int32_t from, int32_t to)
{
    // A negative source slot is valid and selects each variable's initial value, while the
    // destination must lie in 0 to SlotCount - 1, that is up to 8191.
    if (from == to || to < 0 || to >= PolyphonicVariable::SlotCount || from >= PolyphonicVariable::SlotCount)
        return;
    for (const auto& variable : variables) {
        if (variable->kind != ScriptVariable::Polyphonic)
            continue;
        auto& polyphonic = static_cast<PolyphonicVariable&>(*variable);
        polyphonic.slots[to] = from < 0 ? polyphonic.initialValue : polyphonic.slots[from];
    }
}
