#include "rtas/SamplerEditor.h"

void SamplerEditor::GetSize(int32_t& width, int32_t& height)
{
    if (!MarkFirstSize())
        opened_ = true;
    width = height = 0;
}

bool SamplerEditor::MarkFirstSize()
{
    bool was = firstSize_;
    firstSize_ = true;
    return was;
}
