#pragma once
// The nodes of a compiled program: callbacks, statements, function
// parameters and integer and string expressions. Every node owns what its
// links point to, so deleting a callback list deletes the whole program.
// Lists (statements, callbacks, parameters, expression lists) are freed by
// walking them, never by recursion along the list: a list may hold hundreds
// of thousands of entries. Nesting recurses, and the parser bounds it.

#include <cstdint>

class ScriptNode {
public:
    ScriptNode(const ScriptNode&) = delete;
    ScriptNode& operator=(const ScriptNode&) = delete;
    // Clears every owned link without freeing the linked nodes.
    virtual void ResetLinks() = 0;
    // Frees every linked node, then this one.
    virtual ~ScriptNode() = default;

    // The scanner's line when the node was registered.
    int32_t line = 0;
    // The node's place in the Script's registry while the compilation that
    // made it runs; -1 outside it.
    int32_t registryIndex = -1;
    // A construct left out after an error: the registry frees it when the
    // compilation ends.
    bool dropped = false;

protected:
    ScriptNode() = default;
};

// Frees a list linked through `next`, one entry after the other.
template <typename Node>
void DeleteList(Node* node)
{
    while (node != nullptr) {
        Node* after = node->next;
        node->next = nullptr;
        delete node;
        node = after;
    }
}

class ScriptStringExpression;
class ScriptStatement;

// One node of an integer expression or condition.
class ScriptExpression final : public ScriptNode {
public:
    // The kinds built so far.
    enum Kind : int32_t {
        Constant = 1,
        Variable = 3,
        // An array or string passed whole to a call.
        Reference = 4,
        Add = 6,
        Subtract = 7,
        Multiply = 8,
        Divide = 9,
        Modulo = 10,
        BitOr = 15,
        BitAnd = 16,
        Negate = 17,
        BitNot = 18,
        Less = 26,
        Greater = 27,
        LessEqual = 28,
        GreaterEqual = 29,
        Equal = 30,
        NotEqual = 31,
        Not = 35,
        And = 36,
        Or = 37,
        // Operands that did not fit their operator: 0, or false.
        Misfit = 0,
        // A folded comparison or and/or/not: true when its value is above 0.
        Truth = 2,
        Random = 11,
        ChangeTimeWithPitch = 12,
        ShiftLeft = 13,
        ShiftRight = 14,
        ByMarks = 19,
        Abs = 20,
        Lsb = 21,
        Msb = 22,
        EventStatus = 23,
        InRange = 32,
        ArrayEqual = 38,
        // A statement run for its result (play_note, engine parameter reads).
        StatementValue = 41,
        // search(%a, v): value the array's id, a the value.
        Search = 42,
        // The current length of a list the engine fills: value its id.
        ListLength = 43,
        NumSlices = 44,
        SliceStart = 45,
        SliceLength = 46,
        SliceLoopStart = 47,
        SliceLoopEnd = 48,
        SliceLoopCount = 49,
        FindGroup = 50,
    };

    // Whether a node counts as an integer expression, or as a condition;
    // a variable is both, a misfit neither.
    static bool IsInteger(int32_t kind)
    {
        return kind == Constant || kind == Variable || (kind >= Add && kind <= EventStatus) ||
               (kind >= StatementValue && kind <= FindGroup);
    }
    static bool IsCondition(int32_t kind) { return kind == Truth || kind == Variable || (kind >= Less && kind <= ArrayEqual); }

    void ResetLinks() override;
    ~ScriptExpression() override;

    int32_t kind = 0;
    // A constant's value, or a variable's id.
    int32_t value = 0;
    // The operands in source order; a variable's index.
    ScriptExpression* a = nullptr;
    ScriptExpression* b = nullptr;
    // The following entry of an argument or initialiser list.
    ScriptExpression* next = nullptr;
    // The levels of the tree below and including this node.
    int32_t depth = 1;
    // On the first entry of a list: its last entry, so appending is one step.
    ScriptExpression* listTail = nullptr;
    // The second array of array_equal.
    int32_t secondId = -1;
    // The third operand (in_range's upper bound).
    ScriptExpression* c = nullptr;
    // find_group's text.
    ScriptStringExpression* textOperand = nullptr;
    // The statement run for the value.
    ScriptStatement* statement = nullptr;
};

// One node of a string expression.
class ScriptStringExpression final : public ScriptNode {
public:
    enum Kind : int32_t {
        Literal = 1,
        Variable = 2,
        Integer = 3,
        Concatenation = 8,
        GroupName = 4,
        Folder = 5,
        EngineParDisplay = 6,
        EngineParDisplayMulti = 7,
    };
    // Texts are cut to this many characters.
    static constexpr int32_t TextLimit = 320;

    void ResetLinks() override;
    ~ScriptStringExpression() override;

    int32_t kind = 0;
    int32_t variableId = -1;
    char text[TextLimit + 1] = {};
    // The integer operand; a string array's index.
    ScriptExpression* a = nullptr;
    ScriptStringExpression* left = nullptr;
    ScriptStringExpression* right = nullptr;
    int32_t depth = 1;
    // The further integer operands of the engine parameter's display text.
    ScriptExpression* b = nullptr;
    ScriptExpression* c = nullptr;
    ScriptExpression* d = nullptr;
};

class ScriptStatement final : public ScriptNode {
public:
    enum Kind : int32_t {
        Assignment = 1,
        StringAssignment = 2,
        // The run-time parts of control declarations.
        KnobDeclaration = 3,
        ValueEditDeclaration = 4,
        LabelDeclaration = 5,
        TableDeclaration = 6,
        AddMenuItem = 7,
        AddTextLine = 8,
        SetText = 9,
        SetKnobLabel = 10,
        SetKnobUnit = 11,
        If = 20,
        While = 21,
        Select = 22,
        Case = 23,
        LoadIrSample = 12,
        LoadIrSampleMulti = 13,
        MoveControl = 14,
        SetEventPar = 15,
        SetEnginePar = 16,
        GetEnginePar = 17,
        SetEngineParMulti = 18,
        GetEngineParMulti = 19,
        Message = 24,
        AllowGroup = 25,
        DisallowGroup = 26,
        IgnoreEvent = 27,
        DontUseMachineMode = 28,
        Exit = 29,
        ChangeTune = 31,
        ChangePan = 32,
        ChangeVol = 33,
        ChangeNote = 34,
        ChangeVelo = 35,
        Inc = 36,
        Dec = 37,
        PlayNote = 38,
        Wait = 39,
        SetEventMark = 40,
        SetKillPriority = 41,
        FadeOut = 42,
        FadeIn = 43,
        // low set: note_off_no_cb.
        NoteOff = 44,
        Sort = 45,
        IgnoreController = 46,
        SetController = 47,
        SetRpn = 48,
        SetNrpn = 49,
        LoadPatch = 50,
        ResetEngine = 51,
        UnloadSlot = 52,
        ResetReleaseTriggerCounter = 53,
        WillNeverTerminate = 54,
        IgnoreMidi = 55,
        SetMidi = 56,
        RedirectMidi = 57,
        RedirectOutput = 58,
        DelayEventForLoadingSlots = 59,
        ReadPersistentVar = 60,
        MakePerfview = 61,
    };
    static constexpr int OperandCount = 8;

    ScriptStatement() : chainTail(this) {}
    void ResetLinks() override;
    ~ScriptStatement() override;

    int32_t kind = 0;
    int32_t target = -1;
    int32_t low = 0;
    int32_t high = 0;
    ScriptExpression* operands[OperandCount] = {};
    ScriptStatement* first = nullptr;
    ScriptStatement* second = nullptr;
    ScriptStringExpression* text = nullptr;
    ScriptStatement* next = nullptr;
    // Not owned: where execution goes on after the last statement of a
    // nested list.
    ScriptStatement* continuation = nullptr;
    // On the first statement of a chain while it is built: its last one.
    ScriptStatement* chainTail;
    // The work steps of executing it: itself and the expression nodes it
    // may evaluate, nested lists apart (set when its compilation ends).
    int32_t cost = 1;
    // Its reads of the whole affected-groups list: each costs one step more
    // per entry of the group table the walk finds.
    int32_t groupListReads = 0;
};

class ScriptParameter final : public ScriptNode {
public:
    void ResetLinks() override { next = nullptr; }
    ~ScriptParameter() override { DeleteList(next); }

    int32_t variable = -1;
    int32_t byReference = 0;
    char sigil = 0;
    ScriptParameter* next = nullptr;
    // On the first parameter of a list: its last one.
    ScriptParameter* listTail = this;
};

class ScriptCallback final : public ScriptNode {
public:
    void ResetLinks() override;
    ~ScriptCallback() override;

    int32_t kind = 0;
    // The control's variable id of a ui_control callback, else -1.
    int32_t controlVariable = -1;
    ScriptStatement* statements = nullptr;
    ScriptCallback* next = nullptr;
};
