// The terminal host's services that need no full-screen terminal: running
// commands, the console output of DOS function 02h, the clock; and, in a
// child on a pseudo-terminal of its own, what a long loop reads between its
// steps.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Standard output pointed at a pseudo-terminal for the life of the object;
// what was written can be read from the other end.
class StdoutOnPty {
public:
    StdoutOnPty()
    {
        termios raw{};
        cfmakeraw(&raw);
        EXPECT_EQ(openpty(&master_, &slave_, nullptr, &raw, nullptr), 0);
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        dup2(slave_, STDOUT_FILENO);
    }
    ~StdoutOnPty()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        close(slave_);
        close(master_);
    }
    std::string written()
    {
        std::fflush(stdout);
        std::string s;
        fcntl(master_, F_SETFL, O_NONBLOCK);
        char buf[256];
        ssize_t n;
        while ((n = read(master_, buf, sizeof buf)) > 0)
            s.append(buf, static_cast<std::size_t>(n));
        return s;
    }

private:
    int master_ = -1, slave_ = -1, saved_ = -1;
};

} // namespace

TEST(Host, CommandsRunThroughTheShellAndReportTheirStatus)
{
    struct Case {
        const char* command;
        int status;
    };
    for (Case c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"true && exit 7", 7}, Case{"", 0},
             Case{"kill -TERM $$", 128 + 15}, Case{"no-such-command-here 2>/dev/null", 127}})
        EXPECT_EQ(plat_run_command(c.command), c.status) << c.command;
    EXPECT_EQ(plat_run_command(nullptr), -1);
}

TEST(Host, TheShellIsTheOneSHELLNames)
{
    setenv("SHELL", "/bin/false", 1);
    EXPECT_EQ(plat_run_shell(), 1);
    setenv("SHELL", "/bin/true", 1);
    EXPECT_EQ(plat_run_shell(), 0);
}

TEST(Host, ConsoleOutputToATerminalShowsGlyphsForControlBytes)
{
    setenv("LC_ALL", "C.UTF-8", 1);
    StdoutOnPty pty;
    for (char c : std::string("A\x1b[2J\x01\x0a\x0d\x09\x08\x7f\xb3"))
        plat_stdout_char(c);
    // Line controls act; every other byte shows its glyph.
    EXPECT_EQ(pty.written(), "A\u2190[2J\u263A\n\r\t\b\u2302\u2502");
}

TEST(Host, ConsoleOutputToAFileIsTheBytesThemselves)
{
    char path[] = "/tmp/zolt-console-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    const std::string bytes("A\x1b\x01\x7f\xb3\n", 6);
    for (char c : bytes)
        plat_stdout_char(c);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string got(16, '\0');
    const ssize_t n = pread(fd, got.data(), got.size(), 0);
    close(fd);
    unlink(path);
    got.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    EXPECT_EQ(got, bytes);
}

TEST(Host, TicksCountFromLocalMidnight)
{
    // Read both twice and keep a pair taken within the same second, so that
    // a second boundary between the two reads cannot spoil the comparison.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const PlatTime t = plat_time_of_day();
        const std::uint32_t ticks = plat_ticks();
        const PlatTime t2 = plat_time_of_day();
        if (t.second != t2.second)
            continue;
        EXPECT_GE(t.hundredths, 0);
        EXPECT_LE(t.hundredths, 99);
        const double seconds = (t.hour * 60.0 + t.minute) * 60.0 + t.second;
        const long long n = ticks;
        EXPECT_GE(n, static_cast<long long>(seconds * 1573040.0 / 86400.0) - 1);
        EXPECT_LE(n, static_cast<long long>((seconds + 1) * 1573040.0 / 86400.0) + 1);
        return;
    }
    FAIL() << "the clock never held still for a second";
}

namespace {

// What the child of the test below ends with.
constexpr int kBrokeAfterEsc = 7;
constexpr int kBrokeWithoutEsc = 8;
constexpr int kNeverBroke = 9;

bool esc_seen = false;

// A long loop, as a scan is: it never waits for a key, it only calls
// plat_check_break between its steps and looks whether a key waits.
[[noreturn]] void run_long_loop()
{
    setenv("TERM", "xterm", 1);
    plat_set_break_handler([] { _exit(esc_seen ? kBrokeAfterEsc : kBrokeWithoutEsc); });
    plat_screen_cells()[0] = 0x0741;
    plat_present(); // takes the terminal
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        plat_check_break();
        if (!esc_seen && plat_key_waiting())
            esc_seen = plat_read_key() == KEY_ESC;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    _exit(kNeverBroke);
}

} // namespace

TEST(Host, ALongLoopReadsATypedEscAsAWaitingKeyAndACtrlCAsTheBreak)
{
    int master = -1;
    std::fflush(stdout);
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0)
        run_long_loop();
    // Once the child has taken the terminal (its first output), type.
    char buf[512];
    ASSERT_GT(read(master, buf, sizeof buf), 0);
    ASSERT_EQ(write(master, "\x1b", 1), 1);
    // The pause is part of what is typed: longer than the Esc delay
    // (KD_ESC_DELAY_MS), so that the Esc is a key of its own and not the
    // start of a sequence with the Ctrl-C.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(write(master, "\x03", 1), 1);
    // Drain the child's output so that it never blocks on a full terminal.
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && read(master, buf, sizeof buf) <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kBrokeAfterEsc);
}
