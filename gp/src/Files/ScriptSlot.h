#pragma once
// What the program keeps about one script position apart from the compiled
// program: the source and its editing state, the optional password and
// description, and the persistent-variable values waiting to be restored into
// the next compiled program. Held by value, 8 per instrument and 8 for the
// multi scripts.

#include "gp/src/Text/String.h"

#include <cstdint>
#include <vector>

// The patch writer's side of a stored script element: its one attribute and
// its keyed values, narrow texts that the writer escapes itself.
class ScriptElementWriter {
public:
    virtual void WriteAttribute(const char* name, const char* value) = 0;
    virtual void WriteValue(const char* key, const char* value) = 0;

protected:
    ~ScriptElementWriter() = default;
};

class ScriptSlot {
public:
    // Major × 256 + minor, written as "0.50".
    static constexpr uint16_t CurrentVersion = 0x0050;

    // Texts and entries empty; the owner's reset sets the flags and version.
    ScriptSlot() = default;

    // The owner's reset (the instrument's and the rack's): texts emptied,
    // flags cleared, the restart flag set and the current version.
    void Reset();

    // Reading a stored element: BeginRead first, then the version attribute
    // and every keyed value. ReadValue answers false for a key that is not
    // the slot's.
    void BeginRead();
    void ReadVersion(const char* text);
    bool ReadValue(const char* key, const char* value);

    // Writes the slot. The persistent variables written are the compiled
    // program's ("name value" texts), not the slot's waiting entries. A slot
    // with a password is written, and left, with its source editor closed.
    void WriteXml(ScriptElementWriter& writer, const std::vector<String>& compiledVariables);

    String sourceText;
    String password;
    String description;
    bool touchedButNotApplied = false;
    bool bypass = false;
    // The slot changed and must be recompiled and its init callback run
    // again; not stored.
    bool restart = false;
    // "name value" per persistent variable, in reading order.
    std::vector<String> persistentVariables;
    bool sourceEditorOpen = false;
    // The user has entered the password since the last reset; not stored.
    bool unlocked = false;
    uint16_t version = 0;
};
