/*
 * Builds a patch image as a fixed-size header followed by compressed text, either in a file or in
 * a stream the caller owns. File writes chain open, write and commit with &&, so a failed step
 * skips Commit. The report functions turn a target path into a message box and -1.
 */
#include "formats/PatchFileWriting.h"

#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Files/File.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/SafeFileWriter.h"
#include "gp/src/Text/String.h"

#include <string>

namespace {

// A zero size succeeds without calling Write, so bytes may then be null; a short write counts as
// failure.
bool WriteAll(File& file, const void* bytes, uint32_t size) { return size == 0 || file.Write(bytes, size) == size; }

int32_t ShowSaveFailure(const std::string& heading, const Path& target)
{
    String name = target.GetDisplayText();
    // Adding a null char pointer to a std::string is undefined, hence the fallback to "".
    std::string text = heading + (name.Text() != nullptr ? name.Text() : "") + "\nthe previous file is kept";
    OV::GP::ShowMessageBox(text.c_str(), OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconStop);
    return -1;
}

} // namespace

bool WritePatchImage(const Path& target, ContainerFileHeader& header, const std::function<void(File&)>& writeText,
                     bool countLines)
{
    CompressedMemoryStream text;
    if (text.OpenMemory(nullptr, 0, true) != ResultOk)
        return false;
    writeText(text);
    // The count exists only once writeText has run, and must be set before header.Write fills the
    // bytes.
    if (countLines)
        header.lineCount = uint16_t(text.GetLinesWritten());
    text.Close();
    if (text.WriteFailed())
        return false;
    unsigned char bytes[ContainerFileHeader::Size];
    header.Write(bytes);
    File file;
    SafeFileWriter writer(file, target);
    return writer.Open(NoFileType) == ResultOk && WriteAll(file, bytes, sizeof bytes) &&
        WriteAll(file, text.GetBuffer(), text.GetBufferSize()) && writer.Commit();
}

void WritePatchImage(CompressedMemoryStream& stream, const ContainerFileHeader& header,
                     const std::function<void(File&)>& writeText)
{
    unsigned char bytes[ContainerFileHeader::Size];
    header.Write(bytes);
    // The raw header has to precede writeText, whose output follows it in the stream.
    stream.FinishAndWriteRaw(bytes, sizeof bytes);
    writeText(stream);
}

bool WriteFileSafely(const Path& target, const void* bytes, uint32_t size)
{
    File file;
    SafeFileWriter writer(file, target);
    return writer.Open(NoFileType) == ResultOk && WriteAll(file, bytes, size) && writer.Commit();
}

int32_t ReportSaveFailure(const Path& target) { return ShowSaveFailure("could not save ", target); }

int32_t ReportPatchSaveFailure(const Path& target) { return ShowSaveFailure("could not save patch!\n", target); }
