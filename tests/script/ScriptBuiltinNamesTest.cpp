// The predefined names against their table (tests/script/BuiltinNames.txt):
// each name finds its id and nothing else does; each constant has its value
// and folds into it when compiled; each run-time variable has its cell count
// and may be read only where its rule lets it.

#include "script/ScriptBuiltinNames.h"
#include "tests/script/ScriptCompileSupport.h"
#include "tests/script/ScriptExpressionSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One row of the table. For a constant, value is its number; for a run-time variable it is the
// cell count, or "-" or "runtime" where a fresh script has no cells. Rule names the callbacks that
// may read the variable and selects the branch in Allows and the message in RefusalOf.
struct Entry {
    int32_t id;
    std::string name;
    std::string type;
    std::string value;
    std::string rule;
};

// Rows come back in file order, which the tests rely on as id order. A file that cannot be opened
// gives an empty list, and the size assertion in the first test is what reports it.
std::vector<Entry> ReadTable()
{
    std::ifstream in(VANTREL_SOURCE_DIR "/tests/script/BuiltinNames.txt");
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Entry e;
        // Fields are split at blanks, so a column with nothing to say still needs a placeholder
        // such as "-", or the later columns would shift.
        fields >> e.id >> e.name >> e.type >> e.value >> e.rule;
        entries.push_back(e);
    }
    return entries;
}

TEST(ScriptBuiltinNamesTest, EveryNameFindsItsIdAndNoVariantDoes)
{
    const std::vector<Entry> table = ReadTable();
    // 304 rows are the 269 constants, ids 0 to 268, followed by 35 run-time variables, ids 269 to
    // 303.
    ASSERT_EQ(304u, table.size());
    std::map<std::string, int32_t> ids;
    // The engine has filled no list of a fresh script yet.
    const Script fresh;
    int constants = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Entry& e = table[i];
        // Fatal on purpose: the id indexes BuiltinConstantValues below, so a misplaced row must
        // stop the test first.
        ASSERT_EQ(int32_t(i), e.id);
        ids[e.name] = e.id;
        EXPECT_EQ(e.id, LookupBuiltinName(e.name.c_str())) << e.name;
        EXPECT_EQ(e.name, GetBuiltinName(e.id));
        if (e.type == "constant") {
            ++constants;
            EXPECT_EQ(std::stol(e.value), BuiltinConstantValues[e.id]) << e.name;
        } else {
            // The two words are caught before std::stoi, which would throw on them. Array sizes
            // are asked by variable id, which starts again at 0 after the constants: table id 269
            // is variable 0.
            const int32_t cells = e.value == "-" || e.value == "runtime" ? 0 : std::stoi(e.value);
            EXPECT_EQ(cells, fresh.GetBuiltinArraySize(e.id - 269)) << e.name;
            EXPECT_EQ(e.type == "array", e.name[0] == '%') << e.name;
        }
    }
    EXPECT_EQ(269, constants);
    // The ids just outside both ends of the range 0 to 303 have no name.
    EXPECT_EQ(nullptr, GetBuiltinName(304));
    EXPECT_EQ(nullptr, GetBuiltinName(-1));
    // Variants: letter case, a suffix, the other sigil, no sigil, blanks, a
    // shortened name (unless that is another name).
    for (const Entry& e : table) {
        std::string lower = e.name;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        std::string other = e.name;
        other[0] = other[0] == '$' ? '%' : '$';
        const std::string shortened = e.name.substr(0, e.name.size() - 1);
        for (const std::string& variant :
             {lower, e.name + "2", e.name + "_", other, e.name.substr(1), " " + e.name, e.name + " ", "@" + e.name.substr(1)}) {
            auto found = ids.find(variant);
            // The expected id comes from the map, which the first loop has filled completely, so a
            // variant that happens to be another table name must find that name's id instead of
            // -1.
            EXPECT_EQ(found != ids.end() ? found->second : -1, LookupBuiltinName(variant.c_str())) << variant;
        }
        auto found = ids.find(shortened);
        EXPECT_EQ(found != ids.end() ? found->second : -1, LookupBuiltinName(shortened.c_str())) << shortened;
    }
    EXPECT_EQ(-1, LookupBuiltinName(""));
    EXPECT_EQ(-1, LookupBuiltinName("$"));
    EXPECT_EQ(-1, LookupBuiltinName(std::string(100000, 'A').c_str()));
}

// Compiles one assignment per constant in a single init callback, then walks the statement list
// beside the expected values; the nth statement must hold the nth constant.
TEST(ScriptBuiltinNamesTest, ConstantsCompileIntoTheirValues)
{
    const std::vector<Entry> table = ReadTable();
    std::string body = "declare $x\n";
    std::vector<int32_t> values;
    for (const Entry& e : table) {
        if (e.type != "constant")
            continue;
        body += "$x := " + e.name + "\n";
        values.push_back(int32_t(std::stol(e.value)));
    }
    CompiledScript compiled(Init(body));
    ASSERT_EQ("", compiled.Error());
    const ScriptStatement* s = compiled.script.callbacks->statements;
    for (int32_t value : values) {
        // Checked before s is dereferenced, so a list that is too short fails here instead of
        // crashing.
        ASSERT_NE(nullptr, s);
        ASSERT_EQ(ScriptExpression::Constant, s->operands[0]->kind);
        EXPECT_EQ(value, s->operands[0]->value);
        s = s->next;
    }
    // The list must end with the last constant; the declaration of $x adds no statement of its
    // own.
    EXPECT_EQ(nullptr, s);
    // An index given with a constant's name is not used.
    ExpressionBench bench;
    // The index 3 must neither fail the build nor change the result, which stays the constant's
    // own value 2.
    const ScriptExpression* indexed = bench.Keep(bench.script.BuildVariableRead("$MARK_1", bench.C(3), false));
    ASSERT_NE(nullptr, indexed);
    EXPECT_EQ(ScriptExpression::Constant, indexed->kind);
    EXPECT_EQ(2, indexed->value);
}

// Whether a rule lets a callback of a kind read the variable.
bool Allows(const std::string& rule, int kind, bool multi)
{
    if (rule == "none")
        return true;
    if (rule == "instrument")
        return !multi;
    if (rule == "multi")
        return multi;
    if (rule == "rpn_nrpn")
        return kind == ScriptCallbackRpn || kind == ScriptCallbackNrpn;
    if (rule == "midi_in")
        return kind == ScriptCallbackMidiIn;
    // A midi_in callback is accepted here although the refusal text for this rule mentions just
    // note and release.
    if (rule == "note_release_midi_in")
        return kind == ScriptCallbackNote || kind == ScriptCallbackRelease || kind == ScriptCallbackMidiIn;
    if (rule == "controller")
        return kind == ScriptCallbackController;
    // This is the "not_init" rule, but a rule word not handled above would also end up here.
    return kind != ScriptCallbackInit;
}

// The full error text for a refused read. "none" has no entry and at() would throw for it, but
// Allows accepts that rule everywhere, so the caller does not get here with it.
std::string RefusalOf(const std::string& rule, const std::string& name, int line)
{
    const std::map<std::string, std::string> messages = {
        {"instrument", "may only be used in an instrument script!"},
        {"multi", "may only be used in a multi script!"},
        {"rpn_nrpn", "may only be used in a rpn / nrpn callback!"},
        {"midi_in", "may only be used in a midi_in callback!"},
        {"note_release_midi_in", "may only be used in a note or release callback!"},
        {"controller", "may only be used in a controller callback!"},
        {"not_init", "may not be used in an init callback!"},
    };
    return "ERROR (line " + std::to_string(line) + "): variable \"" + name + "\" " + messages.at(rule);
}

TEST(ScriptBuiltinNamesTest, RunTimeVariablesAreReadWhereTheirRuleAllows)
{
    const std::vector<Entry> table = ReadTable();
    // The numbers must equal the ScriptCallback constants, since they are compared with them and
    // passed to Callback().
    const struct {
        const char* head;
        int kind;
    } callbacks[] = {{"note", 1},    {"release", 2}, {"controller", 3}, {"init", 4}, {"ui_control($b)", 5},
                     {"midi_in", 6}, {"rpn", 7},     {"nrpn", 8}};
    for (const Entry& e : table) {
        if (e.type == "constant")
            continue;
        const std::string read = e.type == "array" ? e.name + "[0]" : e.name;
        for (bool multi : {false, true}) {
            for (const auto& c : callbacks) {
                // Note, release, controller and ui_control are tried in instrument scripts alone
                // and midi_in in multi scripts alone; init, rpn and nrpn in both. That makes 7 + 4
                // = 11 compilations per variable.
                const bool instrumentOnly = c.kind <= ScriptCallbackController || c.kind == ScriptCallbackUiControl;
                if ((multi && instrumentOnly) || (!multi && c.kind == ScriptCallbackMidiIn))
                    continue;
                // A ui_control callback names a control that init declares.
                const bool control = c.kind == ScriptCallbackUiControl;
                const std::string head = control ? "on init\ndeclare ui_button $b\nend on\n" : "";
                CompiledScript compiled(head + "on " + c.head + "\nif (" + read + " = 0)\nend if\nend on\n", multi);
                const std::string expected =
                    Allows(e.rule, c.kind, multi) ? "" : RefusalOf(e.rule, e.name, control ? 5 : 2);
                EXPECT_EQ(expected, compiled.Error()) << read << " in " << c.head << (multi ? " (multi)" : "");
                // The read compiles all the same, to the variable's id.
                ASSERT_EQ(control ? 2 : 1, compiled.CallbackCount());
                const ScriptCallback* callback = compiled.Callback(c.kind);
                ASSERT_NE(nullptr, callback);
                // The condition is the if statement's first operand, and its a is the left side of
                // the comparison, the read itself.
                const ScriptExpression* operand = callback->statements->operands[0]->a;
                EXPECT_EQ(ScriptExpression::Variable, operand->kind);
                EXPECT_EQ(e.id - 269, operand->value);
            }
        }
    }
}

} // namespace
