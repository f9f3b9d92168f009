// The devices: NUL, and the printers fed to the system's print spooler (lp,
// else lpr), which reads at the printer's pace while a write waits for it
// without blocking the screen.
#include "platform/spooler.h"
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

PlatDevice plat_device_of(const char* name)
{
    if (std::strchr(name, '/') != nullptr)
        return PlatDevice::none;
    // DOS accepts a device name with a colon after it too.
    std::string n(name);
    if (!n.empty() && n.back() == ':')
        n.pop_back();
    if (strcasecmp(n.c_str(), "NUL") == 0)
        return PlatDevice::null;
    for (const char* p : {"PRN", "LPT1", "LPT2", "LPT3"})
        if (strcasecmp(n.c_str(), p) == 0)
            return PlatDevice::printer;
    return PlatDevice::none;
}

// No shell is involved: the spooler is run by name with no arguments from
// the operator.
int plat_spooler_start(pid_t& pid)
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

bool plat_spooler_reap(pid_t pid)
{
    // The pipe is closed: the spooler reads what is left and ends.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

bool PlatFile::await_device(long& hook_at)
{
    // The hook is asked when the spooler holds the write up, but not more
    // often than a wait lasts: a spooler that reads quickly in small pieces
    // would otherwise have it called for every piece. hook_at is when it
    // was last asked, -1 before the first time.
    const long now = coarse_ms();
    if (hook_at < 0 || now - hook_at >= PLAT_DEVICE_WAIT_MS) {
        hook_at = now;
        return wait_for_device();
    }
    pollfd w{fd_, POLLOUT, 0};
    poll(&w, 1, PLAT_DEVICE_WAIT_MS);
    return true;
}
