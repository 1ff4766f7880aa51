#include "script/EventRecords.h"

namespace {

// The element initialiser shared by the event pools: free, numbered,
// unlinked, and the payload reset.
template <typename Record>
void InitRecord(Record& record, int32_t index)
{
    record.InitTrailer(index);
    record.Reset();
}

} // namespace

void ReleaseRecord::Init(int32_t index) { InitRecord(*this, index); }
void NoteRecord::Init(int32_t index) { InitRecord(*this, index); }
void ControllerRecord::Init(int32_t index) { InitRecord(*this, index); }
void ScriptUiRecord::Init(int32_t index) { InitRecord(*this, index); }
void InputEvent::Init(int32_t index) { InitRecord(*this, index); }
void ScriptWaitRecord::Init(int32_t index) { InitRecord(*this, index); }
