// A field's value checked as the record editor checks it, and typed as its
// form would type it, without a form: the editor's checks call these pure
// parts and add the beep and the cursor, and a front end without a screen
// (zoltadm) refuses what the editor would refuse, for the same reasons.
#pragma once

#include <cstdint>

// Whether a date text is a date: MM-DD-YY (or with '/'), a month from 1 to
// 12 and a day that the month has in its year, the two-digit year read in
// the comparisons' century window (REC_CENTURY_PIVOT), so 02-29-00 is a
// date of the leap year 2000.
bool rec_date_valid(const char* text);

// A telephone number as the editor's field holds it (twelve characters):
// "None" filled with blanks, or digits and '-' only. 0 when it passes, else
// the 1-based place of the first other character, a blank too.
int rec_phone_problem(const char* text);

// The value as the form types it into the field: with the field's case
// option (FO_MIXED: a capital at each word's start, FO_UPPER: capitals),
// or in mixed case whatever the field when mixed is set, as the criteria
// and update dialogs type their values. Only the letters change.
void rec_type_case(int field, char* text, bool mixed);

// Why the editor would refuse the value for the field, or nullptr when it
// takes it: a text too long for the field, a character the field's mask
// does not take where it stands (a flag's mask is one 0 or 1), a blank
// value, a number past 65535, a telephone number of other characters, a
// date that is not one. The value is the text as typed, without the
// field's filling blanks.
const char* rec_value_problem(int field, const char* text);
