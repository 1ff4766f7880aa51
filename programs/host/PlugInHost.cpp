/*
 * Loads a plug-in module, opens it, makes one process in it and takes everything down again. Load
 * fetches the entry points and the entry table, then opens the module through the hook it
 * registered while loading, or else through its open entry; CreateInstance and Unload work through
 * that table. The hooks arrive in two variables shared by the whole program, so two loads must not
 * overlap. CreateInstance uses the table unchecked and needs a successful Load before it.
 */
#include "programs/host/PlugInHost.h"

namespace {

// The hooks the module hands over while it loads.
KitModuleHook openHook = nullptr;
KitModuleHook closeHook = nullptr;

// Renders directly in the host's calls; the host fills the transport.
constexpr uint32_t DirectRenderingQuery = KitFourCC("vqta");
constexpr int32_t HostTransportLevel = 4;

int32_t AnswerGestalt(void*, uint32_t selector) { return selector == DirectRenderingQuery ? 1 : 0; }

} // namespace

// Unmangled and visible, so that a module can look it up by name in the host program; Load reads
// what it stored.
extern "C" __attribute__((visibility("default"))) void SetPlugInOpenAndCloseProcs(KitModuleHook open,
                                                                                  KitModuleHook close)
{
    openHook = open;
    closeHook = close;
}

bool PlugInHost::Load(const std::string& path, std::string& error)
{
    // Cleared first, so that hooks from a module loaded earlier are not taken for this one's.
    openHook = closeHook = nullptr;
    if (!library_.Open(path)) {
        error = library_.Error();
        return false;
    }
    auto open = reinterpret_cast<KitWinPlugInOpen>(library_.Symbol("WinPlugInOpen"));
    auto close = reinterpret_cast<KitWinPlugInClose>(library_.Symbol("WinPlugInClose"));
    auto describe = reinterpret_cast<KitGetRoutineDescriptor>(library_.Symbol("_PI_GetRoutineDescriptor"));
    if (open == nullptr || close == nullptr || describe == nullptr) {
        error = "not a plug-in module (entry points missing)";
        Unload();
        return false;
    }
    table_ = static_cast<const KitEntryTable*>(describe(KitEntryTableSelector));
    if (table_ == nullptr || table_->version != KitEntryTableVersion) {
        error = "entry table of another version";
        Unload();
        return false;
    }
    // A module that handed over its hooks is opened and closed through them.
    close_ = closeHook;
    // Only 0 counts as open. After any other result open_ stays false, and Unload then skips the
    // close call.
    int32_t result = openHook != nullptr ? openHook() : open(KitInterfaceVersion);
    open_ = result == 0;
    if (!open_) {
        error = "the module did not open (error " + std::to_string(result) + ")";
        Unload();
        return false;
    }
    KitHostServices services{&AnswerGestalt, nullptr, nullptr, HostTransportLevel};
    table_->SetHostServices(&services);
    return true;
}

bool PlugInHost::CreateInstance(uint32_t effectType, std::string& error)
{
    int32_t result = 0;
    process_ = table_->CreateProcess(effectType, &result);
    if (process_ == nullptr)
        error = "the plug-in refused an instance (error " + std::to_string(result) + ")";
    return process_ != nullptr;
}

void PlugInHost::Unload()
{
    // The process goes first and the library last, because deleting and closing both run code
    // inside the module. The members are reset, so the destructor's call after a failed Load makes
    // no second call into it.
    if (process_ != nullptr)
        table_->DeleteProcess(process_);
    process_ = nullptr;
    if (open_) {
        if (table_ != nullptr)
            table_->SetHostServices(nullptr);
        if (close_ != nullptr)
            close_();
        else if (auto close = reinterpret_cast<KitWinPlugInClose>(library_.Symbol("WinPlugInClose")))
            close();
    }
    open_ = false;
    close_ = nullptr;
    table_ = nullptr;
    library_.Close();
}
