/*
 * Exercises a module object of the UI layer: resource tables filed under an instance handle, the
 * version text read through that handle, the single application slot, and the report made when
 * memory runs out. Each test builds a local module, and the end of its scope takes the module away
 * again. The instance handle and the message presenter are set through static or free functions,
 * so they have to be in place before the calls that depend on them. Small subclasses take the
 * place of real modules and applications and succeed, log their calls or throw.
 */
#include "gp/src/Common/MessageBox.h"
#include "platform/os/Resources.h"
#include "uia/src/windows/Application.h"
#include "uia/src/windows/Module.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <new>
#include <string>
#include <vector>

namespace {

class PlainModule final : public OV::UIA::Module {
public:
    bool OnOpen() override { return true; }
    void OnClose(bool) override {}
};

// Only the addresses matter: two separate objects give two distinct handles, though both hold
// zero.
const char HandleA = 0;
const char HandleB = 0;

} // namespace

TEST(Module, ResourcesFollowTheInstanceHandle)
{
    static const unsigned char bytes[] = {1, 2, 3};
    // Both entries point at the same array, but the second declares a length of 2 and so covers
    // just 1 and 2.
    static const os::Resource table[] = {{"PICTURE", 580, bytes, 3}, {"PM", 1, bytes, 2}};
    {
        PlainModule module;
        ASSERT_EQ(OV::UIA::GetModule(), &module);
        module.SetResources(table);
        // Without a handle nothing is registered.
        EXPECT_EQ(os::FindResource(nullptr, 580, "PICTURE"), nullptr);
        // The table was handed over before any handle existed, so setting the handle has to
        // register it now.
        OV::UIA::Module::SetInstance(&HandleA);
        // The lower-case name must still match "PICTURE", and the data pointer found is the
        // table's own, not a copy.
        const os::Resource* found = os::FindResource(&HandleA, 580, "picture");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->data, bytes);
        auto reader = module.OpenResource(1, "PM", 1);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(module.OpenResource(2, "PM", 1), nullptr);
        // A new handle takes the resources along.
        OV::UIA::Module::SetInstance(&HandleB);
        EXPECT_EQ(os::FindResource(&HandleA, 580, "PICTURE"), nullptr);
        EXPECT_NE(os::FindResource(&HandleB, 580, "PICTURE"), nullptr);
    }
    // The module withdraws them when it goes.
    EXPECT_EQ(os::FindResource(&HandleB, 580, "PICTURE"), nullptr);
}

TEST(Module, FileVersionIsAppendedFromTheLibraryOfTheHandle)
{
    void* library = dlopen(VANTREL_VERSIONED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    PlainModule module;
    // An address inside the loaded library serves as the handle; the version comes from the
    // library containing it.
    OV::UIA::Module::SetInstance(dlsym(library, "VersionedMarker"));
    std::string text = "Version ";
    EXPECT_TRUE(module.GetFileVersion(text));
    EXPECT_EQ(text, "Version 2.0.0.7");

    // The test program exports no version: the text keeps what it had.
    OV::UIA::Module::SetInstance(&HandleA);
    text = "Version ";
    // Failure still appends a placeholder, so callers must tell it by the result and not by an
    // unchanged text.
    EXPECT_FALSE(module.GetFileVersion(text));
    EXPECT_EQ(text, "Version ?.??.???");
    OV::UIA::Module::SetInstance(nullptr);
    text.clear();
    EXPECT_FALSE(module.GetFileVersion(text));
    EXPECT_EQ(text, "?.??.???");
    // The handle was set to null above, so it no longer points into the library when that is
    // unloaded.
    dlclose(library);
}

namespace {

// Logs into a vector owned by the test, so the record can still be read after the application is
// deleted.
class CountingApplication final : public OV::UIA::Application {
public:
    explicit CountingApplication(bool starts, std::vector<std::string>& calls) : starts_(starts), calls_(calls) {}
    bool OnStart() override
    {
        calls_.push_back("start");
        return starts_;
    }
    void OnStop(bool openResult) override { calls_.push_back(openResult ? "stop true" : "stop false"); }

private:
    bool starts_;
    std::vector<std::string>& calls_;
};

} // namespace

TEST(Module, ApplicationsRegisterOnceAndStopWhenReleased)
{
    std::vector<std::string> calls;
    PlainModule module;
    EXPECT_TRUE(module.Open());
    auto* first = new CountingApplication(true, calls);
    // Shares the log with the first one, so the single "start" below also proves that the refused
    // application was not started.
    CountingApplication second(true, calls);
    EXPECT_TRUE(module.SetApplication(first));
    EXPECT_FALSE(module.SetApplication(&second));
    EXPECT_EQ(module.GetApplication(), first);
    EXPECT_EQ(first->GetModule(), &module);
    EXPECT_EQ(module.ReleaseApplication(), first);
    EXPECT_EQ(first->GetModule(), nullptr);
    EXPECT_FALSE(module.HasApplication());
    delete first;
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "stop true"}));

    // A failed start stops at once and stays registered; releasing stops it
    // again.
    calls.clear();
    auto* failing = new CountingApplication(false, calls);
    EXPECT_FALSE(module.SetApplication(failing));
    EXPECT_TRUE(module.HasApplication());
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "stop false"}));
    module.DeleteApplication();
    // The log was not cleared after the failed start, so only the last entry comes from the
    // deletion.
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "stop false", "stop true"}));
    EXPECT_FALSE(module.HasApplication());
}

namespace {

class StarvedModule final : public OV::UIA::Module {
public:
    bool OnOpen() override { throw std::bad_alloc(); }
    void OnClose(bool) override { throw std::bad_alloc(); }
};

// At namespace scope because the presenter is a plain function pointer and cannot carry a log of
// its own.
std::vector<std::string> shownTexts;

// Answers with the default button at once, so that nothing waits for a user.
int RecordBox(const char*, const char* text, const int* buttons, int, int defaultButton, int)
{
    shownTexts.emplace_back(text);
    return buttons[defaultButton];
}

} // namespace

// Memory running out while the module opens or closes is reported, and the
// program goes on.
TEST(Module, RunningOutOfMemoryInOpenOrCloseIsReported)
{
    shownTexts.clear();
    OV::GP::SetMessagePresenter(&RecordBox);
    {
        StarvedModule module;
        ASSERT_EQ(OV::UIA::GetModule(), &module);
        // The exception thrown by the hook must not escape: it turns into a message and a false
        // result.
        EXPECT_FALSE(OV::UIA::OpenWindowLayerModule());
        OV::UIA::CloseWindowLayerModule();
    }
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_EQ(shownTexts, (std::vector<std::string>{"Out of memory:\nCannot initialize application!\n",
                                                    "Out of memory:\nCannot shut down application!\n"}));
    EXPECT_FALSE(OV::UIA::OpenWindowLayerModule()) << "no module";
}
