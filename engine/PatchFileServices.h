#pragma once
// What the engine asks of the patch-file layer, which lies above it: the
// default multi and output configuration of a new instance, and the state
// image the host keeps. The module installs the layer at start-up; without
// one a new instance gets the built-in outputs, writes no state and restores
// no state it is given.

#include <cstdint>

class Engine;

class PatchFileServices {
public:
    virtual void InitDefaultMulti(Engine& engine) = 0;
    virtual void LoadOutputConfiguration(Engine& engine) = 0;
    virtual int32_t WriteStateStream(Engine& engine, int32_t address, const uint8_t*& data) = 0;
    // True when the state was restored.
    virtual bool LoadState(Engine& engine, const uint8_t* data, int32_t size) = 0;

protected:
    ~PatchFileServices() = default;
};

// Null removes the layer; the layer must outlive its use.
void SetPatchFileServices(PatchFileServices* services);
PatchFileServices* GetPatchFileServices();
