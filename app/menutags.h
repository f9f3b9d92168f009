// The main menu's item tags and the writable texts of the settings
// pull-down's switch items: what the main menu defines its items with and
// what the routines of those items (the settings menu) find and write them
// by. Below both, so neither needs the other's header.
#pragma once

#include <cstdint>

// The tags by which routines find items again.
enum MainMenuTag : std::int16_t {
    TAG_ADD = 99,
    TAG_DELETE = 1,
    TAG_EDIT = 2,
    TAG_FIRST = 3,
    TAG_GOTO = 4,
    TAG_LAST = 5,
    TAG_NEXT = 6,
    TAG_OTHER = 7,
    TAG_PREVIOUS = 8,
    TAG_QUIT = 9,
    TAG_SEARCH = 10,
    TAG_CONFIG = 11,
    TAG_EXECUTE = 12,
    TAG_FILTER = 13,
    TAG_GROUP = 14,
    TAG_OTHER_QUIT = 15,
    TAG_SHELL = 16,
    TAG_GROUP_DELETE = 17,
    TAG_PACK = 18,
    TAG_PRINT = 19,
    TAG_GROUP_QUIT = 20,
    TAG_UPDATE = 21,
    TAG_VIDEO = 22,
    TAG_SNOW = 23,
    TAG_MOUSE = 24,
    TAG_BEEPS = 25,
    TAG_BACKUPS = 26,
    TAG_COLOURS = 27,
    TAG_WRITE_CONFIG = 28,
    TAG_SAVE_AND_QUIT = 29,
    TAG_ABANDON = 30,
};

// The texts of the five switch items of the settings pull-down (tags 22 to
// 26, in that order). They are the program's own writable texts: the
// settings menu writes the current value into their last characters, and
// what it wrote stays across menu runs.
constexpr int APP_SWITCH_ITEMS = 5;
constexpr int APP_SWITCH_TEXT_LEN = 24;
extern char app_switch_texts[APP_SWITCH_ITEMS][APP_SWITCH_TEXT_LEN + 1];

// The switch items' texts without the values the settings menu wrote into
// them, as at a program start: for tests.
void app_switch_texts_reset();
