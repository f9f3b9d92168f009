/*
 * Puts a group command's criteria and update lists into words, walking each linked list in order
 * through two shared helpers that check a field's index before it reaches a table.
 */
#include "core/jrnwords.h"

#include "core/record.h"

namespace {

std::string value_words(int field, std::uint16_t number, const char* value)
{
    if (field >= 0 && field < REC_FIELDS && FieldTable[static_cast<std::size_t>(field)].type == FT_NUMBER)
        return std::to_string(number);
    return std::string("\"") + value + "\"";
}

std::string label(int field)
{
    return field >= 0 && field < REC_FIELDS ? FieldLabels[static_cast<std::size_t>(field)] : "?";
}

} // namespace

std::string jrn_selection_words(int group, CriteriaList list)
{
    // An empty list reads the same as the all-records group because crit_match takes it as
    // matching every record.
    if (group == CRIT_ALL_RECORDS || list == nullptr)
        return "all records on file";
    std::string out = "records where";
    for (const Criterion* c = list; c != nullptr; c = c->next) {
        const bool known_op = c->op >= 0 && c->op < CRIT_OPERATORS;
        out += " " + label(c->field) + " "
            + (known_op ? crit_op_symbols[static_cast<std::size_t>(c->op)] : "?") + " "
            + value_words(c->field, c->number, c->value);
        // A join on the last condition is left out, since nothing follows it.
        if (c->next != nullptr && (c->join == JOIN_OR || c->join == JOIN_AND))
            out += std::string(" ") + crit_join_names[static_cast<std::size_t>(c->join)];
    }
    return out;
}

std::string jrn_update_words(UpdateList list)
{
    std::string out;
    for (const UpdateItem* item = list; item != nullptr; item = item->next) {
        // Empty only before the first item, so two items get one " and ".
        if (!out.empty())
            out += " and ";
        out += label(item->field) + " to " + value_words(item->field, item->number, item->value);
    }
    return out;
}
