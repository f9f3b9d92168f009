// The pure half of the terminal host's input: the bytes a terminal sends for
// keys and mouse reports turned into BIOS KeyCodes and mouse reports. Nothing
// here reads a file, a clock or the terminal: bytes, times and the
// terminal's key strings (keyload.h) are handed in, so every sequence can be
// checked without a terminal.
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

// How long a bracketed paste may pause before it counts as ended. The
// program never asks for bracketed paste, so a paste-start reaches it only
// from a terminal left in that mode by another program, or from bytes that
// merely look like one; a paste-start with no paste-end after it must not
// turn every later Esc, Enter and Ctrl-C into dropped text. A terminal sends
// a paste in a burst, so a pause this long is the operator typing again.
constexpr long KD_PASTE_GAP_MS = 200;

// Modifier bits as xterm numbers them (its parameter is 1 + these bits).
constexpr int KD_MOD_SHIFT = 1;
constexpr int KD_MOD_ALT = 2;
constexpr int KD_MOD_CTRL = 4;
constexpr int KD_MOD_META = 8; // read as Alt

// The keys that come as sequences, and the few whose code depends on the
// modifiers held with them: what a key string of the terminal names.
enum KdKey : std::uint8_t {
    KD_NONE,
    KD_UP,
    KD_DOWN,
    KD_LEFT,
    KD_RIGHT,
    KD_HOME,
    KD_END,
    KD_PGUP,
    KD_PGDN,
    KD_INS,
    KD_DEL,
    KD_F1,
    KD_F2,
    KD_F3,
    KD_F4,
    KD_F5,
    KD_F6,
    KD_F7,
    KD_F8,
    KD_F9,
    KD_F10,
    KD_F11,
    KD_F12,
    KD_TAB,
    KD_ENTER,
    KD_KP_ENTER,
    KD_BACKSPACE,
    KD_ESC,
    KD_KP_PERIOD,
    KD_KP_0,
    KD_KP_1,
    KD_KP_2,
    KD_KP_3,
    KD_KP_4,
    KD_KP_5,
    KD_KP_6,
    KD_KP_7,
    KD_KP_8,
    KD_KP_9,
    KD_KP_STAR,
    KD_KP_MINUS,
    KD_KP_PLUS,
    KD_KP_SLASH,
    KD_KP_COMMA,
    KD_COUNT
};
static_assert(
    KD_F12 == KD_F1 + 11 && KD_KP_9 == KD_KP_0 + 9, "F keys and keypad digits are counted in order");

// ---------------------------------------------------------------------------
// Decoded input

enum class KdEventKind : std::uint8_t {
    key, // a keystroke: key holds its KeyCode
    mouse, // a mouse report: mouse holds it
    brk, // Ctrl-C: the host raises a Ctrl-Break request, it is no key
    suspend, // Ctrl-Z: the host stops as a shell's job, it is no key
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
    KdKey key;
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

    bool paste; // inside a bracketed paste (until its end, or a pause of KD_PASTE_GAP_MS)

    std::array<KdEvent, KD_OUT_MAX> out;
    int out_head;
    int out_len;
};

// Without terminfo: the xterm forms only, DEL as Backspace, UTF-8 input, and
// the mouse assumed absent.
void kd_init(KeyDecoder& d);

// Adds one key string of the terminal: bytes (an ESC and more; anything
// else, or a full table, is left out) stand for key with mods.
void kd_add_seq(KeyDecoder& d, const char* bytes, KdKey key, int mods);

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
