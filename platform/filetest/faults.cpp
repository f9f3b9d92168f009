// The counting table of the test modes: each operation of a kind is
// counted, may be made to fail with a chosen errno (or to meet the power
// loss), and otherwise goes to the default table.
#include "platform/fileops.h"
#include "platform/filetest/filetest.h"
#include "platform/filetest/modes.h"

#include <array>
#include <cerrno>

namespace {

struct Fault {
    int countdown = 0; // operations of the kind still to pass before failing
    int times = 0; // failures still to give
    int err = 0;
};

std::array<Fault, static_cast<int>(PlatFileOp::stat) + 1> faults;

PlatReadHook read_hook = nullptr;

// The injected fault alone, for an operation the power-loss mode does not
// count (a lock, a size and a look reach no disk): consumes one operation of the
// kind and returns the errno it must fail with, or 0 when it goes ahead.
int injected_fault(PlatFileOp op)
{
    if (plat_seams_paused())
        return 0;
    Fault& f = faults[static_cast<int>(op)];
    if (f.times == 0)
        return 0;
    if (f.countdown > 1) {
        --f.countdown;
        return 0;
    }
    --f.times;
    return f.err;
}

// One operation of the kind: the power may go first, then the fault.
int injected(PlatFileOp op)
{
    if (const int err = plat_power_step(); err != 0)
        return err;
    return injected_fault(op);
}

const PlatFileOps& sys() { return plat_file_default_ops(); }

// Fails the call with err: -1 and errno.
int fail(int err)
{
    errno = err;
    return -1;
}

int counted_open(const char* path, int flags, mode_t mode)
{
    if (const int err = injected(PlatFileOp::open); err != 0)
        return fail(err);
    const int fd = sys().open(path, flags, mode);
    if (fd >= 0)
        plat_power_opened(fd);
    return fd;
}

// A close that fails has still let the descriptor go, as close(2) does: the
// descriptor is closed whatever the fault says.
int counted_close(int fd)
{
    const int err = injected(PlatFileOp::close);
    const int rc = sys().close(fd);
    return err != 0 ? fail(err) : rc;
}

void counted_begin_read(int fd)
{
    if (read_hook != nullptr && !plat_seams_paused())
        read_hook();
    sys().begin_read(fd);
}

ssize_t counted_read(int fd, void* buffer, std::size_t n, off_t at)
{
    if (const int err = injected(PlatFileOp::read); err != 0)
        return fail(err);
    return sys().read(fd, buffer, n, at);
}

ssize_t counted_write(int fd, const void* buffer, std::size_t n, off_t at)
{
    if (const int err = injected(PlatFileOp::write); err != 0)
        return fail(err);
    return sys().write(fd, buffer, n, at);
}

int counted_sync(int fd)
{
    if (const int err = injected(PlatFileOp::sync); err != 0)
        return fail(err);
    const int rc = sys().sync(fd);
    if (rc == 0)
        plat_power_synced(fd);
    return rc;
}

int counted_sync_dir(const char* dir)
{
    if (const int err = injected(PlatFileOp::dir_sync); err != 0)
        return fail(err);
    const int rc = sys().sync_dir(dir);
    if (rc == 0)
        plat_power_dir_synced();
    return rc;
}

int counted_rename(const char* from, const char* to)
{
    if (const int err = injected(PlatFileOp::rename); err != 0)
        return fail(err);
    return sys().rename(from, to);
}

int counted_remove(const char* path)
{
    if (const int err = injected(PlatFileOp::remove); err != 0)
        return fail(err);
    return sys().remove(path);
}

int counted_truncate(int fd, off_t length)
{
    if (const int err = injected(PlatFileOp::truncate); err != 0)
        return fail(err);
    return sys().truncate(fd, length);
}

int counted_chmod(int fd, mode_t mode)
{
    if (const int err = injected(PlatFileOp::chmod); err != 0)
        return fail(err);
    return sys().chmod(fd, mode);
}

int counted_chown(int fd, uid_t owner, gid_t group)
{
    if (const int err = injected(PlatFileOp::chown); err != 0)
        return fail(err);
    return sys().chown(fd, owner, group);
}

int counted_fstat(int fd, struct stat* st)
{
    if (const int err = injected_fault(PlatFileOp::fstat); err != 0)
        return fail(err);
    return sys().fstat(fd, st);
}

int counted_lstat(const char* path, struct stat* st)
{
    if (const int err = injected_fault(PlatFileOp::stat); err != 0)
        return fail(err);
    return sys().lstat(path, st);
}

int counted_stat(const char* path, struct stat* st)
{
    if (const int err = injected_fault(PlatFileOp::stat); err != 0)
        return fail(err);
    return sys().stat(path, st);
}

// A lock taken is counted; one given back is not.
int counted_lock(int fd, int cmd, struct flock* range)
{
    if (range->l_type != F_UNLCK)
        if (const int err = injected_fault(PlatFileOp::lock); err != 0)
            return fail(err);
    return sys().lock(fd, cmd, range);
}

int passed_release(int fd) { return sys().release(fd); }
int passed_discard(const char* path) { return sys().discard(path); }

constexpr PlatFileOps counting_ops{
    counted_open,
    counted_close,
    passed_release,
    counted_begin_read,
    counted_read,
    counted_write,
    counted_sync,
    counted_sync_dir,
    counted_rename,
    counted_remove,
    passed_discard,
    counted_truncate,
    counted_chmod,
    counted_chown,
    counted_fstat,
    counted_lstat,
    counted_stat,
    counted_lock,
};

} // namespace

void plat_file_test_ops_install() { plat_file_set_ops(&counting_ops); }

void plat_file_inject_fault(PlatFileOp op, int nth, int err, int times)
{
    plat_file_test_ops_install();
    faults[static_cast<int>(op)] = Fault{nth, times, err};
}

void plat_file_clear_faults()
{
    plat_file_test_ops_install();
    faults = {};
}

void plat_file_on_read(PlatReadHook hook)
{
    plat_file_test_ops_install();
    read_hook = hook;
}
