// Keyboard and mouse input. Every keystroke the program acts on passes
// through kb_read_key, which serves stuffed keys, runs the idle hook while it
// waits, turns the mouse into keys and runs the global hot keys.
#pragma once

#include "platform/keycodes.h"

#include <cstdint>

using KbHandler = void (*)();

// One on-key hook.
struct OnKeyEntry {
    KeyCode key;
    KbHandler handler;
    KeyCode pass_key; // returned after the handler ran; 0 swallows the key
    OnKeyEntry* next;
    OnKeyEntry* prev;
};

enum MouseMode : std::uint16_t {
    MOUSE_KEYS = 1, // the key reader turns the mouse into keys
    MOUSE_POINTER = 2, // menus and pick lists show the pointer and take clicks
};

// Reader state, read and written directly by the modules that own it.
extern KbHandler kb_idle_hook;
// Run by kb_read_key with each key the operator gives (a keystroke, or the
// mouse turned into a key), before the key acts; the keys the program
// stuffed itself do not run it. For what stands on the screen only until the
// operator's next key: the key is not used up, it goes on to act as always.
extern KbHandler kb_key_hook;
extern std::uint8_t kb_key_source; // 0 keyboard, 1 stuffed queue, 2 mouse
extern std::uint8_t kb_in_menu;
extern std::uint16_t kb_mouse_mode;

// Marks a key read of a menu or a pick list (kb_in_menu) for as long as it
// lives, so that the mark goes however the read ends; what was marked before
// comes back, as for a list read inside a hot key's routine.
class KbMenuRead {
public:
    KbMenuRead()
        : was_(kb_in_menu)
    {
        kb_in_menu = 1;
    }
    ~KbMenuRead() { kb_in_menu = was_; }
    KbMenuRead(const KbMenuRead&) = delete;
    KbMenuRead& operator=(const KbMenuRead&) = delete;

private:
    std::uint8_t was_;
};

// The menu engine's part of the key reader: runs the select routine of the
// item whose accelerator is key, if the newest menu tree has one, and says
// whether it did. Set by the menu engine, which answers false while no menu
// tree exists; none in a program without menus.
extern bool (*kb_accelerator_hook)(KeyCode key);
// The menu engine's current menu, saved and restored around every handler
// kb_run_handler runs. Set by the menu engine.
extern void* (*kb_get_current_menu)();
extern void (*kb_set_current_menu)(void* menu);

// The word behind kb_error_beep: the beep sounds while it is not 0. The
// application points it at its Error beeps setting; the library reads no
// application state.
extern const std::uint16_t* kb_error_beep_setting;

// Keyboard
KeyCode kb_read_key();
bool kb_key_ready();
std::uint8_t kb_wait_key();
void kb_flush();
int kb_stuff_key(KeyCode key); // 0 queued, 1 no memory
void kb_clear_stuffed();
// Without waiting or consuming anything: whether stuffed keys are queued, and
// whether a keystroke waits in the keyboard (the queue left aside).
bool kb_stuffed_waiting();
bool kb_key_waiting();
// One pass of a wait for input, for the loops that watch the mouse and the
// keyboard themselves (menus, pick lists): blocks until input arrives or the
// idle hook has a reason to run again (the next step of kb_set_idle_period;
// at once while a mouse button is held), then acts on a Ctrl-Break request.
// The caller runs the idle hook between passes.
void kb_wait_input();

// Hooks
int kb_on_key(KeyCode key, KbHandler handler, KeyCode pass_key);
OnKeyEntry* kb_swap_on_keys(OnKeyEntry* list);
void kb_free_on_keys();
void kb_run_handler(KbHandler handler);

// What the idle hook shows changes at most on the clock's whole multiples of
// this many seconds (60 for a clock of hours and minutes): a wait for input
// lasts until the next of them, so a program that waits wakes only when its
// idle hook may have something new to show. 1 to 60, a divisor of 60; 1 at
// the start.
void kb_set_idle_period(int seconds);

// The reader as at a program start: no hot keys, no stuffed keys, no idle
// routine, the mouse off and unmoved, not in a menu, no beep setting. The
// menu engine's hooks, which it installs once, stay. For tests.
void kb_reset();

// Mouse
int kb_mouse_init();
void kb_set_mouse_mode(int mode);
// Stores the mode word as it is, without kb_set_mouse_mode's refusal while the
// mode is 0: for settings that turn a mouse that is present off and on again,
// and for a dialog that puts back the word it remembered.
void kb_store_mouse_mode(std::uint16_t mode);
void kb_mouse_show();
void kb_mouse_hide();
void kb_mouse_status(int& buttons, int& row, int& col);
void kb_mouse_move(int row, int col);
void kb_mouse_released(int button, int& state, int& count, int& row, int& col);
void kb_mouse_clear();
void kb_mouse_text_cursor(int kind, int screen_mask, int cursor_mask);

// Speaker
// A tone of the divisor's pitch for ticks clock ticks. The platform has one
// sound, the terminal's bell: it rings once and the call returns at once, the
// tone going on by itself as long as the terminal makes it. A caller that
// wants the program to pause for the tone's length waits with
// kb_delay_ticks itself.
void kb_sound(std::uint16_t divisor, unsigned ticks);
void kb_delay_ticks(unsigned ticks);
// kb_sound of the error tone (about 73 Hz for two ticks) while the error-beep
// setting is on: it takes no time of the program's.
void kb_error_beep();
