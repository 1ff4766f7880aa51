#pragma once
// The structure of an Ensoniq instrument above its records: which layers
// sound in a patch select, the runs of keys a layer plays from one
// wavesample, and which wavesample owns the data another plays.

#include "converter/files/ByteBuffer.h"

#include <cstdint>

// The layer's offset when it is present, its bit is set in the patch
// select's mask (556 + 2 * select) and in byte 564; 0 otherwise.
int32_t LayerSoundsInPatchSelect(const ByteBuffer& buffer, int layer, int patchSelect);

struct EnsoniqKeyRun {
    int first = 0; // key indexes 0..87 (MIDI note = index + 21)
    int last = 0;
    int wavesample = 0;
    int rootKey = 0;
    int fineTune = 0; // cents
    // False when the wavesample or the layer's pitch table is absent: the
    // keys are passed over without a zone.
    bool playable = true;
};

// The next run of the layer from key index `key` on: keys on one
// wavesample, and in a pitch-table layer keys one semitone apart with
// equal fine offsets. False when no key from there on has a wavesample.
bool ScanEnsoniqKeyRun(const ByteBuffer& buffer, int32_t layer, int key, EnsoniqKeyRun& run);

struct EnsoniqWavesampleInfo {
    int number = 0;
    int32_t record = 0;
    int layer = 8; // 8: in no layer's key map
    int32_t layerRecord = 0;
    int owner = 0; // the wavesample whose sample data it plays
    int32_t ownerRecord = 0;
    int ownerLayer = 8;
    int32_t ownerLayerRecord = 0;
};

void DescribeEnsoniqWavesample(int n, EnsoniqWavesampleInfo& info, const ByteBuffer& buffer);
// The first layer 0..7 whose key map names the wavesample; 8 when none,
// 0 when the wavesample is absent.
int FindEnsoniqWavesampleLayer(const ByteBuffer& buffer, int n);
// Whether the wavesample plays data owned in its own layer (the same layer,
// or one with the same value at byte 46), so that it gets no file of its
// own; also when either record is absent.
bool IsEnsoniqWavesampleShared(const EnsoniqWavesampleInfo& info, const ByteBuffer& buffer);
