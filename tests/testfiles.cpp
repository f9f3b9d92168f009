/*
 * Gives tests a scratch directory, whole-file reads and writes, repeatable bytes, and child
 * processes that hold or try file locks. The lock helpers fork because classic fcntl locks belong
 * to a process, so one process never conflicts with itself. A holder's constructor waits for a
 * one-byte answer from its child over a pipe, so the lock or open file is settled when it returns.
 * Releasing a holder closes the pipe the child reads; end of file takes the child out of its loop,
 * and waitpid collects it.
 */
#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

TempDir::TempDir(std::string_view tag)
{
    std::string name = "/tmp/zolt-";
    name.append(tag);
    name += "-XXXXXX";
    // mkdtemp fills in the Xs of the buffer it is given, in place.
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot make a directory " + name + ": " + std::strerror(errno));
    path_ = name;
    // From here on relative names resolve inside the new directory, for the whole process.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

TempDir::~TempDir()
{
    // No exception may leave a destructor: a directory that cannot be
    // removed is left behind rather than ending the test run.
    std::error_code ec;
    // Leaves the directory before removing it, so that the process does not stay in one that is
    // gone.
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& name, const Bytes& bytes)
{
    write_text(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void write_text(const std::filesystem::path& name, std::string_view bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in good(). The
    // ASSERT returns from this function alone; the calling test runs on.
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << name;
}

Bytes read_file(const std::filesystem::path& name)
{
    // A file that cannot be opened reads as empty, the same as an empty file.
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes pattern(std::size_t n, unsigned seed)
{
    Bytes b(n);
    // With seed 0 the bytes run 0, 31, 62 and so on; the tenth is 279 % 251 = 28. The run repeats
    // every 251 bytes, so data displaced by 256 or 512 does not match.
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>((i * 31 + seed) % 251);
    return b;
}

namespace {

// Takes a write lock on the range of fd, classic or by open file description.
bool take_lock(int fd, off_t start, off_t length, bool ofd)
{
    struct flock fl;
    // Open file description locks require l_pid to be 0. A length of 0 reaches to the end of the
    // file, however far it grows.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return fcntl(fd, ofd ? F_OFD_SETLK : F_SETLK, &fl) == 0;
}

} // namespace

ChildPipes fork_with_pipes(bool another_program, const std::function<void(int in, int out)>& run)
{
    ChildPipes child;
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0)
        return child;
    if (pipe(from_child) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        return child;
    }
    child.pid = fork();
    if (child.pid == 0) {
        if (another_program) {
            // An inherited descriptor shares its open file description with the parent, and would
            // keep such a lock alive after the parent closed its own.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != to_child[0] && fd != from_child[1])
                    close(fd);
        } else {
            // If the child kept this write end, its own read would never come to end of file.
            close(to_child[1]);
            close(from_child[0]);
        }
        run(to_child[0], from_child[1]);
        // Skips destructors and exit handlers: the copy of a TempDir in the child must not remove
        // the directory the test is using.
        _exit(0);
    }
    // With the child's ends closed here, a child that dies gives the parent end of file instead of
    // a read that blocks.
    close(to_child[0]);
    close(from_child[1]);
    child.to = to_child[1];
    child.from = from_child[0];
    return child;
}

LockHolder::LockHolder(const char* name, off_t start, off_t length, bool ofd)
{
    const ChildPipes child = fork_with_pipes(false, [&](int in, int out) {
        const int fd = open(name, O_RDWR);
        const char answer = fd >= 0 && take_lock(fd, start, length, ofd) ? 'L' : 'F';
        if (write(out, &answer, 1) != 1)
            _exit(1);
        char c;
        // Holds the lock until the pipe closes; the exit of the child then drops it.
        while (read(in, &c, 1) > 0) { }
    });
    if (child.from < 0)
        return;
    pid_ = child.pid;
    to_child_ = child.to;
    char answer = 0;
    if (pid_ > 0 && read(child.from, &answer, 1) == 1)
        ok_ = answer == 'L';
    close(child.from);
}

void LockHolder::release()
{
    // The close must come before waitpid, or both processes would wait for each other. The fields
    // set to -1 make a second call harmless, as when the destructor follows an explicit release.
    if (to_child_ >= 0)
        close(to_child_);
    to_child_ = -1;
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
    pid_ = -1;
    ok_ = false;
}

LockHolder::~LockHolder() { release(); }

namespace {

// The order that asks the holder for a lock instead of an append.
constexpr std::uint32_t LOCK_ORDER = 0xFFFFFFFF;

} // namespace

bool read_all(int fd, void* to, std::size_t n)
{
    auto* p = static_cast<char*>(to);
    while (n > 0) {
        // A pipe may hand over fewer bytes than asked for, so this goes on until n are in.
        const ssize_t got = read(fd, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

OpenHolder::OpenHolder(const char* name)
{
    // The child is another program: what it inherited of this one's
    // descriptors (the files a pack holds) goes first.
    const ChildPipes child = fork_with_pipes(true, [&](int in, int out) {
        const int fd = open(name, O_RDWR);
        const char answer = fd >= 0 ? 'O' : 'F';
        if (write(out, &answer, 1) != 1)
            _exit(1);
        // Each order: a length of 4 bytes, then the bytes to append.
        std::uint32_t n = 0;
        static char bytes[65536];
        while (read_all(in, &n, sizeof n)) {
            if (n == LOCK_ORDER) {
                // Start 0 and length 0 cover the whole file. The lock is dropped at once, so the
                // question leaves nothing locked.
                const char ack = take_lock(fd, 0, 0, false) ? 'L' : 'H';
                struct flock free_it = {};
                free_it.l_type = F_UNLCK;
                free_it.l_whence = SEEK_SET;
                fcntl(fd, F_SETLK, &free_it);
                if (write(out, &ack, 1) != 1)
                    _exit(1);
                continue;
            }
            if (n > sizeof bytes || !read_all(in, bytes, n))
                _exit(1);
            // Seeks each time, since others may have lengthened the file since the last order.
            const bool done = lseek(fd, 0, SEEK_END) >= 0 && write(fd, bytes, n) == static_cast<ssize_t>(n);
            const char ack = done ? 'W' : 'F';
            if (write(out, &ack, 1) != 1)
                _exit(1);
        }
    });
    if (child.from < 0)
        return;
    pid_ = child.pid;
    to_child_ = child.to;
    from_child_ = child.from;
    char answer = 0;
    if (pid_ > 0 && read(from_child_, &answer, 1) == 1)
        ok_ = answer == 'O';
}

bool OpenHolder::could_lock()
{
    const std::uint32_t order = LOCK_ORDER;
    char ack = 0;
    return to_child_ >= 0 && write(to_child_, &order, sizeof order) == sizeof order
        && read(from_child_, &ack, 1) == 1 && ack == 'L';
}

bool OpenHolder::append(const Bytes& bytes)
{
    // An empty append is still a full order: length 0, no bytes, and an answer.
    const auto n = static_cast<std::uint32_t>(bytes.size());
    if (to_child_ < 0 || write(to_child_, &n, sizeof n) != sizeof n
        || write(to_child_, bytes.data(), n) != static_cast<ssize_t>(n))
        return false;
    char ack = 0;
    return read(from_child_, &ack, 1) == 1 && ack == 'W';
}

void OpenHolder::release()
{
    if (to_child_ >= 0)
        close(to_child_);
    if (from_child_ >= 0)
        close(from_child_);
    to_child_ = from_child_ = -1;
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
    pid_ = -1;
    ok_ = false;
}

OpenHolder::~OpenHolder() { release(); }

bool lockable_from_elsewhere(const char* name, off_t start, off_t length)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(name, O_RDWR);
        // The exit status carries the answer, and the exit frees the lock. A file that cannot be
        // opened counts as not lockable.
        _exit(fd >= 0 && take_lock(fd, start, length, false) ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
