// Files for tests that work on a directory of their own: a temporary
// directory that is the current one while it lives, and whole-file reads and
// writes by name.
//
// The program names its files by bare name in the current directory, so a
// test that touches files makes a TempDir (usually a member of its fixture)
// and then writes and reads bare names:
//
//   TempDir dir{"files"};                        // /tmp/zolt-files-XXXXXX
//   write_file("USERS.BBS", pattern(512, 1));
//   ...
//   EXPECT_EQ(read_file("USERS.BAK"), pattern(512, 1));
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/types.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under /tmp, made the current directory for as long as the
// object lives. The destructor goes back to the directory that was current
// before, even when the test moved elsewhere, and removes the directory with
// everything in it. Throws std::runtime_error when no directory can be made,
// which GoogleTest reports as a failure of the test.
class TempDir {
public:
    // The directory is named /tmp/zolt-<tag>-XXXXXX, so that one left behind
    // by a crashed test says which tests made it.
    explicit TempDir(std::string_view tag = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path old_;
};

// Replaces the file with exactly these bytes; a file that cannot be written
// fails the test.
void write_file(const std::filesystem::path& name, const Bytes& bytes);
void write_text(const std::filesystem::path& name, std::string_view bytes);

// The whole file; empty when it cannot be read.
Bytes read_file(const std::filesystem::path& name);

// n bytes in which neighbouring bytes differ and which the seed changes, so
// that a byte copied to the wrong place or from the wrong file shows.
Bytes pattern(std::size_t n, unsigned seed);

// Reads n bytes from fd into to, across short reads; false at the end of
// the input or on an error before all came.
bool read_all(int fd, void* to, std::size_t n);

// A forked child that talks with this process over two pipes. In the
// child, run gets its ends (the one it reads orders from, the one it
// answers on) and the child ends when run returns; it must make only calls
// that are safe after a fork. `another_program` has the child close every
// descriptor it inherited but its two ends, as a program of its own holds
// none of this one's files (nor their locks); else it closes only this
// process's ends. pid is -1 when no child could be made; to and from are
// this process's ends (-1 when the pipes could not be made).
struct ChildPipes {
    pid_t pid = -1;
    int to = -1;
    int from = -1;
};
ChildPipes fork_with_pipes(bool another_program, const std::function<void(int in, int out)>& run);

// Another program's lock on a range of a file, as a board takes one while it
// writes: a forked process that opens the file, takes a write lock on
// length bytes from start (0: to the end and beyond) and holds it for as
// long as the object lives. `ofd` takes an open-file-description lock
// (F_OFD_SETLK, which ZOLT takes itself), else a classic process lock
// (F_SETLK, what fcntl and lockf boards take). ok() is false when the lock
// could not be taken (the test must then fail).
class LockHolder {
public:
    LockHolder(const char* name, off_t start, off_t length, bool ofd);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool ok() const { return ok_; }
    pid_t pid() const { return pid_; }
    // Lets the lock go and waits for the process to end.
    void release();

private:
    pid_t pid_ = -1;
    int to_child_ = -1; // closed by the parent: the child lets go and ends
    bool ok_ = false;
};

// Another program that keeps a file open, as a board's node process keeps
// its files while a caller is on: a forked process that opens the file for
// update and holds it, with no lock, for as long as the object lives.
// append() has it write the bytes at the end of the file it holds (after
// another program renamed a new file over the name, the old one) and waits
// until they are written. ok() is false when the file could not be opened.
class OpenHolder {
public:
    explicit OpenHolder(const char* name);
    ~OpenHolder();
    OpenHolder(const OpenHolder&) = delete;
    OpenHolder& operator=(const OpenHolder&) = delete;

    bool ok() const { return ok_; }
    pid_t pid() const { return pid_; }
    bool append(const Bytes& bytes);
    // Whether it could take a write lock on the whole of the file it holds
    // now (a classic lock, given back at once).
    bool could_lock();
    // Closes the file and waits for the process to end.
    void release();

private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    bool ok_ = false;
};

// Whether another process could take a write lock on the range now (a
// classic lock, tried from a forked process).
bool lockable_from_elsewhere(const char* name, off_t start, off_t length);
