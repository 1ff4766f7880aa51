/*
 * Carries progress to the caller's callback and brings its cancel request back, then has the user
 * confirm it. The entries are shared with the callback: ReportProgress writes fraction and text
 * into one, and the callback answers by setting cancelRequested.
 */
#include "converter/drivers/Progress.h"

#include "converter/drivers/ConverterDialogs.h"

#include <algorithm>
#include <cstdlib>

ProgressEntry* CreateProgressEntries(int count, int textCapacity)
{
    auto* entries = new ProgressEntry[count]{};
    for (int i = 0; i < count; ++i) {
        // Paired with std::free in FreeProgressEntries, which must get the same count.
        // ReportProgress passes over a null text.
        entries[i].text = static_cast<char16_t*>(std::calloc(textCapacity, sizeof(char16_t)));
        entries[i].cancelPossible = 1;
    }
    return entries;
}

void FreeProgressEntries(ProgressEntry* entries, int count)
{
    if (!entries)
        return;
    for (int i = 0; i < count; ++i)
        std::free(entries[i].text);
    delete[] entries;
}

bool ReportProgress(ProgressSink& sink, double fraction, std::u16string_view message, int index)
{
    // 45 becomes 0.45, while exactly 1 means finished, not one percent.
    if (fraction > 1)
        fraction /= 100;
    if (index == -1)
        index = sink.count - 1;
    if (sink.entries && index >= 0 && index < sink.count) {
        ProgressEntry& entry = sink.entries[index];
        entry.progress = static_cast<float>(fraction);
        if (entry.text && !message.empty() && sink.textCapacity > 0) {
            // One character is kept for the terminator: a capacity of 8 takes 7 characters.
            std::size_t length = std::min<std::size_t>(message.size(), static_cast<std::size_t>(sink.textCapacity - 1));
            std::copy_n(message.begin(), length, entry.text);
            entry.text[length] = 0;
        }
    }
    if (!sink.entries)
        return false;
    // Cleared before the callback, so a request left from an earlier report does not count as an
    // answer to this one.
    for (int i = 0; i < sink.count; ++i)
        if (sink.entries[i].cancelPossible)
            sink.entries[i].cancelRequested = 0;
    if (sink.callback)
        sink.callback(sink.entries, sink.count, 0, sink.context);
    for (int i = 0; i < sink.count; ++i) {
        ProgressEntry& entry = sink.entries[i];
        if (entry.cancelPossible && entry.cancelRequested) {
            entry.cancelRequested = 0;
            return true;
        }
    }
    return false;
}

bool AskCancelOperation(uint8_t& cancelFlag, void* owner)
{
    if (!cancelFlag)
        return false;
    // Cleared whatever the user answers, so after a "no" the question returns only when the flag
    // is set again.
    cancelFlag = 0;
    return GetConverterDialogs().AskYesNo(owner, u"Do you want to cancel this operation?", u"Vantrel Conversion Cancel");
}

std::u16string ChooseFolder(void* owner, std::u16string_view title)
{
    return GetConverterDialogs().ChooseFolder(owner, title.empty() ? u"Choose a folder..." : title);
}
