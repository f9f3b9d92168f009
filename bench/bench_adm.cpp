// zoltadm on the largest user file (65,535 records, made by mkbbs), each
// figure against `cat` or `cp` of the same USERS.BBS in the same run:
//
// - `list --where` that matches no record (Name contains "nobody"), as CSV
//   to /dev/null: every record read and tested, against `cat` (goal: 3x);
// - a CSV export of every record, with the default fields and with all 59,
//   to /dev/null, against `cat` (goal: 10x);
// - `set --all SecLevel=N` (every record rewritten, a new N each run, with
//   Backup files off), against `cp` of the file (goal: 10x) and against
//   `dd conv=fsync` of it, which writes the file and makes it durable as a
//   changer must (goal: 2x);
// - `delete --where 'FlagA1 = 1'` and `undelete` of the same, in turn (about
//   every other record, in short runs), against `dd conv=fsync` (goal: 2x);
// - `show 40000`, one record read where it lies, against `cat` of a file of
//   1 KB (goal: 1.5x);
// - `check` of the whole file and `list --format json`, against `cat` of it
//   (goal: 3x each).
//
//   bench_adm [ZOLTADM MKBBS]
//
// By default the programs of the build tree beside this program.
#include "bench/spawn.h"
#include "core/record.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every figure is timed this many times; the fastest run and the median are
// kept, for the commands and for cat and cp alike. A run of cat takes a
// millisecond or two, of which the start of the process is most, so one
// lucky start moves the fastest run by a fair part: the median says more.
constexpr int kRuns = 9;

struct Time {
    double fastest = -1;
    double median = -1;
};

template <typename F> Time timed(F f)
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!f(i))
            return Time{};
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return Time{runs.front(), runs[runs.size() / 2]};
}

void line(
    const char* what, Time t, const Time* base = nullptr, const char* base_name = nullptr, double goal = 0)
{
    std::printf("%-46s %7.1f ms %7.1f ms", what, t.fastest * 1e3, t.median * 1e3);
    if (base != nullptr)
        std::printf("  %5.2fx %5.2fx %s (goal %gx)", t.fastest / base->fastest, t.median / base->median,
            base_name, goal);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path here = std::filesystem::absolute(argv[0]).parent_path();
    const std::string zoltadm = argc > 2 ? argv[1] : (here.parent_path() / "zoltadm").string();
    const std::string mkbbs = argc > 2 ? argv[2] : (here.parent_path() / "tools" / "mkbbs").string();
    char dir_template[] = "/tmp/zolt-bench-adm-XXXXXX";
    if (mkdtemp(dir_template) == nullptr)
        return 1;
    const std::string dir = dir_template;
    const std::string users = dir + "/USERS.BBS";
    if (!bench_run({mkbbs, dir, "--users", "65535"}, true)) {
        std::fprintf(stderr, "bench_adm: %s failed\n", mkbbs.c_str());
        return 1;
    }
    // Backup files off: the set is timed, not the copy before it.
    std::ofstream(dir + "/ZOLT.CFG", std::ios::binary).write(std::string(56, '\0').data(), 56);
    std::string all_fields;
    for (const char* label : FieldLabels)
        all_fields += std::string(all_fields.empty() ? "" : ",") + label;

    const Time cat = timed([&](int) { return bench_run({"cat", users}, true); });
    const Time where = timed([&](int) {
        return bench_run({zoltadm, "-C", dir, "list", "--where", "Name $ nobody", "--format", "csv"}, true);
    });
    const Time export_default = timed([&](int) {
        return bench_run({zoltadm, "-C", dir, "list", "--format", "csv"}, true);
    });
    const Time export_all = timed([&](int) {
        return bench_run({zoltadm, "-C", dir, "list", "--format", "csv", "--fields", all_fields}, true);
    });
    const std::string copy = dir + "/COPY.BBS";
    const Time cp = timed([&](int) { return bench_run({"cp", users, copy}, true); });
    const Time set = timed([&](int i) {
        return bench_run({zoltadm, "-C", dir, "set", "--all", "SecLevel=" + std::to_string(100 + i)}, true);
    });
    const Time dd = timed([&](int) {
        return bench_run({"dd", "if=" + users, "of=" + copy, "bs=1M", "conv=fsync", "status=none"}, true);
    });
    const Time delete_half = timed([&](int i) {
        return bench_run(
            {zoltadm, "-C", dir, i % 2 == 0 ? "delete" : "undelete", "--where", "FlagA1 = 1"}, true);
    });
    const std::string small = dir + "/SMALL.TXT";
    std::ofstream(small, std::ios::binary).write(std::string(1024, 'x').data(), 1024);
    const Time cat_small = timed([&](int) { return bench_run({"cat", small}, true); });
    const Time show = timed([&](int) { return bench_run({zoltadm, "-C", dir, "show", "40000"}, true); });
    // A file of sound records: the check reads every one and finds nothing
    // but warnings (exit 0).
    const Time check = timed([&](int) { return bench_run({zoltadm, "-C", dir, "check"}, true); });
    const Time json = timed([&](int) {
        return bench_run({zoltadm, "-C", dir, "list", "--format", "json"}, true);
    });
    std::filesystem::remove_all(dir);
    for (const Time& t :
        {cat, where, export_default, export_all, cp, set, dd, delete_half, cat_small, show, check, json}) {
        if (t.fastest < 0) {
            std::fprintf(stderr, "bench_adm: a command failed\n");
            return 1;
        }
    }
    std::printf("65,535 records, %u bytes; %d runs each: the fastest, the median\n", 65535u * 158u, kRuns);
    line("cat USERS.BBS", cat);
    line("list --where (matches nothing) --format csv", where, &cat, "cat", 3);
    line("list --format csv (the default fields)", export_default, &cat, "cat", 10);
    line("list --format csv, all 59 fields", export_all, &cat, "cat", 10);
    line("cp USERS.BBS", cp);
    line("set --all SecLevel=N (every record)", set, &cp, "cp", 10);
    line("dd conv=fsync USERS.BBS", dd);
    line("set --all SecLevel=N (every record)", set, &dd, "dd", 2);
    line("delete / undelete --where 'FlagA1 = 1'", delete_half, &dd, "dd", 2);
    line("cat of a file of 1 KB", cat_small);
    line("show 40000", show, &cat_small, "cat 1 KB", 1.5);
    line("check", check, &cat, "cat", 3);
    line("list --format json", json, &cat, "cat", 3);
    return 0;
}
