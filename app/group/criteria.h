// Selection criteria: the condition record and the list of conditions, the
// vocabularies the operator sees (fields, operators, match groups, joins),
// the dialog that builds a list one condition at a time, the display of the
// criteria entered so far, and the Filter command with the active filter it
// sets. The dialog window that every group dialog shares is
// app/critdialog.h's.
//
// The conditions and their lists themselves are critlist.h's; whether a
// record matches a list is decided in match.h.
#pragma once

#include "app/critdialog.h"
#include "app/filter.h"
#include "core/critlist.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The active filter (crit_filter) is app/filter.h's; crit_reset frees it.

// ---------------------------------------------------------------------------
// The prompts (the dialog window and its one-key question are in
// app/critdialog.h)

// Pick lists: the chosen match group (0 or 1), field index (0..58) or
// absolute operator number (a CompareOp, not the place in the shortened
// list); -1 after Esc.
int crit_pick_match_group();
int crit_pick_field();
int crit_pick_operator(int field);

// "Select match group:" with its pick list and the echo of the choice: 0, 1
// or -1 (Esc).
int crit_ask_match_group();
// Field, operator and value of one condition into the one scratch
// Criterion; nullptr when Esc was pressed at any step. The caller sets the
// join.
Criterion* crit_ask_condition();
// Reads a value for the field in a one-field form at the window cursor: as
// wide as the field (at most CRIT_VALUE_SIZE - 1), any printable character,
// mixed case, starting blank, with help as the fallback help category. The
// value (CRIT_VALUE_SIZE bytes) is trimmed of white space. A number field's
// value must stand for a number from 0 to 65535 (a text without digits is
// 0): a larger one is refused in the form, REC_NUMBER_NOTICE on the
// description line, until it is put right or Esc is pressed. False on Esc.
bool crit_read_value(int field, char* value, std::uint16_t help);
// "[D]one, [A]nd, [O]r, [Q]uit": 'D', 'A', 'O', 'Q' or 0 (Esc).
char crit_ask_join();

// Clears the dialog window and prints the criteria of the list.
void crit_show_criteria(CriteriaList list);
// Prints one condition: label, operator symbol, value (a number field's
// number bare, any other value in double quotes).
void crit_show_condition(const Criterion* c);
// A typed value in double quotes, the value written as it is (every byte a
// cell, win_puts_literal): it is the operator's text, not the program's.
void crit_show_quoted(const char* value);

// ---------------------------------------------------------------------------
// The active filter

// No filter, as at a program start: for tests.
void crit_reset();

// ---------------------------------------------------------------------------
// The criteria dialog and the Filter command

// Outcomes of crit_run_dialog.
constexpr int CRIT_DIALOG_DONE = 0; // completed with 'D' (or Enter)
constexpr int CRIT_DIALOG_ABORTED = 1; // Esc in a condition, 'Q' or Esc at the join

// The conditions of the criteria dialog, after the match group "Records
// matching condition" was chosen: asks conditions and joins into the
// caller's list until Done or an abort. The list the caller passes is
// normally empty; on an abort the conditions accepted so far stay in it, for
// the caller to free.
int crit_run_dialog(CriteriaList* list);

// The Filter command of the main menu: sets, replaces or removes the active
// filter. The record on screen stays.
void crit_define_filter();

// The one-key prompt's texts, shared with tests.
inline constexpr const char* CRIT_JOIN_PROMPT = "[D]one, [A]nd, [O]r, [Q]uit";
