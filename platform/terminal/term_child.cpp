// The hand-over of the whole terminal to a child program (Execute, Shell):
// the program's screen left and the shell's modes back, the child in a
// process group of its own in the terminal's foreground, and the terminal
// taken back when it ends.
#include "platform/platform.h"
#include "platform/shell_launch.h"
#include "platform/terminal/term.h"
#include "platform/terminal/term_hold.h"
#include "platform/terminal/term_screen.h"
#include "platform/terminal/termseq.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Makes a process group the terminal's foreground, where Ctrl-C and the
// other keys that raise signals reach it; from a group that is not in the
// foreground this would stop the program, hence SIGTTOU ignored meanwhile.
void give_terminal_to(pid_t group)
{
    struct sigaction old_ttou = {};
    term_install(SIGTTOU, SIG_IGN, 0, &old_ttou);
    if (tcgetpgrp(term_hold.tty) != group)
        tcsetpgrp(term_hold.tty, group);
    term_restore(SIGTTOU, old_ttou);
}

// Ctrl-C and Ctrl-\ typed while a child runs are the child's: they are
// ignored here from before the shell's modes let the terminal send them until
// the program's modes are back.
struct sigaction child_old_int = {};
struct sigaction child_old_quit = {};

// The terminal handed to a child program: the program's screen left, the
// shell's modes back, the shell's screen cleared as the program cleared its
// own, and what the program wrote meanwhile (the command line it runs) shown
// at its top. Returns whether the program had the terminal.
bool hand_over()
{
    TermHold& h = term_hold;
    std::fflush(stdout);
    std::fflush(stderr);
    term_install(SIGINT, SIG_IGN, 0, &child_old_int);
    term_install(SIGQUIT, SIG_IGN, 0, &child_old_quit);
    const bool had_terminal = h.state == TermState::active || h.state == TermState::suspended;
    if (!had_terminal)
        return false;
    term_input_stopping();
    term_crash_armed = 0;
    if (h.state == TermState::active)
        screen_snapshot();
    term_leave_screen(h.state == TermState::active);
    term_write_raw(TERM_SEQ.clear_home);
    tcsetattr(h.tty, TCSADRAIN, &h.shell_modes);
    term_capture_end();
    h.state = TermState::child;
    return true;
}

// The terminal taken back: this program's process group in the foreground
// again (a child's group, or one a shell that crashed left there, would make
// every change of the modes stop the program), its modes set. The shell's
// screen, with what the child left on it, stays in view until the program
// draws again.
void take_back(bool had_terminal)
{
    TermHold& h = term_hold;
    if (had_terminal) {
        give_terminal_to(getpgrp());
        tcsetattr(h.tty, TCSADRAIN, &h.prog_modes);
        h.state = TermState::suspended;
        term_crash_armed = 1;
        term_input_started();
        // The terminal may have changed size while the child had it.
        screen_note_resize();
    }
    term_restore(SIGINT, child_old_int);
    term_restore(SIGQUIT, child_old_quit);
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> p;
    for (std::string& t : texts)
        p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// Waits for the child to end. A child stopped by Ctrl-Z would otherwise wait
// for ever for a shell to continue it: it is continued at once.
int wait_for(pid_t pid)
{
    for (;;) {
        int wstatus = 0;
        const pid_t r = waitpid(pid, &wstatus, WUNTRACED);
        if (r < 0 && errno == EINTR)
            continue;
        if (r != pid)
            return -1;
        if (WIFSTOPPED(wstatus)) {
            kill(-pid, SIGCONT);
            continue;
        }
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
}

// Runs the program and waits for it: its exit status (128 + the signal for
// one that a signal ended), or -1 when it could not be started. With the
// terminal it runs in a process group of its own in the terminal's
// foreground, so that the signals typed at the terminal reach it alone, not
// this program nor whatever started it. The child's failure to start comes
// back through a pipe that closes on a successful exec, so a command's own
// status 127 is not taken for it.
int spawn_and_wait(
    const std::string& path, std::vector<std::string> argv, std::vector<std::string> env, bool with_terminal)
{
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = pointers(env);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;

    const pid_t pid = fork();
    if (pid == 0) {
        if (with_terminal) {
            setpgid(0, 0);
            give_terminal_to(getpid());
            dup2(term_hold.tty, STDIN_FILENO);
            dup2(term_hold.tty, STDOUT_FILENO);
            dup2(term_hold.tty, STDERR_FILENO);
        }
        term_signals_default();
        // A name without a directory is looked up in PATH.
        execvpe(path.c_str(), args.data(), envp.data());
        const int err = errno;
        term_write_fd(report[1], reinterpret_cast<const char*>(&err), sizeof err);
        _exit(127);
    }
    close(report[1]);
    int status = -1;
    if (pid > 0) {
        if (with_terminal) {
            // Both sides set the group, whichever runs first.
            setpgid(pid, pid);
            give_terminal_to(pid);
        }
        int err = 0;
        ssize_t n;
        while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) { }
        const int ended = wait_for(pid);
        if (n <= 0)
            status = ended;
    }
    close(report[0]);
    return status;
}

std::vector<std::string> environment_with(const std::vector<std::string>& extra)
{
    ShellLaunch plain;
    plain.env = extra;
    return shell_launch_environment(plain, environ);
}

// Runs the shell with its EXIT words: -1 when it could not be started.
int run_shell_at(const char* path, bool with_terminal)
{
    ShellLaunch launch = shell_launch_prepare(path);
    const int status = spawn_and_wait(launch.path, launch.argv, environment_with(launch.env), with_terminal);
    shell_launch_cleanup(launch);
    return status;
}

} // namespace

int plat_run_command(const char* command_line)
{
    if (!command_line)
        return -1;
    // COMSPEC names the command interpreter where it is set; it is given the
    // line as a POSIX shell is.
    const char* comspec = std::getenv("COMSPEC");
    const std::string interpreter = comspec && *comspec ? comspec : "/bin/sh";
    const bool with_terminal = hand_over();
    const int status
        = spawn_and_wait(interpreter, {interpreter, "-c", command_line}, environment_with({}), with_terminal);
    take_back(with_terminal);
    return status;
}

int plat_run_shell()
{
    const char* shell = std::getenv("SHELL");
    const bool with_terminal = hand_over();
    int status = -1;
    if (shell && *shell)
        status = run_shell_at(shell, with_terminal);
    // A SHELL that cannot be started gives way to the system's shell.
    if (status == -1 && (!shell || std::strcmp(shell, "/bin/sh") != 0))
        status = run_shell_at("/bin/sh", with_terminal);
    take_back(with_terminal);
    return status;
}
