// The current help category and its stack. Forms, menus, windows and the
// application set and stack categories as the operator moves about; the help
// key shows the text of the current one (the viewer lives in help.h).
//
// Every operation stores its status in lib_status and returns it: 0 done,
// 20 the help system is not initialised, 21 the stack is full, 22 it is
// empty.
#pragma once

#include "lib/screen/libcore.h" // the status codes HELP_NOT_INITIALISED to HELP_STACK_EMPTY

#include <cstdint>

constexpr int HELP_STACK_SIZE = 20;

// The initialised flag. help_init sets it once its hot key is installed;
// until then every operation below answers 20.
void help_set_initialised(bool on);
bool help_initialised();

// The current category, 0 for none.
std::uint16_t help_current_category();

// Makes a category current without a status and without storing it in a
// window: what a window that becomes active and a menu item that becomes
// selected do. It is also the target of the window library's help hook.
void help_make_current(std::uint16_t category);

// Sets the current category and stores it in the active window, if any.
int help_set_category(std::uint16_t category);
// Pushes the current category, then sets the new one as help_set_category
// does. With the stack full nothing changes.
int help_push_category(std::uint16_t category);
// Pushes a category without changing the current one (a fallback for forms
// whose fields carry none).
int help_push(std::uint16_t category);
// Pushes the current category.
int help_push_current();
// The top of the stack becomes current and is removed.
int help_pop();
// Removes the top of the stack; the current category stays.
int help_drop();
// Current category 0, stack empty.
int help_clear();

// The stack as the viewer searches it: entries from the bottom (index 0) up
// to help_stack_depth() - 1, the top.
int help_stack_depth();
std::uint16_t help_stack_entry(int index);
