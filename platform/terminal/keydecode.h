// The pure half of the terminal host's input: the bytes a terminal sends for
// keys and mouse reports turned into BIOS KeyCodes and mouse reports, and the
// mouse driver that those reports drive. Nothing here reads a file or a
// clock: bytes and times are handed in, so every sequence can be checked
// without a terminal.
//
// Sequences are known from two sources. The terminfo entry of the terminal
// comes first (its key strings, the modified forms such as kUP5, the function
// keys as the entry numbers them); what it does not name is read by the xterm
// rules: CSI and SS3 keys with a modifier parameter, CSI u and
// modifyOtherKeys reports, and ESC before a key for Alt. A sequence that
// neither knows is dropped whole, never typed as characters.
#pragma once

#include "platform/keymap.h"

#include <array>
#include <cstddef>
#include <cstdint>

// How long a lone ESC waits for the rest of a sequence before it counts as
// the Esc key. Terminals send a sequence in one write, so its bytes arrive
// far closer together than a person types.
constexpr long KD_ESC_DELAY_MS = 75;

// Modifier bits as xterm numbers them (its parameter is 1 + these bits).
constexpr int KD_MOD_SHIFT = 1;
constexpr int KD_MOD_ALT = 2;
constexpr int KD_MOD_CTRL = 4;
constexpr int KD_MOD_META = 8; // read as Alt

// ---------------------------------------------------------------------------
// Decoded input

enum class KdEventKind : std::uint8_t {
    key, // a keystroke: key holds its KeyCode
    mouse, // a mouse report: mouse holds it
    brk, // Ctrl-C: the host raises a Ctrl-Break request, it is no key
};

enum class KdMouseAction : std::uint8_t { press, release, move, wheel };

// One report of the terminal's mouse, at a terminal cell counted from 0.
struct KdMouseReport {
    KdMouseAction action;
    int button; // 0 left, 1 right, 2 middle; -1 when the report does not say
    int row;
    int col;
};

struct KdEvent {
    KdEventKind kind;
    KeyCode key;
    KdMouseReport mouse;
};

// ---------------------------------------------------------------------------
// The decoder

constexpr int KD_SEQ_MAX = 23; // longest key string taken from terminfo
constexpr int KD_TABLE_MAX = 192; // key strings one terminfo entry may give
constexpr int KD_BUF_MAX = 64; // bytes of one sequence kept for matching
constexpr int KD_OUT_MAX = 32; // decoded events waiting to be taken

// One key string of the terminal: the bytes, the key and its modifiers.
struct KdSeq {
    std::array<char, KD_SEQ_MAX + 1> bytes;
    std::uint8_t key; // a named key of the decoder's key table
    std::uint8_t mods; // KD_MOD_ bits
};

struct KeyDecoder {
    // What the terminal is.
    std::array<KdSeq, KD_TABLE_MAX> table;
    int table_len;
    unsigned char backspace; // the byte its Backspace sends (terminfo kbs)
    bool utf8; // characters beyond ASCII come as UTF-8
    bool mouse_capable; // it can report the mouse (kmous, or xterm-like)

    // The sequence being read.
    int state;
    std::array<unsigned char, KD_BUF_MAX> buf;
    int len;
    bool overflow; // the sequence outgrew buf: it is read to its end and dropped
    bool alt; // an ESC came before the sequence
    bool discard; // a flush came while the sequence was read: drop its result
    long last_ms; // when its last byte came
    std::uint32_t code_point;
    int utf8_left;

    bool paste; // inside a bracketed paste

    std::array<KdEvent, KD_OUT_MAX> out;
    int out_head;
    int out_len;
};

// Without terminfo: the xterm forms only, DEL as Backspace, UTF-8 input, and
// the mouse assumed absent.
void kd_init(KeyDecoder& d);

// Loads the key strings of terminfo entry term_name into the decoder. The
// entry is set up privately (on /dev/null) and freed again, so a terminal
// that ncurses drives is not disturbed; this is for tests and for the time
// before the terminal is started. Returns false when the entry is unknown,
// leaving the decoder as kd_init makes it (with the mouse judged by the name).
bool kd_setup(KeyDecoder& d, const char* term_name);

// The same from the entry ncurses loaded for the live terminal; term_name
// (the terminal type) only helps decide about the mouse.
void kd_setup_current(KeyDecoder& d, const char* term_name);

// Whether a terminal of this type speaks xterm's mouse protocol even if its
// entry does not say so.
bool kd_xterm_like(const char* term_name);

// One byte from the terminal at time now_ms (milliseconds, any origin that
// only moves forward).
void kd_feed(KeyDecoder& d, unsigned char byte, long now_ms);
void kd_feed(KeyDecoder& d, const char* bytes, std::size_t count, long now_ms);

// Settles a sequence left incomplete for KD_ESC_DELAY_MS: a lone ESC is the
// Esc key, ESC [ and ESC O are Alt-[ and Alt-O, anything longer is dropped.
void kd_expire(KeyDecoder& d, long now_ms);

// When kd_expire will settle the sequence now held, or -1 when none is.
long kd_deadline(const KeyDecoder& d);

// Makes the sequence being read, if any, give nothing when it completes: a
// keyboard flush discards it without letting its remaining bytes through as
// characters.
void kd_discard_partial(KeyDecoder& d);

// The next decoded event; false when there is none.
bool kd_take(KeyDecoder& d, KdEvent& event);

// ---------------------------------------------------------------------------
// The mouse driver, emulated over the terminal's reports. Coordinates are the
// driver's: MD_UNITS per text cell.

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
    int show_count; // the pointer shows at 0, as the driver's counter
    std::array<MdButton, 2> button;
    bool have_cell; // a report gave the terminal cell below
    int cell_row, cell_col;
    int cursor_kind, screen_mask, cursor_mask; // function 10
};

// Function 0: puts the pointer in the centre of a rows x cols screen, hidden,
// with every counter at 0. Answers 0xFFFF when a mouse is present, else 0.
int md_reset(MouseDriver& m, bool present, int rows, int cols);
void md_show(MouseDriver& m); // function 1
void md_hide(MouseDriver& m); // function 2
void md_status(const MouseDriver& m, int& buttons, int& x, int& y); // function 3
void md_move(MouseDriver& m, int x, int y); // function 4
void md_presses(MouseDriver& m, int button, int& state, int& count, int& x, int& y); // function 5
void md_releases(MouseDriver& m, int button, int& state, int& count, int& x, int& y); // function 6
void md_text_cursor(MouseDriver& m, int kind, int screen_mask, int cursor_mask); // function 10
bool md_pointer_visible(const MouseDriver& m);

// A terminal report: the pointer moves by as many cells as the terminal's
// pointer moved since the previous report, and a press or release is counted
// at the place the pointer then has. Returns whether the driver changed.
bool md_report(MouseDriver& m, const KdMouseReport& report);
