// The terminal host's services that need no full-screen terminal: running
// commands, the console output of DOS function 02h, the clock.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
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
