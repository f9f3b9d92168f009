// The power-loss test mode.
//
// The disk itself stands for the memory of the system (the page cache):
// every write goes to it as usual. Beside it the mode keeps what would
// survive a power loss: for each file (by its inode) the contents it had at
// its last sync, and the directory's names as of its last sync. A power
// loss writes that back over the directory. Every file the mode has seen is
// held open, so that its inode number cannot be given to a new file while
// the mode is on. The mode's own work on the directory calls the system,
// never the table of file operations.
#include "platform/filetest/filetest.h"
#include "platform/filetest/modes.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>

namespace {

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

} // namespace

// A file was opened: the mode meets it now, so a new file is known from its
// creation on.
void plat_power_opened(int fd)
{
    if (power.on && !power.down)
        power_file_of(fd);
}

// A file's sync: its contents as they are now are durable.
void plat_power_synced(int fd)
{
    if (!power.on || power.down)
        return;
    if (DurableFile* f = power_file_of(fd))
        power_keep(fd, *f);
}

// The directory's sync: its names as they are now are durable.
void plat_power_dir_synced()
{
    if (power.on && !power.down)
        power.names = power_listing();
}

// One file operation begins: the power may go here. After the power has
// gone every operation fails.
int plat_power_step()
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

void plat_power_loss_begin(int nth)
{
    plat_file_test_ops_install();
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

void plat_kill_at(int nth)
{
    plat_file_test_ops_install();
    kill_countdown = nth;
}
