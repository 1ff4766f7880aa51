// Loads arbitrary bytes as the output configuration file: with byte 0 even,
// the rest is the whole file; odd, the rest is the text behind the file's
// header, compressed as a save compresses it. A configuration that loads is
// saved as a save writes it, and that file must load into a fresh engine
// and save as the very same bytes.

#include "engine/core/Engine.h"
#include "formats/elements/MultiElement.h"
#include "formats/elements/PatchPaths.h"
#include "formats/loader/XmlPatchLoader.h"
#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "programs/startup/EngineStartup.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The file's header and the text behind it, compressed.
std::string ConfigurationFile(const std::function<void(CompressedMemoryStream&)>& text)
{
    CompressedMemoryStream stream;
    Check(stream.OpenMemory(nullptr, 0, true) == ResultOk);
    unsigned char header[8];
    StoreU32(header, XmlPatchLoader::OutputConfigMagic);
    StoreU32(header + 4, XmlPatchLoader::OutputConfigVersion);
    stream.FinishAndWriteRaw(header, sizeof header);
    text(stream);
    stream.Close();
    Check(!stream.WriteFailed());
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetBufferSize());
}

std::string Saved(const Engine& engine)
{
    return ConfigurationFile([&](CompressedMemoryStream& stream) {
        File::WriteIndentedLine(stream, 0, "<?xml version=\"1.0\"?>");
        WriteXmlOutputs(engine.rack, stream, 1, PathModeAsIs, Path(), engine.rack.libraryID);
    });
}

// Loads the bytes through a file in memory.
bool Load(Engine& engine, const std::string& bytes)
{
    const int descriptor = ::memfd_create("outputs", MFD_CLOEXEC);
    Check(descriptor >= 0);
    Check(::pwrite(descriptor, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()));
    Path path;
    path.SetFromNativeText(("/proc/self/fd/" + std::to_string(descriptor)).c_str());
    engine.rack.ResetOutputChannels();
    const bool loaded = XmlPatchLoader(engine).LoadOutputConfig(path);
    ::close(descriptor);
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1 << 20))
        return 0;
    StartEngineServices();
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
        bytes = ConfigurationFile([&](CompressedMemoryStream& stream) {
            stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        });
    auto engine = std::make_unique<Engine>();
    if (!Load(*engine, bytes))
        return 0;
    const std::string saved = Saved(*engine);
    auto again = std::make_unique<Engine>();
    Check(Load(*again, saved));
    Check(Saved(*again) == saved);
    return 0;
}
