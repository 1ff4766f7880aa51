#include "engine/core/EditorRequest.h"

#include "engine/core/EditorCall.h"
#include "engine/core/GuiServices.h"

EditorRequest::EditorRequest(Engine& engine)
{
    EditorCall call(engine);
    gui_ = call.Get();
    // On the editor's own thread nothing waits: the request is answered
    // there and then, and the editor could go only from inside it, which a
    // count on this thread would never let end.
    counted_ = gui_ != nullptr && !engine.OnEditorThread();
    if (counted_)
        gui_->EnterRequest();
}

EditorRequest::~EditorRequest()
{
    // The last touch of the editor: it may go as soon as this returns.
    if (counted_)
        gui_->LeaveRequest();
}
