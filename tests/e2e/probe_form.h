// The probe's form mode: a form of three fields, each with a help category,
// over which the help key (F1) opens the help viewer on the help file named
// on the command line, for the end-to-end tests to drive through a real
// terminal.
#pragma once

// Runs the form again and again until q is pressed after one has ended;
// does not return.
[[noreturn]] void probe_form_main(const char* help_file);
