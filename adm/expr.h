// The selection expression of --where: conditions FIELD OP VALUE joined by
// "and" and "or", read into the criteria dialog's own list (critlist.h),
// each value stored as the dialog stores what is typed into it, so that the
// core's matching (match.h) selects what the dialog with the same
// conditions selects. Unlike the dialog, which takes any value, a value
// must be one its field can hold, as set checks it: a number, Y or N, 0 or
// 1, a date (a part of one under $ and !$); a text field takes any text.
// No parentheses: the dialog has none, and its chain groups from the right
// (P and Q or R is P and (Q or R)).
//
//   FIELD  a label of the field table in any letter case (Name, SecLevel,
//          FlagA1 ...)
//   OP     $ !$ < > <= >= = <>, those the field's type offers in the dialog
//   VALUE  a bare word (up to the next blank) or a "double-quoted text" in
//          which \" stands for " and \\ for \; UTF-8, stored in code page 437
//
// A message names the wrong word as adm_shown (shown.h) shows it.
#pragma once

#include "core/critlist.h"

#include <string>
#include <string_view>

// Appends the conditions of text to *list; false, with why naming the wrong
// word, when text is no expression (the list is then as it was).
bool expr_parse(std::string_view text, CriteriaList* list, std::string& why);

// A value as the dialog stores it when it is typed into the field's value
// form: code page 437, as wide as the field at most, each character typed
// in mixed case, the blanks around it removed; a number field's value must
// stand for a number from 0 to 65535. False, with why, when the dialog
// could not have taken it. value has CRIT_VALUE_SIZE bytes.
bool expr_dialog_value(int field, std::string_view utf8, char* value, std::string& why);
