#pragma once
// The editor object of a plug-in instance. Its window lives in the host's
// editor frame and is drawn by the window layer, which does not exist yet:
// the editor has no size and no window, and serves the engine only as its
// GUI services.

#include <cstdint>

namespace OV::RTAS {

class Synth;

class EditorBase {
public:
    EditorBase() = default;
    EditorBase(const EditorBase&) = delete;
    EditorBase& operator=(const EditorBase&) = delete;
    virtual ~EditorBase() = default;

    virtual void GetSize(int32_t& width, int32_t& height) = 0;
    virtual void SetOwner(Synth* owner) { owner_ = owner; }
    virtual void Refresh() {}

    Synth* GetOwner() const { return owner_; }
    bool IsOpened() const { return opened_; }

protected:
    bool opened_ = false;

private:
    Synth* owner_ = nullptr;
};

} // namespace OV::RTAS
