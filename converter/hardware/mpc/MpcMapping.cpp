/*
 * Turns the note records of an MPC program into zones. WalkMPCNotes produces rectangles of keys
 * and velocities, each with a sound number counted from 1, and MapMPCZone fills a zone record from
 * one of them. That number is both the row in the written-files table and, less one, the sound's
 * index in the container, so the samples must have been extracted into the table before zones are
 * mapped.
 */
#include "converter/hardware/mpc/MpcMapping.h"

#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/mpc/MpcContainer.h"
#include "converter/hardware/mpc/MpcSamples.h"

#include <algorithm>
#include <cstring>

namespace {

// A view of the note records, which lie one after the other from note 35 on, each L bytes long. It
// keeps a reference, so the container must outlive it. Byte, Sound and Same check no bounds: call
// Held for the note first, and pass no note below 35.
struct NoteRecords {
    const ByteBuffer& container;
    int32_t first;     // the record of note 35
    int32_t length;    // L
    int32_t end;       // the program's end

    int32_t At(int note) const { return first + length * (note - MpcFirstNote); }
    bool Held(int note) const { return length > 0 && At(note) + length <= end; }
    int Byte(int note, int index) const { return container.Data()[At(note) + index]; }
    // The sound number is a signed byte: 255 reads as -1, and the walk drops it along with 0.
    int Sound(int note) const { return static_cast<int8_t>(Byte(note, 1)); }
    bool Same(int a, int b) const
    {
        return std::memcmp(container.Data() + At(a), container.Data() + At(b), static_cast<std::size_t>(length)) == 0;
    }
};

} // namespace

std::vector<MpcZone> WalkMPCNotes(const ByteBuffer& container, int32_t program, int32_t size)
{
    std::vector<MpcZone> zones;
    const int32_t count = std::max<int32_t>(0, container.GetInt16LE(program + 2));
    // The sound records start 4 bytes into the program, so 36 puts the length byte 32 bytes behind
    // the last of them. The note records follow that byte. The sum is made in 64 bits, and program
    // + size must lie within the container.
    const int64_t lengthAt = int64_t(program) + MpcSoundRecordSize * int64_t(count) + 36;
    const int64_t end = int64_t(program) + size;
    if (lengthAt >= end)
        return zones;
    // Records need bytes 0 to 6.
    const int32_t length = container.Data()[lengthAt];
    const NoteRecords notes{container, static_cast<int32_t>(lengthAt + 1), length, static_cast<int32_t>(end)};
    if (length < 7)
        return zones;
    for (int k = MpcFirstNote; k <= MpcLastNote && notes.Held(k);) {
        // Extends the run while the next note's record is identical. If 35 to 37 match and 38
        // differs, one pass covers keys 35 to 37 and the next starts at 38.
        int e = k;
        while (e < MpcLastNote && notes.Held(e + 1) && notes.Same(k, e + 1))
            ++e;
        // The sound comes from the given note's record, but the keys are those of the run being
        // walked, so another pad's sound is placed on this pad's keys.
        const auto add = [&](int note, int low, int high) {
            if (low > high)
                WriteLogLine(u"  MPC pad " + TextUtil::IntToString(k) + u": empty velocity range of note " +
                             TextUtil::IntToString(note) + u" dropped");
            else if (notes.Sound(note) > 0)
                zones.push_back({notes.At(note), notes.Sound(note), k, e, low, high});
        };
        // A second or third note counts when it is one of the pads.
        const auto pad = [&](int note) { return note > 34 && note <= MpcLastNote && notes.Held(note); };
        // Mode 0 plays the pad's own sound, mode 1 layers up to three sounds, and mode 2 splits
        // them by velocity. Another mode makes no zone, yet the walk still moves on.
        const int mode = notes.Byte(k, 2);
        if (mode == 0) {
            add(k, 0, 127);
        } else if (mode == 1) {
            add(k, 0, 127);
            for (int index : {4, 6})
                if (pad(notes.Byte(k, index)))
                    add(notes.Byte(k, index), 0, 127);
        } else if (mode == 2) {
            // The switch points are velocities, in order: a byte past 127 or
            // below the one before is held, and a range left empty goes.
            const int first = std::min(notes.Byte(k, 3), 127);
            const int second = std::clamp(notes.Byte(k, 5), first, 127);
            // Switch points 60 and 100 give 0 to 60, 61 to 100 and 101 to 127. With 60 and 40 the
            // second point is raised to 60, so the middle range 61 to 60 is dropped and the third
            // sound takes 61 to 127.
            add(k, 0, first);
            if (pad(notes.Byte(k, 4)))
                add(notes.Byte(k, 4), first + 1, second);
            if (pad(notes.Byte(k, 6)))
                add(notes.Byte(k, 6), second + 1, 127);
        }
        k = e + 1;
    }
    return zones;
}

// The zone is left untouched when 0 is returned, since every check comes before the first
// assignment.
int MapMPCZone(CVantrelStruct& zone, const ByteBuffer& container, const FileTable& table, const MpcZone& place)
{
    const int s = place.sound;
    if (s <= 0 || s >= static_cast<int>(table.size()) || table[static_cast<std::size_t>(s)][0].empty())
        return 0;
    const FileTableRow& row = table[static_cast<std::size_t>(s)];
    CWAVFileInfo info;
    ByteBuffer frames;
    // Only the description is wanted here; the frames are thrown away. Success also guarantees a
    // channel count above 0, which the division for sampleEnd needs.
    if (!PrepareMPCSound(container, s - 1, 198, info, frames))
        return 0;
    CWAVFileInfo& sample = zone.sample;
    sample.sampleIndex = static_cast<int>(TextUtil::ToFloat(row[2]));
    zone.samplePath = row[0];
    sample.name = row[1];
    sample.channels = info.channels;
    // The writer renders a loop only for a zone that counts one and names
    // a mode that plays it: a looped sound keeps the mode its header gives.
    sample.loopCount = info.loopCount > 0 ? 1 : 0;
    sample.loopOn = sample.loopCount;
    sample.loopMode = sample.loopOn ? info.loopMode : 0;
    sample.sampleStart = 0;
    // Counts 16-bit frames: 88200 bytes in stereo are 22050. This is one past the last frame,
    // hence the - 1 where a loop gives no end.
    sample.sampleEnd = info.dataLength / 2 / info.channels;
    sample.loopStart = info.loopStart;
    sample.loopEnd = info.loopEnd != 0 ? info.loopEnd : sample.sampleEnd - 1;
    sample.rootKey = sample.lowKey = place.lowKey;
    sample.highKey = place.highKey;
    sample.lowVelocity = place.lowVelocity;
    sample.highVelocity = place.highVelocity;
    // From here on the values are fixed and owe nothing to the program. Without key tracking the
    // sound keeps its pitch across a run of several keys.
    zone.keyTracking = 0;
    zone.fadeLowVelo = zone.fadeHighVelo = zone.fadeLowKey = zone.fadeHighKey = 0;
    zone.reverse = 0;
    zone.ampEnvIntensity = 127;
    zone.ampAttack = 0;
    zone.ampDecay = 1.0f;
    zone.ampSustain = 127;
    zone.ampRelease = 2.0f;
    zone.velocityToVolume = 70;
    zone.filterOn = 0;
    zone.filterCutoff = 20000;
    zone.filterResonance = 0;
    zone.filterPoles = 2;
    zone.filterEnvOn = 0;
    zone.filterEnvIntensity = 0;
    zone.filterAttack = 0;
    zone.filterDecay = 0;
    zone.filterSustain = 127;
    zone.filterRelease = 0;
    zone.pitchAttack = 0;
    zone.pitchDecay = 0;
    zone.pitchSustain = 127;
    zone.pitchRelease = 0;
    zone.glideOn = 0;
    zone.glideTime = 0;
    zone.glideMode = 0;
    for (int i = 0; i < 2; ++i) {
        LfoSettings& lfo = zone.lfos[static_cast<std::size_t>(i)];
        lfo.frequency = 3.0f;
        lfo.delay = 0;
        lfo.waveform = 0;
        lfo.on = 0;
    }
    zone.pitchBendUp = zone.pitchBendDown = 2.0f;
    return 2;
}
