#pragma once
// Bank images that hold a single preset of a bank on an E-mu medium, with
// only the samples that preset uses, renumbered, so that the bank drivers
// convert them as small banks of their own.

#include "converter/hardware/emu/EmuDisk.h"

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string_view>

// The preset at byte presetOffset of the Emulator III-family bank at sector
// bankSector (an E4 bank there is read as by ReadE4PresetImage).
int ReadE3PresetImage(std::u16string_view device, ByteBuffer& target, int32_t presetOffset, int32_t bankSector,
                      const EmuDiskHeader& header, const ByteBuffer& fat);
// The "E4P1" chunk at byte presetOffset of the E4 bank at sector bankSector,
// its linked presets' voices taken in.
int ReadE4PresetImage(std::u16string_view device, ByteBuffer& target, int32_t presetOffset, int32_t bankSector,
                      const EmuDiskHeader& header, const ByteBuffer& fat);

// The key and velocity window a chain of links leaves to what it reaches.
struct E4LinkWindow {
    int32_t lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
};

// Appends to the preset chunk the voices of the preset of this number and,
// depth first in voice order, of the presets its linking voices name; a
// number already in visited is passed over, and every number entered joins
// it. Each appended voice's own window is narrowed to the window of the
// links that reached it (the window given, narrowed by every linking voice
// on the way), so that the flat preset plays what the linked ones play. The
// chain is walked on a work list, so its length costs no stack.
void AppendLinkedE4PresetVoices(const EmuBankSectors& bank, ByteBuffer& preset, const ByteBuffer& table,
                                int32_t presetNumber, IntArray& visited, const E4LinkWindow& window);
