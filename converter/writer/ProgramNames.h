#pragma once
// The names the patch writer stores its programs under, which also title
// the files it writes for them.

#include <cstddef>
#include <string>
#include <string_view>

// A program's name as the writer stores it: characters no file name takes,
// and UTF-16 units whose low 8 bits exceed 127, become "_".
std::u16string StoredProgramName(std::u16string_view programName);

// The name a driver hands the writer for a program it writes as a file of
// its own: a visible file name component in the form the writer stores it,
// so that names the driver numbers apart stay apart in the files written.
std::u16string ProgramFileName(std::u16string_view programName);

// The UTF-8 bytes of the extension the writer gives a program's file
// (".vqi", ".vqb" or ".vqm"): drivers that number program files apart leave
// room for it (UniqueFileNames), so that the writer's cut never makes two
// numbered names meet.
constexpr std::size_t ProgramFileExtensionSize = 4;
