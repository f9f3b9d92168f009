// Menus defined from tables: each menu of a tree is an array of entries, one
// per item, and one call defines the items in order with their descriptions
// and sub-menus, the way the menu engine wants them declared. A tree defined
// this way fails as a whole: any refused definition call is noted, and the
// caller asks at the end whether the tree is complete.
//
//   menu_table_start();
//   menu_table_check(menu_begin_here());
//   menu_table_items(main_bar, 24, info_attr);  // sub-menus define themselves
//   menu_table_check(menu_end(...));
//   if (!menu_table_failed()) menu_run();
#pragma once

#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/screen/video.h"

#include <cstdint>
#include <span>

// One item of a menu as it is defined: its place in the menu's window, its
// text, hot-key letter, tag, help category and routine, its description
// (nullptr for none) and, for an item that opens a menu, the routine that
// defines that menu; then its item flags and accelerator, which most items
// leave at 0.
struct MenuEntry {
    int row;
    int col;
    const char* text;
    char letter;
    std::int16_t tag;
    std::uint16_t help;
    MenuRoutine routine;
    const char* desc;
    void (*define_sub)();
    int flags = 0;
    KeyCode accelerator = 0;
};

// Forgets the failures of an earlier definition: called before each tree.
void menu_table_start();
// Notes a definition call that was refused (any status but 0).
void menu_table_check(int status);
// Whether a definition call was refused since menu_table_start.
bool menu_table_failed();

// Defines the entries in order: each item, right after it its description
// (on desc_row, column 0, in desc_attr) and the sub-menu it opens.
void menu_table_items(std::span<const MenuEntry> entries, int desc_row, Attr desc_attr);
