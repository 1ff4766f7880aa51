#pragma once
// What the plug-in reports while an instance starts. Without a window its
// message boxes write their text to the standard error stream; while the
// instance loads its starting multi that stream goes to a file of its own,
// so that the host can tell the user about the file the user gave (not
// about the link the plug-in read it through) and knows that the plug-in
// found fault with it.

#include <string>

class StartReports {
public:
    StartReports() = default;
    StartReports(const StartReports&) = delete;
    StartReports& operator=(const StartReports&) = delete;
    ~StartReports();

    // False with the reason when the stream cannot be taken.
    bool Begin(std::string& error);
    // Gives the stream back; what was written since Begin.
    std::string End();

private:
    int saved_ = -1;
    int file_ = -1;
};

// The report with every occurrence of one path replaced by another and
// the lines that name the dropped path left out.
std::string RetellReport(const std::string& report, const std::string& from, const std::string& to,
                         const std::string& dropped);

// Whether the report holds a script's compile error: the plug-in tells each
// one on a line of its own that names the script, then "ERROR (line N): ".
bool ReportsScriptError(const std::string& report);
