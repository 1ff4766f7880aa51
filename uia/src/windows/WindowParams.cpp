/*
 * Deep copying and title storage for window creation parameters. Each object owns its title
 * buffer, which is reused while the text fits.
 */
#include "uia/src/windows/WindowParams.h"

#include <cstring>

namespace OV::UIA {

WindowParams::WindowParams(const WindowParams& other) { *this = other; }

WindowParams& WindowParams::operator=(const WindowParams& other)
{
    if (this == &other)
        return *this;
    // SetTitle turns on ParamTitle, so the source's mask is put back afterwards; a title the
    // source holds unmarked stays unmarked in the copy.
    uint32_t mask0 = other.mask;
    if (other.title_ != nullptr)
        SetTitle(other.title_);
    else if (title_ != nullptr)
        title_[0] = '\0';
    mask = mask0;
    flags = other.flags;
    rect = other.rect;
    background = other.background;
    parent = other.parent;
    dialogResource = other.dialogResource;
    return *this;
}

WindowParams::~WindowParams() { delete[] title_; }

void WindowParams::SetTitle(const char* text)
{
    if (text == nullptr)
        text = "";
    size_t length = std::strlen(text);
    if (title_ == nullptr || capacity_ < length + 1) {
        // Allocated before the old buffer is freed, so a throwing new leaves the title intact.
        auto* grown = new char[length + 1];
        delete[] title_;
        title_ = grown;
        capacity_ = uint32_t(length + 1);
    }
    std::memcpy(title_, text, length + 1);
    mask |= ParamTitle;
}

} // namespace OV::UIA
