#pragma once
// The editor object of a plug-in instance, as its synth holds it: it knows
// its owning synth, answers the size its window wants and is refreshed when
// the instance's state changed.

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
    // Whether the calling thread is inside one of the editor's handlers.
    virtual bool IsHandlingEvent() const { return false; }

    Synth* GetOwner() const { return owner_; }
    // The host asked for the size at least once.
    bool IsOpened() const { return opened_; }

protected:
    bool opened_ = false;

private:
    Synth* owner_ = nullptr;
};

} // namespace OV::RTAS
