#include "core/fieldcheck.h"

#include "core/record.h"
#include "lib/input/mask.h"
#include "lib/input/txt.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t CRIT_PHONE_SIZE = 13;

bool digit(char c) { return c >= '0' && c <= '9'; }

int two_digits(const char* s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

} // namespace

bool rec_date_valid(const char* text)
{
    // The places in order, each of which a terminator fails, so that no
    // place past the text's end is read and no length need be measured
    // first (check tests the date of every record).
    if (text == nullptr || !digit(text[0]) || !digit(text[1]))
        return false;
    const char sep = text[2];
    if ((sep != '-' && sep != '/') || !digit(text[3]) || !digit(text[4]) || text[5] != sep || !digit(text[6])
        || !digit(text[7]) || text[8] != '\0')
        return false;
    const int month = two_digits(text);
    const int day = two_digits(text + 3);
    const int yy = two_digits(text + 6);
    const int year = yy >= REC_CENTURY_PIVOT ? 1900 + yy : 2000 + yy;
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

int rec_phone_problem(const char* text)
{
    if (text == nullptr || std::string_view(text) == "None        ")
        return 0;
    for (int i = 0; text[i] != '\0'; ++i) {
        const char c = text[i];
        if (!digit(c) && c != '-')
            return i + 1;
    }
    return 0;
}

void rec_type_case(int field, char* text, bool mixed)
{
    if (field < 0 || field >= REC_FIELDS || text == nullptr)
        return;
    const std::int16_t options = FieldTable[static_cast<std::size_t>(field)].options;
    for (char* p = text; *p != '\0'; ++p) {
        // Each character as the form types it: the one before it is already
        // typed, so a word's start is seen as the form sees it.
        if (mixed || (options & FO_MIXED))
            *p = txt_mixed_case(text, p, *p);
        if (!mixed && (options & FO_UPPER))
            *p = txt_letter_upper(*p);
    }
}

const char* rec_value_problem(int field, const char* text)
{
    if (field < 0 || field >= REC_FIELDS || text == nullptr)
        return "no such field";
    const FieldDef& def = FieldTable[static_cast<std::size_t>(field)];
    if (std::strlen(text) > static_cast<std::size_t>(def.width))
        return "too long for the field";
    for (const char* p = text; *p != '\0'; ++p)
        if (!txt_typeable(*p))
            return "a character that cannot be typed";
    if (txt_is_blank(text))
        return "blank";
    const char* mask = def.mask;
    char number[REC_NUMBER_TEXT + 1] = {};
    if (def.type == FT_NUMBER) {
        // The editor moves a number to the left of its field before it
        // checks it.
        std::strncpy(number, text, REC_NUMBER_TEXT);
        txt_left_justify(number);
        txt_trim_right(number);
        text = number;
    }
    if (!mask_text_fits(mask, text))
        return "not of the field's form";
    if (def.type == FT_NUMBER && !rec_number_fits(text, REC_NUMBER_MAX))
        return "not a number from 0 to 65535";
    if (field == FLD_DATA_PHONE || field == FLD_HOME_PHONE) {
        // The editor checks the field as it holds it, filled with blanks.
        char phone[CRIT_PHONE_SIZE];
        std::snprintf(phone, sizeof phone, "%-12s", text);
        if (rec_phone_problem(phone) != 0)
            return "not a telephone number (twelve digits and '-', or None)";
    }
    if (def.type == FT_DATE && !rec_date_valid(text))
        return "not a date (MM-DD-YY)";
    return nullptr;
}
