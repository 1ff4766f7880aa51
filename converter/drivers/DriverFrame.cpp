/*
 * Gives drivers a common way to report progress, notice a cancel and register written files, all
 * through the shared call_ record.
 */
#include "converter/drivers/DriverFrame.h"

#include "converter/sources/FolderSearch.h"
#include "converter/files/PathUtil.h"

// Trimming comes last so that a space before the extension goes too: "Piano .sf2" becomes "Piano".
std::u16string ProgramNameOf(std::u16string_view sourcePath)
{
    return TextUtil::Trim(PathUtil::RemoveExtension(PathUtil::GetFileName(sourcePath)));
}

bool DriverFrame::ReportName(double fraction)
{
    uint8_t cancel =
        ReportProgress(*call_.sink, fraction, u"Converting " + TextUtil::Quote(programName), 0) ? 1 : 0;
    const bool confirmed = AskCancelOperation(cancel, call_.owner);
    // Once set, the flag stays set, while the return value tells only about this report.
    call_.cancelled = call_.cancelled || confirmed;
    return confirmed;
}

bool DriverFrame::Report(std::u16string_view step, double fraction)
{
    // An empty step sends an empty message, without the program name.
    const std::u16string message =
        step.empty() ? std::u16string() : u"Converting " + TextUtil::Quote(programName) + std::u16string(step);
    uint8_t cancel = ReportProgress(*call_.sink, fraction, message, 0) ? 1 : 0;
    const bool confirmed = AskCancelOperation(cancel, call_.owner);
    call_.cancelled = call_.cancelled || confirmed;
    return confirmed;
}

void DriverFrame::ReportWritten(const TextList& written) const
{
    for (std::size_t i = 0; i < written.size(); ++i)
        AddSourceObject(*call_.written, written[i], static_cast<int>(i));
}
