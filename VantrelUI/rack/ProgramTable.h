#pragma once
// What the full view of a bank asks of the program table it embeds: the
// table learns which view hosts it, lays itself out in its host control,
// takes the text of each program's cell and colours its cells from the
// bank's current program.

#include <cstdint>

class InstContainer;

class ProgramTable {
public:
    virtual ~ProgramTable() = default;
    virtual void SetHost(InstContainer* host) = 0;
    virtual void Layout() = 0;
    // Program 0..127.
    virtual void SetCellText(int32_t program, const char* text) = 0;
    virtual void Recolour() = 0;
};
