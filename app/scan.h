// Scans over the user file that answer the operator. A scan that reads
// record after record (Search, a filtered move, the group commands) asks
// between records whether the operator wants it stopped: a Ctrl-Break
// request ends the program in order, as it does anywhere else, and Esc asks
// the scan to stop where it is.
#pragma once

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
