#pragma once
// Emulator III-family banks (".esi", ".e3b", ".e3x" files, whole banks and
// single presets on E-mu media) converted into one instrument per preset.

#include "converter/hardware/emu/EmuBank.h"

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/drivers/Translation.h"

#include <string>
#include <string_view>

int ConvertEmuE3Bank(TranslationCall& call);

// The name a bank's conversion goes by, and makes its folder of: the
// request's display name, else the source's file name.
std::u16string EmuE3BankName(const SamplerObject* request, std::u16string_view sourcePath);

// Hands every (key run, voice) pair of preset slot k to the writer: the
// slot's own zones, or those of the end of its chain of links (byte 49 = b
// names slot b - 1, each slot visited once). True when one of them had a
// sample.
bool TranslateEmuE3Preset(const ByteBuffer& image, const E3BankLayout& layout, const FileTable& table,
                          CSampler& writer, int32_t k);
