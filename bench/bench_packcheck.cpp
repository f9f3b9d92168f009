// What the pack's check before its commit costs: a pack of 65,535 users (a
// third marked deleted) with LASTREAD.BBS, timed whole through the engine
// (pack_run and the renames), against the check's own parts: the stamps and
// the read again of both files with their sums (pack_check_old_files),
// and the sum the copy takes of what it reads (PackSum over the same
// bytes). Goal: the check within 10% of the pack's time. Each figure is the
// fastest of five runs.
//
//   bench_packcheck
#include "core/packengine.h"
#include "core/record.h"
#include "core/userfile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kRecords = 65535;
constexpr int kRuns = 5;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void write_bytes(const char* name, const std::vector<char>& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Quiet final : public PackWatch {
public:
    void deleting(std::uint64_t, const UserRecord&) override { }
    bool stop() override { return false; }
};

} // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zolt-bench-packcheck";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    std::vector<char> users(static_cast<std::size_t>(kRecords) * USER_RECORD_SIZE);
    std::vector<char> lastread(static_cast<std::size_t>(kRecords) * LASTREAD_RECORD_SIZE);
    for (unsigned n = 0; n < kRecords; ++n) {
        char* rec = users.data() + static_cast<std::size_t>(n) * USER_RECORD_SIZE;
        const int len = std::snprintf(rec + 1, 35, "User %u", n);
        rec[0] = static_cast<char>(len);
        rec[UR_ATTR] = n % 3 == 1 ? static_cast<char>(ATTR_DELETED) : 0;
        std::memset(lastread.data() + static_cast<std::size_t>(n) * LASTREAD_RECORD_SIZE,
            static_cast<int>(n & 0xFF), LASTREAD_RECORD_SIZE);
    }

    double pack_best = 1e9, check_best = 1e9, crc_best = 1e9;
    bool ok = true;
    for (int run = 0; run < kRuns; ++run) {
        write_bytes("USERS.BBS", users);
        write_bytes("LASTREAD.BBS", lastread);
        // The whole pack, the check inside it.
        PackFiles p;
        p.lastread = true;
        PackFailure f;
        Quiet watch;
        auto t0 = std::chrono::steady_clock::now();
        ok = ok && pack_run(p, false, f, watch) == PackRun::committed && pack_put_in_place(true) == nullptr;
        pack_best = std::min(pack_best, seconds_since(t0));
        ok = ok && std::filesystem::file_size("USERS.BBS") == (kRecords - kRecords / 3) * USER_RECORD_SIZE;

        // The check alone, over files of the old sizes as the copy found them.
        write_bytes("USERS.BBS", users);
        write_bytes("LASTREAD.BBS", lastread);
        PackFiles q;
        q.lastread = true;
        ok = ok && pack_note_file("USERS.BBS", q.users_old) && pack_note_file("LASTREAD.BBS", q.lastread_old);
        t0 = std::chrono::steady_clock::now();
        ok = ok && pack_check_old_files(q, f) == PackCheck::same;
        check_best = std::min(check_best, seconds_since(t0));

        // What the copy adds to its reads: their sums.
        t0 = std::chrono::steady_clock::now();
        PackSum users_sum, lastread_sum;
        users_sum.add(users.data(), users.size());
        lastread_sum.add(lastread.data(), lastread.size());
        const std::uint64_t sums = users_sum.value() ^ lastread_sum.value();
        crc_best = std::min(crc_best, seconds_since(t0));
        if (sums == 0x12345678u)
            std::printf(" ");
    }
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);

    const double cost = check_best + crc_best;
    std::printf(
        "pack of %u users with LASTREAD.BBS: %.1f ms%s\n", kRecords, pack_best * 1e3, ok ? "" : " (FAILED)");
    std::printf("its check before the commit: %.1f ms (stamps, both files read again and checksummed)\n",
        check_best * 1e3);
    std::printf("the copy's sum of what it reads: %.1f ms\n", crc_best * 1e3);
    std::printf("the check's share of the pack: %.1f%% (goal 10%%)\n", 100.0 * cost / pack_best);
    return ok ? 0 : 1;
}
