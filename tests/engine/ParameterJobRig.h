#pragma once
// What the parameter-job tests watch the worker through: a patch-file layer
// that records the loads and rack resets the worker asks for (a load of a
// file whose name holds "hold" waits for a permit, one whose name holds
// "ask" first asks the engine's editor), and an editor that records its busy
// calls and keeps a question waiting until the test answers it or the
// engine lets the editor go.

#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/core/PatchFileServices.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline Path JobFile(const std::string& name) { return Path::ConstructFromText(String(name.c_str()), false); }

inline std::string JobFileName(const Path& path)
{
    String name = path.GetComponentName(path.GetComponentCount() - 1);
    return name.Text() != nullptr ? name.Text() : "";
}

// Waits of the rig are on a condition, bounded by HangCeiling.

// Polls until the condition holds; false once the ceiling has passed.
inline bool PollUntil(const std::function<bool()>& condition)
{
    auto end = std::chrono::steady_clock::now() + HangCeiling;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct RecordedLoad {
    Engine* engine;
    int32_t address;
    std::string file;
    bool direct, xmlOption, setPaths, keepMissing, merge;
    bool searchFolder;
};

class RecordingPatchFiles final : public PatchFileServices {
public:
    void InitDefaultMulti(Engine&) override {}
    void LoadOutputConfiguration(Engine&) override {}
    int32_t WriteStateStream(Engine&, int32_t, const uint8_t*& data) override
    {
        data = nullptr;
        return 0;
    }
    bool LoadState(Engine&, const uint8_t*, int32_t) override { return false; }
    bool WriteInstrumentSnapshot(Engine&, int32_t, const Path&) override { return false; }
    int32_t LoadInstrumentSnapshot(Engine&, int32_t, const Path&) override { return -1; }

    int32_t LoadPatchFile(Engine& engine, int32_t address, const Path& file, bool direct, bool xmlOption,
                          bool setPaths, bool keepMissing, bool merge, const Path* searchFolder) override
    {
        const std::string name = JobFileName(file);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            started_.push_back(name);
        }
        changed_.notify_all();
        if (name.find("ask") != std::string::npos)
            engine.AskYesNo("Replace the instrument?");
        if (name.find("hold") != std::string::npos) {
            std::unique_lock<std::mutex> guard(mutex_);
            WaitNotified(changed_, guard, [this] { return permits_ > 0; }, "the held load was never permitted");
            --permits_;
        }
        {
            std::lock_guard<std::mutex> guard(mutex_);
            loads_.push_back({&engine, address, name, direct, xmlOption, setPaths, keepMissing, merge,
                              searchFolder != nullptr});
        }
        changed_.notify_all();
        return 0;
    }

    void ResetToDefaultMulti(Engine& engine) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        resets_.push_back(&engine);
    }

    void Permit(int n)
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            permits_ += n;
        }
        changed_.notify_all();
    }
    bool WaitForStart(const std::string& name)
    {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, HangCeiling, [&] {
            for (const std::string& started : started_)
                if (started == name)
                    return true;
            return false;
        });
    }
    bool WaitForLoads(size_t count)
    {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, HangCeiling, [&] { return loads_.size() >= count; });
    }
    std::vector<RecordedLoad> Loads()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return loads_;
    }
    std::vector<std::string> LoadedFiles()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<std::string> files;
        for (const RecordedLoad& load : loads_)
            files.push_back(load.file);
        return files;
    }
    std::vector<Engine*> Resets()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return resets_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    std::vector<RecordedLoad> loads_;
    std::vector<Engine*> resets_;
    int permits_ = 0;
};

// Installs the recording layer for the life of the object.
class InstalledPatchFiles {
public:
    InstalledPatchFiles() : previous_(GetPatchFileServices()) { SetPatchFileServices(&files); }
    ~InstalledPatchFiles() { SetPatchFileServices(previous_); }
    InstalledPatchFiles(const InstalledPatchFiles&) = delete;
    InstalledPatchFiles& operator=(const InstalledPatchFiles&) = delete;

    RecordingPatchFiles files;

private:
    PatchFileServices* previous_;
};

// An editor whose questions wait for the GUI thread: the test answers them
// (Answer), or the engine lets the editor go and they take the default
// answer, no.
class WaitingEditor final : public GuiServices {
public:
    void OnEngineDetached() override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            detached_ = true;
        }
        changed_.notify_all();
    }
    bool AskYesNo(const char*) override
    {
        std::unique_lock<std::mutex> guard(mutex_);
        asking_ = true;
        changed_.notify_all();
        WaitNotified(changed_, guard, [this] { return answered_ || detached_; }, "the question was never answered");
        asking_ = false;
        return answered_;
    }
    void SetBusy(bool busy) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        busyCalls_.push_back(busy);
    }

    bool WaitUntilAsking()
    {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, HangCeiling, [this] { return asking_; });
    }
    void Answer()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            answered_ = true;
        }
        changed_.notify_all();
    }
    std::vector<bool> TakeBusyCalls()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<bool> calls;
        calls.swap(busyCalls_);
        return calls;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool asking_ = false;
    bool answered_ = false;
    bool detached_ = false;
    std::vector<bool> busyCalls_;
};
