#pragma once
// The conversion drivers of Ensoniq EPS/ASR sources: an instrument on a
// disk, CD or image (30) or in an ".efe" or ".efa" file (192, 193) becomes
// one instrument with all its patch selects; one wavesample (81) becomes a
// sample file.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/drivers/Translation.h"

int ConvertEnsoniq(TranslationCall& call);
int ConvertEnsoniqWavesample(TranslationCall& call);

// Hands every key run of every layer sounding in each patch select to the
// writer; the number of zones added.
int TranslateEnsoniqInstrument(const ByteBuffer& buffer, const FileTable& table, CSampler& writer);
