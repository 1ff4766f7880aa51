/*
 * Reads back the patch files the writer makes and builds the zones that go into them.
 * InflatedPatch takes the header length from the version word and passes the file on to
 * InflatedDocument, which inflates the rest or answers "?". FillVariedZone derives the settings
 * from one number by remainders of different sizes, so consecutive numbers give mixed but
 * repeatable zones.
 */
#include "tests/converter/WriterTestSupport.h"

#include "tests/support/Commands.h"

#include <zlib.h>

#include <algorithm>

std::string InflatedDocument(const std::string& osPath, std::size_t headerSize)
{
    std::string bytes = ReadBytes(osPath);
    // Without this check the unsigned subtraction for avail_in would wrap to a huge length.
    if (bytes.size() < headerSize)
        return "?";
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(bytes.data() + headerSize);
    stream.avail_in = static_cast<uInt>(bytes.size() - headerSize);
    std::string text;
    char piece[65536];
    int result = Z_OK;
    // Z_OK means that there is more to do. A stream that is cut short ends the loop too, because
    // inflate reports Z_BUF_ERROR once it can make no progress.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        // avail_out is what is left of the piece, so the difference is what this round produced.
        text.append(piece, sizeof piece - stream.avail_out);
    }
    inflateEnd(&stream);
    // Text from a stream that did not reach its end is dropped, not returned in part.
    return result == Z_STREAM_END ? text : "?";
}

std::string InflatedPatch(const std::string& osPath)
{
    const std::string bytes = ReadBytes(osPath);
    if (bytes.size() < 10)
        return "?";
    // Low byte first: bytes 00 01 give 256 and so the 170-byte header. The casts keep a byte above
    // 127 from turning negative and filling the upper bits.
    const unsigned version = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
    return InflatedDocument(osPath, version >= 256 ? 170 : 36);
}

void FillVariedZone(CVantrelStruct& zone, int i)
{
    CWAVFileInfo& s = zone.sample;
    s.lowKey = i % 128;
    // Capped at the top key: i = 127 would otherwise give 127 + 2 = 129.
    s.highKey = std::min(127, s.lowKey + i % 5);
    // The low velocity stays below 100 and the high one above 120, so the range is never reversed.
    s.lowVelocity = i % 3 == 0 ? 0 : (i * 7) % 100;
    s.highVelocity = i % 4 == 0 ? 127 : 120 + i % 8;
    s.coarseTune = (i % 9 - 4) * 7;
    s.fineTune = (i % 5 - 2) * 33;
    s.rootKey = 30 + i % 70;
    s.channels = 1 + i % 2;
    s.containerIndex = i;
    s.containerIndexRight = i + 1;
    s.loopCount = i % 6 == 5 ? 0 : 1;
    s.loopMode = i % 9;
    s.loopStart = 100 + i;
    s.loopEnd = 5000 + i * 3;
    s.sampleStart = i % 7 - 1;
    s.sampleEnd = 44100 * (1 + i % 4);
    s.loopTuning = (i % 3 - 1) * 50;
    zone.fadeLowKey = i % 4;
    zone.fadeHighVelo = i % 6;
    zone.loopXfadeLength = i * 10;
    zone.instrumentVolume = -(i % 20);
    zone.hasInstrumentVolume = i % 10 == 3;
    zone.instrumentPan = (i % 5 - 2) * 60;
    zone.instrumentTune = (i % 3 - 1) * 700;
    zone.instrumentMidiChannel = i % 16;
    zone.maxVoices = i % 11 == 0 ? 0 : i % 5;
    zone.zoneVolume = (i % 9 - 5) * 6;
    zone.zonePan = (i % 7 - 3) * 40;
    zone.keyTracking = i % 13 != 4;
    zone.reverse = i % 17 == 2;
    zone.releaseTrigger = i % 19 == 3;
    zone.cycleMode = i % 8 == 1 ? 1 : i % 8 == 2 ? -1 : 0;
    if (i % 10 == 4) {
        zone.keySwitchLow = 24;
        // Some ranges shrink to one key: i = 24 gives 24 to 24, while i = 4 gives 24 to 28.
        zone.keySwitchHigh = 24 + i % 12;
    }
    if (i % 10 == 6) {
        zone.startController = 1 + i % 100;
        zone.startControllerLow = 10;
        zone.startControllerHigh = 100;
    }
    zone.oneShot = i % 7 == 3;
    zone.voiceMode = i % 3;
    zone.voiceGroup = i % 12 == 0 ? -1 : i % 12 - 1;
    zone.ampEnvOn = i % 15 != 7;
    zone.ampEnvUseShape = i % 5 == 1;
    zone.filterEnvOn = i % 4 == 2;
    zone.filterEnvUseShape = i % 3 == 2;
    zone.filterRelease = i % 8 == 2 ? 0.0f : 1.5f;
    zone.filterOn = i % 6 != 0;
    zone.filterType = i % 4;
    zone.filterPoles = i % 11;
    // The remainder is taken of the product, before 200 is added: i = 63 gives 25011 % 25000 + 200
    // = 211.
    zone.filterCutoff = 200 + i * 397 % 25000;
    zone.filterResonance = i % 128;
    zone.velocityToCutoff = (i % 5 - 2) * 30;
    zone.velocityToVolumeUseCurve = i % 4 == 1;
    zone.velocityToCutoffUseCurve = i % 4 == 3;
    for (int v = 0; v < 128; ++v) {
        zone.velocityVolumeCurve[v] = v / 127.0;
        zone.velocityCutoffCurve[v] = v < 64 ? 0.25 : 1.0;
    }
    zone.lfos[0].waveform = i % 10;
    zone.lfos[1].waveform = (i + 3) % 10;
    zone.lfos[1].delay = 0.25f;
    zone.pitchBendUp = static_cast<float>(i % 30);
    zone.pitchBendDown = static_cast<float>(i % 7);
    zone.glideOn = i % 9 == 4;
    zone.glideTime = static_cast<float>(i % 25);
    zone.isSlice = i % 16 == 8;
    zone.slicePositions = u"0|1000|2000";
    zone.beatUnit = i % 3 == 0 ? 4 : i % 3 == 1 ? 8 : 16;
    // Envelope shapes of every normalisation case: rising from 0, falling
    // to 0, both ends up and different, both ends equal.
    const int shapes[][4] = {{0, 100, 50, 0}, {100, 60, 30, 0}, {0, 50, 90, 40}, {90, 60, 30, 20}, {70, 20, 90, 70}};
    for (int e = 0; e < 3; ++e) {
        CEnv& envelope = zone.envelopes[e];
        // The three envelopes of a zone take neighbouring shapes; i = 4 uses shapes 4, 0 and 1.
        const int* levels = shapes[(i + e) % 5];
        envelope.SetPoints({levels[0], levels[1], levels[2], levels[3]}, {0.01f, 0.2f, 0.4f, 0.8f}, 5);
        envelope.lastPoint = 2 + i % 2;
    }
    // Slots: every source code 1..21 and controllers, every destination
    // 0..26 and stage times, some with tables and control sources.
    for (int m = 0; m < 4; ++m) {
        CMod slot;
        // Numbers the slots through all zones, so the codes move on by four with each zone instead
        // of repeating.
        int k = i * 4 + m;
        slot.source = k % 23 == 22 ? 256 + k % 128 : 1 + k % 22;
        slot.destination = k % 29 == 28 ? 1024 + k % 8 : k % 28;
        slot.amountMin = -64;
        slot.amountRange = 129;
        // Runs from -64 to 64, which are the 129 values that amountMin and amountRange describe.
        slot.amount = (k * 37) % 129 - 64;
        if (k % 5 == 0) {
            slot.controlSource = k % 10 == 0 ? 258 : 2;
            slot.controlAmountMin = 0;
            slot.controlAmountRange = 128;
            slot.controlAmount = k % 7 * 10;
        }
        if (k % 3 == 0) {
            int first = k % 2 == 0 ? 0 : 40;
            slot.SetPoints({0, 0, 30, 60, 90, 127}, {first, 0, 64, 100, 127, 127}, {});
            // Within this branch these are the odd k, the same slots whose first level is 40.
            slot.invertAmount = k % 6 == 3;
        }
        slot.baseTime = 0.5f;
        zone.AddModulation(slot);
    }
    // Comes last so that it works on the finished fields and slots.
    zone.Normalize();
}
