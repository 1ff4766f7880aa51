#include "programs/host/HostSettings.h"

#include "platform/os/TreeRemoval.h"
#include "platform/registry/Key.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr const char* ProductKey = "Vantrel2";

} // namespace

HostSettings::~HostSettings()
{
    if (root_.empty() || !temporary_)
        return;
    os::RemoveTree(root_.c_str());
}

bool HostSettings::Create(const std::string& installDir, const std::string& settingsDir, std::string& error)
{
    if (!settingsDir.empty()) {
        std::error_code failure;
        root_ = std::filesystem::absolute(settingsDir, failure).string();
        if (!failure)
            std::filesystem::create_directories(root_, failure);
        if (failure) {
            error = root_ + ": " + failure.message();
            root_.clear();
            return false;
        }
    } else {
        const char* temp = std::getenv("TMPDIR");
        const std::string stem = std::string(temp != nullptr && temp[0] == '/' ? temp : "/tmp") + "/vhost";
        if (const int failure = os::MakeFreshFolder(stem, root_); failure != 0) {
            error = "cannot make a temporary folder (" + std::string(std::strerror(failure)) + ")";
            return false;
        }
        temporary_ = true;
    }
    ::setenv("VANTREL_SETTINGS_DIR", (root_ + "/user").c_str(), 1);
    ::setenv("VANTREL_MACHINE_SETTINGS_DIR", (root_ + "/machine").c_str(), 1);

    std::error_code failure;
    installDir_ = installDir.empty() ? root_ + "/install" : std::filesystem::absolute(installDir, failure).string();
    if (!failure)
        std::filesystem::create_directories(installDir_, failure);
    if (failure) {
        error = installDir_ + ": " + failure.message();
        return false;
    }
    // The installation folder is the machine's setting, the others the user's.
    // An offline rendering must give the same bytes every time: one render
    // thread (the second one takes voices by their measured render times,
    // which changes the order of the sums from run to run), and no overload
    // protection (a slow block on a busy machine would kill voices). A patch
    // loaded into a slot listens on every channel: the host picks the
    // channel it plays. Each root's file is written once, and only when one
    // of these values is not stored already.
    std::unique_ptr<registry::Key> machine = registry::Key::Open(registry::Root::Machine, ProductKey);
    std::unique_ptr<registry::Key> key = registry::Key::Open(registry::Root::User, ProductKey);
    const std::vector<registry::KeyEdit> userValues = {
        {{}, "multiProcessorSupport", registry::Value::Dword(0)},
        {{}, "overloadVoiceKillMode", registry::Value::Dword(0)},
        {{}, "midiChannelAssignment", registry::Value::Dword(1)},
    };
    if (machine == nullptr || machine->SetValue("InstallDir", registry::Value::String(installDir_)) != 0 ||
        machine->Flush() != 0 || key == nullptr || key->ApplyEdits(userValues) != 0 || key->Flush() != 0) {
        error = "cannot write the plug-in's settings";
        return false;
    }
    return true;
}
