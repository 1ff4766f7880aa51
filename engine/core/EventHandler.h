#pragma once
// The handlers of the records that the event processing executes in time
// order: a note starts the voices of its zones, a release ends them, a
// controller reaches the instruments and their scripts. The note dispatch
// implements them; until one is installed the records are executed without
// effect.

struct ControllerRecord;
struct NoteRecord;
struct ReleaseRecord;

class EventHandler {
public:
    virtual void HandleNoteEvent(NoteRecord& note) = 0;
    virtual void HandleReleaseEvent(ReleaseRecord& release) = 0;
    virtual void HandleControllerEvent(ControllerRecord& controller) = 0;

protected:
    ~EventHandler() = default;
};
