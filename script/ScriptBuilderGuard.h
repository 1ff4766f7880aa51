#pragma once
// Builders run inside the parser, whose stacks hold values (a literal's
// text, the parser's own grown stacks) that only the parser's clean-up
// frees. So a builder never lets an allocation failure pass: it gives no
// node (a declaration declares nothing), and the compilation ends at the parser's next token.

#include "script/Script.h"

#include <new>
#include <type_traits>

template <typename Body>
auto GuardBuilder(Script& script, Body body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        script.NoteOutOfMemory();
        if constexpr (!std::is_void_v<decltype(body())>)
            return nullptr;
    }
}
