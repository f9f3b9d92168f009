// State shared by every module of the text-window library: the status word
// and the heap.
#pragma once

#include <cstddef>
#include <cstdint>

// The status of the last library operation: 0 done, 1 Esc pressed, 2 no
// memory; the modules add codes of their own, all listed below.
extern std::int16_t lib_status;

// Every status code of the library, in order of number. The modules number
// their codes on their own, so one number may mean different things in
// different modules; such codes keep their number and stand side by side.
//
// 0, 1 and 2 mean the same in every module.
constexpr std::int16_t LIB_OK = 0;
constexpr std::int16_t WIN_OK = LIB_OK;
constexpr std::int16_t MENU_OK = LIB_OK;
constexpr std::int16_t LIB_ESC = 1; // the user pressed Esc
constexpr std::int16_t WIN_ESC = LIB_ESC;
constexpr std::int16_t MENU_ESC = LIB_ESC; // a menu left with Esc (result -1)
constexpr std::int16_t LIB_NO_MEMORY = 2; // no memory left
constexpr std::int16_t WIN_NO_MEMORY = LIB_NO_MEMORY;
constexpr std::int16_t MENU_NO_MEMORY = LIB_NO_MEMORY; // no memory for a menu or an item
// 3
constexpr std::int16_t WIN_NO_HANDLE = 3; // no window with that handle
constexpr std::int16_t MENU_NO_TAG = 3; // menu_find: no item has the tag
// 4 to 6
constexpr std::int16_t WIN_NO_WINDOW = 4; // no window is open
constexpr std::int16_t WIN_BAD_POS = 5; // outside the window, or a window too small
constexpr std::int16_t FORM_BAD_MASK = 6; // the mask (or the field definition) is invalid
// 7
constexpr std::int16_t FORM_NO_FIELDS = 7; // form_read on a form without fields
constexpr std::int16_t PICK_EMPTY = 7; // the list holds no item: nothing to choose
// 8
constexpr std::int16_t WIN_TOO_LONG = 8; // a text too long for its room
constexpr std::int16_t PICK_TOO_WIDE = 8; // the longest item is wider than the text area
// 9 and 10
constexpr std::int16_t WIN_BAD_STYLE = 9; // a box style outside 0 to 5
constexpr std::int16_t WIN_NO_BORDER = 10; // the active window has no border
// 13 to 17: the menu engine
constexpr std::int16_t MENU_NONE_SELECTABLE = 13; // no item of the menu can be selected
constexpr std::int16_t MENU_OUT_OF_ORDER = 14; // definition calls out of order
constexpr std::int16_t MENU_STILL_OPEN = 15; // menu_run while a definition is open
constexpr std::int16_t MENU_NO_MENU = 16; // menu_run or menu_find with no menu
constexpr std::int16_t MENU_NOT_DEFINING = 17; // menu_item outside a definition
// 19
constexpr std::int16_t FORM_NO_FORM = 19; // the active window has no form being built
// 20 to 22: help
constexpr std::int16_t HELP_NOT_INITIALISED = 20; // the help system is not set up
constexpr std::int16_t HELP_STACK_FULL = 21; // the help category stack is full
constexpr std::int16_t HELP_STACK_EMPTY = 22; // the help category stack is empty
// 25
constexpr std::int16_t MENU_BAD_INITIAL = 25; // menu_end: the initial tag is no item of the menu

// Stores an operation's outcome in lib_status and gives it back, so that an
// operation can end with `return lib_set_status(code);`.
inline std::int16_t lib_set_status(int status)
{
    lib_status = static_cast<std::int16_t>(status);
    return lib_status;
}

// Every heap block of the library and the application comes from here, so
// that the program knows how much it holds (the free-memory figure of the
// status line) and tests can make a request fail.
void* lib_alloc(std::size_t size); // nullptr when the budget is spent
void lib_free(void* block); // accepts nullptr
std::size_t lib_heap_used(); // bytes held now
std::size_t lib_heap_budget(); // what the program may hold in all
// The budget less what is held, in bytes.
std::size_t lib_heap_free();

// Test seam: the next `count` requests after `skip` more succeed fail.
void lib_fail_allocations(int count, int skip = 0);
