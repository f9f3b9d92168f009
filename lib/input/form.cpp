#include "lib/input/form.h"

#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/mask.h"
#include "lib/input/txt.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Mask elements (lib/input/mask.h)

using ElemKind = MaskElemKind;
using Elem = MaskElem;

// The masks live in 16-bit counters.
constexpr std::size_t kMaxMask = 0xFFFF;

// Parses a mask; with pos given, also records where each input position
// lies. The counters stay 0 for an invalid mask.
int parse_mask(const char* mask, FormMaskInfo& info, FormPos* pos)
{
    info = FormMaskInfo{};
    if (mask == nullptr)
        return FORM_BAD_MASK;
    const std::size_t len = strnlen(mask, kMaxMask + 1);
    if (len > kMaxMask)
        return FORM_BAD_MASK;
    std::size_t inputs = 0, width = 0, decimal = 0, off = 0;
    Elem e{};
    bool invalid = false;
    while (mask_next_elem(mask, off, e, invalid)) {
        switch (e.kind) {
        case ElemKind::space:
            break;
        case ElemKind::literal:
            width += e.end - e.start - 2;
            break;
        case ElemKind::point:
            if (decimal != 0)
                return FORM_BAD_MASK;
            decimal = inputs + 1;
            ++width;
            break;
        default:
            if (pos) {
                pos[inputs].mask_off = static_cast<std::uint16_t>(e.start);
                pos[inputs].col_off = static_cast<std::uint16_t>(width);
            }
            ++inputs;
            ++width;
            break;
        }
        off = e.end;
    }
    if (invalid || inputs == 0)
        return FORM_BAD_MASK;
    if (decimal == 0)
        decimal = inputs + 1;
    // Every element takes at least one mask character, so the counters fit.
    info.length = static_cast<std::uint16_t>(inputs);
    info.width = static_cast<std::uint16_t>(width);
    info.decimal = static_cast<std::uint16_t>(decimal);
    info.mask_len = static_cast<std::uint16_t>(len);
    return 0;
}

// ---------------------------------------------------------------------------
// Characters of a field

bool blank(char c) { return txt_is_space(c); }

// The input element at position p.
Elem elem_at(const FormField& f, int p)
{
    Elem e{};
    bool invalid = false;
    mask_next_elem(f.mask, f.pos[p].mask_off, e, invalid);
    return e;
}

// Whether the element takes c, as the mask defines it.
bool elem_accepts(const FormField& f, const Elem& e, char c) { return mask_elem_accepts(f.mask, e, c); }

char class_char(const FormField& f, const Elem& e)
{
    return e.kind == ElemKind::klass ? f.mask[e.start] : '\0';
}

// What position p shows: passwords and "P" positions never show their text.
std::uint8_t shown_char(const FormField& f, int p)
{
    if ((f.flags & FORM_HIDDEN) || class_char(f, elem_at(f, p)) == 'P')
        return ' ';
    return static_cast<std::uint8_t>(f.work[p]);
}

// Draws the field, or only the columns of position from and after it.
void draw_field(const FormField& f, Attr a, int from = 0)
{
    const int first_col = from > 0 && from < f.length ? f.pos[from].col_off : 0;
    int col = 0, p = 0;
    std::size_t off = 0;
    Elem e{};
    bool invalid = false;
    while (mask_next_elem(f.mask, off, e, invalid)) {
        switch (e.kind) {
        case ElemKind::space:
            break;
        case ElemKind::literal:
            for (std::size_t i = e.start + 1; i + 1 < e.end; ++i, ++col)
                if (col >= first_col)
                    win_put_cell(f.row, f.col + col, a, static_cast<std::uint8_t>(f.mask[i]));
            break;
        case ElemKind::point:
            if (col >= first_col)
                win_put_cell(f.row, f.col + col, a, '.');
            ++col;
            break;
        default:
            if (p >= f.length)
                return;
            if (col >= first_col)
                win_put_cell(f.row, f.col + col, a, shown_char(f, p));
            ++col;
            ++p;
            break;
        }
        off = e.end;
    }
}

// ---------------------------------------------------------------------------
// Numeric fields

int integer_len(const FormField& f) { return f.decimal - 1; }

// Blanks the integer positions from p, moves the integer part's characters to
// its right end, blanks leading zeros and keeps a "0" in the last position.
void justify_integer(FormField& f, int p)
{
    const int n = integer_len(f);
    if (n <= 0)
        return;
    char* s = f.work;
    for (int i = p < 0 ? 0 : p; i < n; ++i)
        s[i] = ' ';
    int w = n;
    for (int i = n - 1; i >= 0; --i)
        if (!blank(s[i]))
            s[--w] = s[i];
    while (w > 0)
        s[--w] = ' ';
    for (int i = 0; i < n - 1 && (blank(s[i]) || s[i] == '0'); ++i)
        s[i] = ' ';
    if (blank(s[n - 1]))
        s[n - 1] = '0';
}

// Blanks from p to the end, justifies the integer part from p and packs the
// fraction to its left, filling its end with zeros.
void normalise(FormField& f, int p)
{
    char* s = f.work;
    for (int i = p < 0 ? 0 : p; i < f.length; ++i)
        s[i] = ' ';
    justify_integer(f, p);
    int w = integer_len(f);
    for (int i = w; i < f.length; ++i)
        if (!blank(s[i]))
            s[w++] = s[i];
    for (; w < f.length; ++w)
        s[w] = '0';
}

bool numeric(const FormField& f) { return (f.flags & FORM_NUMERIC) != 0; }

// The working copy from the user buffer, read no further than its
// terminator or the field's length.
void restore_work(FormField& f)
{
    int i = 0;
    for (; i < f.length && f.user[i] != '\0'; ++i)
        f.work[i] = f.user[i];
    for (; i < f.length; ++i)
        f.work[i] = ' ';
    f.work[f.length] = '\0';
    if (numeric(f))
        normalise(f, f.length);
}

// ---------------------------------------------------------------------------
// The cursor

FormField& cur(Form& f) { return *f.current; }

void set_pos(Form& f, int p)
{
    const FormField& fld = cur(f);
    f.text_pos = static_cast<std::uint16_t>(p);
    f.mask_pos = fld.pos[p].mask_off;
    f.row = fld.row;
    f.col = static_cast<std::uint16_t>(fld.col + fld.pos[p].col_off);
}

void start_of_field(Form& f) { set_pos(f, 0); }
void last_position(Form& f) { set_pos(f, cur(f).length - 1); }
int last_index(Form& f) { return cur(f).length - 1; }
char at_cursor(Form& f) { return cur(f).work[f.text_pos]; }

// One step right inside the field (the caller knows it is not the last
// position); notes whether it passed the decimal point.
void step_right_inside(Form& f)
{
    const int p = f.text_pos + 1;
    set_pos(f, p);
    f.crossed = p == integer_len(cur(f)) ? 1 : 0;
}

void step_left_inside(Form& f) { set_pos(f, f.text_pos - 1); }

enum class Step { inside, changed, refused };
enum class Dir { first, last, prev, next };

bool change_field(Form& f, Dir d);

Step step_right(Form& f)
{
    f.crossed = 0;
    if (f.text_pos < last_index(f)) {
        step_right_inside(f);
        return Step::inside;
    }
    if (!change_field(f, Dir::next))
        return Step::refused;
    start_of_field(f);
    return Step::changed;
}

Step step_left(Form& f)
{
    if (f.text_pos > 0) {
        step_left_inside(f);
        return Step::inside;
    }
    if (!change_field(f, Dir::prev))
        return Step::refused;
    last_position(f);
    return Step::changed;
}

// The End key: just after the text, or the last position when the cursor is
// there already, the field is blank or its text fills it.
void end_of_text(Form& f)
{
    const int before = f.text_pos;
    last_position(f);
    const FormField& fld = cur(f);
    if (txt_is_blank(fld.work) || !blank(at_cursor(f)))
        return;
    while (f.text_pos > 0 && blank(at_cursor(f)))
        step_left_inside(f);
    step_right_inside(f);
    if (f.text_pos == before)
        last_position(f);
}

// A mode-2 field entered by Tab, Shift-Tab, Enter, typing on, or at the
// start of the form: the cursor goes after its text and the first typed key
// will replace the text.
void enter_mode2(Form& f)
{
    if (cur(f).mode != FORM_MODE_REPLACE)
        return;
    if (!txt_is_blank(cur(f).work))
        end_of_text(f);
    f.fresh = 1;
}

// ---------------------------------------------------------------------------
// The refusal notice

// Says words on the notice row; a notice already shown is replaced, the
// cells it covers kept from the first.
void show_notice(Form& f, const char* words)
{
    if (f.notice_row < 0)
        return;
    const int right = video.cols - 1;
    // Without the cells to put back, the row would keep the notice for good:
    // the beep has to tell alone then.
    if (f.notice_saved == nullptr)
        f.notice_saved = scr_save_area(f.notice_row, 0, f.notice_row, right);
    if (f.notice_saved == nullptr)
        return;
    scr_fill(f.notice_row, 0, f.notice_row, right, ' ', f.notice_attr);
    scr_put_string(f.notice_row, 0, f.notice_attr, words);
}

void hide_notice(Form& f)
{
    if (f.notice_saved == nullptr)
        return;
    scr_restore_area(f.notice_saved);
    f.notice_saved = nullptr;
}

// A field whose text its own mask refuses could otherwise only be left with
// Esc, and nothing would say why: a text read from a file can hold anything.
void refuse_field(Form& f)
{
    kb_error_beep();
    show_notice(f, FORM_REFUSED_NOTICE);
}

// ---------------------------------------------------------------------------
// Validation and field changes

// 0 when the working copy passes the mask, else the 1-based position of the
// first character that does not.
int mask_check(const FormField& f)
{
    if (txt_is_blank(f.work))
        return 0;
    for (int p = 0; p < f.length; ++p) {
        const Elem e = elem_at(f, p);
        const char c = f.work[p];
        const bool numeric_blank = numeric(f) && e.kind == ElemKind::klass && c == ' ';
        if (!numeric_blank && !elem_accepts(f, e, c))
            return p + 1;
    }
    return 0;
}

// Checks the current field against its mask, then through the caller's
// routine. On failure the cursor goes to the offending position.
int validate(Form& f)
{
    FormField& fld = cur(f);
    if (numeric(fld)) {
        normalise(fld, fld.length);
        draw_field(fld, f.active);
    }
    int bad = mask_check(fld);
    if (bad != 0)
        refuse_field(f);
    if (bad == 0 && fld.check != nullptr) {
        f.refusal = nullptr;
        const int r = fld.check(fld.work);
        if (r != 0)
            bad = r < 1 || r > fld.length ? 1 : r;
        // The routine beeps for itself; the row says its words, and words
        // of an earlier refusal that no longer hold do not stay.
        if (bad != 0 && f.refusal != nullptr)
            show_notice(f, f.refusal);
        else
            hide_notice(f);
        f.refusal = nullptr;
        // The routine may have changed the text (a number it justified), and
        // the screen must show what the field holds. A terminator it left
        // inside the field would cut the text short for every later edit.
        for (int i = 0; i < fld.length; ++i)
            if (fld.work[i] == '\0')
                fld.work[i] = ' ';
        fld.work[fld.length] = '\0';
        if (bad != 0)
            draw_field(fld, f.active);
    }
    if (bad != 0)
        set_pos(f, bad - 1);
    return bad;
}

void leave_field(Form& f)
{
    FormField& fld = cur(f);
    if (fld.flags & FORM_LEFT_JUSTIFY)
        txt_left_justify(fld.work);
    if (fld.flags & FORM_RIGHT_JUSTIFY)
        txt_right_justify(fld.work);
    draw_field(fld, f.normal);
    f.insert = 0;
    scr_cursor_normal();
    hide_notice(f);
}

void enter_field(Form& f, FormField* fld)
{
    f.current = fld;
    help_make_current(fld->help);
    draw_field(*fld, f.active);
    if (mask_check(*fld) != 0)
        refuse_field(f);
}

// Validates and leaves the current field and enters the one in direction d;
// the caller places the cursor. False, with the cursor on the offending
// position, when the current field does not pass.
bool change_field(Form& f, Dir d)
{
    if (validate(f) != 0)
        return false;
    FormField* next = f.current;
    switch (d) {
    case Dir::first:
        next = f.first;
        break;
    case Dir::last:
        next = f.last;
        break;
    case Dir::prev:
        next = f.current->prev ? f.current->prev : f.last;
        break;
    case Dir::next:
        next = f.current->next ? f.current->next : f.first;
        break;
    }
    leave_field(f);
    enter_field(f, next);
    return true;
}

// Up and Down: the nearest field on the nearest row above or below.
void change_vertical(Form& f, bool below)
{
    const int crow = f.row, ccol = f.col;
    if (validate(f) != 0)
        return;
    FormField* best = nullptr;
    int best_row = 0, best_dist = 0, best_near = 0;
    for (FormField* g = f.first; g; g = g->next) {
        if (below ? g->row <= crow : g->row >= crow)
            continue;
        const int left = g->col, right = g->col + g->width - 1;
        const int near = ccol < left ? left : ccol > right ? right : ccol;
        const int dist = near > ccol ? near - ccol : ccol - near;
        const bool nearer_row = best == nullptr || (below ? g->row < best_row : g->row > best_row);
        // Ties go to the field defined later.
        if (nearer_row || (g->row == best_row && dist <= best_dist)) {
            best = g;
            best_row = g->row;
            best_dist = dist;
            best_near = near;
        }
    }
    leave_field(f);
    if (best == nullptr) {
        enter_field(f, f.current);
        set_pos(f, f.text_pos);
        return;
    }
    enter_field(f, best);
    start_of_field(f);
    while (f.text_pos < last_index(f) && f.col < best_near)
        step_right_inside(f);
}

// ---------------------------------------------------------------------------
// Ending the form

void free_field(FormField* fld)
{
    lib_free(fld->work);
    lib_free(fld->pos);
    lib_free(fld);
}

void end_form(Form& f)
{
    hide_notice(f);
    Window* w = f.window;
    if (f.newer)
        f.newer->older = f.older;
    else if (w && w->form == &f)
        w->form = f.older;
    if (f.older)
        f.older->newer = f.newer;
    for (FormField* fld = f.first; fld;) {
        FormField* next = fld->next;
        free_field(fld);
        fld = next;
    }
    lib_free(&f);
}

bool accept_form(Form& f, KeyCode key)
{
    if (f.end_key)
        *f.end_key = key;
    if (validate(f) != 0)
        return false;
    leave_field(f);
    for (FormField* fld = f.first; fld; fld = fld->next) {
        std::memcpy(fld->user, fld->work, fld->length);
        fld->user[fld->length] = '\0';
    }
    end_form(f);
    lib_set_status(LIB_OK);
    return true;
}

void abandon_form(Form& f)
{
    leave_field(f);
    for (FormField* fld = f.first; fld; fld = fld->next) {
        restore_work(*fld);
        draw_field(*fld, f.normal);
    }
    if (f.end_key)
        *f.end_key = KEY_ESC;
    end_form(f);
    lib_set_status(LIB_ESC);
}

// ---------------------------------------------------------------------------
// Editing keys

void blank_to_end(Form& f)
{
    FormField& fld = cur(f);
    std::memset(fld.work + f.text_pos, ' ', fld.length - f.text_pos);
    draw_field(fld, f.active, f.text_pos);
}

void delete_at_cursor(Form& f, int count)
{
    FormField& fld = cur(f);
    txt_delete_chars(fld.work + f.text_pos, count);
    draw_field(fld, f.active, f.text_pos);
}

void key_backspace(Form& f)
{
    if (f.current == f.first && f.text_pos == 0)
        return;
    if (f.text_pos > 0) {
        step_left_inside(f);
    } else {
        // A field that fails its check keeps the cursor on the offending
        // character, which must not be erased by the key that was refused.
        if (!change_field(f, Dir::prev))
            return;
        start_of_field(f);
        end_of_text(f);
    }
    if (f.insert) {
        delete_at_cursor(f, 1);
    } else {
        cur(f).work[f.text_pos] = ' ';
        draw_field(cur(f), f.active, f.text_pos);
    }
}

void key_word_left(Form& f)
{
    if (step_left(f) == Step::refused)
        return;
    while (f.text_pos > 0 && blank(at_cursor(f)))
        step_left_inside(f);
    while (f.text_pos > 0 && !blank(at_cursor(f)))
        step_left_inside(f);
    if (f.text_pos > 0)
        step_right_inside(f);
}

void key_word_right(Form& f)
{
    while (!blank(at_cursor(f)) && f.text_pos < last_index(f))
        step_right_inside(f);
    while (blank(at_cursor(f)) && f.text_pos < last_index(f))
        step_right_inside(f);
    if (f.text_pos == last_index(f))
        step_right(f);
}

void key_delete_word_right(Form& f)
{
    const FormField& fld = cur(f);
    int e = f.text_pos;
    while (e < fld.length && !blank(fld.work[e]))
        ++e;
    while (e < fld.length && blank(fld.work[e]))
        ++e;
    if (e > f.text_pos)
        delete_at_cursor(f, e - f.text_pos);
}

void key_delete_word_left(Form& f)
{
    if (f.text_pos == 0) {
        key_backspace(f);
        return;
    }
    FormField& fld = cur(f);
    const int old = f.text_pos;
    step_left_inside(f);
    while (f.text_pos > 0 && blank(at_cursor(f)))
        step_left_inside(f);
    while (f.text_pos > 0 && !blank(at_cursor(f))) {
        fld.work[f.text_pos] = ' ';
        step_left_inside(f);
    }
    if (f.text_pos == 0)
        fld.work[0] = ' ';
    else
        step_right_inside(f);
    while (f.text_pos > 0 && blank(at_cursor(f)))
        step_left_inside(f);
    if (!blank(at_cursor(f)))
        step_right_inside(f);
    // Insert mode closes the gap: the text from the old place moves left.
    if (f.insert && old > f.text_pos)
        txt_delete_chars(fld.work + f.text_pos, old - f.text_pos);
    draw_field(fld, f.active, f.text_pos);
}

void key_clear_form(Form& f)
{
    blank_to_end(f);
    for (FormField* g = f.current->next; g; g = g->next) {
        std::memset(g->work, ' ', g->length);
        draw_field(*g, f.normal);
    }
}

void key_restore(Form& f)
{
    restore_work(cur(f));
    draw_field(cur(f), f.active);
}

void key_toggle_insert(Form& f)
{
    f.insert = f.insert ? 0 : 1;
    if (f.insert)
        scr_cursor_block();
    else
        scr_cursor_normal();
}

// The "." of a numeric field: the integer part is aligned and the cursor
// goes past the point (or on to the next field from the fraction part).
void key_point(Form& f)
{
    justify_integer(cur(f), f.text_pos);
    draw_field(cur(f), f.active);
    for (;;) {
        if (step_right(f) != Step::inside || f.crossed)
            return;
    }
}

void type_char(Form& f, KeyCode key, bool fresh)
{
    FormField* fld = f.current;
    if (fld->mode == FORM_MODE_REPLACE && fresh) {
        start_of_field(f);
        std::memset(fld->work, ' ', fld->length);
        draw_field(*fld, f.active);
    }
    char c = static_cast<char>(key & 0xFF);
    // Control characters never reach a field, and of the upper half only the
    // accented letters, which the terminal's own characters become.
    if (!txt_typeable(c))
        return;
    const int p = f.text_pos;
    const Elem e = elem_at(*fld, p);
    const char klass = class_char(*fld, e);
    if (klass == 'M' || (fld->flags & FORM_MIXED))
        c = txt_mixed_case(fld->work, fld->work + p, c);
    if (klass == 'U' || (fld->flags & FORM_UPPER))
        c = txt_letter_upper(c);
    if (klass == 'L' || (fld->flags & FORM_LOWER))
        c = txt_letter_lower(c);
    if (c != ' ' && !elem_accepts(*fld, e, c))
        return;
    const bool on_last = p == fld->length - 1;
    const bool move_on = !(on_last && ((fld->flags & FORM_STAY) || fld == f.last));
    if (f.insert) {
        txt_insert_spaces(fld->work + p, 1);
        draw_field(*fld, f.active, p);
    }
    fld->work[p] = c;
    win_put_cell(f.row, f.col, f.active, shown_char(*fld, p));
    bool crossed = false;
    if (move_on) {
        const Step s = step_right(f);
        if (s == Step::changed)
            enter_mode2(f);
        crossed = s == Step::inside && f.crossed;
    } else if (numeric(*fld)) {
        start_of_field(f);
    }
    if (crossed && numeric(*fld)) {
        justify_integer(*fld, f.text_pos);
        draw_field(*fld, f.active);
    }
}

// Tab, Shift-Tab and Enter on a field that is not the last.
void key_next_prev(Form& f, Dir d)
{
    if (!change_field(f, d))
        return;
    start_of_field(f);
    enter_mode2(f);
}

enum class Outcome { go_on, accepted, abandoned };

Outcome handle_key(Form& f, KeyCode key)
{
    // A mode-2 field is replaced by the first key typed after entering it;
    // any key handled in between keeps its text.
    const bool fresh = f.fresh != 0;
    f.fresh = 0;
    switch (key) {
    case KEY_ESC:
        if (!lib_esc_enabled)
            return Outcome::go_on;
        abandon_form(f);
        return Outcome::abandoned;
    case KEY_ENTER:
        if (numeric(cur(f))) {
            normalise(cur(f), f.text_pos != 0 ? f.text_pos : cur(f).length);
            draw_field(cur(f), f.active);
        }
        if (f.current == f.last)
            return accept_form(f, key) ? Outcome::accepted : Outcome::go_on;
        key_next_prev(f, Dir::next);
        return Outcome::go_on;
    case KEY_CTRL_ENTER:
        return accept_form(f, key) ? Outcome::accepted : Outcome::go_on;
    case KEY_TAB:
        key_next_prev(f, Dir::next);
        break;
    case KEY_SHIFT_TAB:
        key_next_prev(f, Dir::prev);
        break;
    case KEY_UP:
        change_vertical(f, false);
        break;
    case KEY_DOWN:
        change_vertical(f, true);
        break;
    case KEY_CTRL_HOME:
        if (change_field(f, Dir::first))
            start_of_field(f);
        break;
    case KEY_CTRL_END:
        if (change_field(f, Dir::last))
            last_position(f);
        break;
    case KEY_HOME:
        start_of_field(f);
        break;
    case KEY_END:
        end_of_text(f);
        break;
    case KEY_LEFT:
        step_left(f);
        break;
    case KEY_RIGHT:
        step_right(f);
        break;
    case KEY_CTRL_LEFT:
        key_word_left(f);
        break;
    case KEY_CTRL_RIGHT:
        key_word_right(f);
        break;
    case KEY_INS:
        key_toggle_insert(f);
        break;
    case KEY_DEL:
        delete_at_cursor(f, 1);
        break;
    case KEY_BACKSPACE:
        key_backspace(f);
        break;
    case KEY_CTRL_BACKSPACE:
        key_delete_word_left(f);
        break;
    case KEY_CTRL_T:
        key_delete_word_right(f);
        break;
    case KEY_CTRL_U:
        blank_to_end(f);
        break;
    case KEY_CTRL_Y:
        key_clear_form(f);
        break;
    case KEY_CTRL_R:
        key_restore(f);
        break;
    case KEY_PERIOD:
    case KEY_PAD_PERIOD:
        if (numeric(cur(f))) {
            key_point(f);
            break;
        }
        type_char(f, key, fresh);
        break;
    default:
        type_char(f, key, fresh);
        break;
    }
    return Outcome::go_on;
}

// The form of the active window that fields may still be added to.
Form* form_being_built()
{
    auto* f = static_cast<Form*>(win_active->form);
    return f && !f->reading ? f : nullptr;
}

} // namespace

int form_parse_mask(const char* mask, FormMaskInfo* info)
{
    FormMaskInfo counts{};
    const int s = parse_mask(mask, counts, nullptr);
    if (info)
        *info = counts;
    return lib_set_status(s);
}

int form_begin(Attr normal, Attr active)
{
    if (win_count == 0 || win_active == nullptr)
        return lib_set_status(WIN_NO_WINDOW);
    auto* f = static_cast<Form*>(lib_alloc(sizeof(Form)));
    if (f == nullptr)
        return lib_set_status(WIN_NO_MEMORY);
    *f = Form{};
    f->active = scr_map_attr(active);
    f->normal = video.map_mono ? scr_reverse_attr(f->active) : normal;
    f->window = win_active;
    f->older = static_cast<Form*>(win_active->form);
    if (f->older)
        f->older->newer = f;
    win_active->form = f;
    return lib_set_status(LIB_OK);
}

int form_field(int row, int col, char* buffer, const char* mask, std::uint16_t flags, std::uint8_t mode,
    FormCheck check, std::uint16_t help)
{
    if (win_count == 0 || win_active == nullptr)
        return lib_set_status(WIN_NO_WINDOW);
    Form* f = form_being_built();
    if (f == nullptr)
        return lib_set_status(FORM_NO_FORM);
    if (win_goto(row, col) != 0)
        return lib_status;
    FormMaskInfo info{};
    if (buffer == nullptr || mode > FORM_MODE_REPLACE || parse_mask(mask, info, nullptr) != 0)
        return lib_set_status(FORM_BAD_MASK);

    // Everything is allocated before the caller's buffer is touched, so a
    // field refused for memory leaves the buffer as it was.
    auto* fld = static_cast<FormField*>(lib_alloc(sizeof(FormField)));
    auto* work = static_cast<char*>(lib_alloc(info.length + 1u));
    auto* pos = static_cast<FormPos*>(lib_alloc(sizeof(FormPos) * info.length));
    if (fld == nullptr || work == nullptr || pos == nullptr) {
        lib_free(fld);
        lib_free(work);
        lib_free(pos);
        return lib_set_status(WIN_NO_MEMORY);
    }
    parse_mask(mask, info, pos);

    *fld = FormField{};
    fld->user = buffer;
    fld->work = work;
    fld->mask = mask;
    fld->pos = pos;
    fld->check = check;
    fld->help = help;
    fld->length = info.length;
    fld->width = info.width;
    fld->mask_len = info.mask_len;
    fld->decimal = info.decimal;
    fld->flags = flags;
    fld->row = static_cast<std::uint8_t>(row);
    fld->col = static_cast<std::uint8_t>(col);
    fld->mode = mode;

    if (mode == FORM_MODE_CLEAR) {
        std::memset(buffer, ' ', info.length);
        buffer[info.length] = '\0';
    } else {
        txt_pad(buffer, info.length);
    }
    restore_work(*fld);

    fld->prev = f->last;
    if (f->last)
        f->last->next = fld;
    else
        f->first = fld;
    f->last = fld;
    f->current = fld;
    draw_field(*fld, f->normal);
    return lib_set_status(LIB_OK);
}

int form_set_key_source(FormKeySource source, KeyCode* end_key)
{
    if (win_count == 0 || win_active == nullptr)
        return lib_set_status(WIN_NO_WINDOW);
    auto* f = static_cast<Form*>(win_active->form);
    if (f == nullptr)
        return lib_set_status(FORM_NO_FORM);
    f->key_source = source;
    f->end_key = end_key;
    return lib_set_status(LIB_OK);
}

int form_set_notice(int row, Attr a)
{
    if (win_count == 0 || win_active == nullptr)
        return lib_set_status(WIN_NO_WINDOW);
    auto* f = static_cast<Form*>(win_active->form);
    if (f == nullptr)
        return lib_set_status(FORM_NO_FORM);
    if (row < 0 || row >= video.rows)
        return lib_set_status(WIN_BAD_POS);
    f->notice_row = static_cast<std::int16_t>(row);
    f->notice_attr = a;
    return lib_set_status(LIB_OK);
}

int form_refuse_with(const char* words)
{
    if (win_count == 0 || win_active == nullptr)
        return lib_set_status(WIN_NO_WINDOW);
    auto* f = static_cast<Form*>(win_active->form);
    if (f == nullptr)
        return lib_set_status(FORM_NO_FORM);
    f->refusal = words;
    return lib_set_status(LIB_OK);
}

int form_read()
{
    if (win_count == 0 || win_active == nullptr)
        return lib_set_status(WIN_NO_WINDOW);
    Form* f = form_being_built();
    if (f == nullptr)
        return lib_set_status(FORM_NO_FORM);
    if (f->first == nullptr)
        return lib_set_status(FORM_NO_FIELDS);
    f->reading = 1;
    f->insert = 0;
    f->fresh = 0;
    enter_field(*f, f->first);
    start_of_field(*f);
    enter_mode2(*f);
    scr_cursor_normal();
    for (;;) {
        win_goto(f->row, f->col);
        int accept = 0;
        const KeyCode key = f->key_source ? f->key_source(&accept) : kb_read_key();
        if (accept != 0) {
            if (accept_form(*f, key))
                return 0;
            continue;
        }
        // 0 is no key at all: it neither edits nor counts as a key handled.
        if (key == 0)
            continue;
        switch (handle_key(*f, key)) {
        case Outcome::accepted:
            return lib_set_status(LIB_OK);
        case Outcome::abandoned:
            return lib_set_status(LIB_ESC);
        case Outcome::go_on:
            break;
        }
    }
}

void form_discard_window(Window* w)
{
    while (w->form)
        end_form(*static_cast<Form*>(w->form));
}
