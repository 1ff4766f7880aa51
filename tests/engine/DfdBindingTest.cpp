/*
 * Drives the one process-wide binding through loading, version checking, client registration and
 * release, using prepared library folders. Since every test takes the same instance from Get and a
 * held library refuses a further load, each test that loads releases before it ends. Message boxes
 * are diverted into a list for as long as a capture lives, so the tests can count and compare
 * their texts.
 */
#include "engine/core/DfdBinding.h"

#include "gp/src/Common/MessageBox.h"
#include "platform/os/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

// The presenter is a plain function pointer that carries no context, so the texts go into one
// static list that the capture clears and the tests read.
std::vector<std::string>& BindingMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

int RecordBindingMessage(const char*, const char* text, const int*, int, int, int)
{
    // Answering at once keeps a test from waiting on a dialog.
    BindingMessages().push_back(text);
    return OV::GP::AnswerOk;
}

// Collects the message boxes shown while it lives.
struct BindingMessageCapture {
    // Captures must not nest: a second one empties the shared list, and its end removes the
    // presenter instead of restoring the earlier one.
    BindingMessageCapture()
    {
        BindingMessages().clear();
        OV::GP::SetMessagePresenter(&RecordBindingMessage);
    }
    ~BindingMessageCapture() { OV::GP::SetMessagePresenter(nullptr); }
};

std::string FakeDfdFolder(const char* name) { return std::string(VANTREL_DFD_FAKES) + "/" + name; }

const char* const MismatchText = "the DFD extension currently installed does not match\nyour program version! "
                                 "Please get a DFD extension\nv1.4 or upgrade your product!";

TEST(DfdBinding, TheLibraryBindsOnlyWithItsVersionAndEveryCall)
{
    struct Case {
        const char* folder;
        bool bound;
        bool message;
        const char* versionText;
    } cases[] = {
        {"match", true, false, "1.4.0.0"},
        {"build", true, false, "1.4.0.112"},
        {"short", false, true, "0.0.1.4"},
        {"wide", false, true, "1.40.2.1"},
        {"unversioned", false, true, ""},
        // A missing call: no message, the library is kept but unusable.
        {"partial", false, false, "1.4.0.0"},
        {"absent", false, false, ""},
    };
    DfdBinding& binding = DfdBinding::Get();
    for (const Case& c : cases) {
        BindingMessageCapture capture;
        EXPECT_EQ(c.bound, binding.LoadFrom(FakeDfdFolder(c.folder))) << c.folder;
        EXPECT_EQ(c.bound, binding.IsReady()) << c.folder;
        EXPECT_EQ(c.bound, binding.IsThreadStarted()) << c.folder;
        EXPECT_STREQ(c.versionText, binding.GetVersionText()) << c.folder;
        ASSERT_EQ(c.message ? 1u : 0u, BindingMessages().size()) << c.folder;
        if (c.message) {
            EXPECT_EQ(MismatchText, BindingMessages()[0]);
        }
        // Needed after a failed load too: a library kept despite a missing call would block the
        // next case's load.
        binding.Release();
        EXPECT_FALSE(binding.IsReady());
        EXPECT_EQ(nullptr, binding.Calls().LoadSegment);
    }
}

TEST(DfdBinding, ASecondLoadChangesNothing)
{
    DfdBinding& binding = DfdBinding::Get();
    // A library that lacks a call is still held: nothing else binds.
    EXPECT_FALSE(binding.LoadFrom(FakeDfdFolder("partial")));
    // This folder binds on its own, so the refusal comes from the library already held.
    EXPECT_FALSE(binding.LoadFrom(FakeDfdFolder("match")));
    EXPECT_FALSE(binding.IsReady());
    binding.Release();
    ASSERT_TRUE(binding.LoadFrom(FakeDfdFolder("build")));
    EXPECT_FALSE(binding.LoadFrom(FakeDfdFolder("match")));
    EXPECT_STREQ("1.4.0.112", binding.GetVersionText());
    EXPECT_TRUE(binding.IsReady());
    binding.Release();
}

TEST(DfdBinding, TheVersionScanReadsRunsOfDigits)
{
    struct Case {
        const char* value;
        uint32_t word;
        const char* text;
    } cases[] = {
        {"1.4.0", 0x01040000u, "1.4.0.0"},
        {"1.4", 0x00000104u, "0.0.1.4"},
        {"1.40.2.1", 0x01280201u, "1.40.2.1"},
        {"1.4.0.112", 0x01040070u, "1.4.0.112"},
        {"v1, 4, 0, 300", 0x0104002Cu, "1.4.0.44"},
        {"", 0u, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        char text[DfdBinding::VersionTextSize];
        EXPECT_EQ(c.word, DfdBinding::ScanVersion(c.value, text)) << c.value;
        EXPECT_STREQ(c.text, text) << c.value;
    }
}

TEST(DfdBinding, ClientsRegisterInOrderUpToTheLimit)
{
    DfdBinding& binding = DfdBinding::Get();
    ASSERT_TRUE(binding.LoadFrom(FakeDfdFolder("match")));
    // The thread is never woken here, so the entries are never served.
    std::vector<Engine*> engines;
    // Made-up, distinct, non-null addresses that must never be dereferenced, one more than the
    // list holds.
    for (uintptr_t i = 1; i <= 257; ++i)
        engines.push_back(reinterpret_cast<Engine*>(i * 64));
    BindingMessageCapture capture;
    binding.RegisterClient(engines[0]);
    // Registering the same engine again adds no second entry.
    binding.RegisterClient(engines[0]);
    EXPECT_EQ(1, binding.GetClientCount());
    for (int32_t i = 1; i < 256; ++i)
        binding.RegisterClient(engines[size_t(i)]);
    EXPECT_EQ(256, binding.GetClientCount());
    EXPECT_TRUE(BindingMessages().empty());
    binding.RegisterClient(engines[256]);
    EXPECT_EQ(256, binding.GetClientCount());
    ASSERT_EQ(1u, BindingMessages().size());
    EXPECT_EQ("DFD engine: Too many plugin instances.", BindingMessages()[0]);
    // This engine was refused, so removing it must leave the 256 entries alone.
    binding.UnregisterClient(engines[256]);
    EXPECT_EQ(256, binding.GetClientCount());
    // The list is shared, so the made-up pointers must be gone before another test starts the
    // thread.
    for (Engine* engine : engines)
        binding.UnregisterClient(engine);
    EXPECT_EQ(0, binding.GetClientCount());
    binding.Release();
}

TEST(DfdBinding, TheLibraryStaysWhileAnotherModuleHasClients)
{
    const std::string folder = VANTREL_DFD_LIBRARY_FOLDER;
    const std::string path = folder + "/" + DfdBinding::LibraryFileName();
    DfdBinding& binding = DfdBinding::Get();
    ASSERT_TRUE(binding.LoadFrom(folder));
    EXPECT_STREQ("1.4.0.0", binding.GetVersionText());
    binding.Release();
    EXPECT_FALSE(os::IsLibraryLoaded(path));

    // Another module's client, opened through a handle of its own.
    os::DynamicLibrary other;
    ASSERT_TRUE(other.Open(path));
    auto initialize = reinterpret_cast<DfdInitializeCall>(other.Symbol("Initialize"));
    auto terminate = reinterpret_cast<DfdTerminateCall>(other.Symbol("Terminate"));
    ASSERT_TRUE(binding.LoadFrom(folder));
    int32_t client = initialize();
    ASSERT_GE(client, 0);
    binding.Release();
    EXPECT_FALSE(binding.IsReady());
    // With this handle closed, the reference the binding left behind is what keeps the library
    // loaded.
    other.Close();
    EXPECT_TRUE(os::IsLibraryLoaded(path));
    // Bound again later, the library is usable again.
    ASSERT_TRUE(binding.LoadFrom(folder));
    // The one client is the other module's, still counted after the release and the new load.
    EXPECT_EQ(1, binding.Calls().GetNumClients());
    // Ended first, so that the release finds no client and does not leave another reference
    // behind.
    terminate(client);
    binding.Release();

    // The reference the binding let go of while the other client held the
    // library is never closed by anyone: the test drops it, so the library
    // leaves the process as the test found it (unloaded).
    void* leftover = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, leftover);
    // One close for the handle just opened, which added a reference of its own, and one for the
    // reference left behind.
    dlclose(leftover);
    dlclose(leftover);
    EXPECT_FALSE(os::IsLibraryLoaded(path));
}

} // namespace
