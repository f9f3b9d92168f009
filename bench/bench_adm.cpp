// zoltadm on the largest user file (65,535 records, made by mkbbs), each
// figure against `cat` or `cp` of the same USERS.BBS in the same run:
//
// - `list --where` that matches no record (Name contains "nobody"), as CSV
//   to /dev/null: every record read and tested, against `cat` (goal: 3x);
// - a CSV export of every record, with the default fields and with all 59,
//   to /dev/null, against `cat` (goal: 10x);
// - `set --all SecLevel=N` (every record rewritten, a new N each run, with
//   Backup files off), against `cp` of the file (goal: 10x);
// - `import` of 10,000 rows into a BBS of 1,000 users, against appending the
//   same bytes (the rows' user records and last-read records) to a copy of
//   the files with one fsync (goal: 10x).
//
//   bench_adm [ZOLTADM MKBBS]
//
// By default the programs of the build tree beside this program.
#include "bench/spawn.h"
#include "core/record.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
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

template <typename F, typename S> Time timed(F f, S before)
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        before();
        const auto start = std::chrono::steady_clock::now();
        if (!f(i))
            return Time{};
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return Time{runs.front(), runs[runs.size() / 2]};
}

template <typename F> Time timed(F f)
{
    return timed(f, [] {});
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Appends bytes to the file and syncs it once: the floor of an import.
bool append_synced(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0)
        return false;
    const bool ok
        = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

constexpr int kImportRows = 10000;

// import of kImportRows rows, each run into the same BBS of 1,000 users
// (put back between runs, untimed), and the floor: the bytes that import
// appends to USERS.BBS and LASTREAD.BBS, appended to the copy of USERS.BBS
// the run put back, with one fsync.
bool import_figures(const std::string& zoltadm, const std::string& mkbbs, Time& import, Time& floor)
{
    char dir_template[] = "/tmp/zolt-bench-import-XXXXXX";
    if (mkdtemp(dir_template) == nullptr)
        return false;
    const std::string dir = dir_template;
    if (!bench_run({mkbbs, dir, "--users", "1000"}, true))
        return false;
    std::ofstream(dir + "/ZOLT.CFG", std::ios::binary).write(std::string(56, '\0').data(), 56);
    std::string rows = "Name,CityState,Password,SecLevel\r\n";
    for (int i = 0; i < kImportRows; ++i)
        rows += "Imported User " + std::to_string(i) + ",\"Town " + std::to_string(i % 97) + ", St\",pw"
            + std::to_string(i) + "," + std::to_string(i % 200) + "\r\n";
    write_all(dir + "/rows.csv", rows);
    const std::string users = read_all(dir + "/USERS.BBS");
    const std::string lastread = read_all(dir + "/LASTREAD.BBS");
    const auto put_back = [&] {
        write_all(dir + "/USERS.BBS", users);
        write_all(dir + "/LASTREAD.BBS", lastread);
        sync();
    };
    import = timed([&](int) { return bench_run({zoltadm, "-C", dir, "import", dir + "/rows.csv"}, true);
}, put_back);
// The bytes the last import appended.
const std::string added = read_all(dir + "/USERS.BBS").substr(users.size())
    + read_all(dir + "/LASTREAD.BBS").substr(lastread.size());
const bool whole = added.size() == static_cast<std::size_t>(kImportRows) * (158 + 400);
floor = timed([&](int) { return append_synced(dir + "/USERS.BBS", added); }, put_back);
std::filesystem::remove_all(dir);
return whole && import.fastest >= 0 && floor.fastest >= 0;
} // namespace

void line(const char* what, Time t, const Time* base = nullptr, const char* base_name = nullptr, int goal = 0)
{
    std::printf("%-46s %7.1f ms %7.1f ms", what, t.fastest * 1e3, t.median * 1e3);
    if (base != nullptr)
        std::printf("  %5.2fx %5.2fx %s (goal %dx)", t.fastest / base->fastest, t.median / base->median,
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
    std::filesystem::remove_all(dir);
    Time import, import_floor;
    if (!import_figures(zoltadm, mkbbs, import, import_floor)) {
        std::fprintf(stderr, "bench_adm: the import failed\n");
        return 1;
    }
    for (const Time& t : {cat, where, export_default, export_all, cp, set}) {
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
    line("append the same bytes, one fsync", import_floor);
    line("import of 10,000 rows", import, &import_floor, "append", 10);
    return 0;
}
