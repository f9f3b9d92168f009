// What the change journal (core/journal.h) costs: a group update of every
// one of 65,535 records (SecLevel, headless, Backup files off) with the
// journal and without it, in turns, and an edit's save with and without it.
// The update's goal is at most 1.15 times its time without the journal; a
// save may cost one sync more.
//
//   bench_journal [MKBBS]
#include "app/app.h"
#include "app/group/update.h"
#include "app/mainscreen.h"
#include "app/recsave.h"
#include "app/recshow.h"
#include "app/settings/config.h"
#include "bench/sample.h"
#include "core/journal.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/keyboard.h"
#include "platform/headless/headless.h"
#include "platform/keymap.h"
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr unsigned kRecords = 65535;
constexpr int kRuns = 7;
constexpr int kSaves = 2000;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The update dialog's keys: all records, SecLevel, the value, Done, and the
// key its last line waits for.
// The program's own idle hook, and an Enter for a wait the script has no key
// left for: the update's closing "Press any key", which the walk's look at
// the keyboard would otherwise take its typed-ahead key from.
KbHandler program_idle = nullptr;
void answer_what_is_left()
{
    if (program_idle)
        program_idle();
    if (headless_keys_left() == 0)
        headless_push_key(KEY_ENTER);
}

void update_keys(const char* value)
{
    // The keys of the criteria dialog, the update's field and value, Done
    // and the count's Y, as the operator types them.
    headless_push_key(KEY_ENTER);
    for (int i = 0; i < FLD_SEC_LEVEL; ++i)
        headless_push_key(KEY_RIGHT);
    headless_push_key(KEY_ENTER);
    headless_type(value);
    headless_push_key(KEY_ENTER);
    headless_type("DY");
}

double time_update(bool journal, int run)
{
    jrn_set_enabled(journal);
    // A journal of its own each run: the steady cost, not the drop of the
    // oldest changes, which is timed apart.
    std::filesystem::remove(JRN_FILE);
    update_keys(run % 2 == 0 ? "20" : "21");
    const auto start = std::chrono::steady_clock::now();
    grp_update();
    return seconds_since(start);
}

double time_saves(bool journal)
{
    jrn_set_enabled(journal);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSaves; ++i) {
        const auto n = static_cast<std::uint16_t>(i * 7 % kRecords);
        user_load(n);
        EditSave save;
        save.place = n;
        save.base = user_rec;
        rec_set_field(FLD_CREDIT, std::to_string(i % 1000).c_str());
        rec_pack();
        save.ours = user_rec;
        user_rec = save.base;
        rec_save_edit(save);
    }
    return seconds_since(start) / kSaves;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path dir = bench_sample_dir(argc, argv, "bench_journal", kRecords);
    if (dir.empty())
        return 1;
    headless_reset();
    app_startup();
    kb_set_mouse_mode(0);
    cfg.backups = 0;
    if (!user_open()) {
        std::fprintf(stderr, "bench_journal: cannot open USERS.BBS\n");
        return 1;
    }
    app_draw_main_screen();
    user_load(0);
    rec_show();
    program_idle = kb_idle_hook;
    kb_idle_hook = answer_what_is_left;

    std::vector<double> with, without;
    for (int run = 0; run < kRuns; ++run) {
        without.push_back(time_update(false, 2 * run));
        with.push_back(time_update(true, 2 * run + 1));
    }
    const std::uintmax_t journal_bytes = std::filesystem::file_size(JRN_FILE);
    // The drop of the oldest changes: the journal filled to its limit first.
    jrn_set_enabled(true);
    for (int run = 0; std::filesystem::file_size(JRN_FILE) + journal_bytes <= JRN_LIMIT; ++run) {
        update_keys(run % 2 == 0 ? "22" : "23");
        grp_update();
    }
    update_keys("24");
    auto start = std::chrono::steady_clock::now();
    grp_update();
    const double dropping = seconds_since(start);

    std::filesystem::remove(JRN_FILE);
    const double save_without = time_saves(false);
    const double save_with = time_saves(true);
    user_close();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);

    const auto ms = [](double s) { return s * 1000.0; };
    std::printf("bench_journal: group update of %u records, %d runs each, in turns\n", kRecords, kRuns);
    std::printf("  without the journal: fastest %.1f ms, median %.1f ms\n",
        ms(*std::min_element(without.begin(), without.end())), ms(median(without)));
    std::printf("  with the journal:    fastest %.1f ms, median %.1f ms (%ju bytes written ahead)\n",
        ms(*std::min_element(with.begin(), with.end())), ms(median(with)), journal_bytes);
    std::printf("  with / without: fastest %.3f, median %.3f (goal: at most 1.15)\n",
        *std::min_element(with.begin(), with.end()) / *std::min_element(without.begin(), without.end()),
        median(with) / median(without));
    std::printf("  an update that drops the oldest changes at the %ju-byte limit: %.1f ms\n",
        static_cast<std::uintmax_t>(JRN_LIMIT), ms(dropping));
    std::printf("  an edit's save: %.1f us without the journal, %.1f us with it (%d saves)\n",
        save_without * 1e6, save_with * 1e6, kSaves);
    return 0;
}
