/*
 * Tracks what the thread's innermost parse still holds; scopes nest, each putting back the one
 * before it when it goes.
 */
#include "formats/xml/XmlParseScope.h"

#include "formats/xml/XmlAttributes.h"

#include <cstdlib>

namespace {

thread_local XmlParseScope* current = nullptr;

} // namespace

XmlParseScope::XmlParseScope() : previous_(current) { current = this; }

XmlParseScope::~XmlParseScope()
{
    // A list a receiver keeps past the parse is its own from now on.
    while (lists_ != nullptr)
        lists_->Unlink();
    current = previous_;
}

XmlParseScope* XmlParseScope::Current() { return current; }

void XmlParseScope::FreeAll()
{
    // The destructor unlinks the list, moving lists_ to the next, so the loop ends.
    while (lists_ != nullptr)
        delete lists_;
    for (void*& block : stacks_) {
        std::free(block);
        block = nullptr;
    }
}

void* XmlParseScope::AllocateStack(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    // Outside a parse, or with both slots taken, the block is returned untracked.
    if (block != nullptr && current != nullptr)
        for (void*& slot : current->stacks_)
            if (slot == nullptr) {
                slot = block;
                break;
            }
    return block;
}

void XmlParseScope::FreeStack(void* block)
{
    // Forgetting the block keeps a later FreeAll from freeing it twice.
    if (current != nullptr)
        for (void*& slot : current->stacks_)
            if (slot == block)
                slot = nullptr;
    std::free(block);
}
