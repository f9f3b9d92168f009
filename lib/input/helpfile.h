// The layout of the help file, shared by the viewer that reads it and the
// compiler that writes it, so the two cannot disagree on a size or a limit.
//
// A first line beginning with "*I", then index records of HELP_INDEX_RECORD
// bytes (all numbers little-endian): the signed 16-bit category at
// HELP_CATEGORY_AT, the NUL-filled name field at HELP_NAME_AT, the signed
// 32-bit offset of the category's text at HELP_OFFSET_AT. The offset
// HELP_INDEX_END ends the index. A text is read line by line, at most
// HELP_LINE_MAX bytes a line with its line feed; a line beginning with "*P"
// ends a page and one beginning with "*E" the category.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t HELP_INDEX_RECORD = 36;
constexpr std::size_t HELP_CATEGORY_AT = 0;
constexpr std::size_t HELP_NAME_AT = 2;
constexpr std::size_t HELP_NAME_FIELD = 30; // the name field, its NUL included
constexpr std::size_t HELP_NAME_MAX = HELP_NAME_FIELD - 1;
constexpr std::size_t HELP_OFFSET_AT = HELP_NAME_AT + HELP_NAME_FIELD;
static_assert(HELP_OFFSET_AT + 4 == HELP_INDEX_RECORD);
constexpr std::uint32_t HELP_INDEX_END = 0xFFFFFFFFu;

// A longer line is read as several, which would split a link.
constexpr std::size_t HELP_LINE_MAX = 79;

// The viewer's link table has room for this many links on a page; further
// links are shown as plain text.
constexpr int HELP_PAGE_LINKS = 38;
