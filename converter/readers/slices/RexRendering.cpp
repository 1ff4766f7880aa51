/*
 * Reads one REX loop per call and can write its slices as WAV files. ReadREXFile holds a lock for
 * the whole process, loads the library, hands it the file's bytes, settles the output rate and
 * describes the loop. RenderREXSlices then fills the slice records and, in render mode, has each
 * slice rendered to floats, which BuildRexSliceWave turns into the bytes of a file. Error codes
 * travel back up to ReadREXFile, which prints their text and returns it in failure. The two short
 * entry points at the end choose the mode and turn the result into a slice count.
 */
#include "converter/readers/slices/RexRendering.h"

#include "converter/readers/slices/RexLibraryBinding.h"
#include "converter/readers/slices/SliceNames.h"

#include "converter/files/ByteBuffer.h"
#include "converter/files/FileUtil.h"
#include "converter/text/TextUtil.h"

#include "platform/os/Utf8.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// The last progress step printed, for the whole process.
int lastProgressStep = 10;

// Prints to standard error, which the host keeps for itself; answers the
// text printed.
std::string Print(const char* format, ...)
{
    // The text is formatted twice, once to measure it and once to fill it. An argument list can be
    // walked only once, so the measuring pass uses a copy.
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    // The size given includes the closing zero, which lands on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    std::fputs(text.c_str(), stderr);
    return text;
}

std::string PrintREXError(int code)
{
    const std::string text = GetREXErrorText(code);
    // The joined text is a temporary that lives until the whole statement ends, so its pointer
    // stays valid while Print runs.
    return Print("%s\n", text.empty() ? ("Unknown REX error " + std::to_string(code)).c_str() : text.c_str());
}

// Called by the library while it reads, with the path as user data. The whole-number division
// gives one step per ten percent, 0 to 9 being step 0 and 10 to 19 step 1, and a line is printed
// only when the step changes. A loop read to 100 leaves step 10 behind, so the next loop's step 0
// prints again. The shared step needs no lock of its own, because ReadREXFile holds the session
// lock during the reading.
int32_t REXReadProgress(int32_t percent, void* userData)
{
    const int step = percent / 10;
    if (step != lastProgressStep) {
        Print("\tReading \"%s\" : %d%% finished...\n", static_cast<const char*>(userData), percent);
        lastProgressStep = step;
    }
    return 2;
}

// Writes the low bytes of a value, lowest first, whatever the byte order of the machine: 44100
// (0xAC44) in 4 bytes becomes 44 AC 00 00. Negative samples keep their two's complement form, so
// -1 in 3 bytes is FF FF FF.
void PutLE(std::string& bytes, int64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

int32_t ToInteger(float x, bool deep)
{
    // A value that is no number is silence.
    if (std::isnan(x))
        return 0;
    // The limits are tested before the cast, as converting a float outside the integer's range is
    // undefined. Between them the fraction is cut towards zero: 0.5 gives 4194303 here and 16383
    // at 16 bits.
    if (deep)
        return x >= 1.0f ? 8388607 : x <= -1.0f ? -8388608 : static_cast<int32_t>(x * 8388607.0);
    return x >= 1.0f ? 32767 : x <= -1.0f ? -32768 : static_cast<int32_t>(x * 32767.0);
}

// Answers the library's first error code, or RexNoError. Records are stored from place 0 on, so
// slice 4 asked for alone stands in slices[0], while the vector is still sized for the whole loop.
int RenderREXSlices(const RexEntryPoints& rex, RexHandle handle, std::u16string_view prefix, int sliceIndex,
                    int& count, bool infoOnly, RexInfo& info, std::vector<RexSliceInfo>& slices, int mode)
{
    int answer = rex.GetInfo(handle, sizeof(RexInfo), &info);
    if (answer != RexNoError)
        return answer;
    const int first = sliceIndex < 0 ? 0 : sliceIndex;
    const int handled = sliceIndex < 0 ? info.sliceCount : 1;
    count = info.sliceCount;
    slices.assign(static_cast<std::size_t>(std::max(info.sliceCount, 0)), RexSliceInfo{});
    // Leaves before the slice number is checked, so with infoOnly set a number past the end is no
    // error.
    if (infoOnly)
        return RexNoError;
    // One slice asked for holds a place only when the loop has it.
    if (sliceIndex >= 0 && sliceIndex >= info.sliceCount)
        return RexInvalidSlice;
    // All wanted records are read before the first slice is rendered, so an error among them
    // leaves no slice file written.
    for (int i = 0; i < handled; ++i) {
        answer = rex.GetSliceInfo(handle, first + i, sizeof(RexSliceInfo), &slices.at(static_cast<std::size_t>(i)));
        if (answer != RexNoError)
            return answer;
    }
    if (mode != RexRenderSlices)
        return RexNoError;
    for (int i = 0; i < handled; ++i) {
        const int slice = first + i;
        const int length = slices[static_cast<std::size_t>(i)].length;
        std::vector<float> buffer;
        try {
            // Room for two channels is taken even for a mono loop. The left channel fills the
            // first half and the right one starts at length: for 1000 frames the buffer holds 2000
            // floats and the right channel begins at 1000.
            buffer.assign(static_cast<std::size_t>(std::max(length, 0)) * 2, 0.0f);
        } catch (const std::bad_alloc&) {
            Print("Malloc failed, Exiting\n");
            return RexNotEnoughMemory;
        }
        // A loop that is not stereo passes a null right channel, which BuildRexSliceWave reads
        // only for two channels.
        float* channels[2] = {buffer.data(), info.channels == 2 ? buffer.data() + length : nullptr};
        answer = rex.RenderSlice(handle, slice, length, channels);
        if (answer != RexNoError)
            return answer;
        // File numbers start at 1 while the library counts from 0, so slice 0 is written as number
        // 1.
        const std::u16string path = RexSliceFilePath(prefix, slice + 1);
        const std::string bytes =
            BuildRexSliceWave(info.channels, info.sampleRate, info.bitDepth, channels[0], channels[1], length);
        ByteBuffer file;
        file.AllocateFilled(static_cast<int32_t>(bytes.size()),
                            [&](uint8_t* target) { std::memcpy(target, bytes.data(), bytes.size()); });
        // The bytes are appended below, so a file left by an earlier conversion has to go first or
        // the new slice would land behind the old one.
        FileUtil::DeleteFile(path);
        if (FileUtil::AppendBufferToFile(path, file) != 2)
            Print("Unable to open file \"%s\"\n", os::Utf16ToUtf8(path).c_str());
    }
    return RexNoError;
}

void Describe(const std::string& path, const RexInfo& info)
{
    Print("\nInformation about \"%s\":\n", path.c_str());
    Print("\tChannels:         %d\n", info.channels);
    Print("\tSample rate:      %d\n", info.sampleRate);
    Print("\tPPQ length:       %d\n", info.ppqLength);
    Print("\tSlice count:      %d\n", info.sliceCount);
    // Tempos are held in thousandths: 120500 prints as 120.5. Dividing by 1000.0 rather than 1000
    // keeps the decimal.
    Print("\tTempo:            %.01f\n", info.tempo / 1000.0);
    Print("\tOriginal Tempo:   %.01f\n", info.originalTempo / 1000.0);
    Print("\tSign:             %d/%d\n", info.timeSignatureNumerator, info.timeSignatureDenominator);
    Print("\tBitDepth:         %d\n", info.bitDepth);
    Print("\t\n");
}

// Only informs: an error here is printed but not handed back, so the slices are still read. A loop
// without creator information is an ordinary case with a line of its own.
void DescribeCreator(const RexEntryPoints& rex, RexHandle handle)
{
    RexCreatorInfo creator{};
    const int answer = rex.GetCreatorInfo(handle, sizeof creator, &creator);
    if (answer == RexNoError) {
        Print("\tCreator name:     %s\n", creator.name);
        Print("\tCopyright:        %s\n", creator.copyright);
        Print("\tURL:              %s\n", creator.url);
        Print("\tE-mail:           %s\n", creator.email);
        Print("\tComments:         %s\n", creator.comments);
        Print("\t\n\n");
    } else if (answer == RexNoCreatorInfo) {
        Print("\t(No creator-supplied information available.)\n\n");
    } else {
        PrintREXError(answer);
    }
}

} // namespace

// Serves both the library's answers and the codes 101 to 104 that RexLibrary::Load makes itself.
// PrintREXError relies on the empty text for other codes to print the number instead.
std::string GetREXErrorText(int code)
{
    switch (code) {
    case 1: return "No Error. (You shouldn't show an error text in this case!)";
    case 2: return "Operation was aborted by user. (You shouldn't show an error text in this case!)";
    case 3:
        return "There is no optional creator-supplied information in this file. (You shouldn't show an error text in "
               "this case!)";
    case 100:
        return "Couldn't load the REX DLL because there is too little free memory. Quit some other application, then "
               "try again.";
    case 101:
        return "Couldn't load the REX DLL. The DLL file may be corrupt. Please re-install REX, then try again. If it "
               "still doesn't work after that, call tech support.";
    case 102: return "Couldn't load the REX DLL because it is too old. Please update the DLL, then try again.";
    case 103: return "The REX DLL could not be found. Maybe REX is not installed on this system?";
    case 104:
        return "The REX DLL could not be used because it is newer than this application is expecting. Please update "
               "the application, or install an older version of the REX DLL.";
    case 105:
        return "The operation could not be completed because there is too little free memory. Quit some other "
               "application, then try again.";
    case 106: return "The format of this file is unknown or the file is corrupt.";
    case 107:
        return "This REX2 file was created by a later version of ReCycle and cannot be loaded with this version of the "
               "REX DLL. Please update the DLL, then try again.";
    case 108: return "This ReCycle file cannot be used because its \"Bars\" and \"Beats\" settings have not been set.";
    case 109:
        return "Couldn't load the REX DLL because it requires a newer version of Windows or Mac OS than is installed "
               "on this machine.";
    case 200:
        return "The REX DLL has not been loaded. You must call REXLoadDLL() before any other function in the REX "
               "API.";
    case 201: return "The REX DLL is already loaded. You may not nest calls to REXLoadDLL().";
    case 202:
        return "Invalid handle. The handle you supplied to the function does not refer to a REX object currently in "
               "memory.";
    case 203:
        return "Invalid size. The fSize field of the REXInfo or REXSliceInfo structure was not set up correctly. "
               "Please set the field to \"sizeof(REXInfo)\" or \"sizeof(REXSliceInfo)\" prior to the function call.";
    case 204:
        return "Invalid argument. One of the parameters you supplied is out of range. Please check the documentation "
               "on this function for more specific help.";
    case 205:
        return "Invalid slice. The slice number you have supplied is out of range. Check the fSliceCount member of "
               "the REXInfo structure for this REX object, to see how many slices this object has.";
    case 206: return "Invalid sample rate. The sample rate must be in the range 11025 Hz - 1000000 Hz, inclusive.";
    case 207:
        return "The buffer you have supplied is too small for this slice. Check the documentation on "
               "REXRenderSlice() for an example on how to calculate the needed buffer size.";
    case 208:
        return "This REX object is being previewed. You must stop the preview by calling REXStopPreview() before "
               "previewing can be restarted or before changing the output sample rate.";
    case 209:
        return "This object is not currently being previewed. You must not call REXRenderBatch() or REXStopPreview() "
               "on a REX object unless preview has been started.";
    case 210: return "Invalid tempo. The preview tempo must be in the range 20 BPM - 450 BPM, inclusive.";
    case 666: return "Undefined error. If this happens, you've found a bug in the REX DLL.";
    default: return {};
    }
}

// Channel counts other than 1 and 2 give the header alone with a data size of 0. Both pointers are
// then left unread, and right may also be null for mono.
std::string BuildRexSliceWave(int channels, int sampleRate, int bitDepth, const float* left, const float* right,
                              int frames)
{
    const bool deep = bitDepth == 24;
    const int bytesPerSample = deep ? 3 : 2;
    const bool written = channels == 1 || channels == 2;
    const int64_t dataSize = written ? int64_t(frames) * channels * bytesPerSample : 0;
    std::string bytes = "RIFF";
    // The RIFF size leaves out the first 8 bytes of the file: the other 36 header bytes plus the
    // data. 1000 stereo frames at 16 bits make 4000 data bytes and a size of 4036.
    PutLE(bytes, 36 + dataSize, 4);
    bytes += "WAVEfmt ";
    PutLE(bytes, 16, 4);
    // Format 1 is plain integer PCM, which suits both sample widths.
    PutLE(bytes, 1, 2);
    PutLE(bytes, channels, 2);
    PutLE(bytes, sampleRate, 4);
    // Bytes per second, worked out in 64 bits because the product is formed in bits before the
    // division: 2 * 8 * 2 * 44100 / 8 = 176400 for 16-bit stereo.
    PutLE(bytes, int64_t(bytesPerSample) * 8 * channels * sampleRate / 8, 4);
    PutLE(bytes, bytesPerSample * channels, 2);
    PutLE(bytes, bytesPerSample * 8, 2);
    bytes += "data";
    PutLE(bytes, dataSize, 4);
    if (!written)
        return bytes;
    bytes.reserve(bytes.size() + static_cast<std::size_t>(dataSize));
    for (int i = 0; i < frames; ++i) {
        // Frames are interleaved, the left sample before the right one, as WAV data requires.
        PutLE(bytes, ToInteger(left[i], deep), bytesPerSample);
        if (channels == 2)
            PutLE(bytes, ToInteger(right[i], deep), bytesPerSample);
    }
    return bytes;
}

int ReadREXFile(std::u16string_view path, std::u16string_view prefix, int sliceIndex, int& count, bool infoOnly,
                RexInfo& info, std::vector<RexSliceInfo>& slices, int mode, std::string& failure)
{
    const std::string shownPath = os::Utf16ToUtf8(path);
    // The library's session is the process's: conversions on other threads
    // wait for the one reading a loop.
    static std::mutex session;
    const std::lock_guard reading(session);
    // Declared after the lock, so it is destroyed first: on every return the library is closed and
    // unloaded before another thread may load it.
    RexLibrary library;
    const int loaded = library.Load();
    if (loaded != RexNoError) {
        failure = PrintREXError(loaded);
        Print("Exiting\n");
        return -1;
    }
    ByteBuffer bytes;
    // Opened here only to tell a file that cannot be opened from one that cannot be read; the
    // bytes come from the separate read below.
    const std::unique_ptr<os::NativeFile> file = FileUtil::OpenForRead(path);
    if (!file || !file->IsOpen()) {
        failure = Print("Unable to open file \"%s\", Exiting\n", shownPath.c_str());
        return -1;
    }
    if (!FileUtil::ReadFileToBuffer(bytes, path)) {
        failure = Print("Unable to read file \"%s\", Exiting\n", shownPath.c_str());
        return -1;
    }
    // The user data: the path reduced to the low bytes of its characters.
    std::string userData = WideToNarrowLowBytes(path);
    const RexEntryPoints& rex = library.Calls();
    RexHandle handle = nullptr;
    // The file's bytes and the user data are locals of this function, so they outlive the handle,
    // which is deleted before the return.
    int answer = rex.Create(&handle, reinterpret_cast<const char*>(bytes.Data()), bytes.Size(), REXReadProgress,
                            userData.data());
    if (answer != RexNoError) {
        failure = PrintREXError(answer);
        return -1;
    }
    int result = -1;
    RexInfo read{};
    // The output rate is set to 44100, the info is asked for, and the rate it names becomes the
    // output rate. Each step runs only if the one before succeeded, so answer keeps the first
    // error.
    answer = rex.SetOutputSampleRate(handle, 44100);
    if (answer == RexNoError)
        answer = rex.GetInfo(handle, sizeof read, &read);
    if (answer == RexNoError)
        answer = rex.SetOutputSampleRate(handle, read.sampleRate);
    if (answer != RexNoError) {
        failure = PrintREXError(answer);
    } else {
        Describe(shownPath, read);
        // The caller's info is filled only once the rate is settled; an earlier failure leaves it
        // as it was.
        info = read;
        DescribeCreator(rex, handle);
        if (mode == RexRenderSlices || mode == RexSliceInfoOnly) {
            answer = RenderREXSlices(rex, handle, prefix, sliceIndex, count, infoOnly, info, slices, mode);
            if (answer == RexNoError)
                result = 0;
            else
                failure = PrintREXError(answer);
        }
    }
    // Errors after a successful Create also come through here, since the handle must be given back
    // while the library is still loaded.
    rex.Delete(&handle);
    return result;
}

int RenderREXFile(std::u16string_view path, std::u16string_view prefix, bool infoOnly, RexInfo& info,
                  std::vector<RexSliceInfo>& slices, std::string& failure)
{
    int count = 0;
    // The count is set before the slices are read and may be above 0 after a failure, so the
    // result decides whether it is passed on.
    return ReadREXFile(path, prefix, -1, count, infoOnly, info, slices, RexRenderSlices, failure) == 0 ? count : 0;
}

int ReadREXSliceInfo(std::u16string_view path, RexInfo& info, std::vector<RexSliceInfo>& slices,
                     std::string& failure)
{
    int count = 0;
    // The prefix can be empty because only render mode builds file names from it.
    return ReadREXFile(path, u"", -1, count, false, info, slices, RexSliceInfoOnly, failure) == 0 ? count : 0;
}
