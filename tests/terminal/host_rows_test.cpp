// The terminal host on pseudo-terminals of 25, 24 and 23 rows, in a child
// process each: what it sends for the title row (the window title, and the
// terminal's own given back on leaving), the bell in the frame that follows
// it, and where a mouse report on the terminal's rows lands on the screen's.
#include "platform/platform.h"
#include "platform/terminal/encoder.h"
#include "platform/terminal/termseq.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

struct RowsCase {
    const char* term;
    int rows;
    std::string title; // the sequence that sets the window title, "" for none
    bool stack; // the terminal's titles pushed before and popped after
    bool notice; // the too-small notice is shown
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.term << " at " << c.rows << " rows"; }

const std::string kXtermTitle = std::string(TERM_SEQ.title_begin) + "ZOLT 1.22" + TERM_SEQ.title_end;

// The child's exit codes past the screen row of the click.
constexpr int kNoClick = 99;

// What the child does: the title row, a row under it and the description
// line drawn and shown; two bells and a change shown in one frame; then a
// click awaited, whose screen row is the exit code.
[[noreturn]] void run_host(const RowsCase& c)
{
    setenv("TERM", c.term, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    Cell* cells = plat_screen_cells();
    for (int col = 0; col < SCREEN_COLS; ++col)
        cells[col] = 0x4D20;
    for (int i = 0; i < 9; ++i)
        cells[36 + i] = static_cast<Cell>(0x4D00 | static_cast<unsigned char>("ZOLT 1.22"[i]));
    cells[1 * SCREEN_COLS] = 0x0741; // A
    cells[24 * SCREEN_COLS] = 0x075A; // Z
    plat_screen_changed();
    plat_present();
    plat_beep();
    plat_beep();
    cells[2 * SCREEN_COLS] = 0x0742; // B
    plat_screen_changed();
    plat_present();
    plat_mouse_reset();
    int row = kNoClick;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        plat_wait_input(100);
        int state = 0, count = 0, x = 0, y = 0;
        plat_mouse_presses(0, state, count, x, y);
        if (count > 0) {
            row = y / 8;
            break;
        }
    }
    plat_shutdown();
    _exit(row);
}

// Reads what the child sends until want(output) holds or the time is up.
template <typename Want> void read_until(int master, std::string& out, Want want, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    while (!want(out) && std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                return;
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
}

std::size_t count_of(const std::string& s, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size()))
        ++n;
    return n;
}

class HostRows : public ::testing::TestWithParam<RowsCase> { };

TEST_P(HostRows, TitleBellAndMouseFollowTheTerminalsRows)
{
    const RowsCase& c = GetParam();
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(c.rows);
    ws.ws_col = 80;
    int master = -1;
    std::fflush(stdout);
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0)
        run_host(c);

    // The second frame: B, and the bell after it.
    std::string out;
    const auto bell_after_b = [](const std::string& s) {
        const std::size_t b = s.find('B');
        return b != std::string::npos && s.find('\a', b) != std::string::npos;
    };
    read_until(master, out, bell_after_b, 5000);
    ASSERT_TRUE(bell_after_b(out)) << "no bell after the change";
    // A click at column 5 of the terminal's third row (counted from 1).
    const char click[] = "\x1b[<0;5;3M\x1b[<0;5;3m";
    ASSERT_EQ(write(master, click, sizeof click - 1), static_cast<ssize_t>(sizeof click - 1));
    int status = 0;
    for (;;) {
        read_until(
            master, out, [](const std::string&) { return false; }, 50);
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
    }
    read_until(
        master, out, [](const std::string&) { return false; }, 50);
    close(master);

    // The click on the terminal's row 2 (from 0) is on screen row 2 where the
    // whole screen shows, and on row 3 where the title row is left out.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2 + enc_top_row(c.rows));

    // The window title: set once where the title row is left out, between
    // the terminal's own pushed before it and popped at the end.
    const std::string push = TERM_SEQ.title_push, pop = TERM_SEQ.title_pop;
    if (c.title.empty()) {
        EXPECT_EQ(out.find("\x1b]"), std::string::npos) << "a title was set";
    } else {
        EXPECT_EQ(count_of(out, c.title), 1u);
        EXPECT_LT(out.find(c.title), out.find('A')) << "the title goes out with the first frame";
    }
    EXPECT_EQ(count_of(out, push), c.stack ? 1u : 0u);
    EXPECT_EQ(count_of(out, pop), c.stack ? 1u : 0u);
    if (c.stack) {
        EXPECT_LT(out.find(push), out.find(c.title));
        EXPECT_GT(out.find(pop), out.find('B'));
    }

    // The two bells rang as one, after the change of the frame they came
    // with and before anything else: the frame's write ends with it.
    std::string rest = out;
    if (!c.title.empty())
        rest.erase(rest.find(c.title), c.title.size());
    EXPECT_EQ(count_of(rest, "\a"), 1u);
    EXPECT_GT(rest.find('\a'), rest.find('B'));

    EXPECT_EQ(out.find("Terminal too small") != std::string::npos, c.notice);
}

INSTANTIATE_TEST_SUITE_P(Terminals, HostRows,
    ::testing::Values(RowsCase{"xterm", 24, kXtermTitle, true, false},
        RowsCase{"xterm", 25, "", false, false}, RowsCase{"xterm", 23, kXtermTitle, true, true},
        RowsCase{"tmux-256color", 24, "\x1b]0;ZOLT 1.22\a", true, false},
        RowsCase{"rxvt-unicode", 24, "\x1b]2;ZOLT 1.22\a", false, false}),
    [](const testing::TestParamInfo<RowsCase>& info) {
        std::string name;
        for (const char* p = info.param.term; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name + "_" + std::to_string(info.param.rows) + "_rows";
    });

} // namespace
