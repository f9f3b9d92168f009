// USERS.BBS read for a command that changes nothing (list, show, check):
// open for reading only, so that a file the user may read but not write
// can still be listed, and read in blocks through the core's block reads.
#pragma once

#include "core/record.h"

#include <cstdint>
#include <functional>

class AdmReader {
public:
    AdmReader(); // a failure naming USERS.BBS when it cannot be opened
    ~AdmReader();
    AdmReader(const AdmReader&) = delete;
    AdmReader& operator=(const AdmReader&) = delete;
    // The records the program can reach (0 to 65,534), in file order.
    void each(const std::function<void(std::uint64_t, const UserRecord&)>& visit);
    // Record n alone, read where it lies; false when the file holds no
    // whole record n.
    bool one(std::uint16_t n, UserRecord& out);
};
