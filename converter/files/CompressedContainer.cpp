#include "converter/files/CompressedContainer.h"

#include "converter/files/OsPath.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include "platform/os/FileSystem.h"
#include "platform/os/Thread.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The new files not yet synchronised.
struct PendingSyncs {
    std::mutex mutex;
    std::set<std::string> files;
};

PendingSyncs& Pending()
{
    static PendingSyncs pending;
    return pending;
}

std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

void StoreLE(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A file written under a temporary name in its target's folder; deflates
// what it is given and renames itself over the target on Commit.
class CompressedFileWriter {
public:
    ~CompressedFileWriter()
    {
        if (deflating_)
            deflateEnd(&stream_);
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            ::unlink(temporary_.c_str());
        }
    }

    bool Open(const std::string& target)
    {
        target_ = target;
        // A short name of its own: the target's name may already be as long
        // as names can be.
        std::size_t slash = target.rfind('/');
        temporary_ = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".vconvert.~XXXXXX";
        descriptor_ = ::mkstemp(temporary_.data());
        if (descriptor_ < 0)
            return false;
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(descriptor_, 0666 & ~mask);
        return true;
    }

    // Starts the zlib stream that Write feeds and Commit ends.
    bool StartCompressing()
    {
        deflating_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK;
        return deflating_;
    }

    bool WriteRaw(const void* bytes, std::size_t n) { return Raw(bytes, n); }

    bool Write(const uint8_t* bytes, std::size_t n)
    {
        stream_.next_in = const_cast<Bytef*>(bytes);
        // zlib counts in 32 bits; larger texts go in turns.
        while (n > 0) {
            uInt part = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
            stream_.avail_in = part;
            n -= part;
            if (!Deflate(Z_NO_FLUSH))
                return false;
        }
        return true;
    }

    bool Commit()
    {
        stream_.avail_in = 0;
        // An earlier file is replaced only by one already on disk.
        struct stat status;
        bool replacing = ::lstat(target_.c_str(), &status) == 0;
        bool written = (!deflating_ || Deflate(Z_FINISH)) && (!replacing || ::fsync(descriptor_) == 0);
        // A new file's data starts on its way to the disk now, so that the
        // sync at the end of the conversion finds little left to wait for.
        if (written && !replacing)
            ::sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE);
        written = ::close(descriptor_) == 0 && written;
        descriptor_ = -1;
        if (!written || os::ReplaceFile(temporary_.c_str(), target_.c_str()) != 0) {
            ::unlink(temporary_.c_str());
            return false;
        }
        // The rename itself, and a new file's data, wait for the sync at
        // the end of the conversion.
        PendingSyncs& pending = Pending();
        std::lock_guard guard(pending.mutex);
        pending.files.insert(target_);
        return true;
    }

private:
    bool Raw(const void* bytes, std::size_t n)
    {
        const char* at = static_cast<const char*>(bytes);
        while (n > 0) {
            ssize_t done = ::write(descriptor_, at, n);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return false;
            at += done;
            n -= static_cast<std::size_t>(done);
        }
        return true;
    }

    // Runs the compressor, writing each filled piece, until it needs more
    // input (or, when finishing, until the stream ends).
    bool Deflate(int flush)
    {
        while (true) {
            stream_.next_out = piece_;
            stream_.avail_out = sizeof piece_;
            int result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR)
                return false;
            std::size_t produced = sizeof piece_ - stream_.avail_out;
            if (produced > 0 && !Raw(piece_, produced))
                return false;
            if (flush == Z_FINISH ? result == Z_STREAM_END : stream_.avail_out != 0)
                return true;
        }
    }

    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
    z_stream stream_{};
    bool deflating_ = false;
    Bytef piece_[CompressedPieceSize];
};

} // namespace

std::vector<uint8_t> MakeContainerHeader(int kind, uint32_t creationTime, uint32_t sampleBytes)
{
    static const uint32_t magics[] = {0xb36ee55e, 0xa4d6e55a, 0x74b5a69b};
    if (kind < InstrumentContainer || kind > PresetContainer)
        return {};
    std::vector<uint8_t> header(ContainerHeaderSize, 0);
    StoreLE(header, 0, magics[kind - 1], 4);
    StoreLE(header, 4, ContainerHeaderSize, 4);
    StoreLE(header, 8, 80, 2);
    StoreLE(header, 20, 2, 2);
    StoreLE(header, 24, creationTime, 4);
    StoreLE(header, 28, sampleBytes, 4);
    return header;
}

namespace {

bool IsKindMagic(uint32_t word)
{
    static const uint32_t magics[] = {0xab85ef01, 0xa4d6e55a, 0x7fa89012, 0xb36ee55e, 0x10874353, 0x74b5a69b};
    return std::find(std::begin(magics), std::end(magics), word) != std::end(magics);
}

uint32_t Word(const uint8_t* bytes, int size, bool bigEndian)
{
    uint32_t word = 0;
    for (int i = 0; i < size; ++i)
        word |= static_cast<uint32_t>(bytes[bigEndian ? size - 1 - i : i]) << (8 * i);
    return word;
}

} // namespace

bool HasContainerMagic(const uint8_t* bytes, std::size_t size)
{
    return size >= 4 && (IsKindMagic(Word(bytes, 4, false)) || IsKindMagic(Word(bytes, 4, true)));
}

int ContainerFormatVersion(const uint8_t* bytes, std::size_t size)
{
    if (size < 10)
        return -1;
    for (bool bigEndian : {false, true})
        if (IsKindMagic(Word(bytes, 4, bigEndian)))
            return static_cast<int>(Word(bytes + 8, 2, bigEndian));
    return -1;
}

bool InflateContainerText(const uint8_t* bytes, std::size_t size, std::size_t limit, std::string& text)
{
    text.clear();
    if (size < ContainerHeaderSize)
        return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(bytes + ContainerHeaderSize);
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(size - ContainerHeaderSize, UINT32_MAX));
    char piece[CompressedPieceSize];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof piece - stream.avail_out;
        if (text.size() + produced > limit) {
            status = Z_MEM_ERROR;
            break;
        }
        text.append(piece, produced);
        // No progress with input left or output room means the stream is cut.
        if (status == Z_BUF_ERROR || (status == Z_OK && produced == 0 && stream.avail_in == 0))
            break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

int16_t WriteCompressedFile(std::u16string_view path, const std::vector<uint8_t>& header, const uint8_t* text,
                            std::size_t length)
{
    std::string target = ToOsPath(path);
    CompressedFileWriter file;
    if (target.empty() || !file.Open(target) || !file.StartCompressing())
        return ContainerNotOpened;
    if (!file.WriteRaw(header.data(), header.size()))
        return ContainerHeaderFailed;
    if (!file.Write(text, length) || !file.Commit())
        return ContainerDataFailed;
    return ContainerWritten;
}

struct DocumentDeflater::State {
    z_stream stream{};
};

DocumentDeflater::DocumentDeflater() : state_(new State)
{
    failed_ = deflateInit(&state_->stream, Z_DEFAULT_COMPRESSION) != Z_OK;
}

DocumentDeflater::~DocumentDeflater()
{
    if (!failed_)
        deflateEnd(&state_->stream);
    delete state_;
}

void DocumentDeflater::Deflate(const uint8_t* bytes, std::size_t n, int flush)
{
    if (failed_)
        return;
    z_stream& stream = state_->stream;
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(n);
    uint8_t piece[CompressedPieceSize];
    while (true) {
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        int result = deflate(&stream, flush);
        stream_.insert(stream_.end(), piece, piece + (sizeof piece - stream.avail_out));
        if (result == Z_STREAM_ERROR) {
            failed_ = true;
            return;
        }
        if (flush == Z_FINISH ? result == Z_STREAM_END : stream.avail_out != 0)
            return;
    }
}

void DocumentDeflater::Append(std::string_view text)
{
    length_ += text.size();
    Deflate(reinterpret_cast<const uint8_t*>(text.data()), text.size(), Z_NO_FLUSH);
}

bool DocumentDeflater::Finish()
{
    Deflate(nullptr, 0, Z_FINISH);
    return !failed_;
}

int16_t WriteCompressedStream(std::u16string_view path, const std::vector<uint8_t>& header,
                              const std::vector<uint8_t>& stream)
{
    std::string target = ToOsPath(path);
    CompressedFileWriter file;
    if (target.empty() || !file.Open(target))
        return ContainerNotOpened;
    if (!file.WriteRaw(header.data(), header.size()))
        return ContainerHeaderFailed;
    if (!file.WriteRaw(stream.data(), stream.size()) || !file.Commit())
        return ContainerDataFailed;
    return ContainerWritten;
}

int16_t WriteCompressedContainer(std::u16string_view path, const uint8_t* text, std::size_t length, int kind,
                                 uint32_t sampleBytes)
{
    std::vector<uint8_t> header = MakeContainerHeader(kind, static_cast<uint32_t>(std::time(nullptr)), sampleBytes);
    if (header.empty()) {
        WriteLogLine(u"Container kind " + TextUtil::IntToString(kind) + u" refused");
        return ContainerNotOpened;
    }
    return WriteCompressedFile(path, header, text, length);
}

namespace {

// Puts one file or folder on disk; false when it cannot be opened or synced.
bool SyncPath(const std::string& path, int flags)
{
    int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    bool done = ::fsync(descriptor) == 0;
    return ::close(descriptor) == 0 && done;
}

// At most this many syncs are under way at once.
constexpr std::size_t ConcurrentSyncs = 8;

// Syncs every path, several at once: the file system gathers syncs that
// wait together into one commit, where one after the other each would wait
// for a commit of its own. Answers, path by path, whether it was synced.
std::vector<char> SyncPaths(const std::vector<std::string>& paths, int flags)
{
    struct Work {
        const std::vector<std::string>& paths;
        std::vector<char> synced;
        int flags;
        std::atomic<std::size_t> next{0};
    } work{paths, std::vector<char>(paths.size(), 0), flags};
    const os::ThreadEntry run = [](void* argument) -> unsigned {
        Work& w = *static_cast<Work*>(argument);
        for (std::size_t i; (i = w.next++) < w.paths.size();)
            w.synced[i] = SyncPath(w.paths[i], w.flags);
        return 0;
    };
    // The calling thread syncs too; a helper the system refuses leaves
    // more for the others.
    std::vector<os::Thread*> helpers;
    for (std::size_t k = 1; k < std::min(ConcurrentSyncs, paths.size()); ++k)
        if (os::Thread* helper = os::Thread::Create(run, &work, 0)) {
            helper->Resume();
            helpers.push_back(helper);
        }
    run(&work);
    for (os::Thread* helper : helpers) {
        helper->Join();
        helper->Release();
    }
    return std::move(work.synced);
}

} // namespace

bool SyncWrittenContainers()
{
    std::vector<std::string> files;
    {
        PendingSyncs& pending = Pending();
        std::lock_guard guard(pending.mutex);
        files.assign(pending.files.begin(), pending.files.end());
        pending.files.clear();
    }
    // Only the files written here and the folders naming them: syncing the
    // whole file system would also wait for every other writer's data,
    // such as the sample files a conversion writes beside its patches. The
    // folders follow their files.
    const std::vector<char> filesSynced = SyncPaths(files, O_RDONLY);
    std::set<std::string> folders, failed;
    for (std::size_t i = 0; i < files.size(); ++i) {
        folders.insert(FolderOf(files[i]));
        if (!filesSynced[i])
            failed.insert(FolderOf(files[i]));
    }
    std::vector<std::string> folderList;
    for (const std::string& folder : folders)
        if (!failed.count(folder))
            folderList.push_back(folder);
    const std::vector<char> foldersSynced = SyncPaths(folderList, O_RDONLY | O_DIRECTORY);
    for (std::size_t i = 0; i < folderList.size(); ++i)
        if (!foldersSynced[i])
            failed.insert(folderList[i]);
    for (const std::string& folder : failed)
        WriteLogLine(u"Could not put the files written in " + FromOsPath(folder) + u" on disk");
    return failed.empty();
}
