#include "app/dialog.h"

#include "app/exits.h"
#include "app/mainscreen.h"
#include "app/settings/config.h"
#include "core/record.h"
#include "lib/input/form.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <algorithm>
#include <array>
#include <cstring>

std::uint16_t quit_active = 0;

namespace {

constexpr std::uint16_t HELP_QUIT_DIALOG = 25;

bool pointer_in_use() { return (kb_mouse_mode & MOUSE_POINTER) != 0; }

constexpr int NOTE_COLS = 80;

// The description line under an unasked note, and the note's own cells, so
// that the operator's next key can tell whether the line still shows the
// note (a menu, a form's notice or a window closing may have drawn over it
// meanwhile: that is then left alone).
struct UnaskedNote {
    bool standing = false;
    SavedArea* under = nullptr;
    std::array<Cell, NOTE_COLS> shown{};
};
UnaskedNote unasked;

void unasked_note_ends()
{
    kb_key_hook = nullptr;
    if (!unasked.standing)
        return;
    unasked.standing = false;
    SavedArea* const under = unasked.under;
    unasked.under = nullptr;
    if (under == nullptr)
        return;
    for (int col = 0; col < NOTE_COLS; ++col) {
        if (scr_read_cell(MS_DESC_ROW, col) != unasked.shown[static_cast<std::size_t>(col)]) {
            lib_free(under);
            return;
        }
    }
    scr_restore_area(under);
}

} // namespace

void app_add_shadow() { win_shadow(cfg_attr(CLR_SHADOW)); }

int app_check_number(const char* text, std::uint32_t max, const char* notice)
{
    // A null text passes as valid, without a beep.
    if (text == nullptr || rec_number_fits(text, max))
        return 0;
    kb_error_beep();
    form_refuse_with(notice);
    return 1;
}

void app_show_note(std::initializer_list<const char*> lines)
{
    int width = 0;
    for (const char* line : lines)
        width = std::max(width, static_cast<int>(std::strlen(line)));
    // Two blanks on either side inside the border, centred on the screen.
    const int left = std::max(0, (80 - (width + 6)) / 2);
    // The frame is width + 6 columns: a 54-character line gives left 10 and right 69.
    const int right = std::min(79, left + width + 5);
    const int top = 9;
    const int bottom = top + static_cast<int>(lines.size()) + 3;
    kb_error_beep();
    if (win_open(top, left, bottom, right, BOX_SINGLE, cfg_attr(CLR_TEXT3), cfg_attr(CLR_TEXT3)) == 0)
        app_memory_error();
    app_add_shadow();
    int row = 1;
    for (const char* line : lines)
        win_puts_at(row++, 2, cfg_attr(CLR_TEXT3), line);
    kb_wait_key();
    win_close();
}

void app_show_unasked_note(const char* text)
{
    // A second note while one stands replaces it; the line under both is
    // the one the first found.
    // Without memory to keep the line under it, the note is still said; it
    // then stays until something draws the line again.
    if (!unasked.standing)
        unasked.under = scr_save_area(MS_DESC_ROW, 0, MS_DESC_ROW, NOTE_COLS - 1);
    kb_error_beep();
    const Attr a = cfg_attr(CLR_MENU_INFO);
    scr_fill(MS_DESC_ROW, 0, MS_DESC_ROW, NOTE_COLS - 1, ' ', a);
    scr_put_string(MS_DESC_ROW, 1, a, text);
    for (int col = 0; col < NOTE_COLS; ++col)
        unasked.shown[static_cast<std::size_t>(col)] = scr_read_cell(MS_DESC_ROW, col);
    unasked.standing = true;
    kb_key_hook = unasked_note_ends;
}

void app_quit_dialog()
{
    if (quit_active)
        return;
    quit_active = 1;

    if (pointer_in_use())
        kb_mouse_hide();
    if (win_open(9, 26, 13, 55, BOX_SINGLE, cfg_attr(CLR_TEXT3), cfg_attr(CLR_TEXT3)) == 0)
        app_memory_error();
    app_add_shadow();
    win_printf("\n Quit ZOLT, are you sure? \eA%cY\b", cfg_attr(CLR_INPUT_FIELD));
    // Drops keys typed ahead, so that a stray Y or Enter cannot end the program unseen.
    kb_flush();
    scr_show_cursor();
    // Remembered so that help_pop only undoes a push that succeeded.
    const bool pushed = help_push_category(HELP_QUIT_DIALOG) == 0;

    // app_exit does not return; what follows runs only for N or Esc.
    if (win_ask_char("YN", 'Y') == 'Y')
        app_exit();

    if (pushed)
        help_pop();
    win_close();
    scr_hide_cursor();
    if (pointer_in_use())
        kb_mouse_show();
    quit_active = 0;
}

void app_dialog_reset()
{
    quit_active = 0;
    lib_free(unasked.under);
    unasked = UnaskedNote{};
}
