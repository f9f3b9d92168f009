// The record editor and the single-record commands: Edit (a full-screen form
// over the current record, each field of the WorkRecord edited where the main
// screen shows it), Add (a new user, appended to USERS.BBS and, when the BBS
// keeps them, to LASTREAD.BBS) and Delete (which only marks the record), and
// the marking that the group delete uses as well.
//
// In the editor F10 saves, Esc abandons, Up and Down move between fields,
// PgUp and PgDn save and go on with the previous or next record (through the
// main bar's hot keys P or N, then E), Ctrl-Y blanks the current field.
#pragma once

#include "core/record.h"
#include "lib/input/keyboard.h"

#include <cstdint>

// Help categories: the editor's (pushed as the fallback for its fields, which
// carry none) and the Delete dialog's.
constexpr std::uint16_t REC_HELP_EDITOR = 49;
constexpr std::uint16_t REC_HELP_DELETE = 22;

// The key hint set into the record box's top line while the form runs.
inline constexpr const char* REC_EDIT_HINT = " [Esc]=Abort / [F10]=Save ";
// The Delete dialog's question.
inline constexpr const char* REC_DELETE_QUESTION = " Delete, are you sure? ";

// The Edit command: the form over the current record; F10 (or PgUp, PgDn)
// writes it back as record cur_rec, and the main screen then shows the record
// as stored (Add's too). A file that holds no record cur_rec (an empty file)
// is refused with the error beep and nothing is written. A write that fails
// is not taken as done: the error beep sounds, the screen shows the record
// as the disk holds it now (read afresh), the operator's texts are kept so
// that Edit of the same record, as long as the disk still holds what the
// screen shows, offers them again, and PgUp or PgDn go nowhere. The save is app/recsave.h's: under the
// record's lock, merged with what another program changed since the form opened, after a question when both
// changed a field (E opens the form again over the merged record); a user that is no longer found is not
// saved.
void rec_edit();
// Whether the editor's form is on the screen: rec_edit_active (app/recshow.h).

// The editor's key source for the form: maps F10 to Ctrl-Enter (accept), Up
// and Down to Shift-Tab and Tab, PgUp and PgDn to Ctrl-Enter with the
// command letters to follow once the form has really been accepted, and
// Ctrl-Y to Home followed by a stuffed Ctrl-U (blank to the field's end).
// The accept flag is left at 0.
KeyCode rec_edit_keys(int* accept);

// What a field that refuses to be left wants, said on the description line
// with the refusal (the beep follows the Error beeps setting; the words are
// always given). A number's is REC_NUMBER_NOTICE (core/record.h).
inline constexpr const char* REC_NAME_NOTICE = " A name of up to 35 characters";
inline constexpr const char* REC_CITY_NOTICE = " A city and state of up to 25 characters";
inline constexpr const char* REC_PASSWORD_NOTICE = " A password of up to 15 characters";
inline constexpr const char* REC_PHONE_NOTICE = " A telephone number or None";
inline constexpr const char* REC_DATE_NOTICE = " A date, MM-DD-YY";
inline constexpr const char* REC_TIME_NOTICE = " A time, HH:MM";
inline constexpr const char* REC_YESNO_NOTICE = " Y or N";
inline constexpr const char* REC_FLAGS_NOTICE = " Eight flags, each 0 or 1";

// The field checks of the form (0 accepts, else the 1-based position the
// cursor goes to). Each refusal sounds the error beep and, inside the form,
// puts the field's notice on the description line.
// A number: left-justified in place, then it must not be blank and must lie
// from 0 to 65535; a blank or larger one is refused at position 1 with
// REC_NUMBER_NOTICE.
int rec_valid_number(char* text);
// A telephone number: "None" followed by eight blanks, or digits and '-'
// only (refused at the first other character, a blank too), not blank;
// REC_PHONE_NOTICE.
int rec_valid_phone(char* text);
// Any text with a character that is not white space; a blank one is refused
// at position 1, with no words of its own (the editor's fields give theirs,
// rec_valid_blank_with).
int rec_valid_nonblank(char* text);
// The same, saying notice on the description line when it refuses.
int rec_valid_blank_with(char* text, const char* notice);

// The Delete command: asks "Delete, are you sure?" (default N); Y marks the
// current record, writes it and shows it. An empty file is refused with the
// error beep. The mark goes on the record as the disk holds it under its
// lock (rec_save_deletion). A write that fails, or a user no longer found,
// sounds the error beep and shows the record as the disk holds it now.
void rec_delete();

// The marking itself, rec_mark_deleted, is the core's (core/record.h).

// The Add command: a new, empty record numbered after the last one, edited in
// the form and appended with F10 (with its LASTREAD.BBS record, through
// user_append). Esc goes back to the record that was current. A full file
// (65,535 records) is refused with the error beep. A save that fails leaves
// both files as they were, sounds the error beep, says so on the description
// line (USER_ADD_UNDONE_TEXT, until Add ends) and offers the form again with
// the operator's texts.
void user_add();

// The editor's form has one field for each text, yes/no and number field and
// one for each flag byte.
constexpr int REC_EDIT_FIELDS = 31;

// No keys waiting to be queued after a save, as at a program start: for
// tests.
void rec_editor_reset();
