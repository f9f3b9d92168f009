// The menu engine: trees of menus (horizontal bars, vertical lists and
// pull-downs, each in a window of its own or in the window already active)
// whose items carry a hot-key letter, a one-line description, a help
// category, a routine and optionally a sub-menu. A tree is declared by calls
// in a fixed order and then run with the keyboard and the mouse; running
// returns the tag of the item that ended the menu, and the tree is given
// back when its top-level menu ends.
//
// Declaring a tree:
//   menu_begin (or menu_begin_here)       a menu
//     menu_item                           each of its items
//     menu_item_text                      right after an item: its description
//     menu_begin ... menu_end             right after an item: its sub-menu
//   menu_end                              closes the menu
//   menu_run
//
// Every operation stores its status in lib_status (codes below); a refused
// call changes nothing.
#pragma once

#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h" // the status codes MENU_OK to MENU_BAD_INITIAL
#include "lib/screen/video.h"

#include <cstdint>

using MenuRoutine = void (*)();

// Menu types (bits).
constexpr std::uint8_t MENU_HORIZONTAL = 0x01; // Left and Right move
constexpr std::uint8_t MENU_VERTICAL = 0x02; // Up and Down move
constexpr std::uint8_t MENU_PULLDOWN = 0x08; // Up and Down move; Left and Right leave toward the neighbour
constexpr std::uint8_t MENU_HOTKEY_MOVES = 0x10; // a hot-key letter only moves the selection
constexpr std::uint8_t MENU_RESUME = 0x20; // start at the item selected last time

// Item flags (bits).
constexpr std::uint8_t ITEM_PULLDOWN = 0x01; // opens a pull-down: Down selects it
constexpr std::uint8_t ITEM_UNAVAILABLE = 0x02; // cannot be selected
constexpr std::uint8_t ITEM_ENDS_MENU = 0x04; // the menu ends after the routine
constexpr std::uint8_t ITEM_ENDS_TREE = 0x08; // every menu of the tree ends after the routine
constexpr std::uint8_t ITEM_CLOSES_FIRST = 0x10; // the window closes before the routine, the menu ends after

// Special results of menu_run; -1 is Esc or an error (lib_status tells).
constexpr int MENU_LEFT_OUT = 32766; // left out of a pull-down
constexpr int MENU_RIGHT_OUT = 32767; // right out of a pull-down
constexpr int MENU_END_ALL = 32765; // every menu of the tree ends

struct Menu;

struct MenuItem {
    MenuItem* prev; // neighbours in definition order
    MenuItem* next;
    Menu* sub; // the menu this item opens, or nullptr
    const char* text; // the caller's text, not copied: the caller may change its characters
    const char* desc; // the caller's description, or nullptr
    MenuRoutine select;
    KeyCode accelerator; // runs the routine from anywhere; 0 for none
    std::int16_t tag;
    std::uint16_t help;
    std::int16_t row; // inside the menu's window
    std::uint8_t col;
    std::uint8_t hot_key;
    std::uint8_t flags;
    std::uint8_t desc_row, desc_col, desc_attr;
    std::uint8_t redraw; // set by the program after it changed the text
};

struct Menu {
    Menu* prev; // neighbours in the list of top-level menus
    Menu* next;
    Menu* parent; // the menu whose item opens this one; nullptr at the top
    MenuItem* items; // the newest item
    MenuItem* current; // the item selected now
    MenuRoutine open; // run right after the window is opened
    std::int16_t requested_tag; // to select first, or asked for by a routine; -1 none
    std::uint8_t in_active_window;
    std::uint8_t row1, col1, row2, col2;
    std::uint8_t style;
    std::uint8_t border_attr, window_attr;
    std::uint8_t type;
    std::uint8_t bar_width; // cells per item; 0: the length of its text
    std::uint8_t text_pos; // blanks before the text inside the bar
    std::uint8_t text_attr, hot_attr, unavailable_attr, bar_attr;
    // While the menu runs: its own window and the window active before it.
    std::uint16_t window;
    std::uint16_t outer_window;
};

// Definition
int menu_begin(
    int row1, int col1, int row2, int col2, int style, Attr border_attr, Attr window_attr, MenuRoutine open);
int menu_begin_here(); // status 4 when no window is open
int menu_item(int row, int col, const char* text, char hot_key, int tag, int flags, MenuRoutine select,
    KeyCode accelerator, std::uint16_t help);
int menu_item_text(int row, int col, Attr a, const char* text);
int menu_end(int initial_tag, int type, int bar_width, int text_pos, Attr text_attr, Attr hot_attr,
    Attr unavailable_attr, Attr bar_attr);

// Runs the current top-level menu: the tag of the item that ended it, or one
// of the special results. A definition that ran out of memory is given back
// here, with result -1 and status 2, so that the program can define the tree
// again.
int menu_run();

// The item with this tag anywhere in the newest tree (status 3 when none has
// it, 16 when no menu exists).
MenuItem* menu_find(int tag);
// Asks the running menu to select this tag when the current routine returns.
int menu_goto_tag(int tag);

// The engine's current menu: the one being defined or the one running.
Menu* menu_current();

// Gives back every tree and forgets any definition in progress; windows are
// left as they are. For a program that starts over, and for tests.
void menu_discard_all();
