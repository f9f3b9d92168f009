// Scans over the user file that answer the operator. A scan that reads
// record after record (Search, a filtered move, the group commands) asks
// between records whether the operator wants it stopped: a Ctrl-Break
// request ends the program in order, as it does anywhere else, and Esc asks
// the scan to stop where it is.
#pragma once

#include <cstdint>

// Looks now: runs plat_check_break (which acts on a Ctrl-Break request and
// lets the host read what was typed), then takes the keys waiting. True when
// one of them is Esc; any other key typed during a scan is dropped.
bool scan_stop_requested();

// The same question asked record by record, but put to the host only every
// SCAN_LOOK_EVERY records: looking costs a system call on the terminal,
// which at every record would make a scan several times slower than the
// disk, while a few hundred records take well under a millisecond.
class ScanWatch {
public:
    static constexpr unsigned SCAN_LOOK_EVERY = 256;

    // Called once for every record the scan passes.
    bool stop_requested() { return ++passed_ % SCAN_LOOK_EVERY == 0 && scan_stop_requested(); }

private:
    unsigned passed_ = 0;
};

struct UserRecord;

// The records a scan passes, read as user_read would read them one by one,
// but tested where the read-ahead holds them (user_peek): a scan that copied
// every record into the UserRecord buffer, and its image for the current
// user, spent a good part of its time on the copies. The buffer, the flags
// and the file position are brought to the record last passed (settle) only
// where they could be seen to differ: before a read of the next block, which
// would lose that record, and where the scan ends. There they stand as they
// would after a user_read of every record on the way.
class ScanReader {
public:
    // Record n; nullptr when there is none, after the user_read that finds
    // so (at_eof set, the buffer holding the record last passed).
    const UserRecord* at(std::uint16_t n);
    // The UserRecord buffer, the flags and the file position as a user_read
    // of the record last passed leaves them; nothing when that read was
    // made already.
    void settle();

private:
    std::uint16_t last_ = 0;
    bool pending_ = false;
};
