/*
 * Builds the command menus from constant tables and runs them once per call, handing back what the
 * menu engine returns. A table row can name the routine that carries out a command or a function
 * that defines a further menu, so the tree grows from main_bar to other_bar, and from there to
 * settings_pulldown and group_bar. Every menu is defined in the same order: begin, items, end.
 * Colours are read from the configuration during definition, so a later call picks up changed
 * ones.
 */
#include "app/mainmenu.h"

#include "app/dialog.h"
#include "app/editor.h"
#include "app/group/criteria.h"
#include "app/group/delete.h"
#include "app/group/pack.h"
#include "app/group/report.h"
#include "app/group/update.h"
#include "app/mainscreen.h"
#include "app/navigate.h"
#include "app/settings/colours.h"
#include "app/settings/config.h"
#include "app/settings/dos.h"
#include "app/settings/menu.h"
#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/input/menutable.h"
#include "lib/screen/libcore.h"

#include <array>
#include <span>

namespace {

// The bars put their items on the first row of their window and the
// descriptions on the second; the main bar lies in the main screen's window,
// whose rows are the screen's.
constexpr int MAIN_ROW = MS_MENU_ROW;
constexpr int MAIN_DESC_ROW = MS_DESC_ROW;
constexpr int SUB_ROW = 0;
constexpr int SUB_DESC_ROW = 1;

// The definers return nothing, so a failed step is not passed up the calls;
// app_menu_definition_failed is how the caller learns of it afterwards.
void check(int status) { menu_table_check(status); }

// Declared ahead because the tables name these functions while their bodies read the tables.
void define_settings();
void define_group();
void define_other();

// Each column is the previous one plus the length of its text plus two blanks: Delete at 7 is six
// long, so Edit stands at 15. A longer text moves every item after it. The number after the tag is
// separate from it: TAG_ADD is 99 but its row carries 50.
const std::array<MenuEntry, 11> main_bar{{
    {MAIN_ROW, 2, "Add", 'A', TAG_ADD, 50, user_add, " Add a new user record", nullptr},
    {MAIN_ROW, 7, "Delete", 'D', TAG_DELETE, 1, rec_delete, " Mark this record for deletion", nullptr},
    {MAIN_ROW, 15, "Edit", 'E', TAG_EDIT, 2, rec_edit, " Edit this record", nullptr},
    {MAIN_ROW, 21, "First", 'F', TAG_FIRST, 3, nav_first, " Go to the first record", nullptr},
    {MAIN_ROW, 28, "Goto", 'G', TAG_GOTO, 4, nav_goto, " Go to another record", nullptr},
    {MAIN_ROW, 34, "Last", 'L', TAG_LAST, 5, nav_last, " Go to the last record", nullptr},
    {MAIN_ROW, 40, "Next", 'N', TAG_NEXT, 6, nav_next, " Go to the next record", nullptr},
    {MAIN_ROW, 46, "Other", 'O', TAG_OTHER, 7, nullptr, " Display menu of other options", define_other},
    {MAIN_ROW, 53, "Previous", 'P', TAG_PREVIOUS, 8, nav_previous, " Go to the previous record", nullptr},
    {MAIN_ROW, 63, "Quit", 'Q', TAG_QUIT, 9, app_quit_dialog, " Quit ZOLT and return to DOS", nullptr},
    {MAIN_ROW, 69, "Search", 'S', TAG_SEARCH, 10, nav_search, " Search for a record", nullptr},
}};

const std::array<MenuEntry, 6> other_bar{{
    {SUB_ROW, 2, "Config", 'C', TAG_CONFIG, 11, nullptr, " Configure ZOLT", define_settings},
    {SUB_ROW, 12, "Execute", 'E', TAG_EXECUTE, 12, sys_execute, " Execute a DOS command", nullptr},
    {SUB_ROW, 23, "Filter", 'F', TAG_FILTER, 13, crit_define_filter, " Define record filter", nullptr},
    {SUB_ROW, 33, "Group", 'G', TAG_GROUP, 14, nullptr, " Group record transactions", define_group},
    {SUB_ROW, 42, "Quit", 'Q', TAG_OTHER_QUIT, 15, nullptr, " Quit this menu", nullptr},
    {SUB_ROW, 50, "Shell", 'S', TAG_SHELL, 16, sys_shell, " Shell to DOS", nullptr},
}};

// The capital in a text is its selection key, and keys differ within a menu: Print has P, so pAck
// takes A.
const std::array<MenuEntry, 5> group_bar{{
    {SUB_ROW, 2, "Delete", 'D', TAG_GROUP_DELETE, 17, grp_delete, " Mark a group of records for deletion",
        nullptr},
    {SUB_ROW, 12, "pAck", 'A', TAG_PACK, 18, grp_pack, " Permanently remove all deleted records", nullptr},
    {SUB_ROW, 21, "Print", 'P', TAG_PRINT, 19, rpt_print, " Print a group of records to a device or file",
        nullptr},
    {SUB_ROW, 31, "Quit", 'Q', TAG_GROUP_QUIT, 20, nullptr, " Quit this menu", nullptr},
    {SUB_ROW, 40, "Update", 'U', TAG_UPDATE, 21, grp_update, " Update a group of records", nullptr},
}};

// The first five rows point at the writable switch texts, not at copies, so a value written there
// needs no change here. Their order must match both the array's and the tags'.
const std::array<MenuEntry, 9> settings_pulldown{{
    {0, 0, app_switch_texts[0], 'V', TAG_VIDEO, 29, cfg_toggle_video, nullptr, nullptr},
    {1, 0, app_switch_texts[1], 'N', TAG_SNOW, 30, cfg_toggle_snow, nullptr, nullptr},
    {2, 0, app_switch_texts[2], 'M', TAG_MOUSE, 31, cfg_toggle_mouse, nullptr, nullptr},
    {3, 0, app_switch_texts[3], 'E', TAG_BEEPS, 32, cfg_toggle_beeps, nullptr, nullptr},
    {4, 0, app_switch_texts[4], 'B', TAG_BACKUPS, 33, cfg_toggle_backups, nullptr, nullptr},
    {5, 0, "Configure colors", 'C', TAG_COLOURS, 34, cfg_colour_setup, nullptr, nullptr},
    {6, 0, "Write config to disk", 'W', TAG_WRITE_CONFIG, 35, cfg_write, nullptr, nullptr},
    {7, 0, "Save changes and quit", 'S', TAG_SAVE_AND_QUIT, 36, cfg_save_and_quit, nullptr, nullptr},
    {8, 0, "Abandon changes", 'A', TAG_ABANDON, 37, nullptr, nullptr, nullptr},
}};

// The descriptions of every menu of the tree are in Menu Info.
void define_items(std::span<const MenuEntry> entries, int desc_row)
{
    menu_table_items(entries, desc_row, cfg_attr(CLR_MENU_INFO));
}

void end_menu(int initial_tag, int type, int bar_width, int text_pos)
{
    check(menu_end(initial_tag, type, bar_width, text_pos, cfg_attr(CLR_MENU_TEXT), cfg_attr(CLR_MENU_HILITE),
        0, cfg_attr(CLR_MENU_BAR)));
}

// Covers screen rows 23 and 24, so window row 0 falls on the main bar and row 1 on its
// description.
void begin_bar()
{
    check(menu_begin(23, 0, 24, 79, BOX_NONE, cfg_attr(CLR_MENU_TEXT), cfg_attr(CLR_MENU_TEXT), nullptr));
}

void define_settings()
{
    // Inside the border lie rows 7 to 15, one for each of the nine items, and columns 26 to 53,
    // the 28 that end_menu gets as bar width. A new item needs a taller window.
    check(menu_begin(
        6, 25, 16, 54, BOX_SINGLE, cfg_attr(CLR_MENU_TEXT), cfg_attr(CLR_MENU_TEXT), cfg_menu_open));
    define_items(settings_pulldown, 0);
    // The whole inner width, two blanks before the text, and it starts on
    // the item chosen last time.
    end_menu(TAG_VIDEO, MENU_VERTICAL | MENU_RESUME, 28, 2);
}

void define_group()
{
    begin_bar();
    define_items(group_bar, SUB_DESC_ROW);
    end_menu(TAG_GROUP_DELETE, MENU_HORIZONTAL, 0, 0);
}

void define_other()
{
    begin_bar();
    define_items(other_bar, SUB_DESC_ROW);
    end_menu(TAG_CONFIG, MENU_HORIZONTAL, 0, 0);
}

} // namespace

bool app_menu_definition_failed() { return menu_table_failed(); }

int app_main_menu()
{
    menu_table_start();
    // Opens no window of its own, so the main screen must already be drawn.
    check(menu_begin_here());
    define_items(main_bar, MAIN_DESC_ROW);
    end_menu(TAG_ADD, MENU_HORIZONTAL, 0, 0);
    // Reached even when a check failed, as nothing above returns early.
    return menu_run();
}
