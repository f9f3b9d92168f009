/*
 * Asks the system afresh at each call about a stream, keeping nothing between calls, and changes
 * state of the whole process: its directory, its handling of SIGPIPE and, through execv, its
 * program.
 */
#include "platform/console.h"

#include <csignal>
#include <new>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

bool plat_is_terminal(std::FILE* stream) { return stream != nullptr && isatty(fileno(stream)) == 1; }

int plat_terminal_columns(std::FILE* stream)
{
    winsize ws{};
    if (!plat_is_terminal(stream) || ioctl(fileno(stream), TIOCGWINSZ, &ws) != 0)
        return 0;
    return ws.ws_col;
}

bool plat_change_directory(const char* dir) { return chdir(dir) == 0; }

bool plat_pipe_reader_gone(std::FILE* stream)
{
    if (stream == nullptr)
        return false;
    const int fd = fileno(stream);
    pollfd p{fd, POLLOUT, 0};
    struct stat st { };
    // poll reports POLLERR without being asked for it, and the zero timeout keeps it from waiting.
    // A full pipe that still has a reader gives 0, so the answer is false.
    return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

void plat_ignore_closed_pipes() { std::signal(SIGPIPE, SIG_IGN); }

using PipeAction = struct sigaction;
static_assert(sizeof(PipeAction) <= 256);

PlatPipeSignalKept::PlatPipeSignalKept()
{
    auto* old = new (saved_) PipeAction();
    sigaction(SIGPIPE, nullptr, old);
}

PlatPipeSignalKept::~PlatPipeSignalKept()
{
    const auto* old = std::launder(reinterpret_cast<PipeAction*>(saved_));
    sigaction(SIGPIPE, old, nullptr);
}

bool plat_run_instead(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> words;
    words.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        words.push_back(const_cast<char*>(a.c_str()));
    words.push_back(nullptr);
    // execv discards stdio's buffers along with the old process image, so text not flushed here
    // would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    execv(program.c_str(), words.data());
    return false;
}
