// The group transactions over the largest user file, with their dialogs on
// a real terminal: a 65,535-record USERS.BBS with LASTREAD.BBS, a third of
// the users marked deleted, then a group update of every record (SecLevel
// to 20), a report of every record's name to a file, and a pack, each run
// through its dialog with the keys an operator would type. For scale, `cp`
// of the same files in the same run.
//
//   bench_group_tty DIR REPORT_FILE
//
// DIR is a BBS directory made by mkbbs; the figures go to REPORT_FILE. It
// links the terminal host, so bench/bench_group.sh builds it and runs it in
// tmux, where the dialogs' lines reach the terminal through the host's
// capped flush as they do for the operator.
#include "app/app.h"
#include "app/group/pack.h"
#include "app/group/report.h"
#include "app/group/update.h"
#include "app/mainscreen.h"
#include "app/recshow.h"
#include "app/settings/config.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/keyboard.h"
#include "platform/keymap.h"
#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 3; // cp, the update and the report are timed this often, the fastest kept

bool run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<char> read_file(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename F> double timed(F f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return seconds_since(start);
}

// The times of the runs of one thing: the fastest, and the slowest to show
// how far they spread.
struct Runs {
    double fastest = 1e9;
    double slowest = 0;
    void add(double t)
    {
        fastest = std::min(fastest, t);
        slowest = std::max(slowest, t);
    }
};

double fastest_cp(const char* from, const char* to)
{
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i)
        best = std::min(best, timed([&] { run({"cp", from, to}); }));
    std::filesystem::remove(to);
    return best;
}

// Marks every third user (1, 4, 7, ...) deleted, as a file due for a pack
// is; returns how many users a pack keeps (the generator marks a few users
// deleted of its own).
unsigned delete_a_third(const char* name)
{
    std::vector<char> bytes = read_file(name);
    unsigned kept = 0;
    for (std::size_t at = 0, n = 0; at + USER_RECORD_SIZE <= bytes.size(); at += USER_RECORD_SIZE, ++n) {
        if (n % 3 == 1)
            bytes[at + UR_ATTR] = static_cast<char>(bytes[at + UR_ATTR] | ATTR_DELETED);
        if ((bytes[at + UR_ATTR] & ATTR_DELETED) == 0)
            ++kept;
    }
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return kept;
}

// The keys of a dialog, queued as if typed ahead.
void keys(std::initializer_list<KeyCode> codes)
{
    for (KeyCode k : codes)
        kb_stuff_key(k);
}
void text(const char* s)
{
    for (; *s; ++s)
        kb_stuff_key(plat_key_for_char(static_cast<unsigned char>(*s)));
}
void field(int index)
{
    for (int i = 0; i < index; ++i)
        kb_stuff_key(KEY_RIGHT);
    kb_stuff_key(KEY_ENTER);
}

bool every_sec_level_is(std::uint16_t level)
{
    const std::vector<char> bytes = read_file("USERS.BBS");
    for (std::size_t at = 0; at + USER_RECORD_SIZE <= bytes.size(); at += USER_RECORD_SIZE) {
        const std::size_t word = at + UR_NUMBERS + 2 * (FLD_SEC_LEVEL - FLD_CREDIT);
        const auto value = static_cast<std::uint16_t>(
            static_cast<unsigned char>(bytes[word]) | static_cast<unsigned char>(bytes[word + 1]) << 8);
        if (value != level)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_group_tty DIR REPORT_FILE\n");
        return 2;
    }
    std::filesystem::current_path(argv[1]);
    const unsigned kept = delete_a_third("USERS.BBS");
    const double users_bytes = static_cast<double>(std::filesystem::file_size("USERS.BBS"));
    const double lastread_bytes = static_cast<double>(std::filesystem::file_size("LASTREAD.BBS"));
    const unsigned records = static_cast<unsigned>(users_bytes / USER_RECORD_SIZE);

    const double cp_users = fastest_cp("USERS.BBS", "USERS.CP");
    const double cp_lastread = fastest_cp("LASTREAD.BBS", "LASTREAD.CP");
    // The pack pushes its new files to the disk before they take the old
    // ones' names; the same for the copies, to compare like with like.
    double cp_synced = 1e9;
    for (int i = 0; i < kRuns; ++i)
        cp_synced = std::min(cp_synced, timed([] {
            run({"cp", "USERS.BBS", "USERS.CP"});
            run({"cp", "LASTREAD.BBS", "LASTREAD.CP"});
            run({"sync", "USERS.CP", "LASTREAD.CP"});
        }));
    std::filesystem::remove("USERS.CP");
    std::filesystem::remove("LASTREAD.CP");

    app_startup();
    kb_set_mouse_mode(0);
    // The backups are copies made before the work; they are timed apart.
    cfg.backups = 0;
    user_open();
    app_draw_main_screen();
    user_load(0);
    rec_show();

    // Update: all records, SecLevel to 20, Done, Y to the count, then the
    // closing key. Each run rewrites every record, so it is timed as often
    // as cp.
    Runs update;
    for (int i = 0; i < kRuns; ++i) {
        keys({KEY_ENTER});
        field(FLD_SEC_LEVEL);
        text("20");
        keys({KEY_ENTER});
        text("D");
        text("Y");
        keys({KEY_ENTER});
        update.add(timed(grp_update));
    }
    const bool updated = every_sec_level_is(20);

    // Report: all records, the name at its full width and a line break,
    // into a file.
    Runs report;
    for (int i = 0; i < kRuns; ++i) {
        keys({KEY_ENTER});
        text("F");
        field(FLD_NAME);
        keys({KEY_ENTER});
        text("D");
        text("REPORT.TXT");
        keys({KEY_F10, KEY_ENTER});
        report.add(timed(rpt_print));
    }
    const bool reported = std::filesystem::exists("REPORT.TXT")
        && std::filesystem::file_size("REPORT.TXT") >= static_cast<std::uintmax_t>(records) * 37;

    // Pack: Proceed, then the closing key.
    text("Y");
    keys({KEY_ENTER});
    const double pack = timed(grp_pack);
    kb_clear_stuffed();
    const bool packed
        = std::filesystem::file_size("USERS.BBS") == static_cast<std::uintmax_t>(kept) * USER_RECORD_SIZE
        && std::filesystem::file_size("LASTREAD.BBS")
            == static_cast<std::uintmax_t>(kept) * LASTREAD_RECORD_SIZE;

    // The backup copies a pack makes when Backup files is on.
    const double backups = timed([] {
        plat_file_copy("USERS.BBS", "USERS.BAK");
        plat_file_copy("LASTREAD.BBS", "LASTREAD.BAK");
    });
    user_close();
    plat_shutdown();

    FILE* out = std::fopen(argv[2], "w");
    if (!out)
        return 1;
    std::fprintf(out, "records %u kept %u users_bytes %.0f lastread_bytes %.0f\n", records, kept, users_bytes,
        lastread_bytes);
    std::fprintf(
        out, "cp_users %.4f\ncp_lastread %.4f\ncp_both_synced %.4f\n", cp_users, cp_lastread, cp_synced);
    std::fprintf(out, "update %.4f %s\nupdate_slowest %.4f\n", update.fastest, updated ? "ok" : "WRONG",
        update.slowest);
    std::fprintf(out, "report %.4f %s\nreport_slowest %.4f\n", report.fastest, reported ? "ok" : "WRONG",
        report.slowest);
    std::fprintf(out, "pack %.4f %s\nbackups %.4f\n", pack, packed ? "ok" : "WRONG", backups);
    std::fprintf(out, "done\n");
    std::fclose(out);
    return updated && reported && packed ? 0 : 1;
}
