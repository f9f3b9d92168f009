// The probe's menu mode: a bar with pull-downs run by the menu engine, with
// on-key hooks and an accelerator, and a key reader that shows every key it
// reads, for the end-to-end tests to drive through a real terminal.
#pragma once

// Runs the menu until its Quit item ends it; does not return.
[[noreturn]] void probe_menu_main();
