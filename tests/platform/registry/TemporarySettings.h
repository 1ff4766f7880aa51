#pragma once
// A fresh folder for the settings of one test: the user root and the machine
// root point below it (through their environment variables) for the
// object's lifetime, and the folder is removed afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace testing_support {

// Sets an environment variable for a scope and restores it afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        if (saved_)
            setenv(name_.c_str(), saved_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class TemporarySettings {
public:
    TemporarySettings()
        : base_(MakeBase()), user_(base_ / "user"), machine_(base_ / "machine"),
          userVariable_("VANTREL_SETTINGS_DIR", user_.c_str()),
          machineVariable_("VANTREL_MACHINE_SETTINGS_DIR", machine_.c_str())
    {
    }
    ~TemporarySettings()
    {
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }

    const std::filesystem::path& Base() const { return base_; }
    const std::filesystem::path& User() const { return user_; }
    const std::filesystem::path& Machine() const { return machine_; }
    std::string UserFile() const { return ReadWholeFile(user_ / "settings.conf"); }
    std::string MachineFile() const { return ReadWholeFile(machine_ / "settings.conf"); }

private:
    static std::filesystem::path MakeBase()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-settings-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "cannot make a temporary folder";
        return pattern;
    }

    std::filesystem::path base_, user_, machine_;
    ScopedEnvironment userVariable_, machineVariable_;
};

} // namespace testing_support
