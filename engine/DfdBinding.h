#pragma once
// What the engine asks of the binding to the disk-streaming extension. The
// extension is optional: without a ready binding the engine plays
// memory-resident zones only.

#include <cstdint>

class DfdBinding {
public:
    // The first engine binds the extension, the last one releases it. The
    // extension is not bound yet: Load answers false ("not loaded").
    static bool Load();
    static void Unload();

    // The extension is loaded and initialised.
    virtual bool IsReady() const = 0;
    // Registers a client; the handle the engine passes back.
    virtual int32_t Initialize() = 0;
    virtual void SetBufferSize(int32_t client, int32_t bytes, bool locking) = 0;

protected:
    ~DfdBinding() = default;
};
