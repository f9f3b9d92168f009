/*
 * Builds and frees singly linked condition lists, and picks the operator a field's choices start
 * at.
 */
#include "core/critlist.h"

#include "core/record.h"
#include "lib/screen/libcore.h"

CompareOp crit_first_operator(int field)
{
    // An index outside the table counts as text, so FieldTable is not read out of bounds.
    switch (field >= 0 && field < REC_FIELDS ? FieldTable[field].type : FT_TEXT) {
    case FT_NUMBER:
        return OP_LESS;
    case FT_YESNO:
    case FT_FLAG:
        return OP_EQUAL;
    case FT_TEXT:
    case FT_DATE:
        break;
    }
    return OP_CONTAINS;
}

Criterion* crit_append(CriteriaList* list, const Criterion* c)
{
    auto* node = static_cast<Criterion*>(lib_alloc(sizeof(Criterion)));
    if (node == nullptr)
        return nullptr;
    *node = *c;
    // The value is copied whole, but it must end inside its buffer whatever
    // the caller left in it.
    node->value[CRIT_VALUE_SIZE - 1] = '\0';
    // The copy brought the caller's next along; cleared, the new node ends the list.
    node->next = nullptr;
    if (*list == nullptr) {
        *list = node;
    } else {
        Criterion* tail = *list;
        while (tail->next != nullptr)
            tail = tail->next;
        tail->next = node;
    }
    return node;
}

void crit_free_list(CriteriaList* list)
{
    Criterion* c = *list;
    while (c != nullptr) {
        // Taken before the node is freed, as c->next cannot be read afterwards.
        Criterion* next = c->next;
        lib_free(c);
        c = next;
    }
    *list = nullptr;
}
