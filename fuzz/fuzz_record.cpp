// Fuzz target: any 158 bytes as a record of USERS.BBS, and the rest of the
// input as selection criteria tested against it.
//
// Input layout: the record (zeros where the input is shorter), then one
// condition after another: field, operator, number (two bytes), the value up
// to a NUL (at most 35 characters are kept, as the dialog takes no more),
// and the join, until the input ends.
//
// It checks what the record's readers promise: the texts of the current
// record stay inside their fields; the main screen shows them as they are;
// packing keeps every number, flag and bit, and a second round changes
// nothing; every comparison gives a code its type can give; and a list of
// conditions matches exactly when the conditions, grouped from the right,
// say it does.
#include "app/group/criteria.h"
#include "app/mainscreen.h"
#include "app/recshow.h"
#include "app/settings/config.h"
#include "core/match.h"
#include "core/record.h"
#include "fuzz/entries.h"
#include "fuzz/support.h"
#include "lib/input/txt.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "platform/headless/headless.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

void require(bool ok, const char* what) { fuzz_require(ok, "fuzz_record", what); }

// The stored text of a field, as far as its length byte and capacity say.
std::string stored_text(const UserRecord& r, int field)
{
    const std::size_t capacity = rec_text_layout[static_cast<std::size_t>(field)].capacity;
    const std::uint8_t* s = r.text(field);
    const std::size_t len = s[0] < capacity ? s[0] : capacity;
    return std::string(reinterpret_cast<const char*>(s + 1), len);
}

// The text up to its first NUL: all of a stored text that a C string holds.
std::string up_to_nul(const std::string& s) { return s.substr(0, s.find('\0')); }

void check_unpacked(const UserRecord& r)
{
    for (int f = 0; f < REC_TEXT_FIELDS; ++f) {
        const char* text = rec_field_text(f);
        const std::size_t capacity = rec_text_layout[static_cast<std::size_t>(f)].capacity;
        require(strnlen(text, capacity + 1) <= capacity, "a text runs past its field");
        require(up_to_nul(stored_text(r, f)) == text, "a text differs from the record");
    }
    for (int i = 0; i < REC_YESNO_FIELDS; ++i) {
        const char want = (r.attr() >> i) & 1 ? 'Y' : 'N';
        require(work_rec.yesno[i][0] == want && work_rec.yesno[i][1] == '\0', "a yes/no text");
    }
    for (int g = 0; g < REC_FLAG_BYTES; ++g) {
        require(std::strlen(work_rec.flags[g]) == REC_FLAG_TEXT, "a flag text's length");
        require(rec_text_to_flags(work_rec.flags[g]) == r.flags()[g], "a flag text");
    }
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i) {
        require(std::strlen(work_rec.numbers[i]) == REC_NUMBER_TEXT, "a number text's length");
        require(rec_parse_number(work_rec.numbers[i]) == r.number(i), "a number text");
    }
}

// The screen shows every value where the field table puts it, blank-filled
// to the field's width, and the password as one asterisk a character.
void check_shown()
{
    for (int f = 0; f < REC_FIELDS; ++f) {
        const FieldDef& d = FieldTable[static_cast<std::size_t>(f)];
        if (d.type == FT_FLAG)
            continue;
        std::string want = rec_field_text(f);
        if (f == FLD_PASSWORD)
            want.assign(want.size(), '*');
        want.resize(static_cast<std::size_t>(d.width), ' ');
        require(headless_text(d.row, d.value_col, d.width) == want, "a value on the screen");
    }
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        require(headless_text(16 + g, 54, REC_FLAG_TEXT) == work_rec.flags[g], "a flag row on the screen");
}

// The main screen is drawn once and kept, as in the program, where every
// record shown goes into the same screen.
void show_on_main_screen()
{
    static std::uint16_t main_window = 0;
    if (main_window == 0 || win_count != 1 || win_find(main_window) == nullptr) {
        headless_reset();
        scr_init();
        win_close_all();
        app_status_reset();
        app_draw_main_screen();
        main_window = static_cast<std::uint16_t>(win_handle());
    }
    const std::size_t heap = lib_heap_used();
    rec_show();
    check_shown();
    require(win_count == 1 && win_handle() == main_window, "a window opened or closed");
    require(lib_heap_used() == heap, "heap blocks left");
}

// A text as packing stores it: without the blanks at its end.
std::string trimmed_right(std::string s)
{
    while (!s.empty() && txt_is_space(s.back()))
        s.pop_back();
    return s;
}

std::string trimmed(std::string s)
{
    s = trimmed_right(s);
    std::size_t i = 0;
    while (i < s.size() && txt_is_space(s[i]))
        ++i;
    return s.substr(i);
}

// Every comparison folds a to z and the accented letters by their code page
// pairs.
std::string letters_upper(std::string s)
{
    for (char& c : s)
        c = txt_letter_upper(c);
    return s;
}

void check_packed(const UserRecord& original)
{
    std::vector<std::string> shown;
    for (int f = 0; f < REC_TEXT_FIELDS; ++f)
        shown.emplace_back(rec_field_text(f));
    rec_pack();
    const UserRecord once = user_rec;
    require(once.attr() == original.attr(), "the attribute byte");
    require(std::memcmp(once.flags(), original.flags(), REC_FLAG_BYTES) == 0, "the flag bytes");
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
        require(once.number(i) == original.number(i), "a number");
    require(std::memcmp(once.bytes + UR_RESERVED, original.bytes + UR_RESERVED, UR_RESERVED_SIZE) == 0,
        "the reserved bytes");
    for (int f = 0; f < REC_TEXT_FIELDS; ++f) {
        require(stored_text(once, f) == trimmed_right(shown[static_cast<std::size_t>(f)]), "a packed text");
    }
    // Packed again from its own image, the record stays byte for byte.
    rec_unpack();
    rec_pack();
    for (int f = 0; f < REC_TEXT_FIELDS; ++f)
        require(stored_text(user_rec, f) == stored_text(once, f), "a text changed in a second round");
    require(std::memcmp(user_rec.bytes + UR_ATTR, once.bytes + UR_ATTR, USER_RECORD_SIZE - UR_ATTR) == 0,
        "the bytes after the texts changed in a second round");
}

// Whether the operator holds for a comparison code, from the operators'
// meanings: "$" and "!$" after a contains test, the rest after an ordering.
bool op_holds(int op, int code)
{
    switch (op) {
    case OP_CONTAINS:
        return code == -2;
    case OP_NOT_CONTAINS:
        return code == 2;
    case OP_LESS:
        return code == -1;
    case OP_GREATER:
        return code == 1;
    case OP_LESS_EQUAL:
        return code == -1 || code == 0;
    case OP_GREATER_EQUAL:
        return code == 0 || code == 1;
    case OP_EQUAL:
        return code == 0;
    case OP_NOT_EQUAL:
        return code == -1 || code == 1;
    default:
        return false;
    }
}

std::int16_t sign(int v) { return static_cast<std::int16_t>(v < 0 ? -1 : v > 0 ? 1 : 0); }

// The code a text field's comparison must give, worked out on strings.
std::int16_t text_code(const UserRecord& r, const Criterion& c, bool contains)
{
    const std::string text = trimmed(up_to_nul(stored_text(r, c.field)));
    // An empty value is contained in every text but the empty one.
    if (contains)
        return !text.empty() && letters_upper(text).find(letters_upper(c.value)) != std::string::npos ? -2
                                                                                                      : 2;
    return sign(letters_upper(text).compare(letters_upper(c.value)));
}

bool whole_date(const std::string& d)
{
    return d.size() >= 8 && (d[2] == '-' || d[2] == '/') && (d[5] == '-' || d[5] == '/');
}

// Year, month and day, the two-digit year with its century: 00 to 79 are
// 2000 to 2079, any other year the 1900s.
std::string date_key(const std::string& d)
{
    const std::string year = d.substr(6, 2);
    const bool digits = std::isdigit(static_cast<unsigned char>(year[0])) != 0
        && std::isdigit(static_cast<unsigned char>(year[1])) != 0;
    const std::string century = digits && std::stoi(year) < 80 ? "20" : "19";
    return century + year + d.substr(0, 2) + d.substr(3, 2);
}

void check_comparison(const UserRecord& r, const Criterion& c)
{
    const std::int16_t code = crit_compare_field(r, c);
    if (c.field < 0 || c.field >= REC_FIELDS) {
        for (int op = 0; op < CRIT_OPERATORS; ++op)
            require(!crit_op_true(static_cast<std::int16_t>(op), code), "an operator true without a field");
        return;
    }
    const bool contains = c.op == OP_CONTAINS || c.op == OP_NOT_CONTAINS;
    switch (FieldTable[static_cast<std::size_t>(c.field)].type) {
    case FT_TEXT:
        require(code == text_code(r, c, contains), "a text comparison");
        break;
    case FT_DATE: {
        const std::string date = up_to_nul(stored_text(r, c.field));
        const std::string value = c.value;
        if (!contains && value.size() == 8 && whole_date(date)) {
            const std::string a = letters_upper(date_key(date)), b = letters_upper(date_key(value));
            require(code == sign(a.compare(b)), "a date comparison");
        } else {
            require(code == text_code(r, c, true), "a date read as a text");
        }
        break;
    }
    case FT_YESNO: {
        const bool set = (r.attr() & rec_yesno_mask(c.field)) != 0;
        const bool agrees = c.value[0] == (set ? 'Y' : 'N');
        require(code == (agrees ? 0 : -1), "a yes/no comparison");
        break;
    }
    case FT_FLAG: {
        const int bit = c.field - FLD_FLAG_A1;
        const bool set = (r.flags()[bit / 8] >> (bit % 8)) & 1;
        require(code == (c.value[0] == (set ? '1' : '0') ? 0 : -1), "a flag comparison");
        break;
    }
    case FT_NUMBER: {
        const std::uint16_t n = r.number(c.field - FLD_CREDIT);
        require(code == sign(static_cast<int>(n) - static_cast<int>(c.number)), "a number comparison");
        break;
    }
    }
    for (int op = 0; op < CRIT_OPERATORS; ++op)
        require(crit_op_true(static_cast<std::int16_t>(op), code) == op_holds(op, code), "the truth table");
}

// The conditions of the input, joined as the dialog joins them: "or" or
// "and" between two conditions, the end after the last.
std::vector<Criterion> read_conditions(FuzzInput& in)
{
    std::vector<Criterion> list;
    while (in.more() && list.size() < 16) {
        Criterion c{};
        // Now and then a field or an operator out of range, as a damaged
        // list would hold.
        const std::uint8_t f = in.byte();
        c.field = static_cast<std::int16_t>(f < 0xF0 ? f % REC_FIELDS : -1 - (f & 0x0F) * 7);
        const std::uint8_t o = in.byte();
        c.op = static_cast<std::int16_t>(o < 0xF0 ? o % CRIT_OPERATORS : o);
        c.number = in.word();
        std::size_t n = 0;
        while (in.more()) {
            const char ch = static_cast<char>(in.byte());
            if (ch == '\0')
                break;
            if (n < CRIT_VALUE_SIZE - 1)
                c.value[n++] = ch;
        }
        c.join = in.byte() & 1 ? JOIN_OR : JOIN_AND;
        list.push_back(c);
    }
    if (!list.empty())
        list.back().join = JOIN_END;
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
        list[i].next = &list[i + 1];
    return list;
}

// The chain grouped from the right: P and Q or R is P and (Q or R).
bool expected_match(const UserRecord& r, const std::vector<Criterion>& list)
{
    if (list.empty())
        return true;
    bool v = op_holds(list.back().op, crit_compare_field(r, list.back()));
    for (std::size_t i = list.size() - 1; i-- > 0;) {
        const bool here = op_holds(list[i].op, crit_compare_field(r, list[i]));
        v = list[i].join == JOIN_OR ? here || v : here && v;
    }
    return v;
}

} // namespace

int fuzz_record(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    UserRecord original{};
    for (std::uint8_t& b : original.bytes)
        b = in.byte();

    user_rec = original;
    rec_unpack();
    check_unpacked(original);
    show_on_main_screen();
    check_packed(original);

    const std::vector<Criterion> list = read_conditions(in);
    for (const Criterion& c : list)
        check_comparison(original, c);
    user_rec = original;
    require(crit_match_record(list.empty() ? nullptr : const_cast<Criterion*>(list.data()))
            == expected_match(original, list),
        "the match of the list");
    return 0;
}
