#pragma once
// E4 banks (".e4b" and ".eos" files, banks and single presets on E-mu
// media) converted into one instrument per preset, linked presets taken in.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/drivers/Translation.h"

#include <cstdint>
#include <string>
#include <string_view>

int ConvertEmuE4Bank(TranslationCall& call);

// The name a bank's conversion goes by, and makes its folder of: the
// request's display name without a "b.xxx " prefix (but in ".e4b" files),
// else the source's file name.
std::u16string EmuE4BankName(const SamplerObject* request, std::u16string_view sourcePath);

// Hands every zone of the preset chunk at presetAt (the image offset of its
// "E4P1" tag), and of the presets its link voices name, to the writer.
// Links are followed depth first in voice order on a work list, each
// preset number once per converted preset; a link narrows the key and
// velocity window of what it reaches. True when a zone found its sample.
bool TranslateEmuE4Preset(const ByteBuffer& image, const FileTable& table, CSampler& writer, int32_t presetAt,
                          int targetKind);
