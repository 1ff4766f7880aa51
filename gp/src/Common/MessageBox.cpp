/*
 * Turns a button set and a default answer into a list of answers and a default index, and passes
 * them to the current presenter. That is the stderr printer until SetMessagePresenter installs
 * another. The presenter's answer is checked against the list, so AskMessageBox yields a listed
 * answer or AnswerNotShown, which ShowMessageBox turns into AnswerOk.
 */
#include "gp/src/Common/MessageBox.h"

#include <cstdio>
#include <cstring>

namespace OV::GP {

namespace {

constexpr int CaptionCapacity = 256;
constexpr const char* DefaultCaption = "Orvale";

char caption[CaptionCapacity] = "Orvale";

int PrintToStandardError(const char* title, const char* text, const int* buttons, int, int defaultButton, int)
{
    std::fprintf(stderr, "[%s] %s\n", title, text ? text : "");
    std::fflush(stderr);
    return buttons[defaultButton];
}

MessagePresenter presenter = &PrintToStandardError;

struct ButtonSet {
    int answers[3];
    int count;
};

// Indexed by the MessageButtons values, so the rows must keep that order.
constexpr ButtonSet buttonSets[] = {
    {{AnswerOk}, 1},
    {{AnswerOk, AnswerCancel}, 2},
    {{AnswerYes, AnswerNo}, 2},
    {{AnswerYes, AnswerNo, AnswerCancel}, 3},
    {{AnswerRetry, AnswerCancel}, 2},
    {{AnswerAbort, AnswerRetry, AnswerIgnore}, 3},
};

} // namespace

void SetMessagePresenter(MessagePresenter newPresenter)
{
    // Never left null, so AskMessageBox can call it without a test.
    presenter = newPresenter ? newPresenter : &PrintToStandardError;
}

int AskMessageBox(const char* text, int buttonSet, int defaultAnswer, int icon, const char* boxCaption)
{
    // A set outside 1 to 5 becomes the plain OK box.
    const ButtonSet& set = buttonSets[buttonSet >= 1 && buttonSet <= 5 ? buttonSet : 0];
    // Only the second and third buttons can be made the default; any other
    // default answer (7 included) leaves the first button the default.
    int defaultButton = 0;
    // For yes, no and cancel, a default of AnswerCancel gives index 2.
    for (int i = 1; i < set.count; ++i)
        if (set.answers[i] == defaultAnswer)
            defaultButton = i;
    const char* shown = boxCaption != nullptr && *boxCaption != '\0' ? boxCaption : caption;
    int answer = presenter(shown, text, set.answers, set.count, defaultButton, icon);
    for (int i = 0; i < set.count; ++i)
        if (set.answers[i] == answer)
            return answer;
    return AnswerNotShown;
}

int ShowMessageBox(const char* text, int buttonSet, int defaultAnswer, int icon, const char* boxCaption)
{
    const int answer = AskMessageBox(text, buttonSet, defaultAnswer, icon, boxCaption);
    return answer == AnswerNotShown ? AnswerOk : answer;
}

int SetMessageCaption(const char* text)
{
    std::snprintf(caption, CaptionCapacity, "%s", text ? text : DefaultCaption);
    return 1;
}

const char* GetMessageCaption() { return caption; }

} // namespace OV::GP
