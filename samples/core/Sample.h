#pragma once
// One audio file as the engine uses it: the file's format and sizes, its data
// in one of three stored formats split into per-channel segments, the loops
// and root key found in the file, the analyses for slicing and time
// stretching, and the bookkeeping of samples streamed from disk. Samples are
// created, shared and counted by the engine's SamplePool; zones and voices
// hold plain pointers. The engine serialises loading, unloading and writing
// of its own samples, and the voice renderers read the fields and the data
// on the audio thread; what all module instances share (decode scratch,
// file window, stream-file table, DC filter) is used under
// SampleFilesLock.

#include "samples/core/SampleLoop.h"
#include "gp/src/Files/File.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/LoopSeamFrames.h"
#include "samples/core/SampleBufferSet.h"
#include "samples/core/SliceSet.h"
#include "samples/core/StoredSampleFormat.h"
#include "samples/core/WaveformOverview.h"

#include <atomic>
#include <cstdint>

// Counts every load and free of sample data in the process (AllocateData and
// FreeBuffers), so that a cache keyed by a sample's address can tell a new
// sample at a freed one's address from the old one.
extern std::atomic<uint32_t> SampleDataGeneration;

struct HeldFileBytes;

// A loop of a sample file, in file frames (start, and the frame after its
// last), that a conversion on load keeps whole and seamless: when it ends
// with the data, the frames made inside it read, past the data's end, its
// first frames, as the voice does when it wraps; when the file's frames go
// on, the last frames made inside it that way are kept beside the data
// (LoopSeamFrames). Empty when start >= end.
struct FileLoopSpan {
    int64_t start = 0;
    int64_t end = 0;
};

class Sample {
public:
    // Every per-voice structure of the engine holds this many channels.
    static constexpr int32_t MaxChannels = 16;
    static_assert(LoopSeamFrames::Channels == MaxChannels);
    static constexpr int32_t FileLoopCount = 9;

    // Empty: no data, no file, pool index −1, both ratios 1.0; the buffer
    // sets take their records from the audio heap.
    Sample();
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;
    virtual ~Sample();

    // Frees every channel segment of the three buffer sets: no format, no
    // frames or channels, not volatile, the ratios and the tune 1.0, the
    // analyses' lists and start and end slices dropped (the slice resolution
    // stays, so the next analysis at that code runs again) and the overview
    // emptied.
    void FreeBuffers();

    // Sets the buffer set of a stored format up for channels channels of
    // frames frames, every segment cleared including its guard samples, and
    // records format, frames and channels. Refuses more than MaxChannels (or
    // none) with SampleLoadWrongChannelCount, an unknown format with
    // SampleLoadUnsupportedFormat, and answers SampleLoadOutOfMemory when the
    // heap has no room; on failure the sample holds no data. With GuardsOnly
    // only the guard samples are cleared: the decoder writes every frame.
    int32_t AllocateData(int32_t formatCode, int32_t channels, int32_t frames,
                         SegmentClear clear = SegmentClear::All);

    // Opens the file that streaming reads: shares the table entry of the
    // same path, or takes a free entry, or, with all entries in use, opens a
    // file of its own. Answers the file's open result (0 success).
    int OpenStreamFile(const Path& path);
    // Gives up the stream file: the own file is closed, or the shared
    // entry's use count drops and the entry is freed with its last user.
    void CloseStreamFile();

    // The buffer set that holds data of a stored format.
    SampleBufferSet16& BufferSetOf(Int16Samples) { return buffers16; }
    SampleBufferSet24& BufferSetOf(Int24Samples) { return buffers24; }
    SampleBufferSetFloat& BufferSetOf(FloatSamples) { return buffersFloat; }
    const SampleBufferSet16& BufferSetOf(Int16Samples) const { return buffers16; }
    const SampleBufferSet24& BufferSetOf(Int24Samples) const { return buffers24; }
    const SampleBufferSetFloat& BufferSetOf(FloatSamples) const { return buffersFloat; }
    // Calls visit(set) with the buffer set of the sample's format and answers
    // its result; without a format answers otherwise.
    template <typename Visit, typename Result>
    Result WithBufferSet(Visit visit, Result otherwise) const
    {
        return WithStoredFormat(format, [&](auto traits) { return visit(BufferSetOf(traits)); }, otherwise);
    }

    // Bytes of the file's data (bits per sample / 8 × frames × channels): 0
    // for a header-only sample when skipHeaderOnly is set; with streamedPart
    // set and a preload size, at most preload × channels.
    int64_t GetDataSize(bool skipHeaderOnly, bool streamedPart) const;
    // True when the buffer set of the format holds every channel's memory.
    bool HasData() const;
    // A value of channel 0 (0.0 without data); frames below −16 read −16.
    float GetChannel0Value(int32_t frame) const;
    // The same for any channel; 0.0 for a channel the data does not hold.
    float GetChannelValue(int32_t channel, int32_t frame) const;
    // The frame, walking from start by direction, where channel 0 crosses a
    // level (0.0, or the value at referenceFrame when it is 0 or above) in
    // the rising or falling sense; −1 when the walk leaves the sample.
    int32_t FindCrossing(int32_t start, int32_t direction, bool rising, int32_t referenceFrame) const;

    // --- Loading: dispatch, readers and decoding ---

    // Loads a WAV, AIFF or SND file, a sample inside a monolith container or
    // a converter location: header and loops, and unless headerOnly the data.
    // requiredChannels 0 accepts any count, 2 one or two channels, any other
    // value exactly that count. Answers a SampleLoadResult; on failure the
    // sample holds no data.
    int32_t Load(const Path& path, int32_t requiredChannels, bool headerOnly, int32_t preloadStart);
    // The readers of one format each. The file begins at offset and holds
    // length bytes (-1: up to the end of the file), so that a member of a
    // container is read within its entry.
    int32_t ReadWav(const Path& path, int64_t offset, int64_t length);
    int32_t ReadAiff(const Path& path, int64_t offset, int64_t length);
    int32_t ReadSnd(const Path& path);
    int32_t ReadContainerEntry(const Path& path);
    int32_t ConvertAndLoad(const Path& path);
    // Reads dataSize bytes of sample data from the file, positioned at the
    // data, into the buffer set of the stored format, converting to the
    // target rate when asked; in windowed reading, the window from the
    // window start frame. The header fields must be set. A mono file loaded
    // whole or streamed goes to the segment of the mono destination channel
    // (0..15; the readers give 0), and the sample then has that channel and
    // the silent ones before it.
    // The loop given is one of the file that the conversion keeps seamless.
    // Data that lies in the bytes held is taken from them (the file's
    // position moved past it as a read would), not read again.
    int32_t DecodeData(File& file, int64_t dataSize, bool bigEndian, int32_t monoChannel,
                       FileLoopSpan loop = FileLoopSpan(), const HeldFileBytes* held = nullptr);
    // The conversion of 8-bit data to the target rate for DecodeData, one
    // block at a time: the block holds the interleaved file frames base ..
    // readEnd - 1, unsigned (minus 128) or signed; output frames from
    // outputPosition up to outputEnd are interpolated into the 16-bit
    // segments while the frames they read lie in the block, or, for the last
    // block, up to the end of the data. Answers the next output position.
    int64_t ResampleInt8Block(const uint8_t* block, int64_t base, int64_t readEnd, bool lastBlock,
                              int64_t outputPosition, int64_t outputEnd, double ratio, bool signedData,
                              int32_t monoChannel);

    // --- Single values ---

    // Makes the process-wide scratch sample hold a window of this sample's
    // file that contains frame.
    void EnsureFileWindow(int32_t frame) const;
    // A value of a channel as a float (16-bit × 2^-15, 24-bit × 2^-23, float
    // as stored), read from the file window for a streamed sample or with
    // fromFile, else from the sample's own data. Frames below −16 read −16;
    // 0.0 without data or beyond the window.
    float GetSampleFloat(int32_t frame, int32_t channel, bool fromFile) const;
    // The same as a 16-bit value: 24-bit values give their upper 16 bits,
    // floats are clamped to ±1 and scaled by 32767.
    int16_t GetSample16(int32_t frame, int32_t channel, bool fromFile) const;
    // Stores a value into the sample's own data: clamped to ±1 and scaled by
    // 32767 or 8388607 (truncated) for the integer formats, as it is for
    // floats. Nothing without data.
    void SetSampleValue(int32_t frame, int32_t channel, float value);

    // --- Analyses for slicing, time stretching and offsets ---

    // Slices of the stored data at a resolution code into the slice set:
    // both channels of a stereo sample summed, else channel 0. The set's
    // rate becomes the target rate. Nothing without data.
    void RunSpectralAnalysis(int32_t resolutionCode);
    // Grain markers of channel 0 into the grain set, analysed at the target
    // rate; the set is emptied first.
    void RunGrainAnalysis();
    // Rising zero crossings of channel 0 into the zero-crossing set, which
    // is emptied first.
    void RunZeroCrossingAnalysis();
    // A purged sample keeps its header and loops but no data.
    bool IsPurged() const { return headerOnly != 0; }

    // --- Waveform overview ---

    // Reads the overview cached beside the sample file, or computes it from
    // the file itself (through the file window, one channel after another,
    // under the wait cursor) and caches it there.
    void BuildWaveformOverview();
    // Writes the overview to the cache file beside the sample file; false
    // when there is none or it cannot be written.
    bool StoreWaveformOverview() const;
    // Drops the cache file and computes the overview from the file again.
    void RebuildWaveformOverview();
    // Empties the overview and drops its cache file, for a file whose data
    // may have changed.
    void ResetWaveformOverview();

    // --- Writing and editing ---

    // Writes the data as a WAV file of bits bits (0: the file's depth; 8-bit
    // files are written with 16) with a "smpl" chunk for the loops of modes
    // 3 and 4. loops, when given, are copied into the file loops first; with
    // updatePath the written file becomes the sample's file. 0 written, 1
    // not written (the previous file at path stays as it was), 6 streamed.
    int32_t WriteWav(const Path& path, int32_t bits, const SampleLoop* loops, bool updatePath);
    // Removes the DC offset with a zero-phase high-pass filter: in memory,
    // or for a streamed sample into a new file "<name>_noDC.wav" that the
    // sample then uses. Container samples and samples without data stay.
    void RemoveDcOffset();

    // 0 none, 1 WAV, 2 AIFF, 3 SND; a set hint chooses the reader.
    int32_t fileTypeHint = 0;
    // Bytes per channel a streamed sample keeps in memory; 0 loads it whole.
    int32_t preloadBytes = 0;
    // 1 for AIFF data, handed to the streaming extension.
    uint8_t bigEndianData = 0;
    // The first frame of the region kept in memory for a streamed sample.
    int32_t streamStart = 0;
    uint8_t streamed = 0;
    uint8_t inContainer = 0;
    // Set by the voice render entry each time it renders the sample.
    uint8_t playedMark = 0;
    // The file lies in the temporary conversions folder: imported, not saved.
    uint8_t isVolatile = 0;
    File ownStreamFile;
    // The file streaming reads (for a container member, the container).
    Path streamPath;
    // The shared stream-file entry in use, −1 when none.
    int32_t sharedFileIndex = -1;
    // File positions of the first byte of sample data and of the first byte
    // after it.
    int64_t dataOffset = 0;
    int64_t dataEnd = 0;
    SampleBufferSet16 buffers16;
    SampleBufferSet24 buffers24;
    SampleBufferSetFloat buffersFloat;
    // 0 normal; 1 and 2 the first and a later window of windowed reading.
    int32_t loadMode = 0;
    int32_t windowStart = 0;
    SliceSet zeroCrossings;
    SliceSet grains;
    SliceSet slices;
    WaveformOverview overview;
    int32_t format = SampleFormatNone;
    SampleLoop fileLoops[FileLoopCount];
    // After a conversion on load, the last frames of the file's loop as it
    // wraps, where the frames after its end do not continue it.
    HeldLoopSeam loopSeam;
    // Of the file's data (8, 16, 24 or 32), not of the stored format.
    int32_t bitsPerSample = 0;
    // Of the stored data: after a conversion on load, the target rate.
    int32_t sampleRate = 0;
    Path filePath;
    int16_t rootKey = 0;
    // File rate / target rate when the data was converted on load.
    double fileFramesPerStoredFrame = 1.0;
    // The sample's slot in its pool, −1 outside a pool.
    int32_t poolIndex = -1;
    int32_t frameCount = 0;
    int32_t channelCount = 0;
    // Factor of the playback increment: file rate / target rate for data
    // kept at its file rate, times the tune factor.
    double playbackRatio = 1.0;
    // The tuning the file itself asks for (an SND file's tune), as a factor
    // of the playback increment that every rate change keeps.
    double tuneRatio = 1.0;
    // The rate in-memory data is converted to on load, 0 for none.
    int32_t targetRate = 0;
    // Load reads the header and loops, no data.
    uint8_t headerOnly = 0;
    uint8_t preview = 0;
    // Marks a shared sample as treated once by an operation over zones.
    uint8_t visitMark = 0;
    // Marks a shared sample as counted once while sizes are summed.
    uint8_t countedMark = 0;
    // Patch saving marks the imported samples it must write; savePath is
    // first the sample's unique save name and then the path of the written
    // file, from which the pool reloads it.
    uint8_t saveMark = 0;
    Path savePath;
    // Where a patch saved with its samples keeps the file, relative to that
    // patch's sample folder or container; empty otherwise.
    Path relativePath;
    // A patch load has counted the sample's size in its progress.
    uint8_t progressCounted = 0;
};
