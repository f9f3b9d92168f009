// Who else holds a file open: the system's write lease, and the descriptors
// /proc shows (files.h).
#include "platform/files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

// SIGIO's disposition while leases are held: the system tells a lease's
// break with SIGIO, whose default ends the process, and the holder looks
// with broken() instead, at the points where it can still step back.
int leases_held = 0;
struct sigaction sigio_before;

void lease_taken()
{
    if (leases_held++ == 0) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGIO, &ignore, &sigio_before);
    }
}

void lease_given_back()
{
    if (--leases_held == 0)
        sigaction(SIGIO, &sigio_before, nullptr);
}

bool read_text(const std::string& path, std::string& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[256];
    const ssize_t got = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (got <= 0)
        return false;
    out.assign(buf, static_cast<std::size_t>(got));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\0'))
        out.pop_back();
    return true;
}

// The base name of the program's file; a program replaced on the disk since
// it started is named by the file it started from.
std::string program_of(const std::string& dir)
{
    char target[4096];
    const ssize_t n = ::readlink((dir + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string path(target, static_cast<std::size_t>(n));
        constexpr const char* DELETED = " (deleted)";
        const std::size_t tail = std::strlen(DELETED);
        if (path.size() > tail && path.compare(path.size() - tail, tail, DELETED) == 0)
            path.resize(path.size() - tail);
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    std::string comm;
    return read_text(dir + "/comm", comm) ? comm : std::string("?");
}

} // namespace

PlatLeaseResult PlatFileLease::take(const char* name, int* err)
{
    release();
    const std::string path = plat_file_resolve(name);
    // Non-blocking: a lease another holds (another pack's) answers at once
    // instead of holding this open up to the lease-break time.
    const int fd = ::openat(plat_directory_fd(), path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (err != nullptr)
            *err = e;
        return e == EWOULDBLOCK ? PlatLeaseResult::busy : PlatLeaseResult::unavailable;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (err != nullptr)
            *err = EINVAL;
        return PlatLeaseResult::unavailable;
    }
    // Taken with SIGIO already ignored: a break may come at once.
    lease_taken();
    if (fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        const int e = errno;
        ::close(fd);
        lease_given_back();
        if (err != nullptr)
            *err = e;
        return e == EAGAIN || e == EBUSY ? PlatLeaseResult::busy : PlatLeaseResult::unavailable;
    }
    fd_ = fd;
    return PlatLeaseResult::granted;
}

PlatLeaseResult PlatFileLease::take_within(const char* name, int wait_ms, int* err)
{
    constexpr int STEP_MS = 10;
    for (int waited = 0;; waited += STEP_MS) {
        const PlatLeaseResult r = take(name, err);
        if (r != PlatLeaseResult::busy || waited >= wait_ms)
            return r;
        const timespec step = {0, STEP_MS * 1000000L};
        nanosleep(&step, nullptr);
    }
}

std::size_t PlatFileLease::read_at(void* buffer, std::size_t n, off_t at, bool& failed) const
{
    failed = false;
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, p + done, n - done, at + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failed = true;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool PlatFileLease::stamp(PlatFileStamp& out) const
{
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return false;
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    out.size = st.st_size;
    out.mtime_s = st.st_mtim.tv_sec;
    out.mtime_ns = st.st_mtim.tv_nsec;
    return true;
}

bool PlatFileLease::broken() const
{
    // While a break is under way the system answers the lease it will
    // become (F_RDLCK or F_UNLCK); once the break time is over, F_UNLCK.
    return fd_ >= 0 && fcntl(fd_, F_GETLEASE) != F_WRLCK;
}

void PlatFileLease::release()
{
    if (fd_ < 0)
        return;
    fcntl(fd_, F_SETLEASE, F_UNLCK);
    ::close(fd_);
    fd_ = -1;
    lease_given_back();
}

PlatOpenHolders plat_file_open_holders(const char* name)
{
    PlatOpenHolders out;
    struct stat file;
    if (::fstatat(plat_directory_fd(), plat_file_resolve(name).c_str(), &file, 0) != 0)
        return out;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return out;
    out.looked = true;
    const pid_t self = getpid();
    while (dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || pid <= 0 || pid == self)
            continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        DIR* fds = opendir((dir + "/fd").c_str());
        if (fds == nullptr) {
            // Gone meanwhile, or another user's.
            if (errno != ENOENT)
                ++out.unseen;
            continue;
        }
        bool holds = false;
        while (dirent* f = readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            struct stat st;
            // Follows the descriptor to what it has open.
            if (fstatat(dirfd(fds), f->d_name, &st, 0) == 0 && st.st_dev == file.st_dev
                && st.st_ino == file.st_ino) {
                holds = true;
                break;
            }
        }
        closedir(fds);
        if (holds)
            out.holders.push_back(PlatOpenHolder{static_cast<pid_t>(pid), program_of(dir)});
    }
    closedir(proc);
    return out;
}
