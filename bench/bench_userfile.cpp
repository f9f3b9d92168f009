// How fast the user file goes by record: a 65,535-record USERS.BBS (the
// largest the program handles, a third of its users marked deleted) read and
// rewritten record by record through user_load and user_write, as the editor
// reads and writes a record, against `cp` of the same file in the same run;
// and a filtered Next and a Search that find nothing, each scanning the
// whole file, against `cat` of it.
//
//   bench_userfile [MKBBS]
//
// MKBBS is the sample-data generator; by default the one in the build tree
// beside this program (../tools/mkbbs).
#include "app/app.h"
#include "app/group/criteria.h"
#include "app/mainscreen.h"
#include "app/navigate.h"
#include "app/recsave.h"
#include "bench/sample.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/keyboard.h"
#include "platform/headless/headless.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr unsigned kRecords = 65535;
// The scans are timed this many times and the fastest run kept, for them and
// for cat alike: the file is in the page cache, and the best run is the one
// least disturbed by the rest of the machine.
constexpr int kScanRuns = 5;

std::vector<char> read_file(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Marks every third user (1, 4, 7, ...) deleted, as a file due for a pack
// is.
void delete_a_third(const char* name)
{
    std::vector<char> bytes = read_file(name);
    for (std::size_t at = USER_RECORD_SIZE; at + USER_RECORD_SIZE <= bytes.size(); at += 3 * USER_RECORD_SIZE)
        bytes[at + UR_ATTR] = static_cast<char>(bytes[at + UR_ATTR] | ATTR_DELETED);
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The fastest of kScanRuns runs of f, in seconds.
template <typename F> double fastest(F f)
{
    double best = 1e9;
    for (int i = 0; i < kScanRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// A filtered Next and a Search from record 0 over a file where nothing
// matches, on the main screen as the operator gives them: each reads every
// record to the end and comes back to record 0. True when both did.
bool time_scans(double& next_seconds, double& search_seconds)
{
    app_startup();
    user_open();
    app_draw_main_screen();
    user_set_current(0);
    user_load(0);
    Criterion nobody{};
    nobody.field = FLD_NAME;
    nobody.op = OP_CONTAINS;
    nobody.join = JOIN_END;
    nobody.number = CRIT_NO_NUMBER;
    std::strcpy(nobody.value, "nobody");
    crit_append(&crit_filter, &nobody);
    bool ok = true;
    next_seconds = fastest([&ok] {
        nav_next();
        ok = ok && cur_rec == 0 && at_eof == 1;
    });
    crit_free_list(&crit_filter);
    search_seconds = fastest([&ok] {
        std::strcpy(nav_search_text, "nobody");
        headless_push_key(KEY_ENTER);
        nav_search();
        ok = ok && cur_rec == 0 && at_eof == 1;
    });
    user_close();
    return ok;
}

// An edit's save beside a running board, through rec_save_edit itself, on a
// record in the middle of the file: kSaves saves of a record the board left
// alone, then kSaves of one whose NumTimesOn the board raised just before
// each save (written through a descriptor of its own, as a board's is), so
// that the save reads it again and merges. Microseconds a save, each in
// *unchanged_us and *merged_us; true when every save landed in its place
// with both the operator's SecLevel and the board's NumTimesOn.
constexpr int kSaves = 2000;
constexpr std::uint16_t kSavedRecord = 32768;

bool time_saves(double& unchanged_us, double& merged_us)
{
    app_startup();
    user_open();
    const int board = ::open("USERS.BBS", O_RDWR);
    if (board < 0)
        return false;
    const off_t at = static_cast<off_t>(kSavedRecord) * static_cast<off_t>(USER_RECORD_SIZE);
    bool ok = true;
    double seconds[2] = {0, 0};
    for (int merged = 0; merged < 2 && ok; ++merged) {
        for (int i = 0; i < kSaves && ok; ++i) {
            EditSave save;
            save.place = kSavedRecord;
            ok = user_read_fresh(kSavedRecord, save.base);
            save.ours = save.base;
            const auto sec_level = static_cast<std::uint16_t>(1 + i % 200);
            save.ours.set_number(FLD_SEC_LEVEL - FLD_CREDIT, sec_level);
            const auto times_on = static_cast<std::uint16_t>(1000 + i);
            if (merged) {
                UserRecord theirs = save.base;
                theirs.set_number(FLD_NUM_TIMES_ON - FLD_CREDIT, times_on);
                ok = ok && ::pwrite(board, theirs.bytes, USER_RECORD_SIZE, at) == USER_RECORD_SIZE;
            }
            const auto start = std::chrono::steady_clock::now();
            ok = ok && rec_save_edit(save) == SaveResult::saved;
            seconds[merged] += seconds_since(start);
            UserRecord stored{};
            ok = ok && save.place == kSavedRecord && user_read_fresh(kSavedRecord, stored)
                && stored.number(FLD_SEC_LEVEL - FLD_CREDIT) == sec_level
                && (!merged || stored.number(FLD_NUM_TIMES_ON - FLD_CREDIT) == times_on);
        }
    }
    ::close(board);
    user_close();
    unchanged_us = seconds[0] * 1e6 / kSaves;
    merged_us = seconds[1] * 1e6 / kSaves;
    return ok;
}

void report(const char* what, double seconds, double bytes, unsigned records)
{
    // MB/s of the file gone through, so the lines compare with cp.
    std::printf("  %-34s %8.4f s %9.1f MB/s", what, seconds, bytes / seconds / 1e6);
    if (records)
        std::printf(" %10.0f records/s", records / seconds);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path dir = bench_sample_dir(argc, argv, "bench_userfile", kRecords);
    if (dir.empty())
        return 1;
    delete_a_third("USERS.BBS");
    headless_reset();
    const double bytes = static_cast<double>(std::filesystem::file_size("USERS.BBS"));

    // cp first: its copy is also what the rewritten file must still equal.
    auto start = std::chrono::steady_clock::now();
    const bool copied = bench_run({"cp", "USERS.BBS", "USERS.CP"});
    const double cp_seconds = seconds_since(start);

    user_open();
    start = std::chrono::steady_clock::now();
    unsigned loaded = 0;
    for (unsigned n = 0; n < kRecords && user_load(static_cast<std::uint16_t>(n)) == 0; ++n)
        ++loaded;
    const double read_seconds = seconds_since(start);

    start = std::chrono::steady_clock::now();
    unsigned rewritten = 0;
    for (unsigned n = 0; n < kRecords; ++n) {
        if (user_load(static_cast<std::uint16_t>(n)) != 0 || user_write(static_cast<std::uint16_t>(n)) != 0)
            break;
        ++rewritten;
    }
    const double rewrite_seconds = seconds_since(start);

    // A save beside a running board (app/recsave.cpp) adds to the write a
    // lock on the record's 158 bytes, the record read again past the
    // read-ahead and compared with the image the editor started from, and
    // the lock given back: the same calls, without the screen.
    start = std::chrono::steady_clock::now();
    unsigned locked = 0;
    for (unsigned n = 0; n < kRecords; ++n) {
        const auto at = static_cast<std::uint16_t>(n);
        if (user_load(at) != 0)
            break;
        const UserRecord base = user_rec;
        const off_t offset = static_cast<off_t>(n) * static_cast<off_t>(USER_RECORD_SIZE);
        UserRecord now{};
        if (!lock_range(user_file, USERS_BBS, offset, USER_RECORD_SIZE).taken() || !user_read_fresh(at, now)
            || std::memcmp(now.bytes, base.bytes, USER_RECORD_SIZE) != 0 || user_write_image(at, base) != 0
            || !user_file.unlock(offset, USER_RECORD_SIZE))
            break;
        ++locked;
    }
    const double locked_seconds = seconds_since(start);
    user_close();

    const bool same = copied && read_file("USERS.BBS") == read_file("USERS.CP");

    const double cat_seconds = fastest([] { bench_run({"cat", "USERS.BBS"}, true); });
    std::ofstream("EMPTY");
    const double cat_start_seconds = fastest([] { bench_run({"cat", "EMPTY"}, true); });
    double next_seconds = 0, search_seconds = 0;
    const bool scanned = time_scans(next_seconds, search_seconds);
    double unchanged_us = 0, merged_us = 0;
    const bool saves_landed = time_saves(unchanged_us, merged_us);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);

    std::printf("bench_userfile: USERS.BBS of %u records, %.0f bytes\n", kRecords, bytes);
    report("user_load of every record", read_seconds, bytes, loaded);
    report("user_load + user_write of every", rewrite_seconds, bytes, rewritten);
    report("the same with lock and read again", locked_seconds, bytes, locked);
    std::printf("  a save's lock and read again: %.2f us more a save (%.2f us against %.2f us)\n",
        (locked_seconds - rewrite_seconds) * 1e6 / kRecords, locked_seconds * 1e6 / kRecords,
        rewrite_seconds * 1e6 / kRecords);
    if (copied)
        report("cp of the same file", cp_seconds, bytes, 0);
    else
        std::printf("  cp could not be run\n");
    std::printf("  rewritten file identical to the original: %s\n", same ? "yes" : "NO");
    std::printf("scans that find nothing, fastest of %d runs:\n", kScanRuns);
    report("filtered Next (Name $ nobody)", next_seconds, bytes, kRecords);
    report("Search for nobody", search_seconds, bytes, kRecords);
    report("cat of the same file", cat_seconds, bytes, 0);
    std::printf("  %-34s %8.4f s\n", "cat of an empty file (its start)", cat_start_seconds);
    std::printf("  filtered Next / cat: %.2f\n", next_seconds / cat_seconds);
    std::printf("  both scans came back to record 0 with Eof: %s\n", scanned ? "yes" : "NO");
    std::printf("an edit's save (rec_save_edit) of record %u, mean of %d:\n", kSavedRecord, kSaves);
    std::printf("  %-34s %8.2f us\n", "the record as the editor opened it", unchanged_us);
    std::printf("  %-34s %8.2f us\n", "merged with the board's change", merged_us);
    std::printf("  every save in its place with both changes: %s\n", saves_landed ? "yes" : "NO");
    return loaded == kRecords && rewritten == kRecords && locked == kRecords && same && scanned
            && saves_landed
        ? 0
        : 1;
}
