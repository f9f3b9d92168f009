// The settings block: five switches and the thirteen colours of the user
// interface. Its layout is that of ZOLT.CFG, 28 little-endian 16-bit words,
// so the file is the block's image.
#pragma once

#include "core/cfgfile.h"
#include "lib/screen/video.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The colours, by their place in the block's colour words.
enum ColourIndex : int {
    CLR_MAIN_WINDOW = 0,
    CLR_TEXT1 = 1, // Sample Text 1: labels, answers and values in dialogs
    CLR_TEXT2 = 2, // Sample Text 2: record values, prompts and headings
    CLR_STATUS_LINE = 3,
    CLR_MENU_TEXT = 4,
    CLR_MENU_HILITE = 5,
    CLR_MENU_INFO = 6,
    CLR_MENU_BAR = 7,
    CLR_INPUT_FIELD = 8,
    CLR_TEXT3 = 9, // Sample Text 3: small pop-up windows
    CLR_TEXT4 = 10, // Sample Text 4: emphasis in the pack confirmation
    CLR_SHADOW = 11,
    CLR_PICK_LIST = 12,
};
constexpr int CFG_COLOURS = 13;
constexpr int CFG_RESERVED = 10;

// Values of the video word.
constexpr std::uint16_t CFG_VIDEO_DIRECT = 0;
constexpr std::uint16_t CFG_VIDEO_BIOS = 2;

struct Settings {
    std::uint16_t video; // CFG_VIDEO_DIRECT or CFG_VIDEO_BIOS
    std::uint16_t snow; // CGA snow checking, 0 off, 1 on
    std::uint16_t mouse; // mouse usage
    std::uint16_t beeps; // error beeps
    std::uint16_t backups; // backup files before group transactions
    std::uint16_t colours[CFG_COLOURS]; // an Attr in the low byte, high byte 0
    std::uint16_t reserved[CFG_RESERVED]; // read and written with the rest
};

static_assert(sizeof(Settings) == CFG_FILE_SIZE);
static_assert(offsetof(Settings, backups) == 2 * CFG_BACKUPS_WORD);
static_assert(offsetof(Settings, colours) == 10);
static_assert(offsetof(Settings, reserved) == 36);

// The thirteen colours followed by five zero words: a colour set is copied
// over the colour words and the first five reserved words.
constexpr int CFG_SET_WORDS = 18;
using ColourSet = std::array<std::uint16_t, CFG_SET_WORDS>;

inline constexpr ColourSet cfg_default_colour_set{
    0x19,
    0x1D,
    0x1E,
    0x1B,
    0x4D,
    0x4F,
    0x4C,
    0x74,
    0x70,
    0x2F,
    0x2E,
    0x08,
    0x5B,
    0,
    0,
    0,
    0,
    0,
};
inline constexpr ColourSet cfg_default_mono_set{
    0x07,
    0x07,
    0x0F,
    0x0F,
    0x07,
    0x0F,
    0x07,
    0x70,
    0x70,
    0x70,
    0x70,
    0x07,
    0x07,
    0,
    0,
    0,
    0,
    0,
};

// The colours' names, as the colour setup lists them.
inline constexpr std::array<const char*, CFG_COLOURS> cfg_colour_names{
    "Main Window",
    "Sample Text 1",
    "Sample Text 2",
    "Status Line",
    "Menu Text",
    "Menu Hilite",
    "Menu Info",
    "Menu Bar",
    "Input Field",
    "Sample Text 3",
    "Sample Text 4",
    "Shadow",
    "Pick List",
};

// The live settings that every part of the program reads. They start with
// the start-up values (Direct video, snow checking and mouse off, error beeps
// and backups on, the default colour set) until the start-up sequence and
// ZOLT.CFG change them.
extern Settings cfg;

// Puts the live settings back to their built-in values (a new program run in
// tests).
void cfg_reset();

// Copies a colour set over the colours and the five reserved words after
// them.
void cfg_load_colour_set(Settings& s, const ColourSet& set);
void cfg_load_default_colours(Settings& s);
void cfg_load_default_mono(Settings& s);

// A colour of the live settings as an attribute.
inline Attr cfg_attr(int colour) { return static_cast<Attr>(cfg.colours[colour] & 0xFF); }

// Whether a mouse driver answered at start-up. Mouse usage takes effect only
// with a mouse, and the settings menu refuses to turn it on without one.
extern bool cfg_mouse_present;

// Reads ZOLT.CFG over the live settings and puts them into effect. A missing
// file leaves the settings as they are; a shorter one replaces only the bytes
// it has, a longer one is read only up to its first 56 bytes.
void cfg_read();
// Puts the live settings into effect in the screen and mouse libraries: the
// video output method (BIOS, snow-free direct or direct) and the mouse mode
// (keys and pointer when Mouse usage is on and a mouse is present, else off).
// Error beeps and Backup files need nothing: their users read the live words.
void cfg_apply();

// The block as the bytes of ZOLT.CFG and back, whatever the host's byte
// order.
void cfg_to_bytes(const Settings& s, std::uint8_t out[CFG_FILE_SIZE]);
void cfg_from_bytes(Settings& s, const std::uint8_t in[CFG_FILE_SIZE]);
