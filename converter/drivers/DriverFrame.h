#pragma once
// What every software-format conversion driver shares: the program name
// made from the source file, the progress messages with the user's cancel
// prompt, and the hand-over of the written patch files to the caller.

#include "converter/drivers/Translation.h"

#include <string>
#include <string_view>

// The source file's name without folder, extension and surrounding blanks.
std::u16string ProgramNameOf(std::u16string_view sourcePath);

class DriverFrame {
public:
    DriverFrame(TranslationCall& call, std::u16string name) : call_(call), programName(std::move(name)) {}

    // "Converting "<program>"" and the step text on the first progress
    // entry at the fraction; an empty step sets the fraction alone. True
    // when the caller asked to cancel and the user confirmed it.
    bool Report(std::u16string_view step, double fraction);
    // "Converting "<program>"" alone, for a driver without step texts.
    bool ReportName(double fraction);
    // Every written patch file becomes a result item, in the order written,
    // ahead of the items already listed.
    void ReportWritten(const TextList& written) const;

private:
    TranslationCall& call_;

public:
    std::u16string programName;
};
