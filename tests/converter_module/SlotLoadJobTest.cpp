// A script's patch load as the worker carries it out: a General MIDI preset
// that the built converter library made from Debian's TimGM6mb bank loads
// into rack slot 3 while an audio thread renders; a note that waits for the
// loading slots plays only once the load has ended; and the loaded
// instrument, saved again, holds the fields of the converted file (read by
// python's zlib and XML reader) and the bytes a direct load gives.
#include "converter/interface/SamplerObject.h"
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/model/Instrument.h"
#include "engine/core/ParameterJobs.h"
#include "engine/core/PatchFileServices.h"
#include "formats/PatchFileLayer.h"
#include "platform/os/Utf8.h"
#include "tests/support/ConverterHostFolder.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/HangCeiling.h"
#include "VantrelUI/base/Preferences.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int32_t LoadSlot = 3;
constexpr int32_t LoadAddress = LoadSlot * 128;
const char* const TimBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";

using PresetEntry = int (*)(void*, SamplerObject*, ConversionOptions*, StringListCallback, ProgressCallback,
                            ObjectListCallback, void*);

int KeepInstrumentFile(const SamplerObject* items, int32_t count, void* context)
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i].FileType == 271 && items[i].SourcePath != nullptr)
            *static_cast<std::string*>(context) = os::Utf16ToUtf8(items[i].SourcePath);
    return 0;
}

// Converts the bank's preset 0 of bank 0, whose header record python finds,
// into the folder in the current dialect; the instrument file, or empty.
std::string ConvertFirstPreset(const std::string& folder)
{
    const std::string record = RunPython(std::string(R"(
import struct
data = open(')") + TimBank + R"(', 'rb').read()
at = data.index(b'phdr')
size = struct.unpack_from('<I', data, at + 4)[0]
for r in range(at + 8, at + 8 + size - 38, 38):
    program, bank = struct.unpack_from('<HH', data, r + 20)
    if (bank, program) == (0, 0):
        print(r)
        break
)");
    const ConverterHostFolder host(folder + "/host", "Vantrel2=yes\r\n");
    void* library = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return {};
    auto entry = reinterpret_cast<PresetEntry>(::dlsym(library, "GetSamplerObject"));
    std::u16string source = os::Utf8ToUtf16(TimBank), name = u"preset", programs = os::Utf8ToUtf16(folder + "/out");
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DisplayName = name.data();
    request.DestProgramPath = programs.data();
    request.FileType = 243;
    request.LocatorL = std::stoi(record);
    request.Translate = 1;
    ConversionOptions options{};
    options.words[14] = 1;
    std::string written;
    EXPECT_EQ(2, entry(nullptr, &request, &options, nullptr, nullptr, KeepInstrumentFile, &written));
    ::dlclose(library);
    return written;
}

// An editor whose busy call at the start of the load waits until the test
// opens the gate, so that the slot is known to be loading meanwhile.
class GatedEditor final : public GuiServices {
public:
    void SetBusy(bool busy) override
    {
        std::unique_lock<std::mutex> guard(mutex_);
        if (!busy) {
            ++ended_;
            return;
        }
        started_ = true;
        changed_.notify_all();
        WaitNotified(changed_, guard, [this] { return open_; }, "the held load was never let go");
    }

    bool WaitForStart()
    {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, HangCeiling, [this] { return started_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int Ended()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return ended_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool open_ = false;
    int ended_ = 0;
};

// Renders the engine block by block, as the host's audio thread does;
// once asked, it queues a note on channel 1 marked for the loading slot 3.
class RenderingThread {
public:
    explicit RenderingThread(Engine& engine) : engine_(engine), thread_([this] { Loop(); }) {}
    ~RenderingThread()
    {
        running_ = false;
        thread_.join();
    }
    void QueueWaitingNote() { notePending_ = true; }
    int Blocks() const { return blocks_.load(); }

private:
    void Loop()
    {
        float left[256] = {}, right[256] = {};
        float* outputs[Engine::HostOutputCount] = {left, right};
        while (running_) {
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine_.lock);
                if (notePending_.exchange(false)) {
                    engine_.ReceiveMidiEvent(0x90, 60, 100, 0, 0);
                    engine_.midiEventPool.GetHead()->slotSet = uint64_t(1) << LoadSlot;
                }
                engine_.FlushControllerChanges();
                engine_.DispatchDueInputEvents(256);
                engine_.ProcessEvents(256);
                engine_.ProcessBlock(outputs, 0, 256);
            }
            ++blocks_;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Engine& engine_;
    std::atomic<bool> running_{true};
    std::atomic<bool> notePending_{false};
    std::atomic<int> blocks_{0};
    std::thread thread_;
};

std::unique_ptr<Engine> MakeLoadingEngine()
{
    auto engine = std::make_unique<Engine>();
    engine->SetHostMidiInputs();
    engine->SetSampleRate(44100);
    engine->rack.SetDefaultOutputs();
    return engine;
}

// The instrument at the slot written as an instrument file.
std::string Resave(Engine& engine, const std::string& file)
{
    EXPECT_EQ(0, engine.WriteInstrumentFile(LoadAddress, NativePath(file)));
    return file;
}

// The differences between the field tables of two patch files' instruments
// (every element's attributes and named values by their place under the
// V2_Program element), read by python, and the number of zone fields: every
// field of the zones (their parameters, loops and sample references) must be
// in both and agree; elsewhere the fields both files hold must agree, but for
// those the loader makes anew (output routing tables, layout versions) and
// the address the instrument is stored under. A stored sample reference
// relative to the converted file must name the same file as the saved
// absolute one; numbers are compared as numbers.
std::string FieldTableDifferences(const std::string& source, const std::string& saved)
{
    return RunPython(R"(
import zlib, xml.etree.ElementTree as ET
def table(path):
    data = open(path, 'rb').read()
    root = ET.fromstring(zlib.decompress(data[170:]).decode('latin-1'))
    if root.tag != 'V2_Program':
        root = root.find('.//V2_Program')
    rows = {}
    def walk(element, prefix):
        for name, value in element.attrib.items():
            rows[prefix + '@' + name] = value
        for child in element:
            if child.tag == 'V':
                rows[prefix + '/' + child.get('name')] = child.get('value')
            else:
                walk(child, prefix + '/' + child.tag + '[' + str(child.get('index')) + ']')
    walk(root, root.tag)
    return rows
def same(a, b):
    if a == b:
        return True
    try:
        return abs(float(a) - float(b)) <= 1e-6 * max(1.0, abs(float(a)))
    except ValueError:
        return a.startswith('@') and b.startswith('@') and b.endswith(a[1:])
source, saved = table(')" + source + R"('), table(')" + saved + R"(')
zoneFields = 0
for key, value in sorted(source.items()):
    if key == 'V2_Program@index' or key.endswith('@version') or '/outRouting_' in key:
        continue
    if '/Zones' in key:
        zoneFields += 1
        if key not in saved:
            print('missing', key)
            continue
    if key in saved and not same(value, saved[key]):
        print('differs', key, value, saved[key])
print('fields', zoneFields)
)");
}

TEST(SlotLoadJob, AConvertedPresetLoadsIntoItsSlotWhileTheAudioRendersAndTheWaitingNotePlaysAfterIt)
{
    ScratchFolder folder;
    const std::string preset = ConvertFirstPreset(folder.Path());
    ASSERT_FALSE(preset.empty());
    InstallPatchFileServices();
    const int32_t killMode = GetPreferences().overloadVoiceKillMode;
    GetPreferences().overloadVoiceKillMode = 0;

    auto engine = MakeLoadingEngine();
    engine->rack.midiChannel[LoadSlot] = 1;
    GatedEditor editor;
    engine->AttachGui(&editor);
    {
        RenderingThread audio(*engine);
        ASSERT_TRUE(PostParameterJob(engine.get(), JobLoadPatch, -1, NativePath(preset), LoadSlot, 0, 0, 0.0f));
        ASSERT_TRUE(editor.WaitForStart());
        EXPECT_EQ(uint64_t(1) << LoadSlot, engine->loadingSlotsMask.load());
        audio.QueueWaitingNote();
        const int blocks = audio.Blocks();
        WaitUntil([&] { return audio.Blocks() >= blocks + 20; }, "the audio thread stopped rendering",
                  std::chrono::milliseconds(1));
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            ASSERT_EQ(1, engine->midiEventPool.GetCount()) << "the note waits for the loading slot";
            EXPECT_EQ(1, engine->midiEventPool.GetHead()->waiting);
            EXPECT_EQ(0, engine->playedVoicesPerSlot[LoadSlot]);
        }
        editor.Open();
        const auto end = std::chrono::steady_clock::now() + HangCeiling;
        bool played = false;
        while (!played && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            played = engine->playedVoicesPerSlot[LoadSlot] > 0;
            if (engine->loadingSlotsMask.load() != 0) {
                EXPECT_FALSE(played) << "a voice of the slot started while it was loading";
            }
        }
        EXPECT_TRUE(played) << "the note never reached the loaded instrument";
    }
    EXPECT_EQ(0u, engine->loadingSlotsMask.load());
    EXPECT_EQ(1, editor.Ended());
    Instrument* instrument = engine->rack.GetInstrument(LoadAddress);
    ASSERT_NE(nullptr, instrument);
    EXPECT_GT(instrument->GetZoneCount(), 0);

    const std::string fromJob = Resave(*engine, folder / "job.vqi");
    auto direct = MakeLoadingEngine();
    ASSERT_EQ(0, direct->LoadPatchFile(LoadAddress, NativePath(preset), true, false, true, false, false, nullptr));
    const std::string fromDirect = Resave(*direct, folder / "direct.vqi");
    const std::string differences = FieldTableDifferences(preset, fromJob);
    EXPECT_EQ(std::string::npos, differences.find("missing")) << differences;
    EXPECT_EQ(std::string::npos, differences.find("differs")) << differences;
    EXPECT_GT(std::atoi(differences.substr(differences.rfind("fields ") + 7).c_str()), 100) << differences;
    EXPECT_EQ(RunPython("import zlib\nprint(zlib.decompress(open('" + fromDirect + "','rb').read()[170:]).hex())"),
              RunPython("import zlib\nprint(zlib.decompress(open('" + fromJob + "','rb').read()[170:]).hex())"))
        << "the job loads what a direct load of the file gives";

    engine->DetachGui(false);
    engine.reset();
    direct.reset();
    SetPatchFileServices(nullptr);
    GetPreferences().overloadVoiceKillMode = killMode;
}

} // namespace
