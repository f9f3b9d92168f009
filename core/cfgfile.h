// ZOLT.CFG as a file: its name, its size, where its Backup files switch
// lies and how its bytes are read. The settings block that the file is the
// image of, and the menu that writes it, are config.h's; this part needs no
// screen, so a front end without one reads the same switch the same way.
#pragma once

#include <cstddef>
#include <cstdint>

// The settings file's name, in the current directory.
inline constexpr const char* CFG_FILE_NAME = "ZOLT.CFG";
// 28 little-endian 16-bit words.
constexpr std::size_t CFG_FILE_SIZE = 56;
// The Backup files switch is the fifth word.
constexpr std::size_t CFG_BACKUPS_WORD = 4;
// Backup files at the start, before ZOLT.CFG is read: on.
constexpr std::uint16_t CFG_START_BACKUPS = 1;

// Reads ZOLT.CFG over the first bytes of the block given (CFG_FILE_SIZE
// bytes): a shorter file replaces only the bytes it has, a longer one is
// read up to its first 56 bytes. False, the bytes as they were, when there
// is no file that can be read.
bool cfg_file_read(std::uint8_t* bytes);

// Whether Backup files is on: ZOLT.CFG's word, the start-up value where the
// file has none.
bool cfg_file_backups();
