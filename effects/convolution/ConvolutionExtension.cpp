/*
 * Finds, checks and binds the convolution library at run time, and holds the single process-wide
 * binding that the effect calls through. Loading opens the file, compares its version, resolves
 * the entry points, calls Attach and only then publishes the bound flag. Unloading takes the flag
 * back first and resets the calls last. Callers ask IsConvolutionExtensionLoaded before they use
 * ConvolutionCalls.
 */
#include "effects/convolution/ConvolutionExtension.h"

#include "gp/src/Common/MessageBox.h"
#include "platform/os/DynamicLibrary.h"

#include <atomic>
#include <cstdio>

namespace {

struct Binding {
    os::DynamicLibrary library;
    // Stored with release after calls is filled and read with acquire, so a thread that sees true
    // also sees the resolved pointers.
    std::atomic<bool> bound{false};
    // Detach is owed only to a library whose Attach was called.
    bool attached = false;
    IrcEntryPoints calls;
    char versionText[64] = {};
};

Binding& State()
{
    // Built on first use, and C++ guarantees that this happens once even with several threads.
    static Binding binding;
    return binding;
}

template <typename Call>
bool Resolve(const os::DynamicLibrary& library, const char* name, Call& call)
{
    call = reinterpret_cast<Call>(library.Symbol(name));
    return call != nullptr;
}

bool ResolveAll(const os::DynamicLibrary& library, IrcEntryPoints& calls)
{
    // Every call is looked up, in binding order, whatever is missing.
    bool all = Resolve(library, "CreateIRC", calls.CreateIRC);
    // Resolve stands on the left of && so that it runs even when an earlier name was missing.
    all = Resolve(library, "FreeIRC", calls.FreeIRC) && all;
    all = Resolve(library, "ResetIRC", calls.ResetIRC) && all;
    all = Resolve(library, "SetIR", calls.SetIR) && all;
    all = Resolve(library, "ProcessIRC", calls.ProcessIRC) && all;
    all = Resolve(library, "GetNumInstances", calls.GetNumInstances) && all;
    all = Resolve(library, "GetNumTailSamples", calls.GetNumTailSamples) && all;
    all = Resolve(library, "GetImpulse", calls.GetImpulse) && all;
    all = Resolve(library, "SetParameters", calls.SetParameters) && all;
    all = Resolve(library, "SetEnvelopeIRC", calls.SetEnvelopeIRC) && all;
    all = Resolve(library, "CommitParameterChanges", calls.CommitParameterChanges) && all;
    all = Resolve(library, "Attach", calls.Attach) && all;
    all = Resolve(library, "Detach", calls.Detach) && all;
    return all;
}

} // namespace

std::string ConvolutionLibraryFileName()
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d_%d.%s", "OV_IRC", ConvolutionRequiredMajor, ConvolutionRequiredMinor,
                  "so");
    return name;
}

int32_t LoadConvolutionExtension()
{
    // The address of this very function identifies the binary it lives in, so the library is
    // looked for beside that binary and not in the working directory.
    return LoadConvolutionExtensionFrom(os::LoadedFolderOf(reinterpret_cast<const void*>(&LoadConvolutionExtension)));
}

int32_t LoadConvolutionExtensionFrom(const std::string& folder)
{
    Binding& b = State();
    // An open library answers 0, as a failure does; 1 is returned only by the call that binds it.
    if (b.library.IsOpen())
        return 0;
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    if (!b.library.Open(path + ConvolutionLibraryFileName()))
        return 0;
    b.versionText[0] = '\0';
    uint32_t word = 0;
    auto versionCall = reinterpret_cast<IrcGetVersionTextCall>(b.library.Symbol("GetVersionText"));
    const char* value = versionCall != nullptr ? versionCall() : nullptr;
    // The mask keeps the major and minor bytes, so differences in the lower half do not matter:
    // version 2.1 is compared as 0x02010000. A missing or empty version text leaves word at 0.
    if (value != nullptr && value[0] != '\0')
        word = os::ScanVersionText(value, b.versionText, sizeof b.versionText) & 0xFFFF0000u;
    const uint32_t required =
        uint32_t(ConvolutionRequiredMajor) << 24 | uint32_t(ConvolutionRequiredMinor) << 16;
    if (word != required) {
        // The library stays in the process; the next start-up tries again.
        b.library.Forget();
        ReportConvolutionVersionMismatch(ConvolutionRequiredMajor, ConvolutionRequiredMinor);
        return 0;
    }
    if (!ResolveAll(b.library, b.calls)) {
        // Attach has not run yet, so this closes the library without calling Detach and drops the
        // pointers already resolved.
        UnloadConvolutionExtension();
        return 0;
    }
    b.calls.Attach();
    b.attached = true;
    b.bound.store(true, std::memory_order_release);
    return 1;
}

void UnloadConvolutionExtension()
{
    Binding& b = State();
    // Cleared before the calls are reset, so that effects destroyed later skip FreeIRC.
    b.bound.store(false, std::memory_order_release);
    if (b.library.IsOpen()) {
        // A Detach that answers 0 refuses the release: the library is then forgotten instead of
        // closed. Either way the binding ends up empty and a later load can start afresh.
        bool release = !b.attached || b.calls.Detach() != 0;
        if (release)
            b.library.Close();
        else
            b.library.Forget();
    }
    b.attached = false;
    b.calls = IrcEntryPoints();
}

void ReportConvolutionVersionMismatch(int32_t major, int32_t minor)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "the IRC extension currently installed does not match\nyour program version! Please get a IRC "
                  "extension\nv%d.%d or upgrade your product!",
                  major, minor);
    OV::GP::ShowMessageBox(text, OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconInformation);
}

bool IsConvolutionExtensionLoaded() { return State().bound.load(std::memory_order_acquire); }

// The reference stays valid for the life of the process, but its pointers are usable only while
// the library is bound.
const IrcEntryPoints& ConvolutionCalls() { return State().calls; }

const char* GetConvolutionVersionText() { return State().versionText; }
