// File I/O of the platform layer: names looked up with a letter-case
// fallback, PlatFile's reads and writes, syncs, renames and replacements.
// Every operation on a file goes through the table of file operations
// (fileops.h); the devices are spooler.cpp's, the record locks locks.cpp's,
// the critical-error hook critical.cpp's.
#include "platform/files.h"
#include "platform/critical.h"
#include "platform/fileops.h"
#include "platform/platform.h"
#include "platform/spooler.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <utility>

namespace {

bool full_disk(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// Opens path only when it is a regular file; -1 with errno set otherwise.
// A FIFO would hold open() until a writer came and a device would answer as
// it pleases, so the open does not wait (O_NONBLOCK), the kind of file is
// checked on the open descriptor (no other file can slip in between), and
// only then are reads and writes made blocking again. The device names are
// handled before this and never reach it.
int open_regular(const char* path, int flags)
{
    const PlatFileOps& ops = plat_file_ops();
    const int fd = ops.open(path, flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0)
        return -1;
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    if (err != 0) {
        ops.release(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// lstat through the table of file operations; errno set on failure.
int look_at(const char* path, struct stat& st) { return plat_file_ops().lstat(path, &st); }

bool exists_exactly(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Names

std::string plat_file_resolve(const char* name)
{
    if (exists_exactly(name))
        return name;
    // The letter-case fallback applies to the file's own name; the
    // directories of a path are taken as written.
    const char* slash = std::strrchr(name, '/');
    const std::string dir_name = slash ? std::string(name, slash == name ? 1 : slash - name) : ".";
    const char* base = slash ? slash + 1 : name;
    DIR* dir = opendir(dir_name.c_str());
    if (!dir)
        return name;
    std::string found = name;
    while (dirent* e = readdir(dir)) {
        if (strcasecmp(e->d_name, base) == 0) {
            found = slash ? std::string(name, slash + 1 - name) + e->d_name : std::string(e->d_name);
            break;
        }
    }
    closedir(dir);
    return found;
}

PlatLook plat_file_look(const char* name)
{
    PlatLook look;
    struct stat st;
    const auto found = [&look, &st] {
        look.presence = PlatPresence::present;
        look.regular = S_ISREG(st.st_mode);
        look.symlink = S_ISLNK(st.st_mode);
        look.links = static_cast<unsigned long>(st.st_nlink);
        return look;
    };
    if (look_at(name, st) == 0)
        return found();
    if (errno != ENOENT) {
        look.err = errno;
        return look;
    }
    // No file of exactly that name: one in other letter case, or none. A
    // directory that cannot be read cannot show one either.
    const std::string other = plat_file_resolve(name);
    if (other == name) {
        const char* slash = std::strrchr(name, '/');
        const std::string dir_name = slash ? std::string(name, slash == name ? 1 : slash - name) : ".";
        DIR* dir = opendir(dir_name.c_str());
        if (dir == nullptr && errno != EACCES) {
            look.err = errno;
            return look;
        }
        if (dir != nullptr)
            closedir(dir);
        look.presence = PlatPresence::absent;
        return look;
    }
    if (look_at(other.c_str(), st) == 0)
        return found();
    look.err = errno;
    look.presence = errno == ENOENT ? PlatPresence::absent : PlatPresence::unknown;
    return look;
}

bool plat_file_exists(const char* name) { return plat_file_look(name).presence == PlatPresence::present; }

bool plat_file_replaceable(const char* name)
{
    const std::string path = plat_file_resolve(name);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return false;
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return true;
    int flags = 0;
    const bool kept
        = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    close(fd);
    return !kept;
#else
    return true;
#endif
}

bool PlatFile::is_file_named(const char* name) const
{
    struct stat held, named;
    return fd_ >= 0 && fstat(fd_, &held) == 0 && stat(plat_file_resolve(name).c_str(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

namespace {

PlatFileStamp stamp_of(const struct stat& st)
{
    PlatFileStamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime_s = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    s.mtime_ns = st.st_mtim.tv_nsec;
    return s;
}

} // namespace

bool PlatFile::stamp(PlatFileStamp& out) const
{
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return false;
    out = stamp_of(st);
    return true;
}

bool plat_file_stamp(const char* name, PlatFileStamp& out)
{
    struct stat st;
    if (plat_file_ops().stat(plat_file_resolve(name).c_str(), &st) != 0)
        return false;
    out = stamp_of(st);
    return true;
}

bool plat_file_same(const char* a, const char* b)
{
    // A name that leads nowhere is no other file; a look that fails for
    // another reason cannot say, and counts as the same, so that a caller
    // keeping a file safe from being written over refuses.
    struct stat sa, sb;
    if (stat(plat_file_resolve(a).c_str(), &sa) != 0 || stat(plat_file_resolve(b).c_str(), &sb) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string plat_program_path()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool plat_file_remove(const char* name)
{
    return plat_file_ops().remove(plat_file_resolve(name).c_str()) == 0;
}

bool plat_file_rename(const char* old_name, const char* new_name)
{
    const std::string from = plat_file_resolve(old_name);
    const std::string to = plat_file_resolve(new_name);
    return plat_file_ops().rename(from.c_str(), to.c_str()) == 0;
}

namespace {

// Syncs the directory that holds path, so that a rename in it survives a
// power loss. A file system that cannot sync a directory holds nothing back;
// a failing disk is the operator's to retry.
bool sync_directory_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    for (;;) {
        const int rc = plat_file_ops().sync_dir(dir.c_str());
        if (rc == 0)
            return true;
        if (rc == -2)
            return false; // no directory to sync
        const int err = errno;
        if (err == EINVAL || err == EROFS)
            return true;
        if (err != EINTR && !plat_file_retry(err, true, false))
            return false;
    }
}

} // namespace

bool plat_file_sync_directory(const char* name) { return sync_directory_of(plat_file_resolve(name)); }

bool plat_file_replace(const char* temp_name, const char* final_name, bool* durable)
{
    if (durable != nullptr)
        *durable = false;
    // The sync is PlatFile's own, with its retries through the
    // critical-error hook.
    PlatFile temp;
    if (!temp.open(temp_name, PlatOpen::read))
        return false;
    const bool synced = temp.sync();
    temp.close();
    if (!synced || !plat_file_rename(temp_name, final_name))
        return false;
    // The rename is done whatever the directory's sync says: final_name is
    // the new file now and temp_name is gone. Answering false would have a
    // caller remove a work file that is no longer there, keep a record that
    // now stands for nothing, or write the file again; it learns through
    // *durable that a power loss may still take the rename back.
    const bool dir_synced = sync_directory_of(plat_file_resolve(final_name));
    if (durable != nullptr)
        *durable = dir_synced;
    return true;
}

std::string plat_file_copy_work_name(const char* target) { return plat_file_resolve(target) + ".new"; }

bool plat_file_copy(const char* source, const char* target)
{
    PlatFile in;
    if (!in.open(source, PlatOpen::read))
        return false;
    // The copy is built beside the target and only then put in its place, so
    // that an interrupted copy never stands where the old target stood.
    const std::string temp = plat_file_copy_work_name(target);
    PlatFile out;
    if (!out.open(temp.c_str(), PlatOpen::create_new))
        return false;
    // A copy that may be readable by more people than its source never
    // takes the target's place.
    if (!out.take_mode_of(source)) {
        out.close();
        plat_file_remove(temp.c_str());
        return false;
    }
    std::array<char, 65536> buffer;
    bool ok = true;
    for (;;) {
        std::size_t n = in.read(buffer.data(), buffer.size());
        if (n > 0 && !out.write(buffer.data(), n)) {
            ok = false;
            break;
        }
        if (n < buffer.size()) {
            ok = in.eof();
            break;
        }
    }
    ok = out.sync() && ok;
    ok = out.close() && ok;
    if (ok)
        ok = plat_file_replace(temp.c_str(), target);
    if (!ok)
        plat_file_ops().discard(temp.c_str());
    return ok;
}

// ---------------------------------------------------------------------------
// PlatFile

PlatFile::~PlatFile() { let_go(); }

PlatFile::PlatFile(PlatFile&& other) noexcept { *this = std::move(other); }

PlatFile& PlatFile::operator=(PlatFile&& other) noexcept
{
    if (this != &other) {
        let_go();
        fd_ = other.fd_;
        wait_hook_ = other.wait_hook_;
        stopped_ = other.stopped_;
        spooler_ = other.spooler_;
        device_ = other.device_;
        seekable_ = other.seekable_;
        pos_ = other.pos_;
        eof_ = other.eof_;
        other.fd_ = -1;
        other.spooler_ = -1;
    }
    return *this;
}

bool PlatFile::open(const char* name, PlatOpen mode)
{
    let_go();
    pos_ = 0;
    stopped_ = false;
    eof_ = false;
    device_ = false;
    seekable_ = true;
    switch (plat_device_of(name)) {
    case PlatDevice::null:
        fd_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        device_ = true;
        seekable_ = false;
        return fd_ >= 0;
    case PlatDevice::printer:
        device_ = true;
        seekable_ = false;
        // No spooler to start (neither lp nor lpr is installed) is a device
        // that cannot be opened, which no Retry mends.
        fd_ = plat_spooler_start(spooler_);
        return fd_ >= 0;
    case PlatDevice::none:
        break;
    }
    const std::string path = plat_file_resolve(name);
    int flags = O_CLOEXEC;
    switch (mode) {
    case PlatOpen::read:
        flags |= O_RDONLY;
        break;
    case PlatOpen::update:
        flags |= O_RDWR;
        break;
    case PlatOpen::create:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case PlatOpen::create_new:
        // unlink removes a link itself, not what it points to; a name that
        // cannot be removed (a directory) makes the exclusive create fail.
        plat_file_ops().discard(path.c_str());
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    for (;;) {
        fd_ = open_regular(path.c_str(), flags);
        if (fd_ >= 0)
            return true;
        // A missing file, a refused permission or a name that is no file is
        // the caller's to report; a failing disk is the operator's to retry.
        if (errno != EIO || !plat_file_retry(errno, mode != PlatOpen::read, false))
            return false;
    }
}

void PlatFile::let_go()
{
    if (fd_ >= 0)
        plat_file_ops().release(fd_);
    fd_ = -1;
    if (spooler_ > 0)
        plat_spooler_reap(spooler_);
    spooler_ = -1;
}

bool PlatFile::close()
{
    if (fd_ < 0)
        return true;
    // A close that fails has still let the descriptor go, as close(2) does;
    // what it reports is a write that never reached the file.
    bool ok = plat_file_ops().close(fd_) == 0;
    fd_ = -1;
    if (spooler_ > 0) {
        const bool printed = plat_spooler_reap(spooler_);
        spooler_ = -1;
        if (!printed) {
            // What was printed cannot be sent again from here; the operator
            // still learns that the printer did not take it.
            plat_critical_error(DOS_ERR_WRITE_FAULT, true, 0);
            ok = false;
        }
    }
    return ok;
}

std::size_t PlatFile::read(void* buffer, std::size_t n)
{
    if (fd_ < 0)
        return 0;
    const PlatFileOps& ops = plat_file_ops();
    if (!device_)
        ops.begin_read(fd_);
    char* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    eof_ = false;
    while (done < n) {
        const ssize_t got = ops.read(fd_, p + done, n - done, seekable_ ? pos_ : -1);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            pos_ += got;
            continue;
        }
        if (got == 0) {
            eof_ = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (!plat_file_retry(errno, false, device_))
            break;
    }
    return done;
}

bool PlatFile::write(const void* buffer, std::size_t n)
{
    if (fd_ < 0)
        return false;
    stopped_ = false;
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    const PlatFileOps& ops = plat_file_ops();
    long hook_at = -1; // when the wait hook was last asked
    while (done < n) {
        const ssize_t put = ops.write(fd_, p + done, n - done, seekable_ ? pos_ : -1);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            pos_ += put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && device_) {
            if (!await_device(hook_at))
                return false;
            continue;
        }
        // A write that takes nothing is a full disk in all but name.
        int e = put == 0 ? ENOSPC : errno;
        if (full_disk_fails_ && full_disk(e)) {
            errno = e;
            return false;
        }
        if (!plat_file_retry(e, true, device_)) {
            errno = e; // the hook may have changed it
            return false;
        }
    }
    return true;
}

bool PlatFile::seek(off_t offset, int whence)
{
    if (fd_ < 0)
        return false;
    eof_ = false;
    if (!seekable_)
        return offset == 0;
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = pos_;
    else if (whence == SEEK_END)
        base = size();
    if (base < 0 || base + offset < 0)
        return false;
    pos_ = base + offset;
    return true;
}

off_t PlatFile::size() const
{
    struct stat st;
    if (fd_ < 0)
        return -1;
    if (plat_file_ops().fstat(fd_, &st) != 0)
        return -1;
    return seekable_ ? st.st_size : 0;
}

bool PlatFile::sync()
{
    if (fd_ < 0)
        return false;
    if (!seekable_)
        return true;
    for (;;) {
        if (plat_file_ops().sync(fd_) == 0)
            break;
        if (errno == EINVAL || errno == EROFS)
            return true; // a file system that cannot sync holds nothing back
        if (full_disk_fails_ && full_disk(errno))
            return false;
        if (const int err = errno; !plat_file_retry(err, true, false)) {
            errno = err; // the hook may have changed it
            return false;
        }
    }
    return true;
}

bool PlatFile::take_mode_of(const char* name)
{
    struct stat st;
    if (fd_ < 0 || device_)
        return false;
    if (stat(plat_file_resolve(name).c_str(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    const PlatFileOps& ops = plat_file_ops();
    if (ops.chown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Not a member of the file's group: the file stays in the group it
        // was made in, whose members the original does not let read it.
        mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    }
    return ops.chmod(fd_, mode) == 0;
}

bool PlatFile::truncate(off_t length)
{
    if (fd_ < 0 || !seekable_ || length < 0)
        return false;
    for (;;) {
        if (plat_file_ops().truncate(fd_, length) == 0)
            return true;
        const int err = errno;
        if (err != EINTR && !plat_file_retry(err, true, false)) {
            errno = err; // the hook may have changed it
            return false;
        }
    }
}

namespace {
int seams_paused = 0; // PlatSeamsPaused alive
} // namespace

PlatSeamsPaused::PlatSeamsPaused() { ++seams_paused; }
PlatSeamsPaused::~PlatSeamsPaused() { --seams_paused; }
bool plat_seams_paused() { return seams_paused > 0; }
