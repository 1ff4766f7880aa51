#pragma once
// The interface of a store of settings: named 32-bit integers and strings
// kept under a user key and a machine key.

#include <cstdint>
#include <string>

namespace OV::GP {

// Where a read looks for its value.
enum SettingsReadFrom : int {
    ReadUserKey = 0,
    ReadMachineKey = 1,
    ReadUserThenMachineKey = 2,
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // Answer 1 when the value was found (value = the stored one), else 0
    // (value = the default). The three integer forms differ only in the
    // caller's integer type; the store holds a 32-bit value in every case.
    virtual int ReadInt(const char* name, int32_t defaultValue, int32_t& value, int readFrom) = 0;
    virtual int ReadInt(const char* name, uint32_t defaultValue, uint32_t& value, int readFrom) = 0;
    virtual int ReadInt(const char* name, int64_t defaultValue, int64_t& value, int readFrom) = 0;
    virtual int ReadString(const char* name, const char* defaultText, std::string& text, int readFrom) = 0;

    // Answer 1 when the value is stored, else 0; machine selects the machine
    // key instead of the user key.
    virtual int WriteInt(const char* name, int32_t value, bool machine) = 0;
    virtual int WriteInt(const char* name, uint32_t value, bool machine) = 0;
    virtual int WriteInt(const char* name, int64_t value, bool machine) = 0;
    virtual int WriteString(const char* name, const char* text, bool machine) = 0;

    // Answer 1 on success.
    virtual int DeleteValue(const char* name, bool machine) = 0;
    virtual int DeleteKeyTree(const char* subkey, bool machine) = 0;

    // An operation whose meaning is left to each store; stores that do not
    // support it answer 0.
    virtual int Reserved(int argument) = 0;

    // Answers 0 on success, else a non-zero system error code.
    virtual int Flush() = 0;
};

} // namespace OV::GP
