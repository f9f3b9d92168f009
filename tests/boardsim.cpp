#include "tests/boardsim.h"

#include "core/record.h"
#include "core/userfile.h"
#include "tests/testfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum : std::uint8_t { WRITE_COUNTER = 1, APPEND = 2, CATCH_UP = 3, FINISH = 4 };

// Crosses the pipe as raw bytes, padding included. That works because the child is a fork of this
// same program and shares the layout.
struct Order {
    std::uint8_t what;
    std::uint32_t pick;
    std::uint32_t value;
};

bool write_all(int fd, const void* from, std::size_t n)
{
    const auto* p = static_cast<const char*>(from);
    while (n > 0) {
        // A pipe may take fewer bytes than offered, so the loop goes on from where the last write
        // stopped.
        const ssize_t put = write(fd, p, n);
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// The board itself, in the child.
class Board {
public:
    explicit Board(const BoardKind& kind)
        : kind_(kind)
    {
        if (kind_.holds_open)
            open_files(held_);
    }

    // 'W' written (or nothing to write), 'H' kept for later.
    char act(const Order& o)
    {
        Files f = kind_.holds_open ? held_ : Files{};
        if (!kind_.holds_open)
            open_files(f);
        Pending p{o, f};
        // Queued after the attempt, so the entry keeps any descriptors that attempt() reopened.
        // The held count goes up here only, not again at each retry.
        return attempt(p) ? 'W' : (pending_.push_back(p), ++tally_.held, 'H');
    }

    // The writes kept for later tried again, as a board blocked in its lock
    // call wakes when the lock is let go; forced: made now whatever.
    void retry(bool forced)
    {
        std::vector<Pending> still;
        for (Pending& p : pending_)
            if (!attempt(p) && !forced)
                still.push_back(p);
        pending_ = still;
    }
    bool waiting() const { return !pending_.empty(); }

    // One line per record: name, tab and last counter; "+" and name for an append; "#" with writes
    // and held; then END. A single append of value 2 gives "Board 2", tab, "2", then "+Board 2",
    // "#1 0" and END.
    std::string report() const
    {
        std::string out;
        char line[80];
        for (const auto& [name, value] : tally_.last) {
            std::snprintf(line, sizeof line, "%s\t%u\n", name.c_str(), value);
            out += line;
        }
        for (const std::string& name : tally_.appended)
            out += "+" + name + "\n";
        std::snprintf(line, sizeof line, "#%d %d\n", tally_.writes, tally_.held);
        out += line;
        return out + "END\n";
    }

private:
    struct Files {
        int users = -1;
        int lastread = -1;
    };
    struct Pending {
        Order order;
        Files files;
    };

    static void open_files(Files& f)
    {
        f.users = open("USERS.BBS", O_RDWR);
        f.lastread = open("LASTREAD.BBS", O_RDWR);
    }
    void close_files(Files& f) const
    {
        if (kind_.holds_open)
            return;
        close(f.users);
        close(f.lastread);
        f = Files{};
    }
    // F_SETLK fails at once instead of waiting. The parent sits in order() until the answer comes,
    // so a child blocked on a lock the parent holds would leave both waiting for good.
    static bool lock(int fd, off_t start, off_t length, short type)
    {
        struct flock fl = {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = length;
        return fcntl(fd, F_SETLK, &fl) == 0;
    }
    // Compares device and inode, because a file renamed over the name has the same path but
    // another inode. A missing name counts as different.
    static bool same_file(int fd, const char* name)
    {
        struct stat a, b;
        return fstat(fd, &a) == 0 && stat(name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
    static off_t size_of(int fd)
    {
        struct stat st;
        return fstat(fd, &st) == 0 ? st.st_size : 0;
    }

    // The ranges the write needs: the user's record and its last-read
    // record, or the end of both files for a new user.
    void ranges(const Pending& p, off_t& at, off_t& len, off_t& lr_at, off_t& lr_len) const
    {
        // The record number comes from the user file alone and is used for both files, which keeps
        // the two parallel.
        const off_t count = size_of(p.files.users) / static_cast<off_t>(USER_RECORD_SIZE);
        if (p.order.what == APPEND) {
            at = count * static_cast<off_t>(USER_RECORD_SIZE);
            lr_at = count * static_cast<off_t>(LASTREAD_RECORD_SIZE);
            // To fcntl a length of 0 means up to the end of the file however far it grows, so the
            // lock covers the record about to be appended.
            len = lr_len = 0;
            return;
        }
        // With 300 users a pick of 1892583 lands on record 183. An empty file gives record 0,
        // whose short read makes write_now() return without writing.
        const off_t n = count > 0 ? static_cast<off_t>(p.order.pick) % count : 0;
        at = n * static_cast<off_t>(USER_RECORD_SIZE);
        len = USER_RECORD_SIZE;
        lr_at = n * static_cast<off_t>(LASTREAD_RECORD_SIZE);
        lr_len = LASTREAD_RECORD_SIZE;
    }

    // Locks (when the kind does), follows a file replaced under its name
    // (when the kind checks), writes, unlocks; false when a lock is held.
    bool attempt(Pending& p)
    {
        for (int tries = 0; tries < 4; ++tries) {
            off_t at, len, lr_at, lr_len;
            // Worked out anew on each try, since the file may have grown or been replaced since
            // the last one.
            ranges(p, at, len, lr_at, lr_len);
            if (kind_.locks) {
                if (!lock(p.files.users, at, len, F_WRLCK))
                    return false;
                if (!lock(p.files.lastread, lr_at, lr_len, F_WRLCK)) {
                    // Lets go of the first lock when the second is refused, so a queued write
                    // holds nothing while it waits.
                    lock(p.files.users, at, len, F_UNLCK);
                    return false;
                }
            }
            if (kind_.checks_name
                && (!same_file(p.files.users, "USERS.BBS") || !same_file(p.files.lastread, "LASTREAD.BBS"))) {
                // Another program put new files there: open the names anew.
                if (kind_.locks) {
                    lock(p.files.users, 0, 0, F_UNLCK);
                    lock(p.files.lastread, 0, 0, F_UNLCK);
                }
                close(p.files.users);
                close(p.files.lastread);
                open_files(p.files);
                // Later orders copy held_, so it must follow the reopened descriptors; the old
                // ones are closed.
                if (kind_.holds_open)
                    held_ = p.files;
                continue;
            }
            write_now(p, at, lr_at);
            if (kind_.locks) {
                lock(p.files.users, 0, 0, F_UNLCK);
                lock(p.files.lastread, 0, 0, F_UNLCK);
            }
            close_files(p.files);
            return true;
        }
        // After four replacements in a row the write is given up. It counts as dealt with but
        // never enters the tally.
        close_files(p.files);
        return true;
    }

    void write_now(const Pending& p, off_t at, off_t lr_at)
    {
        const std::uint32_t v = p.order.value;
        if (p.order.what == APPEND) {
            std::uint8_t rec[USER_RECORD_SIZE] = {};
            const std::string name = "Board " + std::to_string(v);
            // The name is stored as a length byte followed by its characters: "Board 12" is 8 and
            // then eight bytes. The rest of the record stays zero.
            rec[UR_NAME] = static_cast<std::uint8_t>(name.size());
            std::memcpy(rec + UR_NAME + 1, name.data(), name.size());
            std::memcpy(rec + BOARD_COUNTER_AT, &v, 4);
            std::uint8_t lr[LASTREAD_RECORD_SIZE] = {};
            std::memcpy(lr, &v, 4);
            // Tallied only once both files took the whole record, so the report never claims a
            // half-made append.
            if (pwrite(p.files.users, rec, sizeof rec, at) == static_cast<ssize_t>(sizeof rec)
                && pwrite(p.files.lastread, lr, sizeof lr, lr_at) == static_cast<ssize_t>(sizeof lr)) {
                tally_.appended.push_back(name);
                tally_.last[name] = v;
                ++tally_.writes;
            }
            return;
        }
        std::uint8_t rec[USER_RECORD_SIZE];
        if (pread(p.files.users, rec, sizeof rec, at) != static_cast<ssize_t>(sizeof rec))
            return;
        // The tally goes by the name found in the record, not by its number, so a user can still
        // be looked up after records have moved. The length byte is capped at 35.
        const std::string name(
            reinterpret_cast<const char*>(rec + UR_NAME + 1), std::min<std::size_t>(rec[UR_NAME], 35));
        if (pwrite(p.files.users, &v, 4, at + static_cast<off_t>(BOARD_COUNTER_AT)) == 4
            && pwrite(p.files.lastread, &v, 4, lr_at) == 4) {
            tally_.last[name] = v;
            ++tally_.writes;
        }
    }

    BoardKind kind_;
    Files held_;
    std::vector<Pending> pending_;
    BoardTally tally_;
};

[[noreturn]] void run_board(const BoardKind& kind, int from_parent, int to_parent)
{
    Board board(kind);
    Order o;
    for (;;) {
        // While it waits for a lock it tries again every 5 ms.
        pollfd in = {from_parent, POLLIN, 0};
        // With nothing queued the timeout is -1 and the child sleeps until an order comes. A
        // closed pipe also wakes it; read_all() then fails and the loop ends.
        if (poll(&in, 1, board.waiting() ? 5 : -1) == 0) {
            board.retry(false);
            continue;
        }
        if (!read_all(from_parent, &o, sizeof o))
            break;
        char answer = 'C';
        if (o.what == WRITE_COUNTER || o.what == APPEND)
            answer = board.act(o);
        else if (o.what == CATCH_UP)
            board.retry(true);
        else if (o.what == FINISH) {
            const std::string r = board.report();
            // _exit skips the exit handlers and stdio buffers inherited from the parent, which
            // would otherwise run or be flushed a second time.
            _exit(write_all(to_parent, r.data(), r.size()) ? 0 : 1);
        }
        if (!write_all(to_parent, &answer, 1))
            _exit(1);
    }
    _exit(0);
}

} // namespace

// The lowest bit is forced on because the xorshift in order() never leaves zero: a seed of 14
// becomes 15, and 7 stays 7.
BoardProcess::BoardProcess(const BoardKind& kind, unsigned seed, int append_one_in)
    : seed_(seed | 1)
    , append_one_in_(append_one_in)
{
    // Another program: nothing of this one's descriptors but its pipes.
    const ChildPipes child = fork_with_pipes(true, [&kind](int in, int out) { run_board(kind, in, out); });
    pid_ = child.pid;
    to_ = child.to;
    from_ = child.from;
}

bool BoardProcess::order(std::uint8_t what, char& answer)
{
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    // The value rises with each order, so no two writes carry the same counter, appended names
    // don't repeat, and an older value left in a file shows as a lost write.
    const Order o{what, seed_, ++value_};
    return to_ >= 0 && write_all(to_, &o, sizeof o) && read_all(from_, &answer, 1);
}

void BoardProcess::turn()
{
    // Decided on the seed before order() advances it. With seed 7 and one in 4, 7 % 4 is 3, so the
    // first turn writes a counter. The test for 0 also keeps the modulo from dividing by zero.
    const bool append = append_one_in_ > 0 && seed_ % static_cast<unsigned>(append_one_in_) == 0;
    char answer = 0;
    order(append ? APPEND : WRITE_COUNTER, answer);
}

void BoardProcess::catch_up()
{
    char answer = 0;
    order(CATCH_UP, answer);
}

BoardTally BoardProcess::finish()
{
    BoardTally t;
    const Order o{FINISH, 0, 0};
    if (to_ < 0 || !write_all(to_, &o, sizeof o))
        return t;
    std::string text;
    char buf[4096];
    // Reads until end of file, which comes when the child exits after its report.
    for (;;) {
        const ssize_t got = read(from_, buf, sizeof buf);
        if (got <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(got));
    }
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line == "END")
            break;
        if (line[0] == '+')
            t.appended.push_back(line.substr(1));
        else if (line[0] == '#')
            std::sscanf(line.c_str() + 1, "%d %d", &t.writes, &t.held);
        else if (const std::size_t tab = line.find('\t'); tab != std::string::npos)
            t.last[line.substr(0, tab)] = static_cast<std::uint32_t>(std::stoul(line.substr(tab + 1)));
    }
    close(to_);
    close(from_);
    // Marks the board as ended, so the destructor closes and waits for nothing twice, and a second
    // finish() returns an empty tally.
    to_ = from_ = -1;
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return t;
}

BoardProcess::~BoardProcess()
{
    // The pipe has to be closed before waitpid(): its end is what makes a child that was never
    // sent FINISH leave its loop.
    if (to_ >= 0)
        close(to_);
    if (from_ >= 0)
        close(from_);
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
}
