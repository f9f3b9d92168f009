// The user record: the 158-byte image of one user in USERS.BBS, the text copy
// of the current record that the screen, the editor, the criteria, the group
// update and the report work on, the conversions between the two, the table
// of the 59 fields, and the comparisons by field type that record matching is
// built on.
//
// There is exactly one buffer of each kind (user_rec, work_rec). The
// UserRecord buffer always holds the image of the record last read from the
// file; the WorkRecord holds the current record as the operator sees it.
//
// The layout constants and the field table are compile-time data, shared
// with the sample-data generator (tools/mkbbs.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// UserRecord: the file format (integers little-endian)

constexpr std::size_t USER_RECORD_SIZE = 158;

// Offsets into the record. Text fields are a length byte followed by up to
// the field's capacity of characters; bytes past the used length mean
// nothing.
constexpr std::size_t UR_NAME = 0; // 35 characters
constexpr std::size_t UR_CITY_STATE = 36; // 25
constexpr std::size_t UR_PASSWORD = 62; // 15
constexpr std::size_t UR_DATA_PHONE = 78; // 12
constexpr std::size_t UR_HOME_PHONE = 91; // 12
constexpr std::size_t UR_TIME_LAST_ON = 104; // 5, HH:MM
constexpr std::size_t UR_DATE_LAST_ON = 110; // 8, MM-DD-YY or MM/DD/YY
constexpr std::size_t UR_ATTR = 119; // yes/no bits 0-6; bit 7 kept as found
constexpr std::size_t UR_FLAGS = 120; // four flag bytes, Flag A to Flag D
constexpr std::size_t UR_NUMBERS = 124; // thirteen 16-bit numbers, Credit to ScrnLen
constexpr std::size_t UR_RESERVED = 150; // eight bytes kept as found
constexpr std::size_t UR_RESERVED_SIZE = 8;

constexpr int REC_TEXT_FIELDS = 7;
constexpr int REC_YESNO_FIELDS = 7;
constexpr int REC_FLAG_BYTES = 4;
constexpr int REC_NUMBER_FIELDS = 13;

// Where each text field lies in the record and how many characters it holds,
// by field index 0 to 6.
struct TextFieldLayout {
    std::size_t offset;
    std::size_t capacity;
};
inline constexpr std::array<TextFieldLayout, REC_TEXT_FIELDS> rec_text_layout{{
    {UR_NAME, 35},
    {UR_CITY_STATE, 25},
    {UR_PASSWORD, 15},
    {UR_DATA_PHONE, 12},
    {UR_HOME_PHONE, 12},
    {UR_TIME_LAST_ON, 5},
    {UR_DATE_LAST_ON, 8},
}};

// The attribute byte's bits for Deleted to FullScrnEdit.
constexpr std::uint8_t ATTR_DELETED = 0x01;
constexpr std::uint8_t ATTR_SCRN_CLR_CODES = 0x02;
constexpr std::uint8_t ATTR_MORE_PROMPT = 0x04;
constexpr std::uint8_t ATTR_ANSI_GRAPHICS = 0x08;
constexpr std::uint8_t ATTR_NO_KILL = 0x10;
constexpr std::uint8_t ATTR_IGNORE_DNL_HRS = 0x20;
constexpr std::uint8_t ATTR_FULL_SCRN_EDIT = 0x40;

static_assert(UR_NAME + 1 + 35 == UR_CITY_STATE);
static_assert(UR_CITY_STATE + 1 + 25 == UR_PASSWORD);
static_assert(UR_PASSWORD + 1 + 15 == UR_DATA_PHONE);
static_assert(UR_DATA_PHONE + 1 + 12 == UR_HOME_PHONE);
static_assert(UR_HOME_PHONE + 1 + 12 == UR_TIME_LAST_ON);
static_assert(UR_TIME_LAST_ON + 1 + 5 == UR_DATE_LAST_ON);
static_assert(UR_DATE_LAST_ON + 1 + 8 == UR_ATTR);
static_assert(UR_ATTR + 1 == UR_FLAGS);
static_assert(UR_FLAGS + REC_FLAG_BYTES == UR_NUMBERS);
static_assert(UR_NUMBERS + 2 * REC_NUMBER_FIELDS == UR_RESERVED);
static_assert(UR_RESERVED + UR_RESERVED_SIZE == USER_RECORD_SIZE);

// The record as raw bytes: the file's image, whatever the host's layout and
// byte order.
struct UserRecord {
    std::uint8_t bytes[USER_RECORD_SIZE];

    // The length byte of a text field (field index 0 to 6).
    std::uint8_t* text(int field) { return bytes + rec_text_layout[field].offset; }
    const std::uint8_t* text(int field) const { return bytes + rec_text_layout[field].offset; }

    std::uint8_t& attr() { return bytes[UR_ATTR]; }
    std::uint8_t attr() const { return bytes[UR_ATTR]; }

    // Flag bytes 0 to 3 (Flag A to Flag D).
    std::uint8_t* flags() { return bytes + UR_FLAGS; }
    const std::uint8_t* flags() const { return bytes + UR_FLAGS; }

    // Numbers 0 to 12 (Credit to ScrnLen).
    std::uint16_t number(int i) const
    {
        const std::size_t at = UR_NUMBERS + 2 * static_cast<std::size_t>(i);
        return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    void set_number(int i, std::uint16_t value)
    {
        const std::size_t at = UR_NUMBERS + 2 * static_cast<std::size_t>(i);
        bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
};
static_assert(sizeof(UserRecord) == USER_RECORD_SIZE);

// ---------------------------------------------------------------------------
// WorkRecord: the current record as zero-terminated texts

constexpr int REC_NUMBER_TEXT = 5; // a number's text: digits filled with blanks to 5
constexpr int REC_FLAG_TEXT = 8; // a flag byte's text: '0'/'1', bit 0 first

struct WorkRecord {
    char name[36];
    char city_state[26];
    char password[16];
    char data_phone[13];
    char home_phone[13];
    char time_last_on[6];
    char date_last_on[9];
    char yesno[REC_YESNO_FIELDS][2]; // "Y" or "N", Deleted to FullScrnEdit
    char flags[REC_FLAG_BYTES][REC_FLAG_TEXT + 1]; // Flag A to Flag D
    char numbers[REC_NUMBER_FIELDS][REC_NUMBER_TEXT + 1]; // Credit to ScrnLen
};

extern UserRecord user_rec;
extern WorkRecord work_rec;

// Both buffers empty, as at a program start: for tests.
void rec_reset();

// ---------------------------------------------------------------------------
// The field table

enum FieldType : std::int16_t {
    FT_TEXT = 0,
    FT_NUMBER = 1,
    FT_DATE = 2,
    FT_YESNO = 3,
    FT_FLAG = 4,
};

// Form options of a field's input (the form engine's flags).
constexpr std::int16_t FO_UPPER = 2; // every letter upper case
constexpr std::int16_t FO_MIXED = 4; // first letter of every word upper case

constexpr std::int16_t NO_LABEL = 255; // label column of a field without a label

struct FieldDef {
    FieldType type;
    std::int16_t width; // characters shown and taken as input
    std::int16_t row; // screen row in the main window
    std::int16_t label_col; // NO_LABEL when the field has no label of its own
    std::int16_t value_col;
    std::int16_t options;
    const char* mask;
};

constexpr int REC_FIELDS = 59;

// Field indexes by name. Flags run from FLD_FLAG_A1 to FLD_FLAG_D8 (14 to 45),
// eight to a group.
enum FieldIndex : int {
    FLD_NAME = 0,
    FLD_CITY_STATE = 1,
    FLD_PASSWORD = 2,
    FLD_DATA_PHONE = 3,
    FLD_HOME_PHONE = 4,
    FLD_TIME_LAST_ON = 5,
    FLD_DATE_LAST_ON = 6,
    FLD_DELETED = 7,
    FLD_SCRN_CLR_CODES = 8,
    FLD_MORE_PROMPT = 9,
    FLD_ANSI_GRAPHICS = 10,
    FLD_NO_KILL = 11,
    FLD_IGNORE_DNL_HRS = 12,
    FLD_FULL_SCRN_EDIT = 13,
    FLD_FLAG_A1 = 14,
    FLD_FLAG_B1 = 22,
    FLD_FLAG_C1 = 30,
    FLD_FLAG_D1 = 38,
    FLD_FLAG_D8 = 45,
    FLD_CREDIT = 46,
    FLD_PENDING = 47,
    FLD_TIMES_POSTED = 48,
    FLD_HIGH_MSG_READ = 49,
    FLD_SEC_LEVEL = 50,
    FLD_NUM_TIMES_ON = 51,
    FLD_NUM_UPLOADS = 52,
    FLD_NUM_DOWNLOADS = 53,
    FLD_UPLOAD_K = 54,
    FLD_DOWNLOAD_K = 55,
    FLD_TODAY_K = 56,
    FLD_ELAPSED_TIME = 57,
    FLD_SCRN_LEN = 58,
};

namespace rec_masks {
inline constexpr const char* name = "***********************************";
inline constexpr const char* city_state = "*************************";
inline constexpr const char* password = "***************";
inline constexpr const char* phone = "<0123456789N><0123456789o><0123456789n><-e >%%%<- >%%%%";
inline constexpr const char* time = "<012>#<:><012345>#";
// Month, day and any two-digit year; the comparisons read the year in
// their century window (REC_CENTURY_PIVOT).
inline constexpr const char* date = "<01>#</-><0123>#</->##";
inline constexpr const char* yesno = "<YN>";
inline constexpr const char* flag = "<01>";
inline constexpr const char* number = "%%%%%";
} // namespace rec_masks

// The editor's mask for a whole flag byte.
inline constexpr const char* REC_FLAG_BYTE_MASK = "<01><01><01><01><01><01><01><01>";

inline constexpr std::array<FieldDef, REC_FIELDS> FieldTable{{
    {FT_TEXT, 35, 3, 18, 25, FO_MIXED, rec_masks::name},
    {FT_TEXT, 25, 4, 13, 25, FO_MIXED, rec_masks::city_state},
    {FT_TEXT, 15, 5, 14, 25, FO_MIXED, rec_masks::password},
    {FT_TEXT, 12, 7, 13, 25, FO_MIXED, rec_masks::phone},
    {FT_TEXT, 12, 8, 13, 25, FO_MIXED, rec_masks::phone},
    {FT_TEXT, 5, 10, 12, 25, FO_MIXED, rec_masks::time},
    {FT_DATE, 8, 9, 12, 25, FO_MIXED, rec_masks::date},
    {FT_YESNO, 1, 7, 55, 65, FO_UPPER, rec_masks::yesno},
    {FT_YESNO, 1, 8, 50, 65, FO_UPPER, rec_masks::yesno},
    {FT_YESNO, 1, 9, 52, 65, FO_UPPER, rec_masks::yesno},
    {FT_YESNO, 1, 10, 50, 65, FO_UPPER, rec_masks::yesno},
    {FT_YESNO, 1, 11, 56, 65, FO_UPPER, rec_masks::yesno},
    {FT_YESNO, 1, 12, 50, 65, FO_UPPER, rec_masks::yesno},
    {FT_YESNO, 1, 13, 50, 65, FO_UPPER, rec_masks::yesno},
    {FT_FLAG, 1, 16, NO_LABEL, 54, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 16, NO_LABEL, 55, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 16, NO_LABEL, 56, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 16, NO_LABEL, 57, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 16, NO_LABEL, 58, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 16, NO_LABEL, 59, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 16, NO_LABEL, 60, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 16, NO_LABEL, 61, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 17, NO_LABEL, 54, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 17, NO_LABEL, 55, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 17, NO_LABEL, 56, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 17, NO_LABEL, 57, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 17, NO_LABEL, 58, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 17, NO_LABEL, 59, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 17, NO_LABEL, 60, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 17, NO_LABEL, 61, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 18, NO_LABEL, 54, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 18, NO_LABEL, 55, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 18, NO_LABEL, 56, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 18, NO_LABEL, 57, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 18, NO_LABEL, 58, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 18, NO_LABEL, 59, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 18, NO_LABEL, 60, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 18, NO_LABEL, 61, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 19, NO_LABEL, 54, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 19, NO_LABEL, 55, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 19, NO_LABEL, 56, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 19, NO_LABEL, 57, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 19, NO_LABEL, 58, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 19, NO_LABEL, 59, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 19, NO_LABEL, 60, FO_MIXED, rec_masks::flag},
    {FT_FLAG, 1, 19, NO_LABEL, 61, FO_MIXED, rec_masks::flag},
    {FT_NUMBER, 5, 4, 56, 65, FO_MIXED, rec_masks::number},
    {FT_NUMBER, 5, 5, 55, 65, FO_MIXED, rec_masks::number},
    {FT_NUMBER, 5, 14, 11, 25, FO_MIXED, rec_masks::number},
    {FT_NUMBER, 5, 13, 11, 25, FO_MIXED, rec_masks::number},
    {FT_NUMBER, 5, 6, 14, 25, FO_MIXED, rec_masks::number},
    {FT_NUMBER, 5, 11, 12, 25, FO_MIXED, rec_masks::number},
    {FT_NUMBER, 5, 15, 12, 25, FO_MIXED, rec_masks::number},
    {FT_NUMBER, 5, 16, 10, 25, FO_MIXED, rec_masks::number},
    {FT_NUMBER, 5, 17, 15, 25, FO_MIXED, rec_masks::number},
    {FT_NUMBER, 5, 18, 13, 25, FO_MIXED, rec_masks::number},
    {FT_NUMBER, 5, 19, 16, 25, FO_MIXED, rec_masks::number},
    {FT_NUMBER, 5, 12, 11, 25, FO_MIXED, rec_masks::number},
    {FT_NUMBER, 5, 6, 55, 65, FO_MIXED, rec_masks::number},
}};

// The names shown to the operator, by field index.
inline constexpr std::array<const char*, REC_FIELDS> FieldLabels{{
    "Name",
    "CityState",
    "Password",
    "DataPhone",
    "HomePhone",
    "TimeLastOn",
    "DateLastOn",
    "Deleted",
    "ScrnClrCodes",
    "MorePrompt",
    "AnsiGraphics",
    "NoKill",
    "IgnoreDnlHrs",
    "FullScrnEdit",
    "FlagA1",
    "FlagA2",
    "FlagA3",
    "FlagA4",
    "FlagA5",
    "FlagA6",
    "FlagA7",
    "FlagA8",
    "FlagB1",
    "FlagB2",
    "FlagB3",
    "FlagB4",
    "FlagB5",
    "FlagB6",
    "FlagB7",
    "FlagB8",
    "FlagC1",
    "FlagC2",
    "FlagC3",
    "FlagC4",
    "FlagC5",
    "FlagC6",
    "FlagC7",
    "FlagC8",
    "FlagD1",
    "FlagD2",
    "FlagD3",
    "FlagD4",
    "FlagD5",
    "FlagD6",
    "FlagD7",
    "FlagD8",
    "Credit",
    "Pending",
    "TimesPosted",
    "HighMsgRead",
    "SecLevel",
    "NumTimesOn",
    "NumUploads",
    "NumDownloads",
    "UploadK",
    "DownloadK",
    "TodayK",
    "ElapsedTime",
    "ScrnLen",
}};

// ---------------------------------------------------------------------------
// Fields by index

// The field's text in the WorkRecord. For a flag (14 to 45) this is its one
// character inside its group's eight-character text, not a string of its
// own; every other field's text is zero-terminated.
char* rec_field_text(int field);
// How many characters that text holds, without the terminator: the width of
// the field (35 for Name, 1 for a yes/no field or a flag, 5 for a number).
int rec_field_capacity(int field);
// The eight-character text of flag group 0 to 3 (Flag A to Flag D).
char* rec_flag_group_text(int group);

// The field's bit in the attribute byte (yes/no fields 7 to 13).
std::uint8_t rec_yesno_mask(int field);

// Puts a value into the field's WorkRecord text, cut to the field's
// capacity: the whole text of a text, yes/no or number field, the first
// character of the value for a flag (an empty value clears the flag, as
// rec_pack then reads any character but '1' as clear).
void rec_set_field(int field, const char* value);

// A field of a record image as rec_unpack reads it, without the copy: the
// stored characters of a text field (0 to 6; a length byte above the
// capacity is read as the capacity), and the bit of a yes/no field (7 to
// 13) or a flag (14 to 45).
// Inline: an export reads every field of every record through them.
inline const char* rec_stored_text(const UserRecord& rec, int field, std::size_t* length)
{
    const std::uint8_t* stored = rec.text(field);
    const std::size_t capacity = rec_text_layout[static_cast<std::size_t>(field)].capacity;
    *length = stored[0] > capacity ? capacity : stored[0];
    return reinterpret_cast<const char*>(stored + 1);
}
inline bool rec_stored_bit(const UserRecord& rec, int field)
{
    if (field < FLD_FLAG_A1)
        return (rec.attr() >> (field - FLD_DELETED) & 1) != 0;
    const int bit = field - FLD_FLAG_A1;
    return (rec.flags()[bit / 8] >> (bit % 8) & 1) != 0;
}

// Marks the current record for deletion, as Delete and the group delete
// do: in the WorkRecord Deleted "Y", NoKill "N", SecLevel and Credit "0";
// in the UserRecord buffer the Deleted bit set, the NoKill bit cleared and
// SecLevel 0 at once. Nothing is written.
void rec_mark_deleted();

// ---------------------------------------------------------------------------
// Conversions

// Fills the WorkRecord from the UserRecord buffer. A length byte above a
// field's capacity is read as the capacity.
void rec_unpack();
// Fills the UserRecord buffer from the WorkRecord: trailing blanks leave the
// WorkRecord texts, attribute bit 7 and bytes 150 to 157 keep what the buffer
// held.
void rec_pack();

// The comparisons work on the stored record image. stored is the length
// byte of a text field that holds up to capacity characters.
// Without contains: -1, 0 or 1 as the trimmed stored text sorts before,
// equal to or after value, letters compared without regard to case. With
// contains: -2 when value occurs in it, 2 when it does not.
std::int16_t rec_compare_text(
    const std::uint8_t* stored, std::size_t capacity, const char* value, bool contains);
// Dates compare by year, month and day when contains is clear, value has 8
// characters and the stored date is a whole MM-DD-YY (or with '/');
// otherwise as a contains test (-2 or 2) whatever the caller asked for. A
// two-digit year is read in the window 1980 to 2079: REC_CENTURY_PIVOT (80)
// to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079, so 01-01-05 comes after
// 12-31-99. A year that is not two digits orders among the 1900s as its
// characters do.
constexpr int REC_CENTURY_PIVOT = 80;
std::int16_t rec_compare_date(
    const std::uint8_t* stored, std::size_t capacity, const char* value, bool contains);
// 0 when the bit agrees with a value beginning with 'Y' (set) or 'N' (clear);
// -1 otherwise.
std::int16_t rec_compare_yesno(std::uint8_t attr, std::uint8_t mask, const char* value);
// The same for flag field 14 to 45 with '1' and '0'.
std::int16_t rec_compare_flag(const std::uint8_t* flag_bytes, int field, const char* value);
std::int16_t rec_compare_number(std::uint16_t a, std::uint16_t b);

// Text results live in rec_scratch until the next conversion or comparison.
const char* rec_format_number(std::uint16_t n); // decimal, no leading zeros or blanks
const char* rec_flags_to_text(std::uint8_t byte); // eight '0'/'1', bit 0 first
// Character i (from 1) equal to '1' sets bit i - 1; anything else, or the end
// of a shorter text, clears it.
std::uint8_t rec_text_to_flags(const char* text);
// Sets the bit in the UserRecord attribute byte when text begins with 'Y',
// clears it otherwise.
void rec_set_attr_bit(std::uint8_t mask, const char* text);
// A number text as rec_pack reads it: leading white space, an optional sign,
// digits up to the first other character (none gives 0), kept to 16 bits.
// Every number the operator types is checked with rec_number_fits first, so
// none of them is cut to 16 bits here.
std::uint16_t rec_parse_number(const char* text);
// Whether a number text, read as rec_parse_number reads it, stands for a
// number from 0 to max: a text without digits reads as 0 and does; a larger
// number, or a minus before one that is not 0, does not.
bool rec_number_fits(const char* text, std::uint32_t max);

// The largest number a number field holds, and what a field that takes one
// says on its notice row when the number typed is larger.
constexpr std::uint32_t REC_NUMBER_MAX = 65535;
inline constexpr const char* REC_NUMBER_NOTICE = " A number from 0 to 65535";

// The shared scratch text of the conversions and comparisons.
constexpr std::size_t REC_SCRATCH_SIZE = 36;
extern char rec_scratch[REC_SCRATCH_SIZE];
