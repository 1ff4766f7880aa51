#pragma once
// File-type codes: the one integer that names the kind of every source,
// medium and object of the converter. The module stores the codes it
// receives and hands them back, so their values never change. Codes below
// 192 name media, devices and objects inside sampler disks; codes 192 to
// 384 name file kinds, each with a default extension at position
// code - 192 of one list (empty for kinds without a file of their own).
// 0 is an unknown kind.

#include <cstdint>
#include <string>
#include <string_view>

using FileType = int32_t;

constexpr FileType FirstFileKind = 192;
constexpr FileType LastFileKind = 384;
// The code of a folder to be listed or converted in bulk.
constexpr FileType FolderFileType = 254;

// The default extensions of the file kinds, "|"-separated, in code order.
std::u16string GetDefaultExtensionList();
// The default extension of a file kind; empty for an empty position and for
// codes outside the file-kind range.
std::u16string GetFileTypeExtension(FileType code);
// The code of an extension given with its dot, in any case; 0 for the empty
// or an unknown extension.
FileType FileTypeFromExtension(std::u16string_view extension);

bool IsKurzweilFileType(FileType code);
bool IsKurzweilExtension(std::u16string_view extension);
bool IsUnityFileType(FileType code);
bool IsEmuBankFileType(FileType code);
bool IsPulsarFileType(FileType code);
bool IsPulsarExtension(std::u16string_view extension);
bool IsMesaFileType(FileType code);
bool IsMesaExtension(std::u16string_view extension);
bool IsAkaiProgramFileType(FileType code);
bool IsVantrelFileType(FileType code);
bool IsRecycleFileType(FileType code);
bool IsSampleFileType(FileType code);

// The display name of a CD or disk image of a medium code: the CD's name
// for a drive given by number, "<name> Virtual Drive (<file>)" for an image
// file; empty for codes that name no medium.
std::u16string GetCdTypeName(std::u16string_view path, FileType code);
