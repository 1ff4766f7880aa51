#include "programs/host/HostInstance.h"

#include "programs/host/StartReports.h"
#include "programs/host/WavOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr uint32_t StereoInEffectType = KitFourCC("ovSS");

std::string DefaultModulePath()
{
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "Vantrel2.so";
    std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + "Vantrel2.so";
}

} // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot be read";
        return false;
    }
    return true;
}

bool StartInstance(const HostOptions& options, const std::vector<uint8_t>& state, HostInstance& instance,
                   std::string& file, std::string& error)
{
    auto fail = [&](const std::string& failed) {
        file = failed;
        return false;
    };
    if (!instance.settings.Create(options.installDir, options.settingsDir, error))
        return fail(!options.settingsDir.empty() ? options.settingsDir
                    : options.installDir.empty() ? "settings"
                                                 : options.installDir);
    std::string module = options.module.empty() ? DefaultModulePath() : options.module;
    if (!instance.host.Load(module, error) || !instance.host.CreateInstance(StereoInEffectType, error))
        return fail(module);
    const KitEntryTable& kit = instance.host.Table();
    KitProcessHandle* process = instance.host.Process();
    // The plug-in loads the file as its default multi when the sample rate
    // is first set.
    const std::string& startFile = options.multi.empty() ? options.patch : options.multi;
    if (!startFile.empty()) {
        if (!instance.starting.Place(instance.settings.InstallDir(), startFile, error))
            return fail(startFile);
    } else {
        instance.starting.Watch(instance.settings.InstallDir());
    }
    StartReports reports;
    if (!reports.Begin(error))
        return fail(instance.settings.InstallDir());
    kit.SetSampleRate(process, options.rate);
    const std::string report = reports.End();
    const std::string movedAside = instance.starting.MovedAside();
    if (!startFile.empty()) {
        // The user's file, never the link the plug-in read it through: the
        // file itself is left as it was, whatever became of the link.
        std::fputs(RetellReport(report, instance.starting.DefaultMulti(), startFile, movedAside).c_str(), stderr);
        if (!instance.starting.Loaded()) {
            error = "the plug-in could not load it; the file is left as it was";
            return fail(startFile);
        }
    } else {
        std::fputs(report.c_str(), stderr);
        if (!movedAside.empty()) {
            error = "the plug-in could not read it; it is kept as " + movedAside;
            return fail(instance.starting.DefaultMulti());
        }
    }
    // What the plug-in reports of the multi it loaded (the files it names
    // that are missing) would leave the render short of it.
    if (report.find(instance.starting.DefaultMulti()) != std::string::npos) {
        error = "the plug-in did not load it whole (as it says above)";
        return fail(startFile.empty() ? instance.starting.DefaultMulti() : startFile);
    }
    // A script that does not compile would leave the song rendered without
    // it: its errors are told above, and nothing is rendered.
    if (ReportsScriptError(report)) {
        error = "a script of it does not compile (as it says above)";
        return fail(startFile.empty() ? instance.starting.DefaultMulti() : startFile);
    }
    // The state comes after the rate, as a host prepares an instance before
    // it restores its session: it loads at the rate the song renders at, as
    // the default multi does.
    return state.empty() || RestoreState(options, state, instance, file, error);
}

bool RestoreState(const HostOptions& options, const std::vector<uint8_t>& state, HostInstance& instance,
                  std::string& file, std::string& error)
{
    auto fail = [&](const std::string& failed) {
        file = failed;
        return false;
    };
    const KitEntryTable& kit = instance.host.Table();
    KitProcessHandle* process = instance.host.Process();
    StartReports reports;
    if (!reports.Begin(error))
        return fail(instance.settings.InstallDir());
    const bool restored = kit.SetChunk(process, state.data(), int32_t(state.size())) == KitNoError;
    const std::string stateReport = reports.End();
    std::fputs(stateReport.c_str(), stderr);
    if (!restored) {
        error = "the plug-in refused the state chunk";
        return fail(options.state);
    }
    if (ReportsScriptError(stateReport)) {
        error = "a script of it does not compile (as it says above)";
        return fail(options.state);
    }
    return true;
}

bool SaveState(const HostInstance& instance, const std::string& path, std::string& error)
{
    const KitEntryTable& kit = instance.host.Table();
    KitProcessHandle* process = instance.host.Process();
    int32_t size = kit.GetChunkSize(process);
    std::vector<uint8_t> chunk(size_t(std::max(size, 0)));
    int32_t written = size > 0 ? kit.GetChunk(process, chunk.data(), size) : -1;
    if (written < 0) {
        error = "the plug-in gave no state chunk";
        return false;
    }
    return WriteFileAtomically(path, chunk.data(), size_t(written), error);
}
