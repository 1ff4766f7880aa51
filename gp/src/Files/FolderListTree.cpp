#include "gp/src/Files/FolderListTree.h"

namespace Listing {

namespace {

// Takes the entry and the next node out of a node, so that deleting the node
// afterwards releases nothing more.
template <typename Node, typename Item>
void Detach(Node& node, Item*& item, Node*& next)
{
    item = node.item;
    node.item = nullptr;
    next = node.next;
    node.next = nullptr;
}

} // namespace

FileList::~FileList()
{
    FileListItem* entry;
    FileList* rest;
    Detach(*this, entry, rest);
    for (;;) {
        delete entry;
        if (rest == nullptr)
            return;
        FileList* node = rest;
        Detach(*node, entry, rest);
        delete node;
    }
}

// The work list is the entry in hand plus a chain of nodes still to go. A
// folder entry hands its child-folder chain to the front of that chain before
// it is deleted (its files go with it), so folders are released in the order
// the recursive walk would start them: a folder, its files, its subtree, then
// its next sibling.
FolderList::~FolderList()
{
    FolderListItem* entry;
    FolderList* rest;
    Detach(*this, entry, rest);
    for (;;) {
        if (entry != nullptr) {
            FolderListItem* childEntry;
            FolderList* childRest;
            Detach(entry->folders, childEntry, childRest);
            delete entry;
            if (childEntry != nullptr || childRest != nullptr) {
                // The child chain goes before the rest; an empty head node
                // of the child chain carries no entry and is skipped.
                if (childRest != nullptr) {
                    FolderList* tail = childRest;
                    while (tail->next != nullptr)
                        tail = tail->next;
                    tail->next = rest;
                    rest = childRest;
                }
                entry = childEntry;
                continue;
            }
        }
        if (rest == nullptr)
            return;
        FolderList* node = rest;
        Detach(*node, entry, rest);
        delete node;
    }
}

} // namespace Listing
