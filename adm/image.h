// The bytes of a record that no field names, as columns of a list, so that
// a full export (list --fields all) holds the whole record and its import
// gives the same image back byte for byte:
//
//   Attr7      the attribute byte's bit 7, which no yes/no field shows: 0 or 1
//   Reserved   bytes 150 to 157: sixteen hex digits
//   TextBytes  bytes 0 to 118, the seven texts with their length bytes, as
//              238 hex digits when they hold more than the texts say (a
//              length byte over its field's capacity, characters past a
//              text's length); empty when the texts alone give them back
//
// The columns come after the 59 fields: column numbers REC_FIELDS and up.
#pragma once

#include "core/record.h"

#include <string>
#include <string_view>

constexpr int ADM_COL_ATTR7 = REC_FIELDS;
constexpr int ADM_COL_RESERVED = REC_FIELDS + 1;
constexpr int ADM_COL_TEXT_BYTES = REC_FIELDS + 2;
constexpr int ADM_COLUMNS = REC_FIELDS + 3;

inline bool adm_is_image_column(int column) { return column >= REC_FIELDS && column < ADM_COLUMNS; }

// A column's name (a field's label, or one of the three above).
const char* adm_column_name(int column);

// The column's text for the record.
std::string adm_image_text(const UserRecord& rec, int column);

// Puts a column's text into the image; false, with why, when the text is
// not one the column holds. TextBytes must agree with the texts already in
// the image (each of them read as rec_stored_text reads it), so that an
// edited field is never overwritten by the bytes of its old value.
bool adm_image_set(UserRecord& rec, int column, std::string_view text, std::string& why);

// A column by its name in any letter case: a field or an image column; -1
// when there is none.
int adm_column_by_name(std::string_view name);
// The same, or a wrong command line naming the word.
int adm_column_or_usage(std::string_view name);
