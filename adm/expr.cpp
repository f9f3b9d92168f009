#include "adm/expr.h"

#include "adm/cp437.h"
#include "adm/shown.h"
#include "adm/words.h"
#include "core/fieldcheck.h"
#include "core/match.h"
#include "core/record.h"
#include "lib/input/txt.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The expression's words as the reader meets them.
class Reader {
public:
    explicit Reader(std::string_view text)
        : text_(text)
    {
    }

    void skip_blanks()
    {
        while (at_ < text_.size() && blank(text_[at_]))
            ++at_;
    }
    bool at_end()
    {
        skip_blanks();
        return at_ >= text_.size();
    }
    // What stands next, for a message: a word up to the next blank.
    std::string next_word()
    {
        skip_blanks();
        std::size_t end = at_;
        while (end < text_.size() && !blank(text_[end]))
            ++end;
        return end == at_ ? std::string("the end") : "'" + adm_shown(text_.substr(at_, end - at_)) + "'";
    }
    std::string_view field_name()
    {
        skip_blanks();
        const std::size_t start = at_;
        while (at_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[at_])))
            ++at_;
        return text_.substr(start, at_ - start);
    }
    int op()
    {
        skip_blanks();
        // The two-character operators first: "<=" is no "<" before "=".
        static constexpr int order[] = {OP_NOT_CONTAINS, OP_LESS_EQUAL, OP_GREATER_EQUAL, OP_NOT_EQUAL,
            OP_CONTAINS, OP_LESS, OP_GREATER, OP_EQUAL};
        for (const int op : order) {
            const std::string_view symbol = crit_op_symbols[static_cast<std::size_t>(op)];
            if (text_.substr(at_, symbol.size()) == symbol) {
                at_ += symbol.size();
                return op;
            }
        }
        return -1;
    }
    // The value: a quoted text or a bare word. False with why.
    bool value(std::string& out, std::string& why)
    {
        skip_blanks();
        out.clear();
        if (at_ >= text_.size()) {
            why = "the end";
            return false;
        }
        if (text_[at_] != '"') {
            while (at_ < text_.size() && !blank(text_[at_]))
                out.push_back(text_[at_++]);
            return true;
        }
        const std::size_t start = at_++;
        while (at_ < text_.size() && text_[at_] != '"') {
            if (text_[at_] == '\\') {
                if (at_ + 1 < text_.size() && (text_[at_ + 1] == '"' || text_[at_ + 1] == '\\')) {
                    out.push_back(text_[at_ + 1]);
                    at_ += 2;
                    continue;
                }
                why = "'\\" + adm_shown(text_.substr(at_ + 1, 1))
                    + "' in a quoted text (only \\\" and \\\\ stand for something there)";
                return false;
            }
            out.push_back(text_[at_++]);
        }
        if (at_ >= text_.size()) {
            why = "a quoted text that does not end: " + adm_shown(text_.substr(start));
            return false;
        }
        ++at_;
        if (at_ < text_.size() && !blank(text_[at_])) {
            why = "'" + adm_shown(text_.substr(start, at_ - start + 1))
                + "': a blank must follow a quoted text";
            return false;
        }
        return true;
    }
    // "and" or "or" in any letter case, as a word of its own.
    int join()
    {
        skip_blanks();
        for (const int join : {JOIN_AND, JOIN_OR}) {
            const std::string_view name = crit_join_names[static_cast<std::size_t>(join)];
            if (text_.size() - at_ < name.size())
                continue;
            bool same = true;
            for (std::size_t i = 0; i < name.size(); ++i)
                same = same && txt_lower(text_[at_ + i]) == name[i];
            if (same && (at_ + name.size() == text_.size() || blank(text_[at_ + name.size()]))) {
                at_ += name.size();
                return join;
            }
        }
        return -1;
    }

private:
    // A view only: the text must outlive the reader.
    std::string_view text_;
    std::size_t at_ = 0;
};

// A condition's field by name: a field of the table, or Record, the record's
// number in the file, compared as a number field is ("<" to "<>").
const char* label_of(int field)
{
    return field == CRIT_FIELD_RECORD ? "Record" : FieldLabels[static_cast<std::size_t>(field)];
}
int first_operator(int field) { return field == CRIT_FIELD_RECORD ? OP_LESS : crit_first_operator(field); }

// Record's value: a record number, 0 to 65534.
bool record_value(std::string_view word, Criterion& c, std::string& why)
{
    std::uint16_t n = 0;
    if (!adm_parse_record(word, n)) {
        why = "not a record number from 0 to 65534";
        return false;
    }
    c.number = n;
    std::snprintf(c.value, sizeof c.value, "%u", static_cast<unsigned>(n));
    return true;
}

// The operators the field's type offers: the first one (crit_first_operator)
// and those after it up to "<>".
std::string operators_of(int field)
{
    std::string list;
    for (int op = first_operator(field); op <= OP_NOT_EQUAL; ++op)
        list += (list.empty() ? "" : " ") + std::string(crit_op_symbols[static_cast<std::size_t>(op)]);
    return list;
}

// Why a condition of --where cannot hold the value, or nullptr: a value the
// editor would refuse in the field (core/fieldcheck.h, as set refuses it),
// for every field but a text, which is looked for or compared as it is, and
// a date under $ or !$, where a part of one ("-90") is looked for. The
// dialog takes such a value and reads it as its matching does (a number of
// "1O0" is 1, a Y/N of "T" differs from every record); a script that says
// so has a typo that would select records it never meant.
const char* where_value_problem(int field, int op, const char* value)
{
    const FieldType type = FieldTable[static_cast<std::size_t>(field)].type;
    if (type == FT_TEXT || (type == FT_DATE && op < OP_LESS) || rec_value_problem(field, value) == nullptr)
        return nullptr;
    switch (type) {
    case FT_NUMBER:
        return "not a number from 0 to 65535";
    case FT_YESNO:
        return "neither Y nor N";
    case FT_FLAG:
        return "neither 0 nor 1";
    default:
        return "not a date (MM-DD-YY); only $ and !$ take a part of one";
    }
}

} // namespace

bool expr_dialog_value(int field, std::string_view utf8, char* value, std::string& why)
{
    std::string text;
    if (!cp437_from_utf8(utf8, text, why))
        return false;
    const int width = std::min<int>(FieldTable[static_cast<std::size_t>(field)].width, CRIT_VALUE_SIZE - 1);
    if (text.size() > static_cast<std::size_t>(width)) {
        why = "longer than the " + adm_count(width, "character", "characters") + " of " + FieldLabels[field];
        return false;
    }
    for (const char c : text) {
        if (!txt_typeable(c)) {
            why = "a character that cannot be typed into " + std::string(FieldLabels[field]);
            return false;
        }
    }
    std::memset(value, 0, CRIT_VALUE_SIZE);
    std::memcpy(value, text.data(), text.size());
    // The dialog's value form is in mixed case whatever the field.
    rec_type_case(field, value, true);
    txt_trim_left(value);
    txt_trim_right(value);
    if (FieldTable[static_cast<std::size_t>(field)].type == FT_NUMBER
        && !rec_number_fits(value, REC_NUMBER_MAX)) {
        why = "not a number from 0 to 65535";
        return false;
    }
    return true;
}

bool expr_parse(std::string_view text, CriteriaList* list, std::string& why)
{
    Reader r(text);
    CriteriaList parsed = nullptr;
    const auto fail = [&parsed, &why](std::string message) {
        crit_free_list(&parsed);
        why = std::move(message);
        return false;
    };
    if (r.at_end())
        return fail("an empty expression: give FIELD OP VALUE");
    for (;;) {
        const std::string word = r.next_word();
        const std::string_view name = r.field_name();
        if (name.empty())
            return fail("expected a field name, found " + word);
        const bool record = name == "Record";
        const int field = record ? CRIT_FIELD_RECORD : adm_field_by_name(name);
        if (field < 0)
            return fail("unknown field '" + adm_shown(name) + "'");
        const std::string op_word = r.next_word();
        const int op = r.op();
        if (op < 0)
            return fail("expected an operator after '" + adm_shown(name) + "', found " + op_word);
        if (op < first_operator(field))
            return fail("the operator '" + std::string(crit_op_symbols[static_cast<std::size_t>(op)])
                + "' does not apply to " + label_of(field) + ", which takes " + operators_of(field));
        std::string value;
        std::string value_why;
        if (!r.value(value, value_why))
            return fail("expected a value after '"
                + std::string(crit_op_symbols[static_cast<std::size_t>(op)]) + "', found " + value_why);
        Criterion c{};
        c.field = static_cast<std::int16_t>(field);
        c.op = static_cast<std::int16_t>(op);
        c.join = JOIN_END;
        if (record ? !record_value(value, c, value_why)
                   : !expr_dialog_value(field, value, c.value, value_why))
            return fail("the value '" + adm_shown(value) + "' of " + label_of(field) + ": " + value_why);
        if (!record) {
            if (const char* problem = where_value_problem(field, op, c.value))
                return fail("the value '" + adm_shown(value) + "' of " + FieldLabels[field] + ": " + problem);
            c.number = FieldTable[static_cast<std::size_t>(field)].type == FT_NUMBER
                ? rec_parse_number(c.value)
                : CRIT_NO_NUMBER;
        }
        Criterion* node = crit_append(&parsed, &c);
        if (node == nullptr)
            return fail("no memory for the expression");
        if (r.at_end())
            break;
        const std::string join_word = r.next_word();
        const int join = r.join();
        if (join < 0)
            return fail("expected 'and' or 'or', found " + join_word);
        node->join = static_cast<std::int16_t>(join);
        if (r.at_end())
            return fail(std::string("expected a condition after '")
                + crit_join_names[static_cast<std::size_t>(join)] + "'");
    }
    // The parsed conditions join the caller's list at its tail.
    CriteriaList* tail = list;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = parsed;
    return true;
}
