// Selection criteria as data: the condition record, the list of conditions
// and the vocabularies of their fields, operators, match groups and joins.
// The dialog that builds a list is criteria.h's; whether a record matches a
// list is match.h's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The comparison operators, shown to the operator by their symbols.
enum CompareOp : std::int16_t {
    OP_CONTAINS = 0, // "$"  field contains value
    OP_NOT_CONTAINS = 1, // "!$" field does not contain value
    OP_LESS = 2, // "<"
    OP_GREATER = 3, // ">"
    OP_LESS_EQUAL = 4, // "<="
    OP_GREATER_EQUAL = 5, // ">="
    OP_EQUAL = 6, // "="
    OP_NOT_EQUAL = 7, // "<>"
};
constexpr int CRIT_OPERATORS = 8;

// How a condition connects to the one after it.
enum Join : std::int16_t {
    JOIN_END = 0, // the last condition of a finished list
    JOIN_OR = 1,
    JOIN_AND = 2,
};

// The match groups: the first question of every criteria dialog.
constexpr int CRIT_ALL_RECORDS = 0;
constexpr int CRIT_MATCHING = 1;

// The value text of a condition: at most the field's width, and no field is
// wider than 35 characters.
constexpr std::size_t CRIT_VALUE_SIZE = 36;

// A number field's condition without a number of its own.
constexpr std::uint16_t CRIT_NO_NUMBER = 65535;

// One condition, one node of a list.
struct Criterion {
    Criterion* next; // nullptr on the last node
    std::uint16_t number; // the value as a 16-bit number for FT_NUMBER fields, else 65535
    std::int16_t field; // field index 0..58
    std::int16_t op; // CompareOp
    std::int16_t join; // Join
    char value[CRIT_VALUE_SIZE]; // trimmed, NUL-terminated
};

// The first node of a list, nullptr when the list is empty. Nodes come from
// lib_alloc and stand in the order entered; their owner frees them with
// crit_free_list.
using CriteriaList = Criterion*;

// ---------------------------------------------------------------------------
// Vocabularies (the lists a pick list shows end with nullptr, as it wants)

inline constexpr std::array<const char*, CRIT_OPERATORS + 1> crit_op_symbols{
    "$",
    "!$",
    "<",
    ">",
    "<=",
    ">=",
    "=",
    "<>",
    nullptr,
};
inline constexpr std::array<const char*, 3> crit_match_group_names{
    "All records on file",
    "Records matching condition",
    nullptr,
};
inline constexpr std::array<const char*, 3> crit_join_names{"", "or", "and"};

// The first operator a field's type offers; the others follow it up to
// "<>": all eight for text and date fields, "<" to "<>" for numbers, "=" and
// "<>" for yes/no fields and flags.
CompareOp crit_first_operator(int field);

// ---------------------------------------------------------------------------
// Lists

// Copies the condition into a new node at the tail of the list and returns
// the node; nullptr when there is no memory for it (the list is as it was).
Criterion* crit_append(CriteriaList* list, const Criterion* c);
// Frees every node and leaves the list empty.
void crit_free_list(CriteriaList* list);
