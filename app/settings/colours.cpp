/*
 * Lets the operator change the interface colours in the settings menu's edit copy while a
 * miniature main screen shows the result. cfg_colour_setup draws the preview, asks for a letter
 * and hands it to act_on, which loads a whole set or runs the picker for one colour, and repeats
 * this until act_on returns false. The list is drawn in the live colours through cfg_attr and the
 * preview through edit_attr, so only the preview follows a change. A change also sets
 * cfg_colours_changed, by which the later save knows to have the main screen built again.
 */
#include "app/settings/colours.h"

#include "app/critdialog.h"
#include "app/dialog.h"
#include "app/exits.h"
#include "app/group/criteria.h"
#include "app/mainscreen.h"
#include "app/menutags.h"
#include "app/settings/menu.h"
#include "lib/input/colorpick.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/screen/clock.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <array>

namespace {

constexpr std::uint8_t kDarkShade = 178;
constexpr std::uint8_t kLightShade = 176;
constexpr int kDividerCol = 22;
constexpr int kLastRow = 19;
// A and B are the sets, C to O the thirteen colours; act_on turns letters into indexes by this
// order.
constexpr const char* kAnswers = "ABCDEFGHIJKLMNOQ";
constexpr int kSetChoices = 2; // "Default Color" and "Default Mono" come first
constexpr int kQuitRow = 16;
constexpr int kPromptRow = 18;
constexpr int kAnswerCol = 17;
constexpr int kPickTop = 2, kPickLeft = 5;

Attr edit_attr(int colour) { return static_cast<Attr>(cfg_edit.colours[colour] & 0xFF); }

// One text of the preview: where it stands and the colour it shows.
struct PreviewText {
    int row, col, colour;
    const char* text;
};

// A word of the main window partly covered by the pop-up's shadow comes
// last: its first two letters fall into the shadow.
constexpr std::array<PreviewText, 22> kPreviewTexts{{
    {1, 28, CLR_MAIN_WINDOW, "["},
    {1, 34, CLR_MAIN_WINDOW, "]"},
    {1, 29, CLR_STATUS_LINE, "00123"},
    {3, 27, CLR_TEXT1, "Sample text 1"},
    {4, 27, CLR_TEXT2, "Sample text 2"},
    {14, 25, CLR_MENU_TEXT, "  Delete  Edit   First  Goto   Last   Next  Other  "},
    {15, 25, CLR_MENU_INFO, " Go to the first record                            "},
    {14, 27, CLR_MENU_HILITE, "D"},
    {14, 35, CLR_MENU_HILITE, "E"},
    {14, 49, CLR_MENU_HILITE, "G"},
    {14, 56, CLR_MENU_HILITE, "L"},
    {14, 63, CLR_MENU_HILITE, "N"},
    {14, 69, CLR_MENU_HILITE, "O"},
    {14, 42, CLR_MENU_BAR, "First"},
    {7, 29, CLR_PICK_LIST, "Name"},
    {9, 29, CLR_PICK_LIST, "Password"},
    {10, 29, CLR_PICK_LIST, "DataPhone"},
    {11, 29, CLR_PICK_LIST, "HomePhone"},
    {8, 28, CLR_MENU_BAR, " CityState "},
    {6, 43, CLR_TEXT3, "Sample text 3"},
    {7, 43, CLR_TEXT4, "Sample text 4"},
    {9, 51, CLR_INPUT_FIELD, "Input data   "},
}};

void draw_texts()
{
    // Table order matters: the highlight letters and the bar overwrite parts of the menu line
    // drawn before them, as the D at column 27 does in the text that starts at column 25.
    for (const PreviewText& t : kPreviewTexts)
        win_puts_at(t.row, t.col, edit_attr(t.colour), t.text);
    win_puts_at(8, 68, edit_attr(CLR_SHADOW), "Re");
    win_puts_at(8, 70, edit_attr(CLR_TEXT1), "cord");
}

void draw_choices()
{
    const Attr text1 = cfg_attr(CLR_TEXT1);
    const Attr text2 = cfg_attr(CLR_TEXT2);
    static constexpr std::array<const char*, kSetChoices> set_names{"Default Color", "Default Mono"};
    for (int i = 0; i < kSetChoices + CFG_COLOURS; ++i) {
        const char letter[] = {'(', static_cast<char>('A' + i), ')', ' ', '\0'};
        win_puts_at(i + 1, 1, text2, letter);
        win_puts_at(i + 1, 5, text1, i < kSetChoices ? set_names[i] : cfg_colour_names[i - kSetChoices]);
    }
    win_puts_at(kQuitRow, 1, text2, "(Q)");
    win_puts_at(kQuitRow, 4, text1, " Quit this menu");
    win_puts_at(kPromptRow, 1, cfg_attr(CLR_STATUS_LINE), "Select letter: [ ]");
}

// Acts on one answer; false when the setup ends.
bool act_on(char answer)
{
    switch (answer) {
    case 0:
    case 'Q':
        return false;
    case 'A':
        cfg_load_default_colours(cfg_edit);
        break;
    case 'B':
        cfg_load_default_mono(cfg_edit);
        break;
    default: {
        // C gives 0 and O gives 12; nothing here checks the range, so kAnswers must not offer a
        // letter beyond O that has no case of its own.
        const int colour = answer - 'C';
        const int attr = cfg_pick_colour(cfg_edit.colours[colour]);
        // Leaving the picker without a choice returns before the changed flag is set, and the
        // setup goes on.
        if (attr == -1)
            return true;
        cfg_edit.colours[colour] = static_cast<std::uint16_t>(attr);
        break;
    }
    }
    // Set even when the chosen colour equals the old one.
    cfg_colours_changed = true;
    return true;
}

} // namespace

// Painted from back to front: the main window, the two boxes on it, the shadow, then the texts,
// which the fills would otherwise erase.
void cfg_draw_preview()
{
    win_box(1, 25, 13, 75, BOX_DOUBLE_TOPS, edit_attr(CLR_MAIN_WINDOW));
    win_fill(2, 26, 12, 74, kLightShade, edit_attr(CLR_MAIN_WINDOW));
    win_puts_at(1, 66, edit_attr(CLR_STATUS_LINE), clk_time_text(3));

    win_box(6, 27, 12, 39, BOX_SINGLE, edit_attr(CLR_PICK_LIST));
    win_fill(7, 28, 11, 38, ' ', edit_attr(CLR_PICK_LIST));

    win_box(5, 41, 10, 67, BOX_SINGLE, edit_attr(CLR_TEXT3));
    win_fill(6, 42, 9, 66, ' ', edit_attr(CLR_TEXT3));
    // The shadow lies two columns right of and one row below the box at 5,41 to 10,67: columns 68
    // and 69 beside it, row 11 under it.
    win_fill(6, 68, 10, 69, kLightShade, edit_attr(CLR_SHADOW));
    win_fill(11, 43, 11, 69, kLightShade, edit_attr(CLR_SHADOW));

    draw_texts();
}

int cfg_pick_colour(int attr)
{
    help_set_category(CFG_HELP_PICKER);
    const int result = clr_pick(kPickTop, kPickLeft, BOX_SINGLE, attr, true, app_add_shadow);
    // The picker gives -1 for Esc as well as for a window it could not open; lib_status tells them
    // apart.
    if (result == -1 && lib_status == WIN_NO_MEMORY)
        app_memory_error();
    return result;
}

void cfg_colour_setup()
{
    // Held back until the dialog is closed, so that the idle routine cannot draw over it; each way
    // out of the loop must reach the line that restores it.
    const KbHandler idle = kb_idle_hook;
    kb_idle_hook = nullptr;
    crit_open_dialog();
    win_fill(0, kDividerCol, kLastRow, kDividerCol, kDarkShade, cfg_attr(CLR_MAIN_WINDOW));
    draw_choices();

    char answer = 0;
    do {
        cfg_draw_preview();
        win_put_cell(kPromptRow, kAnswerCol, cfg_attr(CLR_TEXT1), ' ');
        win_goto(kPromptRow, kAnswerCol);
        scr_show_cursor();
        // Set again on each pass because the picker leaves its own category behind.
        help_set_category(CFG_HELP_COLOURS);
        answer = win_ask_char(kAnswers, 'Q');
    } while (act_on(answer));

    scr_hide_cursor();
    win_close();
    kb_idle_hook = idle;
    menu_goto_tag(TAG_WRITE_CONFIG);
}
