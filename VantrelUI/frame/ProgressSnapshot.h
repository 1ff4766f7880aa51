#pragma once
// The look of the progress window kept while it is closed for a chooser
// that its job asked for, so that it reopens as it was: the title, each
// meter row and the status lines with their icons.

#include <cstdint>
#include <string>
#include <vector>

struct ProgressSnapshot {
    struct Meter {
        std::string text;
        float fraction = 0.0f;
        bool shown = false;
        bool cancelShown = false;
    };
    struct Line {
        std::string text;
        // The row icon: -1 none, 0 unmarked, 1 marked.
        int32_t icon = -1;
    };

    std::string title;
    Meter meters[4];
    std::vector<Line> lines;
};
