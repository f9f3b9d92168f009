// The BBS's files as the core names them: USERS.BBS, its parallel
// LASTREAD.BBS, CONFIG.BBS (read for its last-read flag alone) and the
// backup copies a group transaction and the pack make. Each file that opens
// or names one of them takes its name from here, so that a name is written
// once. Their sizes too, and how many records the program can reach; the
// layout of the user record itself is core/record.h.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr const char* USERS_BBS = "USERS.BBS";
inline constexpr const char* LASTREAD_BBS = "LASTREAD.BBS";
inline constexpr const char* CONFIG_BBS = "CONFIG.BBS";
inline constexpr const char* USERS_BAK = "USERS.BAK";
inline constexpr const char* LASTREAD_BAK = "LASTREAD.BAK";

constexpr std::size_t LASTREAD_RECORD_SIZE = 400;
constexpr std::size_t CONFIG_BBS_SIZE = 9711;
constexpr std::size_t CONFIG_LASTREAD_FLAG = 805; // offset of the last-read flag

// The most records the program can reach in USERS.BBS: record numbers are
// 16 bits, and 65535 is the number one step back from record 0 gives, which
// must read as missing.
constexpr std::uint32_t USER_MAX_RECORDS = 65535;
