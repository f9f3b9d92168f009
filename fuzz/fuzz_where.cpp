// Fuzz target: zoltadm's --where expressions (adm/expr.h), read into the
// criteria dialog's own list and matched against a record.
//
// Input layout: a record of USERS.BBS (158 bytes, zeros where the input is
// shorter), its record number (two bytes), then the expression's text.
//
// It checks what the reader promises: a refused text leaves the list as it
// was and says why; an accepted one gives conditions the dialog could hold
// (a field of the table or Record, an operator the field's type offers, a
// value no wider than the field, a number field's number its value), joined
// by "and" and "or" and ended; reading the same text again gives the same
// list; and the match of the list on the record is what the conditions,
// grouped from the right, say.
#include "adm/adm.h"
#include "adm/expr.h"
#include "core/match.h"
#include "core/userfile.h"
#include "fuzz/entries.h"
#include "fuzz/support.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

void require(bool ok, const char* what) { fuzz_require(ok, "fuzz_where", what); }

bool same_condition(const Criterion& a, const Criterion& b)
{
    return a.field == b.field && a.op == b.op && a.join == b.join && a.number == b.number
        && std::strcmp(a.value, b.value) == 0;
}

void check_condition(const Criterion& c)
{
    require(std::memchr(c.value, '\0', CRIT_VALUE_SIZE) != nullptr, "a value without its end");
    require(c.op >= 0 && c.op < CRIT_OPERATORS, "an operator out of range");
    if (c.field == CRIT_FIELD_RECORD) {
        require(c.op >= OP_LESS, "Record with a contains test");
        require(c.number < USER_MAX_RECORDS, "a Record past the last record");
        return;
    }
    require(c.field >= 0 && c.field < REC_FIELDS, "a field out of range");
    const FieldDef& d = FieldTable[static_cast<std::size_t>(c.field)];
    require(c.op >= crit_first_operator(c.field), "an operator the field does not offer");
    require(std::strlen(c.value) <= static_cast<std::size_t>(d.width), "a value wider than its field");
    if (d.type == FT_NUMBER)
        require(c.number == rec_parse_number(c.value), "a number field's number");
    else
        require(c.number == CRIT_NO_NUMBER, "a number on a field that takes none");
}

// The chain grouped from the right: P and Q or R is P and (Q or R).
bool expected_match(const UserRecord& rec, std::uint16_t n, const std::vector<const Criterion*>& list)
{
    const auto holds = [&rec, n](const Criterion& c) {
        const std::int16_t code
            = c.field == CRIT_FIELD_RECORD ? rec_compare_number(n, c.number) : crit_compare_field(rec, c);
        return crit_op_true(c.op, code);
    };
    bool v = holds(*list.back());
    for (std::size_t i = list.size() - 1; i-- > 0;)
        v = list[i]->join == JOIN_OR ? holds(*list[i]) || v : holds(*list[i]) && v;
    return v;
}

} // namespace

int fuzz_where(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    UserRecord rec{};
    for (std::uint8_t& b : rec.bytes)
        b = in.byte();
    const std::uint16_t n = in.word();
    const std::string text = in.bytes(in.left());

    CriteriaList list = nullptr;
    std::string why;
    if (!expr_parse(text, &list, why)) {
        require(list == nullptr, "a refused expression left conditions");
        require(!why.empty(), "a refusal that says nothing");
        return 0;
    }
    std::vector<const Criterion*> nodes;
    for (const Criterion* c = list; c != nullptr; c = c->next) {
        check_condition(*c);
        require(c->next == nullptr ? c->join == JOIN_END : c->join == JOIN_AND || c->join == JOIN_OR,
            "a join that does not fit its place");
        nodes.push_back(c);
    }
    require(!nodes.empty(), "an accepted expression without a condition");

    CriteriaList again = nullptr;
    require(expr_parse(text, &again, why), "the same text refused the second time");
    const Criterion* b = again;
    for (const Criterion* a : nodes) {
        require(b != nullptr && same_condition(*a, *b), "the same text read as another list");
        b = b->next;
    }
    require(b == nullptr, "the same text read as a longer list");
    crit_free_list(&again);

    require(crit_match_numbered(rec, n, list) == expected_match(rec, n, nodes), "the match of the list");
    crit_free_list(&list);
    return 0;
}
