// Waits for input on the terminal host the way the key reader does: a loop
// of kb_wait_input, whose time-out ends at the clock's next second, with an
// idle hook that shows the time as the status line does, for a given number
// of seconds. At the end it gives the terminal back and reports the
// processor time the process used, the passes of the loop (each one a
// wake-up), and the keys and mouse clicks it read, so that it also serves to
// try out key decoding by hand or from tmux.
//
//   idle_wait SECONDS [REPORT_FILE]
//
// It links the terminal host, not the headless one; it is built with the
// benchmarks into their idle/ directory, which bench/run.sh does not run.
#include "lib/input/keyboard.h"
#include "lib/screen/clock.h"
#include "platform/platform.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

bool stop = false; // Ctrl-C, or a signal that asks for the end

long now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

long cpu_ms()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000L
        + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000L;
}

void put_text(int row, const std::string& text)
{
    Cell* cells = plat_screen_cells();
    const int cols = plat_screen_cols();
    for (int c = 0; c < cols; ++c) {
        const unsigned char ch
            = c < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[c]) : ' ';
        cells[row * cols + c] = static_cast<Cell>(0x1F00 | ch);
    }
    plat_screen_changed();
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const char* report = argc > 2 ? argv[2] : nullptr;

    plat_init();
    plat_set_break_handler([] { stop = true; });
    for (int r = 0; r < plat_screen_rows(); ++r)
        put_text(r, "");
    put_text(
        0, "idle_wait: waiting " + std::to_string(seconds) + " s as the key reader does; Ctrl-C ends it");
    const int mouse = plat_mouse_reset();
    plat_mouse_show();
    put_text(1, mouse ? "mouse: present" : "mouse: none");

    std::string keys;
    int passes = 0, wakes = 0, left_clicks = 0, right_clicks = 0;
    const long cpu_start = cpu_ms();
    const long start = now_ms();
    while (now_ms() - start < seconds * 1000L && !stop) {
        ++passes;
        // The idle hook's part: the time, to the second.
        put_text(2, std::string("time: ") + clk_time_text(1));
        kb_wait_input();
        if (plat_key_waiting())
            ++wakes;
        while (plat_key_waiting()) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X ", plat_read_key());
            keys += hex;
            put_text(3, "keys: " + keys.substr(keys.size() > 70 ? keys.size() - 70 : 0));
        }
        int state = 0, count = 0, x = 0, y = 0;
        plat_mouse_releases(0, state, count, x, y);
        left_clicks += count;
        plat_mouse_releases(1, state, count, x, y);
        right_clicks += count;
        plat_mouse_status(state, x, y);
        put_text(4,
            "pointer row " + std::to_string(y / 8) + " col " + std::to_string(x / 8) + ", buttons "
                + std::to_string(state) + ", left clicks " + std::to_string(left_clicks) + ", right clicks "
                + std::to_string(right_clicks));
    }
    const long used = cpu_ms() - cpu_start;
    const long elapsed = now_ms() - start;
    plat_shutdown();

    std::FILE* out = report ? std::fopen(report, "w") : stdout;
    if (!out)
        return 1;
    std::fprintf(out, "cpu_ms %ld elapsed_ms %ld passes %d wakes %d\n", used, elapsed, passes, wakes);
    std::fprintf(out, "keys %s\n", keys.c_str());
    std::fprintf(out, "clicks left %d right %d\n", left_clicks, right_clicks);
    if (out != stdout)
        std::fclose(out);
    return 0;
}
