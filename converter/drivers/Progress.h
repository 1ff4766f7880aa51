#pragma once
// Progress reports to the caller and the user's cancel decision.

#include "converter/interface/SamplerObject.h"

#include <string>
#include <string_view>

// How the conversion drivers reach the caller: the progress entries the
// converter made, the caller's callback and its context, and the capacity
// in characters (terminator included) of each entry's text buffer.
struct ProgressSink {
    int32_t count = 0;
    ProgressEntry* entries = nullptr;
    ProgressCallback callback = nullptr;
    void* context = nullptr;
    int32_t textCapacity = 0;
};

// Progress entries made by the converter: count entries with zeroed text
// buffers of the given capacity in characters, cancelling possible.
ProgressEntry* CreateProgressEntries(int count, int textCapacity);
void FreeProgressEntries(ProgressEntry* entries, int count);

// Stores the fraction (above 1: a percentage) and a non-empty message, cut
// to the text buffer, in entry index (-1 the last), clears the cancel
// requests, calls the caller and answers true when the caller then asked to
// cancel (that request is cleared).
bool ReportProgress(ProgressSink& sink, double fraction, std::u16string_view message, int index);
// With the flag set: clears it and asks the user to confirm the cancel.
bool AskCancelOperation(uint8_t& cancelFlag, void* owner);
// A folder chosen by the user; empty when cancelled.
std::u16string ChooseFolder(void* owner, std::u16string_view title);
