#pragma once
// Cutting and assembling the converter's paths without touching the file
// system. Paths are the converter's own texts in the Windows form (the file
// system's root is "C:\"), paths inside Mac volumes with ":", paths inside
// foreign sampler disks with "/", drive numbers, and locations inside disk
// images written as a "{image}" prefix followed by a path inside the image.
// The separator is found per path.

#include "converter/text/FileNameLimit.h"
#include "converter/text/TextUtil.h"

#include <string>
#include <string_view>

namespace PathUtil {

// "/" for a path that starts with it, "\" for a drive path ("C:\..."),
// ":" for one with a colon after its first two characters, else "\"
// (isDefault stays true when neither "/", ":" nor "\" decided it). A brace
// prefix is left out of the test.
std::u16string DetectSeparator(std::u16string_view path, bool& isDefault);
std::u16string DetectSeparator(std::u16string_view path);

// What follows the last separator (the last "/" when the path holds one);
// the whole path when its separator does not occur.
std::u16string GetFileName(std::u16string_view path);
// Up to and including the last separator; the whole path without one.
std::u16string GetFolder(std::u16string_view path);
// Without the last "." of the last component and what follows it.
std::u16string RemoveExtension(std::u16string_view path);
// The lower-cased extension with its dot; empty without one in the last
// component.
std::u16string GetExtensionLower(std::u16string_view path);
// An empty path gives "\".
std::u16string AddTrailingSeparator(std::u16string_view path);
// Paths of 3 characters or fewer (a drive root) stay as they are.
std::u16string RemoveTrailingSeparator(std::u16string_view path);
// Appends the components: the part before the first separator after the
// brace prefix (prefix included), each part between separators, and the
// part after the last one (empty when the path ends with a separator).
void SplitComponents(std::u16string_view path, TextList& list);
std::u16string GetFirstComponent(std::u16string_view path);
// The brace prefix with its braces, else the part before the first "\".
std::u16string GetHead(std::u16string_view path);
// The same, but a brace prefix only when a "\" follows it; the whole path
// otherwise.
std::u16string GetHeadIfSeparated(std::u16string_view path);

// Every character not valid in a long file name (separators, colon,
// asterisk, question mark, quotation mark, angle brackets, vertical bar,
// control characters) becomes "_".
std::u16string MakeValidFileName(std::u16string_view name);
// A name read from a source (a disk's volume, folder or program name) made
// one component of a path we write: valid as above, never empty, "." or
// "..", each of which becomes "_", so joining it to a folder stays inside it,
// and cut to the file systems' FileNameLimit.
std::u16string MakePathComponent(std::u16string_view name);
// The same for a name that may be left out: an empty name stays empty (no
// folder of its own), any other is made a component.
std::u16string MakeFolderComponent(std::u16string_view name);
// A name made the stem of a file we write (a sample's): a component as
// above whose leading dots become "_" as well, so that the file is not
// hidden from the user in its folder. Folders keep such names.
std::u16string MakeFileNameComponent(std::u16string_view name);
// The whole file name: the stem as above followed by number (a counter
// such as " Slice 2" or " 3", of valid characters, the first not a dot) and
// extension, the stem cut further where it must so that all of it fits in
// FileNameLimit. Names that fit come out as MakeFileNameComponent(name +
// number) + extension; numbering after the cut keeps names that meet only
// past it apart.
std::u16string MakeFileName(std::u16string_view name, std::u16string_view extension,
                            std::u16string_view number = {});
// Reserved device names give an empty name; any character outside the
// short-name set (by its low 7 bits) becomes "_".
std::u16string MakeDosName(std::u16string_view name);

} // namespace PathUtil

// A drive given by number: the low 7 bits of the first character are a digit.
bool StartsWithDigit(std::u16string_view path);
bool StartsWithDigitOrBrace(std::u16string_view path);

// Options of MakeOutputFileName, bits of the caller's option flag word.
enum OutputNameOption : int32_t {
    OutputNameUnique = 0x80,
    OutputNameKeepStereoSuffix = 0x100,
    OutputNameMax12 = 0x200,
    OutputNameMax8 = 0x400,
};

// Builds the name of a file to be written in place: the extension appended
// when missing, the name cut to 12 or 8 characters on request (a stereo
// suffix and a note name kept at its end), and when a file of that name
// exists, a counter added (OutputNameUnique) or 0 answered with the existing
// name left in the path. Answers 6 when the path names a free file.
int MakeOutputFileName(std::u16string& path, std::u16string_view extension, int32_t options, int64_t sizeCheck);
int MakeOutputFileNameDefault(std::u16string& path, std::u16string_view extension, int32_t options);
// The same, under the name the sample extractors use for the path of a
// sample file (whose stereo suffix the options may keep).
inline int IsStereoPairName(std::u16string& path, std::u16string_view extension, int32_t options)
{
    return MakeOutputFileNameDefault(path, extension, options);
}
