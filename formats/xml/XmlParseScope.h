#pragma once
// What one parse of a patch document holds on the heap and has not yet
// handed on or freed: the attribute lists its actions made, and the grown
// parse stacks. The parser keeps both in its own frame, so a throw through it
// (memory running out in an action, the scanner or a receiver) would lose
// them; the scope frees them when the parse ends by a throw. The lists are
// linked through themselves, so keeping them allocates nothing.

#include <cstddef>

class XmlAttributeList;

class XmlParseScope {
public:
    // Becomes the thread's current parse until it goes.
    XmlParseScope();
    ~XmlParseScope();
    XmlParseScope(const XmlParseScope&) = delete;
    XmlParseScope& operator=(const XmlParseScope&) = delete;

    // The parse running on this thread; null outside one.
    static XmlParseScope* Current();

    // Frees every list and stack block still held.
    void FreeAll();

    // The parser's stack blocks: malloc and free, kept track of.
    static void* AllocateStack(std::size_t bytes);
    static void FreeStack(void* block);

private:
    friend class XmlAttributeList;

    XmlAttributeList* lists_ = nullptr;
    // A grown stack and, while it grows again, the one it is copied from.
    void* stacks_[2] = {};
    XmlParseScope* previous_;
};
