#include "platform/files.h"
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The power-loss test mode (tests only)
//
// The disk itself stands for the memory of the system (the page cache):
// every write goes to it as usual. Beside it the mode keeps what would
// survive a power loss: for each file (by its inode) the contents it had at
// its last sync, and the directory's names as of its last sync. A power
// loss writes that back over the directory. Every file the mode has seen is
// held open, so that its inode number cannot be given to a new file while
// the mode is on.

struct DurableFile {
    int held = -1; // a descriptor that keeps the inode alive
    bool synced = false; // contents were made durable (or were there at the start)
    std::string contents;
    // The modification time the durable contents had: a power loss takes a
    // file back to it too, so that a file the power loss leaves as it was
    // on the disk looks unchanged to whoever compares stamps.
    timespec mtime{};
};

using InodeKey = std::pair<dev_t, ino_t>;

struct PowerLoss {
    bool on = false;
    bool down = false; // the power has gone: nothing more reaches the disk
    int countdown = 0; // operations still to go before the power goes; 0 = none planned
    std::string dir; // the directory, as a full path
    std::map<InodeKey, DurableFile> files;
    std::map<std::string, InodeKey> names; // the names as of the last directory sync
};

PowerLoss power;

int kill_countdown = 0; // plat_kill_at: operations still to go; 0 = none planned
int seams_paused = 0; // PlatSeamsPaused alive

bool read_all(int fd, std::string& out)
{
    out.clear();
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        out.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

// A file's contents and modification time, as they are now, made durable.
void power_keep(int fd, DurableFile& f)
{
    f.synced = read_all(fd, f.contents);
    struct stat st;
    if (fstat(fd, &st) == 0)
        f.mtime = st.st_mtim;
}

// The record of the file open on fd, made (not yet synced, so empty after a
// power loss) when the mode meets it for the first time.
DurableFile* power_file_of(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    DurableFile& f = power.files[{st.st_dev, st.st_ino}];
    if (f.held < 0)
        f.held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return &f;
}

// The regular files of the directory by name, each met and held.
std::map<std::string, InodeKey> power_listing()
{
    std::map<std::string, InodeKey> names;
    DIR* d = opendir(power.dir.c_str());
    if (!d)
        return names;
    while (dirent* e = readdir(d)) {
        const std::string path = power.dir + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        power_file_of(fd);
        ::close(fd);
        names[e->d_name] = {st.st_dev, st.st_ino};
    }
    closedir(d);
    return names;
}

// A file was opened: the mode meets it now, so a new file is known from its
// creation on.
void power_opened(int fd)
{
    if (power.on && !power.down)
        power_file_of(fd);
}

// A file's sync: its contents as they are now are durable.
void power_synced(int fd)
{
    if (!power.on || power.down)
        return;
    if (DurableFile* f = power_file_of(fd))
        power_keep(fd, *f);
}

// The directory's sync: its names as they are now are durable.
void power_dir_synced()
{
    if (power.on && !power.down)
        power.names = power_listing();
}

// Puts every file of the directory back to its durable state.
void power_restore()
{
    for (const auto& [name, key] : power_listing())
        unlink((power.dir + "/" + name).c_str());
    for (const auto& [name, key] : power.names) {
        const DurableFile& f = power.files[key];
        const int fd
            = ::open((power.dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        const std::string& bytes = f.synced ? f.contents : std::string();
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (put <= 0)
                break;
            done += static_cast<std::size_t>(put);
        }
        if (f.synced) {
            const timespec times[2] = {{0, UTIME_OMIT}, f.mtime};
            futimens(fd, times);
        }
        ::close(fd);
    }
}

void power_release()
{
    for (auto& [key, f] : power.files)
        if (f.held >= 0)
            ::close(f.held);
    power = PowerLoss{};
}

// One file operation begins: the power may go here. After the power has
// gone every operation fails.
int power_step()
{
    if (kill_countdown > 0 && --kill_countdown == 0)
        _exit(PLAT_KILLED_EXIT);
    if (!power.on)
        return 0;
    if (power.down)
        return EIO;
    if (power.countdown > 0 && --power.countdown == 0) {
        power_restore();
        power.down = true;
        throw PlatPowerLoss{};
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Injected faults (tests only)

struct Fault {
    int countdown = 0; // operations of the kind still to pass before failing
    int times = 0; // failures still to give
    int err = 0;
};

std::array<Fault, static_cast<int>(PlatFileOp::stat) + 1> faults;

// Consumes one operation of the kind; returns the errno it must fail with,
// or 0 when it goes ahead.
int injected_fault(PlatFileOp op);

int injected(PlatFileOp op)
{
    if (const int err = power_step(); err != 0)
        return err;
    return injected_fault(op);
}

// The injected fault alone, for an operation the power-loss mode does not
// count (a lock reaches no disk).
int injected_fault(PlatFileOp op)
{
    if (seams_paused > 0)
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

// ---------------------------------------------------------------------------
// Errors

// The DOS critical-error code for a failed read or write. Errors that DOS
// would not have raised as critical (a bad handle and the like) are
// reported as general failures, so that no failure passes unseen.
int dos_code(int err, bool writing)
{
    switch (err) {
    case EROFS:
        return DOS_ERR_WRITE_PROTECT;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return DOS_ERR_NOT_READY;
    case EIO:
        return writing ? DOS_ERR_WRITE_FAULT : DOS_ERR_READ_FAULT;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EPIPE:
        return DOS_ERR_WRITE_FAULT;
    default:
        return DOS_ERR_GENERAL;
    }
}

bool full_disk(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// Asks the critical-error hook about a failure; true when the operation
// must be repeated.
bool retry(int err, bool writing, bool device)
{
    return plat_critical_error(dos_code(err, writing), device, device ? 0 : PLAT_CURRENT_DRIVE) == PLAT_RETRY;
}

// ---------------------------------------------------------------------------
// Names

bool is_bare_name(const char* name) { return std::strchr(name, '/') == nullptr; }

enum class Device { none, null, printer };

Device device_of(const char* name)
{
    if (!is_bare_name(name))
        return Device::none;
    // DOS accepts a device name with a colon after it too.
    std::string n(name);
    if (!n.empty() && n.back() == ':')
        n.pop_back();
    if (strcasecmp(n.c_str(), "NUL") == 0)
        return Device::null;
    for (const char* p : {"PRN", "LPT1", "LPT2", "LPT3"})
        if (strcasecmp(n.c_str(), p) == 0)
            return Device::printer;
    return Device::none;
}

// Opens path only when it is a regular file; -1 with errno set otherwise.
// A FIFO would hold open() until a writer came and a device would answer as
// it pleases, so the open does not wait (O_NONBLOCK), the kind of file is
// checked on the open descriptor (no other file can slip in between), and
// only then are reads and writes made blocking again. The device names are
// handled before this and never reach it.
int open_regular(const char* path, int flags)
{
    if (int err = injected(PlatFileOp::open); err != 0) {
        errno = err;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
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
        ::close(fd);
        errno = err;
        return -1;
    }
    power_opened(fd);
    return fd;
}

// lstat, through the test seam; errno set on failure.
int look_at(const char* path, struct stat& st)
{
    if (const int err = injected_fault(PlatFileOp::stat); err != 0) {
        errno = err;
        return -1;
    }
    return lstat(path, &st);
}

bool exists_exactly(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// Starts the print spooler reading from a pipe; returns the pipe's write end
// and the spooler's process, or -1. No shell is involved: the spooler is
// run by name with no arguments from the operator.
int start_spooler(pid_t& pid)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // A failed exec must be told apart from a spooler that ran: the child
    // reports its exec failure through a second pipe that exec closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        dup2(fds[0], STDIN_FILENO);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        execlp("lp", "lp", "-s", static_cast<char*>(nullptr));
        execlp("lpr", "lpr", static_cast<char*>(nullptr));
        char failed = 1;
        [[maybe_unused]] ssize_t w = write(report[1], &failed, 1);
        _exit(127);
    }
    close(fds[0]);
    close(report[1]);
    // The program's end of the pipe never blocks (PlatFile::write waits for
    // the spooler itself, looking at the operator meanwhile), and the pipe
    // holds little, so that what a stopped report has already handed over
    // is little too. The spooler's end stays as it was.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
#ifdef F_SETPIPE_SZ
    fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(PLAT_DEVICE_PIPE));
#endif
    char failed = 0;
    ssize_t got;
    do {
        got = read(report[0], &failed, 1);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == 1) {
        close(fds[1]);
        int status;
        waitpid(pid, &status, 0);
        pid = -1;
        return -1;
    }
    return fds[1];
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
    if (const int err = injected_fault(PlatFileOp::stat); err != 0) {
        errno = err;
        return false;
    }
    if (stat(plat_file_resolve(name).c_str(), &st) != 0)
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
    if (const int err = injected(PlatFileOp::remove); err != 0) {
        errno = err;
        return false;
    }
    return unlink(plat_file_resolve(name).c_str()) == 0;
}

bool plat_file_rename(const char* old_name, const char* new_name)
{
    if (const int err = injected(PlatFileOp::rename); err != 0) {
        errno = err;
        return false;
    }
    const std::string from = plat_file_resolve(old_name);
    const std::string to = plat_file_resolve(new_name);
    return rename(from.c_str(), to.c_str()) == 0;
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
        int err = injected(PlatFileOp::dir_sync);
        if (err == 0) {
            const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                return false;
            const int rc = fsync(fd);
            err = rc == 0 ? 0 : errno;
            ::close(fd);
            if (rc == 0) {
                power_dir_synced();
                return true;
            }
        }
        if (err == EINVAL || err == EROFS)
            return true;
        if (err != EINTR && !retry(err, true, false))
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
        unlink(temp.c_str());
    return ok;
}

// ---------------------------------------------------------------------------
// Faults

void plat_file_inject_fault(PlatFileOp op, int nth, int err, int times)
{
    faults[static_cast<int>(op)] = Fault{nth, times, err};
}

void plat_file_clear_faults() { faults = {}; }

// ---------------------------------------------------------------------------
// The critical-error hook: how the file services ask what a disk or device
// error is to do. It lives with them, so that they stand with no host.

namespace {
PlatCriticalHandler critical_handler = nullptr;
} // namespace

void plat_set_critical_handler(PlatCriticalHandler handler) { critical_handler = handler; }

int plat_critical_error(int code, bool device, int drive)
{
    if (!critical_handler)
        return PLAT_FAIL;
    return critical_handler(code, device, drive);
}

// ---------------------------------------------------------------------------
// Power loss

void plat_power_loss_begin(int nth)
{
    power_release();
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return;
    power.dir = cwd;
    power.on = true;
    power.countdown = nth;
    power.names = power_listing();
    for (auto& [key, f] : power.files)
        power_keep(f.held, f);
}

void plat_power_loss_now()
{
    if (!power.on || power.down)
        return;
    power_restore();
    power.down = true;
}

void plat_power_loss_end() { power_release(); }

void plat_kill_at(int nth) { kill_countdown = nth; }

PlatSeamsPaused::PlatSeamsPaused() { ++seams_paused; }
PlatSeamsPaused::~PlatSeamsPaused() { --seams_paused; }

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
    switch (device_of(name)) {
    case Device::null:
        fd_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        device_ = true;
        seekable_ = false;
        return fd_ >= 0;
    case Device::printer:
        device_ = true;
        seekable_ = false;
        // No spooler to start (neither lp nor lpr is installed) is a device
        // that cannot be opened, which no Retry mends.
        fd_ = start_spooler(spooler_);
        return fd_ >= 0;
    case Device::none:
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
        unlink(path.c_str());
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    for (;;) {
        fd_ = open_regular(path.c_str(), flags);
        if (fd_ >= 0)
            return true;
        // A missing file, a refused permission or a name that is no file is
        // the caller's to report; a failing disk is the operator's to retry.
        if (errno != EIO || !retry(errno, mode != PlatOpen::read, false))
            return false;
    }
}

void PlatFile::let_go()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (spooler_ > 0) {
        // The pipe is closed: the spooler reads what is left and ends.
        int status = 0;
        while (waitpid(spooler_, &status, 0) < 0 && errno == EINTR) { }
    }
    spooler_ = -1;
}

bool PlatFile::close()
{
    if (fd_ < 0)
        return true;
    // A close that fails has still let the descriptor go, as close(2) does;
    // what it reports is a write that never reached the file.
    const int err = injected(PlatFileOp::close);
    bool ok = ::close(fd_) == 0 && err == 0;
    fd_ = -1;
    if (spooler_ > 0) {
        int status = 0;
        while (waitpid(spooler_, &status, 0) < 0 && errno == EINTR) { }
        spooler_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            // What was printed cannot be sent again from here; the operator
            // still learns that the printer did not take it.
            plat_critical_error(DOS_ERR_WRITE_FAULT, true, 0);
            ok = false;
        }
    }
    return ok;
}

namespace {

PlatReadHook read_hook = nullptr;

} // namespace

void plat_file_on_read(PlatReadHook hook) { read_hook = hook; }

std::size_t PlatFile::read(void* buffer, std::size_t n)
{
    if (fd_ < 0)
        return 0;
    if (read_hook != nullptr && !device_ && seams_paused == 0)
        read_hook();
    char* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    eof_ = false;
    while (done < n) {
        ssize_t got;
        int err = injected(PlatFileOp::read);
        if (err != 0) {
            got = -1;
            errno = err;
        } else if (seekable_) {
            got = pread(fd_, p + done, n - done, pos_);
        } else {
            got = ::read(fd_, p + done, n - done);
        }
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
        if (!retry(errno, false, device_))
            break;
    }
    return done;
}

namespace {

long coarse_ms()
{
    timespec ts{};
#ifdef CLOCK_MONOTONIC_COARSE
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
#else
    clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

bool PlatFile::wait_for_device()
{
    if (wait_hook_ != nullptr && !wait_hook_()) {
        stopped_ = true;
        return false;
    }
    // The spooler taking more, or ending (POLLERR: the write that follows
    // fails with EPIPE and is reported), ends the wait early; a signal does
    // too, and the hook then sees the break request.
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, PLAT_DEVICE_WAIT_MS);
    return true;
}

bool PlatFile::write(const void* buffer, std::size_t n)
{
    if (fd_ < 0)
        return false;
    stopped_ = false;
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    // The hook is asked when the spooler holds the write up, but not more
    // often than a wait lasts: a spooler that reads quickly in small pieces
    // would otherwise have it called for every piece.
    long hook_at = coarse_ms() - PLAT_DEVICE_WAIT_MS;
    while (done < n) {
        ssize_t put;
        int err = injected(PlatFileOp::write);
        if (err != 0) {
            put = -1;
            errno = err;
        } else if (seekable_) {
            put = pwrite(fd_, p + done, n - done, pos_);
        } else {
            put = ::write(fd_, p + done, n - done);
        }
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            pos_ += put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && device_) {
            const long now = coarse_ms();
            if (now - hook_at >= PLAT_DEVICE_WAIT_MS) {
                hook_at = now;
                if (!wait_for_device())
                    return false;
            } else {
                pollfd w{fd_, POLLOUT, 0};
                poll(&w, 1, PLAT_DEVICE_WAIT_MS);
            }
            continue;
        }
        // A write that takes nothing is a full disk in all but name.
        int e = put == 0 ? ENOSPC : errno;
        if (full_disk_fails_ && full_disk(e)) {
            errno = e;
            return false;
        }
        if (!retry(e, true, device_)) {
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
    if (const int err = injected_fault(PlatFileOp::fstat); err != 0) {
        errno = err;
        return -1;
    }
    if (fstat(fd_, &st) != 0)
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
        if (const int err = injected(PlatFileOp::sync); err != 0) {
            errno = err;
        } else if (fsync(fd_) == 0) {
            power_synced(fd_);
            break;
        }
        if (errno == EINVAL || errno == EROFS)
            return true; // a file system that cannot sync holds nothing back
        if (full_disk_fails_ && full_disk(errno))
            return false;
        if (const int err = errno; !retry(err, true, false)) {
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
    int err = injected(PlatFileOp::chown);
    if (err == 0 && fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0)
        err = errno;
    if (err != 0) {
        // Not a member of the file's group: the file stays in the group it
        // was made in, whose members the original does not let read it.
        mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    }
    err = injected(PlatFileOp::chmod);
    if (err == 0 && fchmod(fd_, mode) != 0)
        err = errno;
    if (err != 0) {
        errno = err;
        return false;
    }
    return true;
}

bool PlatFile::truncate(off_t length)
{
    if (fd_ < 0 || !seekable_ || length < 0)
        return false;
    for (;;) {
        int err = injected(PlatFileOp::truncate);
        if (err == 0) {
            if (ftruncate(fd_, length) == 0)
                return true;
            err = errno;
        }
        if (err != EINTR && !retry(err, true, false)) {
            errno = err; // the hook may have changed it
            return false;
        }
    }
}

// ---------------------------------------------------------------------------
// Record locks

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
    if (const int err = injected_fault(PlatFileOp::lock); err != 0) {
        errno = err;
        return PlatLockResult::failed;
    }
    const short type = shared ? F_RDLCK : F_WRLCK;
    struct flock fl = lock_range(type, start, length);
    int rc;
    do
        rc = fcntl(fd_, LOCK_SET, &fl);
    while (rc != 0 && errno == EINTR);
    if (rc == 0)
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
    return fcntl(fd_, LOCK_SET, &fl) == 0;
}
