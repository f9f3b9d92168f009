// Data-entry forms: sets of masked input fields in the active window. Each
// field edits a working copy of a caller's text buffer under a mask (an edit
// picture) that fixes how many characters it holds, which characters each
// position accepts and which literal characters stand between them. The
// engine moves between fields, edits in insert or overwrite mode, converts
// case, aligns numbers on a decimal point, checks each field when it is left
// and, when the form is accepted, copies every edited text back to the
// caller's buffers. Esc abandons the form and shows the old texts again.
//
// A window holds a stack of forms in its `form` field: form_begin makes a new
// form the window's current one, and the end of form_read frees it and makes
// the previous one current again, so a validation routine may run a form of
// its own in the same window.
//
// Mask language, read left to right:
//   class character   one input position of that class (table below)
//   <chars>           one input position accepting exactly the listed characters
//   [chars]           one input position accepting any character not listed
//   "text" or 'text'  literal text, one column per character, no input position
//   .                 the decimal point (at most one), one column
//   space             nothing: neither a column nor a position
// Classes: # digit; % digit or space; 9 digit + - .; * printable (32-126)
// or an accented letter; ? anything; A L M U letter or space (L, U, M also
// lower, upper, mixed case); D digit - /; F file-name character; W file-name
// character or a wild card; H hexadecimal digit; P letter, digit or space
// shown as a blank; X letter, digit or space; T digit ( ) - or space; Y one
// of Y N y n. Letters are those of txt_is_letter: A to Z, a to z and code
// page 437's accented letters, whose case follows that code page's pairs.
//
// Every operation stores its status in lib_status.
#pragma once

#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h" // the status codes FORM_BAD_MASK, FORM_NO_FIELDS, FORM_NO_FORM
#include "lib/screen/video.h"

#include <cstdint>

struct Window;

// Field flags.
constexpr std::uint16_t FORM_LOWER = 0x01; // typed letters to lower case
constexpr std::uint16_t FORM_UPPER = 0x02; // typed letters to upper case
constexpr std::uint16_t FORM_MIXED = 0x04; // typed letters in mixed case
constexpr std::uint16_t FORM_HIDDEN = 0x08; // every position shown as a blank
constexpr std::uint16_t FORM_NUMERIC = 0x10; // aligned on the decimal position
constexpr std::uint16_t FORM_STAY = 0x20; // the last position does not move on
constexpr std::uint16_t FORM_LEFT_JUSTIFY = 0x40; // moved left over leading blanks when left
constexpr std::uint16_t FORM_RIGHT_JUSTIFY = 0x80; // moved right over trailing blanks when left

// Field modes.
constexpr std::uint8_t FORM_MODE_CLEAR = 0; // the buffer is blanked at definition
constexpr std::uint8_t FORM_MODE_KEEP = 1; // the buffer's text stays, padded or cut
constexpr std::uint8_t FORM_MODE_REPLACE = 2; // as 1; entering puts the cursor after the
                                              // text and the first typed key clears it

// A validation routine gets the working copy (length characters, blank
// padded) and answers 0 when it is acceptable, else the 1-based input
// position where the cursor is to go (out of range means position 1).
using FormCheck = int (*)(char* text);

// A key source answers the next key as if typed. Setting *accept to non-zero
// accepts the form at once, the returned key being the ending key.
using FormKeySource = KeyCode (*)(int* accept);

// The counters of a parsed mask.
struct FormMaskInfo {
    std::uint16_t length; // input positions (characters stored)
    std::uint16_t width; // screen columns: positions, literal text and the point
    std::uint16_t decimal; // 1 + positions before the ".", or length + 1 without one
    std::uint16_t mask_len; // characters of the mask string
};

// Where one input position lies: its element in the mask and its screen
// column counted from the field's first column.
struct FormPos {
    std::uint16_t mask_off;
    std::uint16_t col_off;
};

struct FormField {
    FormField* next; // definition order
    FormField* prev;
    char* user; // the caller's buffer, length + 1 bytes
    char* work; // the working copy, length + 1 bytes
    const char* mask; // the caller's mask, not copied
    FormPos* pos; // length entries
    FormCheck check; // or nullptr
    std::uint16_t help;
    // The counters are 16-bit, so a mask longer than a screen row is still
    // counted right (it is drawn as far as the window reaches).
    std::uint16_t length;
    std::uint16_t width;
    std::uint16_t mask_len;
    std::uint16_t decimal;
    std::uint16_t flags;
    std::uint8_t row, col; // window-relative place of the first column
    std::uint8_t mode;
};

struct Form {
    FormKeySource key_source; // nullptr: keys come from kb_read_key
    Form* older; // the window's form stack
    Form* newer;
    FormField* first; // fields in definition order
    FormField* last;
    FormField* current;
    KeyCode* end_key; // receives the key that ended the form, or nullptr
    Window* window; // the window the form was begun on
    std::uint16_t mask_pos; // the cursor's element in the current field's mask
    std::uint16_t text_pos; // the cursor's place in the working copy
    std::uint8_t row; // where the cursor is shown (window-relative)
    std::uint16_t col; // (wide enough for a field longer than a row)
    std::uint8_t crossed; // the last rightward step passed the "."
    std::uint8_t insert; // insert mode
    std::uint8_t fresh; // a mode-2 field was entered and no key handled since
    std::uint8_t reading; // form_read runs on this form
    Attr normal; // fields at rest
    Attr active; // the field being edited
    std::int16_t notice_row = -1; // the screen row of the refusal notice, -1 for none
    Attr notice_attr = 0;
    SavedArea* notice_saved = nullptr; // what the notice covers while it is shown
    const char* refusal = nullptr; // the words the current check gave as it refused
};

// What the notice row says while the current field holds a character that
// its mask refuses.
inline constexpr const char* FORM_REFUSED_NOTICE
    = " This field holds a character it does not accept: correct it, or Esc abandons";

// Measures a mask: 0 and its counters, or FORM_BAD_MASK with every counter 0
// for an invalid mask or one without input positions. Never reads past the
// mask's terminator.
int form_parse_mask(const char* mask, FormMaskInfo* info);

// Begins a form on the active window. The active attribute is mapped for
// monochrome screens; with monochrome mapping on, the normal attribute is
// the reverse of the mapped active one. Status 0, 4 or 2.
int form_begin(Attr normal, Attr active);

// Defines a field of the active window's form being built and draws it.
// Status 0, 4, 19, 5 (position outside the window), 6 (invalid mask, no
// buffer, or a mode above 2) or 2; a refused field leaves the buffer alone.
int form_field(int row, int col, char* buffer, const char* mask, std::uint16_t flags, std::uint8_t mode,
    FormCheck check, std::uint16_t help);

// Sets the key source (nullptr: kb_read_key) and the ending-key variable
// (nullptr: none) of the active window's form. Status 0, 4 or 19.
int form_set_key_source(FormKeySource source, KeyCode* end_key);

// Gives the active window's form a row of the screen (screen coordinates)
// where it says why the current field is refused, in attribute a. A field
// that fails its mask when it is entered, or when it is to be left or
// accepted, rings the error beep and, with a notice row, shows
// FORM_REFUSED_NOTICE there; a check routine that refuses may give words of
// its own (form_refuse_with). What the row showed comes back when the field
// is left or the form ends. Status 0, 4 or 19, 5 for a row off the screen.
int form_set_notice(int row, Attr a);

// For a field's check routine as it refuses the text: the words the notice
// row is to say, instead of nothing, until the field is checked again, is
// left or the form ends (the text is not copied and must live that long).
// A refusal without words says nothing there; the beep the routine gives
// tells alone. Status 0, 4 or 19.
int form_refuse_with(const char* words);

// Edits the active window's form until it is accepted (0) or abandoned with
// Esc (1), and frees it. 4 with no window, 19 without a form, 7 when the form
// has no fields (the form is left in place). The result is also the status.
int form_read();

struct Window;
// Frees every form of the window, being built or being read; win_close calls
// it, so that a form whose reading the program's end cut short goes with its
// window instead of being lost.
void form_discard_window(Window* w);
