// The list scheme of the group commands' update and report lists: nodes are
// heap copies (lib_alloc) of one scratch item, appended at the tail in the
// order entered and freed all together when the command ends.
#pragma once

#include "core/critlist.h"
#include "lib/screen/libcore.h"

// Copies the item into a new node at the tail of the list and returns the
// node; nullptr when there is no memory for it (the list is as it was).
template <class Node> Node* grp_append_node(Node** list, const Node& item)
{
    auto* node = static_cast<Node*>(lib_alloc(sizeof(Node)));
    if (node == nullptr)
        return nullptr;
    *node = item;
    node->next = nullptr;
    Node** tail = list;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return node;
}

// Frees every node and leaves the list empty.
template <class Node> void grp_free_nodes(Node** list)
{
    Node* node = *list;
    while (node != nullptr) {
        Node* next = node->next;
        lib_free(node);
        node = next;
    }
    *list = nullptr;
}

// A command's list, freed however the command ends: a Ctrl-Break or Abort
// in the disk-error dialog leaves the command through the program's exit.
template <class Node, void (*free_list)(Node**)> struct GrpOwnedList {
    Node* first = nullptr;
    GrpOwnedList() = default;
    GrpOwnedList(const GrpOwnedList&) = delete;
    GrpOwnedList& operator=(const GrpOwnedList&) = delete;
    ~GrpOwnedList() { free_list(&first); }
};
using GrpCriteria = GrpOwnedList<Criterion, crit_free_list>;
