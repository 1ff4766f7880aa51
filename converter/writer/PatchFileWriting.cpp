// The stored programs wrapped into one document and written as one patch
// file: first-generation documents in their container, current ones behind
// the module's patch header, both compressed.
#include "converter/writer/CVantrel.h"
#include "converter/files/CompressedContainer.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"


#include <algorithm>
#include <ctime>

namespace {

// Each field MakePatchHeader stores must end within this size; bytes that no field covers stay 0.
constexpr int PatchHeaderSize = 170;

// Writes the low size bytes of value with the lowest first, whatever the host's byte order: 256 in
// two bytes becomes 00 01. The range is not tested, so offset + size must lie within bytes, and
// size may be at most 4, the width of value.
void StoreLE(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The module's patch header of an instrument (1) or bank (2) document.
std::vector<uint8_t> MakePatchHeader(int patchKind, uint32_t programs, int64_t sampleBytes)
{
    std::vector<uint8_t> header(PatchHeaderSize, 0);
    StoreLE(header, 0, 0x7fa89012, 4);        // instruments and banks
    StoreLE(header, 8, 256, 2);               // header version
    StoreLE(header, 10, 0x3e012a72, 4);       // header mark
    StoreLE(header, 14, static_cast<uint32_t>(patchKind), 2);
    StoreLE(header, 16, 0x02010101, 4);       // writer version
    StoreLE(header, 20, 0x56616E32, 4);       // creator code
    StoreLE(header, 24, static_cast<uint32_t>(std::time(nullptr)), 4);
    // Held at the largest 16-bit count, for 65536 cut to two bytes would read as 0.
    StoreLE(header, 36, std::min<uint32_t>(programs, 0xFFFF), 2);
    // The 64-bit total is split over two separate places, the low half here and the high half at
    // 50: 5,000,000,000 bytes give 705,032,704 and 1.
    StoreLE(header, 38, static_cast<uint32_t>(sampleBytes), 4);
    StoreLE(header, 50, static_cast<uint32_t>(static_cast<uint64_t>(sampleBytes) >> 32), 4);
    StoreLE(header, 54, 28, 4);               // category icon
    return header;
}

// The title as a file name: characters no file name takes become "_", and
// the name is cut so that it fits with its extension.
std::u16string FileNameOf(std::u16string_view title, std::u16string_view extension)
{
    std::u16string name = PathUtil::MakeValidFileName(title);
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A surrogate without its partner is no character and has no valid UTF-8 form, so it
        // becomes "_". A proper pair is kept, and i skips its second half, which would otherwise
        // be taken for a lone one.
        bool high = name[i] >= 0xD800 && name[i] < 0xDC00;
        bool low = name[i] >= 0xDC00 && name[i] < 0xE000;
        bool paired = high && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000;
        if (paired)
            ++i;
        else if (high || low)
            name[i] = u'_';
    }
    return FitFileName(name, extension);
}

} // namespace

// Forms one document of programs 0 to lastProgramIndex, compresses and writes it, then resets the
// writer. The return value is 2 in every case, also with no program or a failed write; a failure
// is only logged, and its path is not added to writtenPaths.
int CVantrel::WriteFile(std::u16string_view folder, std::u16string_view title, TextList& writtenPaths)
{
    WriteLogLine(u"Into WriteFile");
    int last = lastProgramIndex;
    if (last < 0) {
        WriteLogLine(u"No program to write");
        lastProgramIndex = -1;
        Reset();
        return 2;
    }
    bool current = dialect == CurrentDialect;
    // The document goes to the compressor as it is formed, the programs'
    // parts one after the other, never copied into one text.
    DocumentDeflater document;
    document.Append("<?xml version=\"1.0\"?>\r\n");
    // Stays empty for a single first-generation program, whose own element is then the root of the
    // document. The current dialect wraps even one program in V2_Container.
    TextBuffer opening;
    if (current) {
        OpenElement(opening, dialect, u"V2_Container", 1, title, u"0.50",
                    last >= 1 ? ElementMultiProgram : ElementProgram);
        TextBuffer parameters;
        WriteValue(parameters, "loadPurged", "no");
        WriteValue(parameters, "tableOpen", "no");
        WriteValue(parameters, "smallRackUnit", "no");
        WriteValue(parameters, "curProgramChangeNum", "0");
        WriteValue(parameters, "outputMask", "131072");
        WriteFloatValue(parameters, "volume", 0.5f);
        WriteValue(parameters, "pan", "0");
        WriteValue(parameters, "origSaveMode", "1");
        WriteValue(parameters, "origAbsolutePaths", "no");
        WriteValue(parameters, "hasBeenSaved", "no");
        AppendBlock(parameters, opening, u"Parameters");
        opening.Append("<Automation />\r\n");
        RenderPolyphony(opening, false);
        opening.Append("<Programs>\r\n");
    } else if (last >= 1) {
        OpenElement(opening, dialect, u"OvSS_Bank", -1, title, u"0.60", ElementProgram);
        TextBuffer parameters;
        WriteValue(parameters, "numOutStereo", "4");
        WriteValue(parameters, "numOutMono", "4");
        AppendBlock(parameters, opening, u"Parameters");
    }
    document.Append(opening.View());
    WriteLogLine(u"Forming Instruments or Programs");
    std::u16string element = current ? u"V2_Program" : u"OvSS_Program";
    for (int i = 0; i <= last; ++i) {
        WriteLogLine(u"Size of file: " + TextUtil::IntToString(static_cast<long long>(document.Length())));
        TextBuffer start;
        OpenElement(start, dialect, element, i, programNames[i], current ? u"0.60" : u"0.50", ElementProgram);
        document.Append(start.View());
        programTexts[i].AppendTo(document);
        document.Append(Narrowed(u"</" + element + u">"));
        if (i < last)
            document.Append("\r\n");
        WriteLogLine(u"Size of file: " + TextUtil::IntToString(static_cast<long long>(document.Length())));
    }
    // The programs are in the document by now, so their texts can be released before the file is
    // written.
    programTexts.clear();
    if (current)
        document.Append("</Programs></V2_Container>");
    else if (last >= 1)
        document.Append("</OvSS_Bank>");
    WriteLogLine(u"Size of file: " + TextUtil::IntToString(static_cast<long long>(document.Length())));

    // The extension follows the number of programs first: one is .vqi in both dialects, more are
    // .vqb in the current one and .vqm otherwise.
    std::u16string extension = last >= 1 ? (current ? u".vqb" : u".vqm") : u".vqi";
    std::u16string path = PathUtil::AddTrailingSeparator(folder) + FileNameOf(title, extension);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(folder), true);
    int kind = last >= 1 ? MultiContainer : InstrumentContainer;
    std::vector<uint8_t> header =
        current ? MakePatchHeader(kind, static_cast<uint32_t>(last + 1), totalSampleBytes)
                : MakeContainerHeader(kind, static_cast<uint32_t>(std::time(nullptr)),
                                      static_cast<uint32_t>(totalSampleBytes));
    // Finish must succeed before the stream is read; if it fails, the write is not attempted and
    // the error is logged in the same way as a failed write.
    int16_t result = document.Finish() ? WriteCompressedStream(path, header, document.Stream())
                                       : static_cast<int16_t>(ContainerDataFailed);
    if (result != ContainerWritten)
        WriteLogLine(u"Could not write " + path + u" (error " + TextUtil::IntToString(result) + u")");
    else if (std::find(writtenPaths.begin(), writtenPaths.end(), path) == writtenPaths.end())
        writtenPaths.push_back(path);
    WriteLogLine(u"After writing file");
    // -1 is the state that the test at the top takes as having no program to write.
    lastProgramIndex = -1;
    Reset();
    return 2;
}
