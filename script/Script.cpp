#include "script/Script.h"

#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "script/ScriptHost.h"
#include "script/ScriptWorkBudget.h"
#include "script/ScriptLexer.h"
#include "script/ScriptParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The status line keeps at most this many characters.
constexpr std::size_t StatusTextLimit = 255;

uint32_t NewProgramNumber()
{
    static std::atomic<uint32_t> last{0};
    uint32_t n = last.fetch_add(1, std::memory_order_relaxed) + 1;
    // 0 is the number of a Script that never had a program.
    return n != 0 ? n : last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

Script::~Script()
{
    ReleaseVariableMemory();
    DeleteCallbacks();
    // The instrument hands each script its group table from the model heap
    // and takes back only the tables it swaps out.
    if (groupTable != nullptr)
        ModelHeap->Free(groupTable);
}

void Script::Bind(ScriptHost* host, int32_t address, int32_t slot)
{
    CountVariableMemoryWith(host);
    engine = host;
    instrumentAddress = address;
    slotIndex = slot;
}

void Script::ClearProgram()
{
    variables.clear();
    ReleaseVariableMemory();
    variableIndex.clear();
    DeleteCallbacks();
    errorText = String();
    warningText = String();
    for (std::deque<ScriptControl>& list : controls)
        list.clear();
    program.store(NewProgramNumber(), std::memory_order_relaxed);
    controlsChanged.store(true, std::memory_order_relaxed);
}

void Script::DeleteCallbacks()
{
    DeleteList(callbacks);
    callbacks = nullptr;
}

ScriptLexer* Script::Lexer() const { return compilingLexer; }

int32_t Script::CurrentLine() const { return compilingLexer != nullptr ? compilingLexer->lineNumber : 0; }

int Script::Compile(const char* text)
{
    currentCallbackKind = ScriptCallbackNone;
    if (text == nullptr || text[0] == '\0' || engine == nullptr)
        return -1;
    program.store(NewProgramNumber(), std::memory_order_relaxed);
    // The scanner is the engine's, shared by all its scripts: however this
    // compilation ends, even by an exception from a builder, the scanner is
    // left free and without names of this text.
    class Hold {
    public:
        Hold(Script& script, ScriptLexer& lexer) : script_(script), lexer_(lexer)
        {
            lexer_.lock.Enter();
            script_.compilingLexer = &lexer_;
        }
        ~Hold()
        {
            lexer_.DiscardPendingNames();
            script_.compilingLexer = nullptr;
            lexer_.lock.Leave();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Script& script_;
        ScriptLexer& lexer_;
    };
    ScriptLexer& lexer = engine->GetScriptLexer();
    Hold hold(*this, lexer);
    scanFailureSignalled = false;
    // The event an earlier run left may be gone; nothing compiled reads it.
    currentEvent = nullptr;
    outOfMemory = false;
    memoryBoundPassed = false;
    conditionEdits.clear();
    lexer.Begin(text);
    try {
        parseResult = ParseScript(*this);
    } catch (...) {
        // Nodes still on the parser's stack are reachable only through the
        // registry.
        DiscardAllNodes();
        throw;
    }
    // The rest of the text is read and thrown away, so the scanner starts
    // clean next time.
    TokenValue value;
    while (int code = lexer.NextToken(&value)) {
        if (code == ScriptLexer::StringToken)
            delete[] value.text;
    }
    FinishRegistry();
    MeasureProgram();
    return 0;
}

void Script::ReleaseName(char* name) { compilingLexer->ReleaseName(name); }

bool Script::ScanFailed() const { return outOfMemory || (compilingLexer != nullptr && compilingLexer->Failed()); }

int Script::ReadToken(TokenValue* value)
{
    // A builder that ran out of memory ends the compilation as a failed scan
    // does, before the parser reads on.
    if (outOfMemory) {
        if (scanFailureSignalled)
            return 0;
        scanFailureSignalled = true;
        return ScriptLexer::UndefinedToken;
    }
    int code = compilingLexer->NextToken(value);
    // A failed scan ends the compilation as a syntax error: the parser gets
    // one token that no state accepts, then the end.
    if (code == 0 && compilingLexer->Failed() && !scanFailureSignalled) {
        scanFailureSignalled = true;
        return ScriptLexer::UndefinedToken;
    }
    // A byte from 128 up ends the parser's input; the script compiles as far
    // as it goes, and the writer learns why the rest is missing.
    if (code < 0)
        ReportError("character not allowed (rest of the script ignored)");
    return code;
}

void Script::RegisterNode(ScriptNode* node)
{
    node->line = CurrentLine();
    node->registryIndex = int32_t(nodeRegistry.size());
    try {
        nodeRegistry.push_back(node);
    } catch (...) {
        // Its parts are registered already and freed with the rest.
        node->ResetLinks();
        delete node;
        throw;
    }
}

void Script::DiscardNode(ScriptNode* node)
{
    if (node == nullptr)
        return;
    if (node->registryIndex >= 0 && std::size_t(node->registryIndex) < nodeRegistry.size() &&
        nodeRegistry[std::size_t(node->registryIndex)] == node)
        nodeRegistry[std::size_t(node->registryIndex)] = nullptr;
    node->registryIndex = -1;
    delete node;
}

void Script::DropNode(ScriptNode* node)
{
    if (node != nullptr)
        node->dropped = true;
}

void Script::FinishRegistry()
{
    // A dropped construct is never linked into another node, so each one is
    // the root of its own tree and freeing it frees the nodes below. Nothing
    // here allocates: the end of a compilation must not fail for memory.
    for (ScriptNode*& node : nodeRegistry) {
        if (node == nullptr)
            continue;
        node->registryIndex = -1;
        if (!node->dropped)
            node = nullptr;
    }
    for (ScriptNode* node : nodeRegistry)
        delete node;
    nodeRegistry.clear();
    nodeRegistry.shrink_to_fit();
}

// Reports are made inside the parser, whose stacks hold what only its own
// clean-up frees: a report without memory for its text ends the
// compilation as a builder without memory does, and throws nothing.
void Script::ReportError(const char* message)
{
    errorLine = CurrentLine();
    try {
        errorText.Format("ERROR (line %d): %s", errorLine, message);
    } catch (const std::bad_alloc&) {
        NoteOutOfMemory();
    }
}

void Script::ReportWarning(const char* message)
{
    if (warningText.Length() != 0)
        return;
    warningLine = CurrentLine();
    try {
        warningText.Format("WARNING (line %d): %s", warningLine, message);
    } catch (const std::bad_alloc&) {
        NoteOutOfMemory();
    }
}

void Script::ReportParseError(const char* message)
{
    if (!memoryBoundPassed)
        ReportError(message);
    DiscardAllNodes();
}

bool Script::TakeMemory(int64_t bytes, char (&message)[MemoryMessageSize])
{
    CountVariableMemoryWith(engine);
    if (variableMemory + bytes > VariableMemoryLimit) {
        std::snprintf(message, sizeof message, "script variables may not take more than %d MB",
                      int(VariableMemoryLimit >> 20));
        return false;
    }
    // Scripts of one host charge it from several threads (compilations,
    // init callbacks, the audio thread's label lines): the count moves only
    // when the bound still holds it.
    if (memoryHost != nullptr) {
        std::atomic<int64_t>& held = memoryHost->scriptVariableMemory;
        int64_t before = held.load();
        do {
            if (before + bytes > ScriptHost::VariableMemoryLimit) {
                std::snprintf(message, sizeof message, "the variables of all scripts may not take more than %d MB",
                              int(ScriptHost::VariableMemoryLimit >> 20));
                return false;
            }
        } while (!held.compare_exchange_weak(before, before + bytes));
    }
    variableMemory += bytes;
    return true;
}

bool Script::ChargeVariableMemory(int64_t bytes)
{
    char message[MemoryMessageSize] = "";
    if (TakeMemory(bytes, message))
        return true;
    ReportError(message);
    memoryBoundPassed = true;
    NoteOutOfMemory();
    return false;
}

bool Script::ChargeControlMemory(std::size_t bytes, const char* command, const char* refusal)
{
    char message[MemoryMessageSize] = "";
    if (bytes == 0 || TakeMemory(int64_t(bytes), message))
        return true;
    char text[2 * MemoryMessageSize];
    std::snprintf(text, sizeof text, "%s(): %s (%s)", command, message, refusal);
    ReportRunError(text);
    return false;
}

void Script::ReturnControlMemory(std::size_t bytes)
{
    variableMemory -= int64_t(bytes);
    if (memoryHost != nullptr)
        memoryHost->scriptVariableMemory -= int64_t(bytes);
}

// A host is reached only while the script holds memory counted with it:
// a script without variables (one that only compiled commands, or whose
// program went) may outlive the engine it was bound to.
void Script::CountVariableMemoryWith(ScriptHost* host)
{
    if (host == memoryHost)
        return;
    if (memoryHost != nullptr && variableMemory != 0)
        memoryHost->scriptVariableMemory -= variableMemory;
    if (host != nullptr && variableMemory != 0)
        host->scriptVariableMemory += variableMemory;
    memoryHost = host;
}

void Script::ReleaseVariableMemory()
{
    if (memoryHost != nullptr && variableMemory != 0)
        memoryHost->scriptVariableMemory -= variableMemory;
    variableMemory = 0;
}

void Script::DiscardAllNodes()
{
    for (ScriptNode* node : nodeRegistry) {
        if (node != nullptr)
            node->ResetLinks();
    }
    for (ScriptNode* node : nodeRegistry) {
        if (node != nullptr) {
            node->registryIndex = -1;
            delete node;
        }
    }
    nodeRegistry.clear();
    callbacks = nullptr;
}

// An init callback runs where its script was compiled, so its errors join
// the compile diagnostics. Any other callback runs on the audio thread,
// where the editor reads errorText without a lock and nothing may allocate:
// its error goes to the status line as a run-time warning.
void Script::ReportRunError(const char* message)
{
    if (currentCallbackKind == ScriptCallbackInit)
        ReportError(message);
    else
        ReportRuntimeWarning(message);
}

void Script::ReportRuntimeWarning(const char* message)
{
    if (engine == nullptr)
        return;
    // A warning is dear next to a step: a loop that warns on every turn is
    // bounded by what its warnings cost.
    if (ScriptWorkBudget* budget = engine->GetScriptWorkBudget())
        budget->Spend(ScriptWorkBudget::WarningSteps);
    char text[StatusTextLimit + 1];
    std::snprintf(text, sizeof text, "SCRIPT WARNING: %s", message);
    engine->PostStatusText(text);
}

int16_t* Script::SwapGroupTable(int16_t* table, int32_t n)
{
    if (groupTable != nullptr && table != nullptr) {
        int32_t kept = std::min(groupTableCount, n);
        if (kept > 0)
            std::memcpy(table, groupTable, std::size_t(kept) * sizeof(int16_t));
    }
    int16_t* previous = groupTable;
    groupTable = table;
    groupTableCount = n;
    return previous;
}
