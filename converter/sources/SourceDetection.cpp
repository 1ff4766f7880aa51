/*
 * Decides what kind of source a path holds: the extension gives a first code, which content tests
 * then confirm, replace or reject. DetectFileType drives this and turns a rejection into 0.
 * VerifyFileTypeByContent picks the test by extension and leaves files without one to
 * DetectByContent. Format tags are looked up at fixed offsets in a block read from the start of
 * the file, while the .sou test looks at folders and the .txt test at the whole text.
 * RefineLoopFileType is a separate step for a code already at hand.
 */
#include "converter/sources/SourceDetection.h"

#include "converter/files/ChunkFinder.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"

#include <initializer_list>

namespace {

// The first bytes of a file.
ByteBuffer Head(std::u16string_view path, int32_t length)
{
    ByteBuffer head;
    FileUtil::ReadFileRange(path, head, 0, length);
    return head;
}

bool TextIs(const ByteBuffer& bytes, int32_t offset, std::u16string_view text)
{
    return bytes.GetText(1, offset, static_cast<int32_t>(text.size())) == text;
}

bool TextIsOneOf(const ByteBuffer& bytes, int32_t offset, int32_t length, std::initializer_list<std::u16string_view> texts)
{
    const std::u16string found = bytes.GetText(1, offset, length);
    for (std::u16string_view text : texts)
        if (found == text)
            return true;
    return false;
}

// The byte at offset, or -1 past the end.
int ByteAt(const ByteBuffer& bytes, int32_t offset) { return offset < bytes.Size() ? bytes.Data()[offset] : -1; }

bool IsEnsoniqInstrument(std::u16string_view path)
{
    ByteBuffer head = Head(path, 1024);
    // The test on byte 573 only asks that the byte exists, since ByteAt gives -1 past the end: a
    // file of 573 bytes fails this second alternative whatever byte 572 holds.
    return ByteAt(head, 50) == 3 || (ByteAt(head, 572) >= 0x80 && ByteAt(head, 573) >= 0);
}

bool IsSoundFolderFile(std::u16string_view path)
{
    const std::u16string folder = PathUtil::GetFolder(path);
    bool inSounds = TextUtil::ToLower(TextUtil::Right(7, folder)) == u"sounds\\";
    // GetFolder keeps the trailing separator, so it has to come off before the parent can be
    // taken: for "kit\Sounds\a.sou" the folder is "kit\Sounds\", its parent "kit\", and the entry
    // looked for is "kit\waves".
    const std::u16string waves =
        PathUtil::GetFolder(PathUtil::RemoveTrailingSeparator(folder)) + u"waves";
    bool besideWaves = FileUtil::FileExists(waves);
    return inSounds && besideWaves;
}

bool IsRolandDisk(std::u16string_view path)
{
    ByteBuffer head = Head(path, 512);
    if (!TextIsOneOf(head, 4, 2, {u"S5", u"S-", u"S7", u"S3", u"W-"}))
        return false;
    // The tag "S7" alone is accepted; it is turned down only together with the longer text at
    // offset 33.
    return !(TextIs(head, 4, u"S7") && TextIs(head, 33, u"SYS-772 Sound Disk"));
}

// A file without extension, told by its first bytes.
bool DetectByContent(std::u16string_view path, FileType& code)
{
    ByteBuffer head = Head(path, 512);
    if (TextIs(head, 0, u"RIFF")) {
        // The code is set before the form is checked, so it can change even when the answer is
        // false. Callers must look at the answer before they use the code.
        code = 198;
        return TextIs(head, 8, u"WAVE");
    }
    if (TextIs(head, 0, u"FORM")) {
        // The form type follows the four-byte "FORM" tag and the four-byte chunk size, hence
        // offset 8.
        const std::u16string form = head.GetText(1, 8, 4);
        if (form == u"AIFF")
            code = 199;
        else if (form == u"SCsi" || form == u"SCin" || form == u"SCsd" || form == u"SCss" || form == u"MixD")
            code = 227;
        else if (form == u"Sd2f" || form == u"Sd2a" || form == u"SFIL")
            code = 218;
        else
            return false;
        return true;
    }
    if (TextIs(head, 0, u"PSYS"))
        code = 223;
    else if (TextIsOneOf(head, 16, 4, {u"TBOS", u"SOBT", u"JBOS", u"SOBJ"}))
        code = 225;
    else if (TextIs(head, 16, u"VsSr"))
        code = 251;
    else if (TextIs(head, 0, u"data"))
        code = 275;
    else if (TextIs(head, 8, u"OVMapFile"))
        code = 221;
    else
        return false;
    return true;
}

} // namespace

FileType DetectFileType(std::u16string_view path)
{
    const std::u16string extension = PathUtil::GetExtensionLower(path);
    FileType code = FileTypeFromExtension(extension);
    // Verification may overwrite code through the reference, so the value returned is the
    // confirmed one and not necessarily that of the extension.
    return VerifyFileTypeByContent(path, extension, code) ? code : 0;
}

bool VerifyFileTypeByContent(std::u16string_view path, std::u16string_view extension, FileType& code)
{
    // An empty file has no bytes to test and keeps the code of its extension. This must come
    // first, or the tests below would reject it.
    if (FileUtil::GetFileSize64(path) == 0)
        return true;
    if (extension == u".efe" || extension == u".efa")
        return IsEnsoniqInstrument(path);
    if (extension == u".ins") {
        ByteBuffer head = Head(path, 512);
        if (TextIs(head, 0, u"FORM") || TextIs(head, 0, u"RIFF"))
            code = 227;
        else if (ByteAt(head, 0) == 13 && ByteAt(head, 1) == 10)
            code = 192;
        else
            return false;
        return true;
    }
    if (extension == u".bnk") {
        code = TextIs(Head(path, 512), 24, u"O1Fine") ? 355 : 203;
        return true;
    }
    if (extension == u".fxp") {
        ByteBuffer head = Head(path, 512);
        if (!TextIs(head, 0, u"CcnK") || !TextIsOneOf(head, 16, 4, {u"VsSS", u"VsSr"}))
            return false;
        code = 251;
        return true;
    }
    if (extension == u".txt") {
        // InStr answers 0 for "not found". The match is case-sensitive and may lie anywhere in the
        // text.
        if (TextUtil::InStr(u"vst samples,", FileUtil::ReadTextFile(path)) == 0)
            return false;
        code = 281;
        return true;
    }
    if (extension == u".dat") {
        if (!TextIs(Head(path, 512), 0, u"PluG"))
            return false;
        code = 291;
        return true;
    }
    if (extension == u".sou")
        return IsSoundFolderFile(path);
    if (extension == u".krz" || extension == u".k25" || extension == u".k26") {
        ByteBuffer head = Head(path, 32);
        // The size is checked first because the big-endian number takes bytes 12 to 15, so at
        // least 16 bytes are needed.
        return head.Size() >= 16 && static_cast<int32_t>(head.GetUInt32BE(12)) <= 1;
    }
    if (extension == u".out" || extension == u".sdk")
        return IsRolandDisk(path);
    if (TextUtil::ToUpper(TextUtil::Left(5, path)) == u"WHALE") {
        code = 218;
        return true;
    }
    // A remaining extension is taken at its word, and a folder has no content to read. The
    // attributes are asked for only when there is no extension.
    if (!extension.empty() || (FileUtil::GetAttributes(path) & FileUtil::AttributeFolder))
        return true;
    return DetectByContent(path, code);
}

FileType RefineLoopFileType(std::u16string_view path, FileType code)
{
    // The search starts at 12, behind the tag, size and form type that open both RIFF and FORM
    // files.
    if (code == 198 && FindChunkInFileFrom(path, u"strc", 12, false) > 0)
        return 229;
    if (code == 199 && FindChunkInFileFrom(path, u"trns", 12, true) > 0)
        return 369;
    return code;
}

bool IsConvertibleFile(std::u16string_view path)
{
    // RefineLoopFileType is not applied here, so a loop file is judged by its unrefined code.
    const FileType code = DetectFileType(path);
    return code >= FirstFileKind && code != 228 && code != 234 && code != 226 && !IsSampleFileType(code) &&
           !IsVantrelFileType(code);
}
