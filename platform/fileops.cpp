/*
 * Holds the default table of operations and a pointer to the table in use, which callers fetch
 * through plat_file_ops. The default entries pass straight to the system, but for the repeats on
 * EINTR in opening and locking. A reference already fetched stays with its table when another is
 * installed.
 */
#include "platform/fileops.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

int sys_open(const char* path, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int sys_close(int fd) { return ::close(fd); }

void sys_begin_read(int) { }

ssize_t sys_read(int fd, void* buffer, std::size_t n, off_t at)
{
    return at < 0 ? ::read(fd, buffer, n) : ::pread(fd, buffer, n, at);
}

ssize_t sys_write(int fd, const void* buffer, std::size_t n, off_t at)
{
    return at < 0 ? ::write(fd, buffer, n) : ::pwrite(fd, buffer, n, at);
}

int sys_sync(int fd) { return ::fsync(fd); }

int sys_sync_dir(const char* dir)
{
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -2;
    const int rc = ::fsync(fd);
    // close may overwrite errno, and callers need fsync's own value to tell a file system that
    // cannot sync from a failing disk.
    const int err = errno;
    ::close(fd);
    errno = err;
    return rc;
}

int sys_rename(const char* from, const char* to) { return std::rename(from, to); }
int sys_remove(const char* path) { return ::unlink(path); }
int sys_truncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int sys_chmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int sys_chown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int sys_fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int sys_lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int sys_stat(const char* path, struct stat* st) { return ::stat(path, st); }

int sys_lock(int fd, int cmd, struct flock* range)
{
    int rc;
    // Setting a lock is repeated when interrupted; an F_UNLCK is tried once and its result
    // returned as it is.
    do
        rc = ::fcntl(fd, cmd, range);
    while (rc != 0 && errno == EINTR && range->l_type != F_UNLCK);
    return rc;
}

// Filled by position in the order of PlatFileOps: two entries of one signature, such as lstat and
// stat, could be swapped without a compile error.
constexpr PlatFileOps system_ops{
    sys_open,
    sys_close,
    sys_close,
    sys_begin_read,
    sys_read,
    sys_write,
    sys_sync,
    sys_sync_dir,
    sys_rename,
    sys_remove,
    sys_remove,
    sys_truncate,
    sys_chmod,
    sys_chown,
    sys_fstat,
    sys_lstat,
    sys_stat,
    sys_lock,
};

// Never null, so plat_file_ops need not check.
const PlatFileOps* current = &system_ops;

} // namespace

const PlatFileOps& plat_file_default_ops() { return system_ops; }

const PlatFileOps& plat_file_ops() { return *current; }

void plat_file_set_ops(const PlatFileOps* ops) { current = ops != nullptr ? ops : &system_ops; }
