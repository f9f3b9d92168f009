// The mouse driver's functions, emulated over the terminal's mouse reports.
// The terminal shows its own pointer where the operator puts it, so the
// driver's pointer is the cell the terminal last reported: presses and
// releases are counted at the cells the terminal gives, and the motion
// counters hold how far the terminal's pointer moved. Nothing is drawn.
// Coordinates are the driver's: MD_UNITS per text cell.
#pragma once

#include "platform/terminal/keydecode.h"

#include <array>

constexpr int MD_UNITS = 8;

// What the driver counts of one kind of button change (presses or releases)
// since the program last asked: how many, and where the pointer was at the
// last one.
struct MdCount {
    int count;
    int x, y;
};

struct MdButton {
    MdCount press, release;
};

struct MouseDriver {
    bool present;
    int x, y; // the pointer
    int max_x, max_y; // the screen's last cell, in driver units
    int buttons; // bit 0 left, bit 1 right
    int show_count; // the pointer counts as shown at 0, as the driver's counter
    std::array<MdButton, 2> button;
    bool have_cell; // the terminal has said where its pointer is
    int cell_row, cell_col; // the cell it last reported
    int motion_x, motion_y; // movement since function 11 was last asked
    int cursor_kind, screen_mask, cursor_mask; // function 10
};

// Function 0: puts the pointer in the centre of a rows x cols screen, hidden,
// with every counter at 0. Answers 0xFFFF when a mouse is present, else 0.
int md_reset(MouseDriver& m, bool present, int rows, int cols);
void md_show(MouseDriver& m); // function 1
void md_hide(MouseDriver& m); // function 2
void md_status(const MouseDriver& m, int& buttons, int& x, int& y); // function 3
// Function 4. A program cannot move the terminal's pointer: once the terminal
// has reported where it is, the pointer stays at that cell.
void md_move(MouseDriver& m, int x, int y);
void md_presses(MouseDriver& m, int button, int& state, int& count, int& x, int& y); // function 5
void md_releases(MouseDriver& m, int button, int& state, int& count, int& x, int& y); // function 6
void md_text_cursor(MouseDriver& m, int kind, int screen_mask, int cursor_mask); // function 10
// Function 11: the movement since the last call, in driver units, and the
// counters start again.
void md_motion(MouseDriver& m, int& dx, int& dy);
bool md_pointer_visible(const MouseDriver& m);

// The terminal's pointer is somewhere unknown (the terminal was just taken
// over): its next report only marks the place, and movement counts from it.
void md_forget_cell(MouseDriver& m);

// A terminal report: the pointer goes to the cell the terminal gives (kept
// on the screen), the movement from the cell of the previous report is
// counted, and a press or release is counted at that cell. Returns whether
// the driver changed.
bool md_report(MouseDriver& m, const KdMouseReport& report);
