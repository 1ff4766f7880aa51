#pragma once
// One keymap zone of one layer of a Unity program as a converter zone: the
// layer's settings (voices, tune, volume, pan, glide, filter, the three
// envelopes from the program's matrix, two LFOs) are worked out once per
// layer into its template, then each zone's own values are set on a copy.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"
#include "converter/readers/unity/UnityBank.h"

// A layer's settings, filled on its first zone.
struct UnityLayerTemplate {
    CVantrelStruct zone;
    bool filled = false;
};

// What the mapper reads: the program's fixed block (the bytes read at it;
// fields past the kind's fixed block are absent), its body, the layer's
// parameter offset u in the body, the layer, the keymap zone's bytes, the
// bank's sample records and the written-files table (row n: sample n's
// file and name, empty when it was not written).
struct UnityZoneSource {
    const ByteBuffer& fixed;
    const ByteBuffer& body;
    const ByteBuffer& keymapZone;
    int32_t kind;
    int32_t layerParameters;
    int32_t layer;
    const UnityBankLayout& bank;
    const FileTable& table;
};

// Fills zone (always 2). A zone whose sample number is 0 or names no
// sample record of the bank ends with sample.sampleIndex -1: it is not to
// be added. The zone's file is its own sample's row of the table, or when
// that one is empty the first row of the zone's name (none: logged).
int MapUnityZone(CVantrelStruct& zone, const UnityZoneSource& source, UnityLayerTemplate& layerTemplate);
