// The active directory of the file services (platform/files.h, PlatDir).
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The program's directory, and this thread's while a scope stands; -1 for
// none, which is the current directory.
int program_fd = -1;
// Points at the path inside the PlatDir that was set, so that object must outlive its use here.
const std::string* program_path = nullptr;
thread_local int scoped_fd = -1;
thread_local const std::string* scoped_path = nullptr;

const std::string* active_path() { return scoped_fd >= 0 ? scoped_path : program_path; }

} // namespace

PlatDir::~PlatDir()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool PlatDir::open(const char* path)
{
    int fd;
    do {
        fd = ::openat(plat_directory_fd(), path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    // The old descriptor goes only after the new open has succeeded, so a failed open leaves the
    // object as it was.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    path_ = plat_directory_path(path);
    return true;
}

void plat_set_directory(const PlatDir& dir)
{
    if (!dir.is_open())
        return;
    program_fd = dir.fd();
    program_path = &dir.path();
}

// Saves the pair in force for the destructor to put back, so nested scopes must end in reverse
// order on the thread that made them. A dir that is not open changes nothing.
PlatDirScope::PlatDirScope(const PlatDir& dir)
    : saved_fd_(scoped_fd)
    , saved_path_(scoped_path)
{
    if (dir.is_open()) {
        scoped_fd = dir.fd();
        scoped_path = &dir.path();
    }
}

PlatDirScope::~PlatDirScope()
{
    scoped_fd = saved_fd_;
    scoped_path = saved_path_;
}

int plat_directory_fd()
{
    if (scoped_fd >= 0)
        return scoped_fd;
    return program_fd >= 0 ? program_fd : AT_FDCWD;
}

std::string plat_directory_path(const char* name)
{
    const std::string* dir = active_path();
    if (name[0] == '/' || dir == nullptr)
        return name;
    // With /data active, a.dat becomes /data/a.dat; /tmp/a.dat has already been returned
    // unchanged.
    return *dir + "/" + name;
}
