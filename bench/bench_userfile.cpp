// How fast the user file goes by record: a 65,535-record USERS.BBS (the
// largest the program handles) read and rewritten record by record through
// user_load and user_write, as a group update that matches every record
// does, against `cp` of the same file in the same run.
//
//   bench_userfile [MKBBS]
//
// MKBBS is the sample-data generator; by default the one in the build tree
// beside this program (../tools/mkbbs).
#include "app/record.h"
#include "app/userfile.h"
#include "platform/headless/headless.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr unsigned kRecords = 65535;

// Runs a program with its arguments, no shell in between; true when it ran
// and ended with status 0.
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
    if (waitpid(pid, &status, 0) < 0)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

void report(const char* what, double seconds, double bytes, unsigned records)
{
    // MB/s of the file gone through, so the lines compare with cp.
    std::printf("  %-34s %8.3f s %9.1f MB/s", what, seconds, bytes / seconds / 1e6);
    if (records)
        std::printf(" %10.0f records/s", records / seconds);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path mkbbs;
    if (argc > 1)
        mkbbs = argv[1];
    else
        mkbbs = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tools" / "mkbbs";

    char name[] = "/tmp/zolt-bench-XXXXXX";
    if (!mkdtemp(name)) {
        std::perror("bench_userfile: mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = name;
    if (!run({mkbbs.string(), dir.string(), "--users", std::to_string(kRecords), "--seed", "1"})) {
        std::fprintf(stderr, "bench_userfile: cannot run %s\n", mkbbs.c_str());
        std::filesystem::remove_all(dir);
        return 1;
    }
    std::filesystem::current_path(dir);
    headless_reset();
    const double bytes = static_cast<double>(std::filesystem::file_size("USERS.BBS"));

    // cp first: its copy is also what the rewritten file must still equal.
    auto start = std::chrono::steady_clock::now();
    const bool copied = run({"cp", "USERS.BBS", "USERS.CP"});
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
    user_close();

    const bool same = copied && read_file("USERS.BBS") == read_file("USERS.CP");
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);

    std::printf("bench_userfile: USERS.BBS of %u records, %.0f bytes\n", kRecords, bytes);
    report("user_load of every record", read_seconds, bytes, loaded);
    report("user_load + user_write of every", rewrite_seconds, bytes, rewritten);
    if (copied)
        report("cp of the same file", cp_seconds, bytes, 0);
    else
        std::printf("  cp could not be run\n");
    std::printf("  rewritten file identical to the original: %s\n", same ? "yes" : "NO");
    return loaded == kRecords && rewritten == kRecords && same ? 0 : 1;
}
