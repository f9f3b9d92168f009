// A board as sysops run them, in a process of its own, for the tests of
// every command beside a running board. Its kind says how it reaches its
// files: with locks (classic fcntl write locks on what it writes, as fcntl
// and lockf boards take them) or none; holding USERS.BBS and LASTREAD.BBS
// open for as long as it runs (a node process while a caller is on) or
// opening them for each write; and, once it holds its lock (or, without
// locks, before it writes), checking that each name still leads to the file
// it has open, opening the names again when not.
//
// It takes its turns when told (turn(), at the reads of this program, so
// that it writes between two of them): a user's counter written in both
// files (four bytes of the user record no command of ZOLT changes, and the
// first four of the user's last-read record), or a new user appended to both.
// A write whose lock another program holds is kept for later, the files it
// opened for it still open, as a board waiting for its lock would keep
// them, and tried again every 5 ms, as such a board wakes when the lock is
// let go; catch_up() makes what is left once the command is over. tally() says what
// it wrote: each user's last counter by name, the users it appended.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

struct BoardKind {
    const char* name;
    bool locks;
    bool holds_open;
    bool checks_name;
};

// Where the board keeps a user's counter in the user record.
constexpr std::size_t BOARD_COUNTER_AT = 150;

struct BoardTally {
    std::map<std::string, std::uint32_t> last;
    std::vector<std::string> appended;
    int writes = 0;
    int held = 0; // writes kept for later because a lock was held
};

class BoardProcess {
public:
    // Starts the board in the current directory; seed chooses its writes,
    // append_one_in how often one is an append (0: never).
    BoardProcess(const BoardKind& kind, unsigned seed, int append_one_in);
    ~BoardProcess();
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    bool ok() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // One turn: a write now, or kept for later.
    void turn();
    void catch_up();
    // Ends the board and says what it wrote.
    BoardTally finish();

private:
    bool order(std::uint8_t what, char& answer);
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    unsigned seed_;
    int append_one_in_;
    std::uint32_t value_ = 0;
};
