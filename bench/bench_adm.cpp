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
// - `check` of the whole file (its warnings, as its output, to /dev/null)
//   and `list --format json`, against `cat` of it (goal: 3x each);
// - `pack` (the engine's, its check of the old files included) of the file
//   with LASTREAD.BBS, against the floor of a crash-safe pack: one stream
//   through both files into their work files, both synced, a commit record
//   written, synced and renamed in, the work files renamed over the old
//   ones, the commit record removed, the directory synced after each step
//   (goal: 1.15x). Each run packs a fresh copy of the same files; the copy
//   is not timed;
// - `import` of 10,000 rows into a BBS of 1,000 users, against appending the
//   same bytes (the rows' user records and last-read records) to the user
//   file with one fsync (goal: 10x). Each run imports into the same files,
//   put back untimed.
//
//   bench_adm [ZOLTADM MKBBS]
//
// By default the programs of the build tree beside this program.
#include "bench/spawn.h"
#include "core/record.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

// before runs ahead of each run, untimed; false from it fails the figure.
template <typename F, typename B> Time timed(F f, B before)
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        if (!before())
            return Time{};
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
    return timed(f, [] { return true; });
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

// The floor of a crash-safe pack, as plain as it can be written.
bool write_all(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool sync_dir(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

bool reference_pack(const std::string& dir)
{
    constexpr std::size_t kLastRead = 400;
    constexpr std::size_t kBlock = 512;
    const auto at = [&dir](const char* name) { return dir + "/" + name; };
    const int users = ::open(at("USERS.BBS").c_str(), O_RDONLY);
    const int lastread = ::open(at("LASTREAD.BBS").c_str(), O_RDONLY);
    const int users_out = ::open(at("USERS.$$$").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int lastread_out = ::open(at("LASTREAD.$$$").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (users < 0 || lastread < 0 || users_out < 0 || lastread_out < 0)
        return false;
    std::vector<char> in_u(kBlock * USER_RECORD_SIZE), in_l(kBlock * kLastRead);
    std::vector<char> out_u(in_u.size()), out_l(in_l.size());
    bool ok = true;
    std::uint64_t kept = 0;
    for (;;) {
        const ssize_t got = ::read(users, in_u.data(), in_u.size());
        if (got <= 0)
            break;
        const std::size_t records = static_cast<std::size_t>(got) / USER_RECORD_SIZE;
        ok = ok
            && ::read(lastread, in_l.data(), records * kLastRead)
                == static_cast<ssize_t>(records * kLastRead);
        std::size_t n = 0;
        for (std::size_t r = 0; r < records; ++r) {
            if ((in_u[r * USER_RECORD_SIZE + UR_ATTR] & 1) != 0)
                continue;
            std::copy_n(&in_u[r * USER_RECORD_SIZE], USER_RECORD_SIZE, &out_u[n * USER_RECORD_SIZE]);
            std::copy_n(&in_l[r * kLastRead], kLastRead, &out_l[n * kLastRead]);
            ++n;
        }
        kept += n;
        ok = ok && write_all(users_out, out_u.data(), n * USER_RECORD_SIZE)
            && write_all(lastread_out, out_l.data(), n * kLastRead);
    }
    ok = ok && ::fsync(users_out) == 0 && ::fsync(lastread_out) == 0;
    for (const int fd : {users, lastread, users_out, lastread_out})
        ::close(fd);
    const std::string commit = "ZOLTPACK\r\nUSERS.$$$ " + std::to_string(kept * USER_RECORD_SIZE)
        + "\r\nLASTREAD.$$$ " + std::to_string(kept * kLastRead) + "\r\n";
    const int c = ::open(at("ZOLTPACK.NEW").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ok = ok && c >= 0 && write_all(c, commit.data(), commit.size()) && ::fsync(c) == 0;
    if (c >= 0)
        ::close(c);
    ok = ok && ::rename(at("ZOLTPACK.NEW").c_str(), at("ZOLTPACK.$$$").c_str()) == 0 && sync_dir(dir)
        && ::rename(at("USERS.$$$").c_str(), at("USERS.BBS").c_str()) == 0
        && ::rename(at("LASTREAD.$$$").c_str(), at("LASTREAD.BBS").c_str()) == 0 && sync_dir(dir)
        && ::unlink(at("ZOLTPACK.$$$").c_str()) == 0 && sync_dir(dir);
    return ok;
}

constexpr int kImportRows = 10000;

std::string contents_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// import of kImportRows rows into a BBS of 1,000 users, and its floor: the
// bytes the import appends to both files, appended to USERS.BBS with one
// write and one fsync. Both files are put back (and synced) before each
// run, untimed.
bool import_figures(const std::string& zoltadm, const std::string& mkbbs, Time& import, Time& floor)
{
    char dir_template[] = "/tmp/zolt-bench-import-XXXXXX";
    if (mkdtemp(dir_template) == nullptr)
        return false;
    const std::string dir = dir_template;
    if (!bench_run({mkbbs, dir, "--users", "1000"}, true))
        return false;
    std::ofstream(dir + "/ZOLT.CFG", std::ios::binary).write(std::string(56, '\0').data(), 56);
    {
        std::ofstream rows(dir + "/rows.csv", std::ios::binary);
        rows << "Name,CityState,Password,SecLevel\r\n";
        for (int i = 0; i < kImportRows; ++i)
            rows << "Imported User " << i << ",\"Town " << i % 97 << ", St\",pw" << i << "," << i % 200
                 << "\r\n";
    }
    const std::string users = dir + "/USERS.BBS", lastread = dir + "/LASTREAD.BBS";
    std::filesystem::copy_file(users, dir + "/USERS.SAV");
    std::filesystem::copy_file(lastread, dir + "/LASTREAD.SAV");
    const auto put_back = [&] {
        const auto over = std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy_file(dir + "/USERS.SAV", users, over);
        std::filesystem::copy_file(dir + "/LASTREAD.SAV", lastread, over);
        return bench_run({"sync"}, true);
    };
    import = timed([&](int) { return bench_run({zoltadm, "-C", dir, "import", dir + "/rows.csv"}, true);
}, put_back);
// The bytes the last import appended, to both files.
const std::size_t users_old = std::filesystem::file_size(dir + "/USERS.SAV");
const std::size_t lastread_old = std::filesystem::file_size(dir + "/LASTREAD.SAV");
const std::string added = contents_of(users).substr(users_old) + contents_of(lastread).substr(lastread_old);
const bool whole = added.size() == static_cast<std::size_t>(kImportRows) * (USER_RECORD_SIZE + 400);
floor = timed(
    [&](int) {
        const int fd = ::open(users.c_str(), O_WRONLY | O_APPEND);
        const bool ok = fd >= 0 && write_all(fd, added.data(), added.size()) && ::fsync(fd) == 0;
        return fd >= 0 && ::close(fd) == 0 && ok;
    },
    put_back);
std::filesystem::remove_all(dir);
return whole && import.fastest >= 0 && floor.fastest >= 0;
} // namespace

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
    // but warnings (exit 0), 3.2 MB of them on standard error, which goes to
    // /dev/null as cat's output does: else the benchmark would time whatever
    // its own standard error is, a terminal perhaps.
    const Time check
        = timed([&](int) { return bench_run({zoltadm, "-C", dir, "check"}, true, nullptr, true); });
    const Time json = timed([&](int) {
        return bench_run({zoltadm, "-C", dir, "list", "--format", "json"}, true);
    });
    // The packs, each of a fresh copy of the files.
    const std::string saved_users = dir + "/USERS.ORG";
    const std::string saved_lastread = dir + "/LASTREAD.ORG";
    std::filesystem::copy_file(users, saved_users);
    std::filesystem::copy_file(dir + "/LASTREAD.BBS", saved_lastread);
    const auto fresh = [&] {
        std::filesystem::copy_file(saved_users, users, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(
            saved_lastread, dir + "/LASTREAD.BBS", std::filesystem::copy_options::overwrite_existing);
        return bench_run({"sync"}, true);
    };
    const Time floor_pack = timed([&](int) { return reference_pack(dir); }, fresh);
    const Time pack = timed([&](int) { return bench_run({zoltadm, "-C", dir, "pack"}, true); }, fresh);
    std::filesystem::remove_all(dir);
    Time import, import_floor;
    if (!import_figures(zoltadm, mkbbs, import, import_floor)) {
        std::fprintf(stderr, "bench_adm: the import failed\n");
        return 1;
    }
    for (const Time& t : {floor_pack, pack, cat, where, export_default, export_all, cp, set, dd, delete_half,
             cat_small, show, check, json}) {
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
    line("a streaming crash-safe pack (the floor)", floor_pack);
    line("pack (the engine's, its check included)", pack, &floor_pack, "floor", 1.15);
    line("append the same bytes, one fsync", import_floor);
    line("import of 10,000 rows", import, &import_floor, "append", 10);
    return 0;
}
