#include "core/record.h"

#include "lib/input/txt.h"

#include <cstring>

UserRecord user_rec;
WorkRecord work_rec;
char rec_scratch[REC_SCRATCH_SIZE];

namespace {

// The WorkRecord texts of the text fields, by field index 0 to 6.
char* work_text(int field)
{
    switch (field) {
    case FLD_NAME:
        return work_rec.name;
    case FLD_CITY_STATE:
        return work_rec.city_state;
    case FLD_PASSWORD:
        return work_rec.password;
    case FLD_DATA_PHONE:
        return work_rec.data_phone;
    case FLD_HOME_PHONE:
        return work_rec.home_phone;
    case FLD_TIME_LAST_ON:
        return work_rec.time_last_on;
    default:
        return work_rec.date_last_on;
    }
}

static_assert(sizeof(WorkRecord::name) == 35 + 1);
static_assert(sizeof(WorkRecord::city_state) == 25 + 1);
static_assert(sizeof(WorkRecord::password) == 15 + 1);
static_assert(sizeof(WorkRecord::data_phone) == 12 + 1);
static_assert(sizeof(WorkRecord::home_phone) == 12 + 1);
static_assert(sizeof(WorkRecord::time_last_on) == 5 + 1);
static_assert(sizeof(WorkRecord::date_last_on) == 8 + 1);

// The used length of a stored text: a length byte above the capacity (a
// damaged record) is read as the capacity, so that no copy runs past the
// field or past the buffer it goes into.
std::size_t stored_length(const std::uint8_t* stored, std::size_t capacity)
{
    std::size_t len = stored[0];
    if (len > capacity)
        len = capacity;
    if (len > REC_SCRATCH_SIZE - 1)
        len = REC_SCRATCH_SIZE - 1;
    return len;
}

// Copies a stored text into the scratch text and terminates it.
char* stored_to_scratch(const std::uint8_t* stored, std::size_t capacity)
{
    const std::size_t len = stored_length(stored, capacity);
    std::memcpy(rec_scratch, stored + 1, len);
    rec_scratch[len] = '\0';
    return rec_scratch;
}

std::int16_t clamp_sign(int difference)
{
    if (difference < 0)
        return -1;
    return difference > 0 ? 1 : 0;
}

// Character by character, letters folded to upper case (a to z, and the
// accented letters by their code page pairs, as the contains test and the
// masks fold them); other bytes above 127 order as unsigned values.
std::int16_t compare_nocase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(txt_letter_upper(*a));
        const auto cb = static_cast<unsigned char>(txt_letter_upper(*b));
        if (ca != cb || ca == 0)
            return clamp_sign(static_cast<int>(ca) - static_cast<int>(cb));
    }
}

// A stored text as the comparisons read it: cut at a terminator within its
// length, as a copy of it would end there, and without the blanks at either
// end.
struct StoredSpan {
    const char* chars;
    std::size_t length;
};
StoredSpan trimmed_stored(const std::uint8_t* stored, std::size_t capacity)
{
    const char* chars = reinterpret_cast<const char*>(stored + 1);
    std::size_t length = stored_length(stored, capacity);
    if (const void* end = std::memchr(chars, '\0', length))
        length = static_cast<std::size_t>(static_cast<const char*>(end) - chars);
    while (length > 0 && txt_is_space(chars[length - 1]))
        --length;
    while (length > 0 && txt_is_space(*chars)) {
        ++chars;
        --length;
    }
    return StoredSpan{chars, length};
}

// compare_nocase of the span, read as a text that ends after its length.
std::int16_t compare_span_nocase(StoredSpan text, const char* value)
{
    for (std::size_t i = 0;; ++i) {
        const auto ca = static_cast<unsigned char>(i < text.length ? txt_letter_upper(text.chars[i]) : '\0');
        const auto cb = static_cast<unsigned char>(txt_letter_upper(value[i]));
        if (ca != cb || ca == 0)
            return clamp_sign(static_cast<int>(ca) - static_cast<int>(cb));
    }
}

bool is_date_separator(char c) { return c == '-' || c == '/'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// CCYYMMDD from a date written MM?DD?YY: the century from the window, so
// that the years after 1999 come after the 1990s instead of before 1980.
void date_key(const char* date, char key[9])
{
    const bool two_digits = is_digit(date[6]) && is_digit(date[7]);
    const bool after_1999 = two_digits && (date[6] - '0') * 10 + (date[7] - '0') < REC_CENTURY_PIVOT;
    key[0] = after_1999 ? '2' : '1';
    key[1] = after_1999 ? '0' : '9';
    key[2] = date[6];
    key[3] = date[7];
    key[4] = date[0];
    key[5] = date[1];
    key[6] = date[3];
    key[7] = date[4];
    key[8] = '\0';
}

// Each of the n positions stands for one bit: '1' sets it, anything else
// (a terminator included) clears it. Without a branch on each place, which
// the varied flags of a file would mostly guess wrong.
std::uint8_t flags_from_positions(const char* text, std::size_t n)
{
    unsigned byte = 0;
    for (std::size_t i = 0; i < n; ++i)
        byte |= static_cast<unsigned>(text[i] == '1') << i;
    return static_cast<std::uint8_t>(byte);
}

// The five decimal places of n, leading zeros included, and how many of
// them n needs (1 to 5). Every record read converts thirteen numbers, so
// this is done by hand rather than through the formatted-output machinery,
// and in the same steps for every value.
std::size_t five_digits(std::uint16_t n, char* digits)
{
    unsigned value = n;
    for (std::size_t i = 5; i-- > 0; value /= 10)
        digits[i] = static_cast<char>('0' + value % 10);
    return 1u + (n >= 10) + (n >= 100) + (n >= 1000) + (n >= 10000);
}

// The eight '0'/'1' places of a flag byte, bit 0 first, and the terminator.
void put_flags(std::uint8_t byte, char* out)
{
    for (int i = 0; i < REC_FLAG_TEXT; ++i)
        out[i] = (byte >> i) & 1 ? '1' : '0';
    out[REC_FLAG_TEXT] = '\0';
}

// A stored text into its WorkRecord text, which holds the field's capacity
// and the terminator. The whole field is copied, a size known here whatever
// the length byte says, and the terminator then ends the text at its
// length: a record read converts seven texts this way.
template <std::size_t N> void unpack_text(int field, char (&text)[N])
{
    std::size_t length = 0;
    std::memcpy(text, rec_stored_text(user_rec, field, &length), N - 1);
    text[length] = '\0';
}

// txt_trim_right that gives the length it leaves, so that a record packed
// does not measure each text twice.
std::size_t trim_end(char* text, std::size_t capacity)
{
    // The end is looked for within the field: the texts are short, and a
    // loop over them costs less than a call.
    std::size_t len = 0;
    while (len < capacity && text[len] != '\0')
        ++len;
    while (len > 0 && txt_is_space(text[len - 1]))
        --len;
    text[len] = '\0';
    return len;
}

// Copies at most capacity characters of value into a text of capacity + 1.
void copy_bounded(char* dest, const char* value, std::size_t capacity)
{
    const std::size_t len = strnlen(value, capacity);
    std::memcpy(dest, value, len);
    dest[len] = '\0';
}

} // namespace

// ---------------------------------------------------------------------------
// Fields by index

char* rec_field_text(int field)
{
    if (field < 0 || field >= REC_FIELDS)
        return nullptr;
    if (field < FLD_DELETED)
        return work_text(field);
    if (field < FLD_FLAG_A1)
        return work_rec.yesno[field - FLD_DELETED];
    if (field < FLD_CREDIT) {
        const int bit = field - FLD_FLAG_A1;
        return &work_rec.flags[bit / 8][bit % 8];
    }
    return work_rec.numbers[field - FLD_CREDIT];
}

int rec_field_capacity(int field)
{
    if (field < 0 || field >= REC_FIELDS)
        return 0;
    return FieldTable[field].width;
}

char* rec_flag_group_text(int group)
{
    if (group < 0 || group >= REC_FLAG_BYTES)
        return nullptr;
    return work_rec.flags[group];
}

std::uint8_t rec_yesno_mask(int field)
{
    if (field < FLD_DELETED || field >= FLD_FLAG_A1)
        return 0;
    return static_cast<std::uint8_t>(1u << (field - FLD_DELETED));
}

void rec_set_field(int field, const char* value)
{
    char* text = rec_field_text(field);
    if (!text)
        return;
    if (!value)
        value = "";
    if (FieldTable[field].type == FT_FLAG) {
        // The flag is one character inside its group's text: a terminator
        // there would cut off the flags after it, so an empty value is
        // written as the clear flag it stands for.
        *text = value[0] != '\0' ? value[0] : '0';
        return;
    }
    copy_bounded(text, value, static_cast<std::size_t>(rec_field_capacity(field)));
}

// ---------------------------------------------------------------------------
// Conversions

const char* rec_format_number(std::uint16_t n)
{
    char digits[5];
    const std::size_t count = five_digits(n, digits);
    std::memcpy(rec_scratch, digits + 5 - count, count);
    rec_scratch[count] = '\0';
    return rec_scratch;
}

const char* rec_flags_to_text(std::uint8_t byte)
{
    put_flags(byte, rec_scratch);
    return rec_scratch;
}

std::uint8_t rec_text_to_flags(const char* text)
{
    return flags_from_positions(text, strnlen(text, REC_FLAG_TEXT));
}

void rec_set_attr_bit(std::uint8_t mask, const char* text)
{
    const bool set = text && text[0] == 'Y';
    user_rec.attr() = static_cast<std::uint8_t>((user_rec.attr() & ~mask) | (set ? mask : 0));
}

std::uint16_t rec_parse_number(const char* text)
{
    // A number's text mostly starts with its first digit: the blanks and
    // the sign are looked for only when it does not.
    bool negative = false;
    if (*text < '0' || *text > '9') {
        while (txt_is_space(*text))
            ++text;
        if (*text == '+' || *text == '-')
            negative = *text++ == '-';
    }
    // Unsigned arithmetic wraps instead of overflowing; the low 16 bits are
    // the same as those of the 32-bit value a long text would give.
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::uint16_t>(value & 0xFFFFu);
}

bool rec_number_fits(const char* text, std::uint32_t max)
{
    while (txt_is_space(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Each digit is taken only when the number still fits with it, so that
    // no text, however long, overflows the count.
    std::uint32_t value = 0;
    for (; is_digit(*text); ++text) {
        const auto digit = static_cast<std::uint32_t>(*text - '0');
        if (digit > max || value > (max - digit) / 10u)
            return false;
        value = value * 10u + digit;
    }
    return !negative || value == 0;
}

void rec_mark_deleted()
{
    rec_set_field(FLD_DELETED, "Y");
    rec_set_field(FLD_NO_KILL, "N");
    // Numbers are five characters in the WorkRecord, left-justified.
    rec_set_field(FLD_SEC_LEVEL, "0    ");
    rec_set_field(FLD_CREDIT, "0    ");
    user_rec.attr() = static_cast<std::uint8_t>((user_rec.attr() | ATTR_DELETED) & ~ATTR_NO_KILL);
    user_rec.set_number(FLD_SEC_LEVEL - FLD_CREDIT, 0);
}

void rec_unpack()
{
    unpack_text(FLD_NAME, work_rec.name);
    unpack_text(FLD_CITY_STATE, work_rec.city_state);
    unpack_text(FLD_PASSWORD, work_rec.password);
    unpack_text(FLD_DATA_PHONE, work_rec.data_phone);
    unpack_text(FLD_HOME_PHONE, work_rec.home_phone);
    unpack_text(FLD_TIME_LAST_ON, work_rec.time_last_on);
    unpack_text(FLD_DATE_LAST_ON, work_rec.date_last_on);
    for (int i = 0; i < REC_YESNO_FIELDS; ++i) {
        work_rec.yesno[i][0] = rec_stored_bit(user_rec, FLD_DELETED + i) ? 'Y' : 'N';
        work_rec.yesno[i][1] = '\0';
    }
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        put_flags(user_rec.flags()[g], work_rec.flags[g]);
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i) {
        // The digits the number needs from the left, blanks after them:
        // the text is the five places from the first digit needed on.
        char places[10] = {'0', '0', '0', '0', '0', ' ', ' ', ' ', ' ', ' '};
        const std::size_t count = five_digits(user_rec.number(i), places);
        char* text = work_rec.numbers[i];
        for (std::size_t at = 0; at < REC_NUMBER_TEXT; ++at)
            text[at] = places[at + 5 - count];
        text[REC_NUMBER_TEXT] = '\0';
    }
}

void rec_pack()
{
    for (int f = 0; f < REC_TEXT_FIELDS; ++f) {
        const std::size_t capacity = rec_text_layout[f].capacity;
        char* text = work_text(f);
        // The last place of every text is its terminator, so a text that
        // somebody filled to the brim still ends inside its field.
        text[capacity] = '\0';
        const std::size_t len = trim_end(text, capacity);
        std::uint8_t* stored = user_rec.text(f);
        stored[0] = static_cast<std::uint8_t>(len);
        std::memcpy(stored + 1, text, len);
    }
    for (int i = 0; i < REC_YESNO_FIELDS; ++i)
        rec_set_attr_bit(static_cast<std::uint8_t>(1u << i), work_rec.yesno[i]);
    // Each of the eight places is read on its own, so that a place left
    // empty clears only its own flag.
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        user_rec.flags()[g] = flags_from_positions(work_rec.flags[g], REC_FLAG_TEXT);
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i) {
        work_rec.numbers[i][REC_NUMBER_TEXT] = '\0';
        user_rec.set_number(i, rec_parse_number(work_rec.numbers[i]));
    }
}

// ---------------------------------------------------------------------------
// Comparisons

std::int16_t rec_compare_text(
    const std::uint8_t* stored, std::size_t capacity, const char* value, bool contains)
{
    // The text compared is what a copy terminated at its length and trimmed
    // at both ends would hold, but taken where it is stored: a filter tests
    // every record it passes, and the copy and the trims were most of its
    // cost.
    const StoredSpan text = trimmed_stored(stored, capacity);
    if (contains)
        return txt_find_nocase_in(value, std::strlen(value), text.chars, text.length) ? -2 : 2;
    return compare_span_nocase(text, value);
}

std::int16_t rec_compare_date(
    const std::uint8_t* stored, std::size_t capacity, const char* value, bool contains)
{
    const char* date = stored_to_scratch(stored, capacity);
    // Only two whole dates can be put in YYMMDD order; a stored date too short
    // to hold its year falls back to the contains test like any other text
    // that is not a date.
    if (!contains && std::strlen(value) == 8 && std::strlen(date) >= 8 && is_date_separator(date[2])
        && is_date_separator(date[5])) {
        char stored_key[9];
        char value_key[9];
        date_key(date, stored_key);
        date_key(value, value_key);
        return compare_nocase(stored_key, value_key);
    }
    return rec_compare_text(stored, capacity, value, true);
}

std::int16_t rec_compare_yesno(std::uint8_t attr, std::uint8_t mask, const char* value)
{
    const bool set = (attr & mask) != 0;
    if ((set && value[0] == 'Y') || (!set && value[0] == 'N'))
        return 0;
    return -1;
}

std::int16_t rec_compare_flag(const std::uint8_t* flag_bytes, int field, const char* value)
{
    const int bit = field - FLD_FLAG_A1;
    if (bit < 0 || bit >= 8 * REC_FLAG_BYTES)
        return -1;
    const bool set = (flag_bytes[bit / 8] >> (bit % 8)) & 1;
    if ((set && value[0] == '1') || (!set && value[0] == '0'))
        return 0;
    return -1;
}

std::int16_t rec_compare_number(std::uint16_t a, std::uint16_t b)
{
    if (a == b)
        return 0;
    return a < b ? -1 : 1;
}

void rec_reset()
{
    user_rec = UserRecord{};
    work_rec = WorkRecord{};
}
