// zoltadm serve on the largest user file (65,535 records, made by mkbbs),
// timed from the request to the last byte of the answer over a kept-alive
// loopback connection:
//
// - the first page of / (goal: 20 ms);
// - / with a search that matches no record (Name contains "nobody")
//   against `zoltadm list --where` with the same condition, its whole run
//   (goal: 2x);
// - /stats (goal: 50 ms);
// - for scale, / sorted by Name (every record's Name compared) and a
//   hundred users of /api/users.
//
//   bench_serve [ZOLTADM MKBBS]
//
// By default the programs of the build tree beside this program.
#include "bench/spawn.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 21;

struct Time {
    double fastest = -1;
    double median = -1;
};

template <typename F> Time timed(F f)
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!f())
            return Time{};
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return Time{runs.front(), runs[runs.size() / 2]};
}

void line(const char* what, Time t, const char* goal)
{
    std::printf("%-44s %7.2f ms %7.2f ms  %s\n", what, t.fastest * 1e3, t.median * 1e3, goal);
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path here = std::filesystem::absolute(argv[0]).parent_path();
    const std::string zoltadm = argc > 2 ? argv[1] : (here.parent_path() / "zoltadm").string();
    const std::string mkbbs = argc > 2 ? argv[2] : (here.parent_path() / "tools" / "mkbbs").string();
    char dir_template[] = "/tmp/zolt-bench-serve-XXXXXX";
    if (mkdtemp(dir_template) == nullptr)
        return 1;
    const std::string dir = dir_template;
    if (!bench_run({mkbbs, dir, "--users", "65535"}, true)) {
        std::fprintf(stderr, "bench_serve: %s failed\n", mkbbs.c_str());
        return 1;
    }
    const std::string address = dir + "/address";
    std::vector<std::string> args{zoltadm, "-C", dir, "serve", "--listen", "127.0.0.1:0"};
    std::vector<char*> argv_spawn;
    for (std::string& a : args)
        argv_spawn.push_back(a.data());
    argv_spawn.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, STDOUT_FILENO, address.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv_spawn[0], &actions, nullptr, argv_spawn.data(), environ) != 0) {
        std::fprintf(stderr, "bench_serve: %s cannot be started\n", zoltadm.c_str());
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    int port = 0;
    for (int i = 0; i < 500 && port == 0; ++i) {
        if (std::FILE* f = std::fopen(address.c_str(), "r")) {
            char text[200] = {};
            if (std::fgets(text, sizeof text, f) != nullptr)
                if (const char* colon = std::strrchr(text, ':'))
                    port = std::atoi(colon + 1);
            std::fclose(f);
        }
        if (port == 0)
            usleep(10000);
    }
    bool ok = port > 0;
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    // The paths go out as written here, already encoded.
    client.set_url_encode(false);
    std::size_t page_bytes = 0, stats_bytes = 0;
    // Each answer must say what it is timed for: a request refused or a
    // search misread would be timed as fast.
    auto get = [&](const char* path, const char* says, std::size_t* bytes = nullptr) {
        const auto res = client.Get(path);
        if (!res || res->status != 200 || res->body.find(says) == std::string::npos)
            return false;
        if (bytes != nullptr)
            *bytes = res->body.size();
        return true;
    };
    Time first, nomatch, stats, by_name, api;
    if (ok) {
        first = timed([&] { return get("/", "<p id=\"count\">65535 users</p>", &page_bytes); });
        nomatch = timed(
            [&] { return get("/?where=Name+%24+nobody", "<p id=\"count\">0 of 65535 users match</p>"); });
        stats = timed([&] { return get("/stats", "<figure id=\"uploaders\">", &stats_bytes); });
        by_name = timed([&] { return get("/?sort=Name", "<th aria-sort=\"ascending\">"); });
        api = timed([&] { return get("/api/users?limit=100", "\"Record\": 99,"); });
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const Time list = timed([&] {
        return bench_run({zoltadm, "-C", dir, "list", "--where", "Name $ nobody", "--format", "csv"}, true);
    });
    std::filesystem::remove_all(dir);
    for (const Time& t : {first, nomatch, stats, by_name, api, list}) {
        if (t.fastest < 0) {
            std::fprintf(stderr, "bench_serve: a request or a command failed\n");
            return 1;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_serve: serve did not end with 0 on SIGTERM\n");
        return 1;
    }
    std::printf("65,535 records; %d runs each: the fastest, the median\n", kRuns);
    line("GET / (first page)", first, "goal 20 ms");
    line("GET /?where=Name $ nobody", nomatch, "");
    line("zoltadm list --where \"Name $ nobody\"", list, "");
    std::printf("%-44s %7.2fx  %7.2fx  goal 2x\n", "  search / list --where", nomatch.fastest / list.fastest,
        nomatch.median / list.median);
    line("GET /stats", stats, "goal 50 ms");
    line("GET /?sort=Name (first page)", by_name, "");
    line("GET /api/users?limit=100", api, "");
    std::printf("page %zu bytes, stats %zu bytes\n", page_bytes, stats_bytes);
    return 0;
}
