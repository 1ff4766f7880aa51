#pragma once
// The conversion driver of SampleCell instruments and banks (227): a file
// on disk or on a Mac HFS volume becomes one program per MIDI channel that
// has instruments, written together as one instrument file.

#include "converter/drivers/Translation.h"

int ConvertSampleCell(TranslationCall& call);
