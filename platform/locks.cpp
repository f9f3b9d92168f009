// Advisory record locks on a file held open: open-file-description locks
// where the system has them, classic process locks elsewhere (files.h).
#include "platform/fileops.h"
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {

#ifdef F_OFD_SETLK
constexpr int LOCK_SET = F_OFD_SETLK;
constexpr int LOCK_GET = F_OFD_GETLK;
#else
constexpr int LOCK_SET = F_SETLK;
constexpr int LOCK_GET = F_GETLK;
#endif

struct flock lock_range(short type, off_t start, off_t length)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl); // an OFD lock wants l_pid 0
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return fl;
}

} // namespace

PlatLockResult PlatFile::try_lock(off_t start, off_t length, PlatLockHolder* holder, bool shared)
{
    if (holder != nullptr)
        *holder = PlatLockHolder{};
    if (fd_ < 0 || device_ || start < 0 || length < 0)
        return PlatLockResult::failed;
    const short type = shared ? F_RDLCK : F_WRLCK;
    struct flock fl = lock_range(type, start, length);
    if (plat_file_ops().lock(fd_, LOCK_SET, &fl) == 0)
        return PlatLockResult::taken;
    if (errno != EAGAIN && errno != EACCES)
        return PlatLockResult::failed;
    const int busy = errno;
    // Who holds it: the system names a classic lock's process; an
    // open-file-description lock has none (-1). The holder may have let go
    // meanwhile (F_UNLCK): the pid stays unknown, the range was held.
    struct flock who = lock_range(type, start, length);
    if (holder != nullptr && fcntl(fd_, LOCK_GET, &who) == 0 && who.l_type != F_UNLCK && who.l_pid > 0)
        holder->pid = who.l_pid;
    errno = busy;
    return PlatLockResult::held;
}

bool PlatFile::unlock(off_t start, off_t length)
{
    if (fd_ < 0 || device_ || start < 0 || length < 0)
        return false;
    struct flock fl = lock_range(F_UNLCK, start, length);
    return plat_file_ops().lock(fd_, LOCK_SET, &fl) == 0;
}
