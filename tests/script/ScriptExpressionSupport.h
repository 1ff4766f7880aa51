#pragma once
// Building expression trees straight through a Script's builders, outside
// a compilation, and an engine stand-in whose answers about events, groups
// and slices a test sets.

#include "script/Script.h"
#include "script/ScriptHost.h"
#include "script/ScriptLexer.h"

#include <map>
#include <string>
#include <vector>

class ExpressionHost final : public ScriptHost {
public:
    ScriptLexer& GetScriptLexer() override { return lexer; }
    void PostStatusText(const char* text) override
    {
        statusText = text;
        ++posts;
    }
    // No engine state: the built-in variables read as a fresh engine's.
    int32_t GetScriptController(int32_t, int32_t) const override { return 0; }
    bool IsScriptControllerTouched(int32_t, int32_t) const override { return false; }
    uint32_t GetKeyDurationCount(int32_t) const override { return 0; }
    ScriptTransport GetScriptTransport() const override { return {}; }
    int32_t GetSlotType(int32_t) const override { return 0; }
    int32_t GetScriptGroupCount(int32_t) const override { return 0; }
    int32_t GetScriptZoneCount(int32_t) const override { return 0; }
    int32_t GetPlayedVoices(int32_t, bool) const override { return 0; }
    int32_t GetEventStatus(int32_t event) override
    {
        ++statusQuestions;
        auto found = eventStatus.find(event);
        return found != eventStatus.end() ? found->second : 0;
    }
    int32_t ScaleTimeWithPitch(int32_t event, int32_t, int32_t time, int32_t& result) override
    {
        result = time;
        if (event != scalingEvent)
            return 0;
        result = time / 2;
        return 1;
    }
    int32_t FindGroupByName(int32_t, const char* text) const override
    {
        auto found = groups.find(text);
        return found != groups.end() ? found->second : -1;
    }
    int32_t GetSliceCount(int32_t, int32_t group, int32_t) const override { return group == 2 ? 4 : 0; }
    int32_t GetSliceLoopValue(int32_t, int32_t group, int32_t loop, int32_t field) const override
    {
        return group == 2 && loop == 0 ? 100 + field : -1;
    }

    ScriptLexer lexer;
    std::string statusText;
    int posts = 0;
    int statusQuestions = 0;
    std::map<int32_t, int32_t> eventStatus;
    // The event whose voice plays an octave up.
    int32_t scalingEvent = -1;
    std::map<std::string, int32_t> groups;
};

// A Script whose builders a test calls directly; it frees the trees it
// was told of, and what the builders left out.
struct ExpressionBench {
    explicit ExpressionBench(bool multi = false) { script.Bind(&host, multi ? -1 : 0, 0); }
    ~ExpressionBench()
    {
        // The end of a compilation frees what refusing builders left out,
        // and forgets the rest, which the bench frees.
        script.Compile("\n");
        for (ScriptNode* root : roots)
            delete root;
    }
    ExpressionBench(const ExpressionBench&) = delete;
    ExpressionBench& operator=(const ExpressionBench&) = delete;

    template <typename Node>
    Node* Keep(Node* root)
    {
        if (root != nullptr)
            roots.push_back(root);
        return root;
    }
    ScriptExpression* C(int32_t value) { return script.BuildConstant(value); }
    // A leaf with that value that no builder folds: random over one value.
    ScriptExpression* Hidden(int32_t value) { return script.BuildBinaryExpression('r', C(value), C(value)); }
    ScriptExpression* Binary(char code, ScriptExpression* a, ScriptExpression* b)
    {
        return script.BuildBinaryExpression(code, a, b);
    }
    ScriptExpression* Unary(char code, ScriptExpression* a) { return script.BuildUnaryExpression(code, a); }
    ScriptStringExpression* Literal(const std::string& text)
    {
        char* copy = new char[text.size() + 1];
        text.copy(copy, text.size());
        copy[text.size()] = '\0';
        return script.BuildStringExpression('s', copy, nullptr, nullptr, nullptr);
    }
    ScriptStringExpression* Decimal(ScriptExpression* a)
    {
        return script.BuildStringExpression('e', nullptr, a, nullptr, nullptr);
    }
    ScriptStringExpression* Join(ScriptStringExpression* left, ScriptStringExpression* right)
    {
        return script.BuildStringExpression('c', nullptr, nullptr, left, right);
    }
    std::string Evaluate(ScriptStringExpression* root)
    {
        char text[ScriptStringExpression::TextLimit + 1];
        script.EvaluateString(Keep(root), text);
        return text;
    }
    int32_t Evaluate(ScriptExpression* root) { return script.EvaluateInteger(Keep(root)); }
    bool Holds(ScriptExpression* root) { return script.EvaluateCondition(Keep(root)); }

    ExpressionHost host;
    Script script;
    std::vector<ScriptNode*> roots;
};
