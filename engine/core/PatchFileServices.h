#pragma once
// What the engine asks of the patch-file layer, which lies above it: the
// default multi and output configuration of a new instance, the state image
// the host keeps, and the instrument snapshots of the undo history. The
// module installs the layer at start-up; without one a new instance gets the
// built-in outputs, writes no state, restores no state it is given and keeps
// no undo history.

#include <cstdint>

class Engine;
class Path;

class PatchFileServices {
public:
    virtual void InitDefaultMulti(Engine& engine) = 0;
    virtual void LoadOutputConfiguration(Engine& engine) = 0;
    virtual int32_t WriteStateStream(Engine& engine, int32_t address, const uint8_t*& data) = 0;
    // True when the state was restored.
    virtual bool LoadState(Engine& engine, const uint8_t* data, int32_t size) = 0;
    // The instrument at the address (it must hold one) as an instrument
    // file; false when the file could not be written whole.
    virtual bool WriteInstrumentSnapshot(Engine& engine, int32_t address, const Path& file) = 0;
    // Loads such a file in place of the instrument at the address, on the
    // calling thread, without a question or a progress window; the load's
    // result (0 loaded).
    virtual int32_t LoadInstrumentSnapshot(Engine& engine, int32_t address, const Path& file) = 0;
    // Engine::LoadPatchFile and Engine::ResetToDefaultMulti, for the engine
    // code that runs them (the parameter-job worker).
    virtual int32_t LoadPatchFile(Engine& engine, int32_t address, const Path& file, bool direct, bool xmlOption,
                                  bool setPaths, bool keepMissing, bool merge, const Path* searchFolder) = 0;
    virtual void ResetToDefaultMulti(Engine& engine) = 0;

protected:
    ~PatchFileServices() = default;
};

// Null removes the layer; the layer must outlive its use.
void SetPatchFileServices(PatchFileServices* services);
PatchFileServices* GetPatchFileServices();
