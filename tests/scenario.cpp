/*
 * Builds a BBS directory with repeatable contents, brings the program up in it and reads back what
 * it left on disk, on the screen and on standard output. Generated records go through make_bbs()
 * into the BBS files, and file_record() takes them out again at the same offsets. A test then
 * either calls start() and drives single routines, or hands the whole run to run_app(). Files
 * meant for the program are written before either, since start-up reads them. Both turn a PlatExit
 * exception into a test result.
 */
#include "tests/scenario.h"

#include "app/app.h"
#include "app/mainscreen.h"
#include "app/navigate.h"
#include "app/settings/config.h"
#include "core/userfile.h"
#include "lib/input/keyboard.h"
#include "tests/teststate.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Picked by n modulo 8, so user 8 lives in the same city as user 0.
constexpr std::array<const char*, 8> kCities{
    "Boston, Ma",
    "Denver, Co",
    "Austin, Tx",
    "Seattle, Wa",
    "Atlanta, Ga",
    "Portland, Or",
    "Memphis, Tn",
    "Tucson, Az",
};

// Arguments the format does not use are ignored, which lets one helper serve one to three numbers.
// Results are cut at 39 characters.
std::string format(const char* fmt, int a, int b = 0, int c = 0)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

} // namespace

void scenario_set_text(UserRecord& r, int field, std::string_view text)
{
    // The field number is not checked and must be a valid index. Bytes behind a shorter new text
    // keep their old values: "Hi" over "Hello" leaves "llo" after it, with a length byte of 2.
    const std::size_t capacity = rec_text_layout[field].capacity;
    const std::size_t len = text.size() < capacity ? text.size() : capacity;
    std::uint8_t* stored = r.text(field);
    stored[0] = static_cast<std::uint8_t>(len);
    std::memcpy(stored + 1, text.data(), len);
}

std::string scenario_text(const UserRecord& r, int field)
{
    const std::size_t capacity = rec_text_layout[field].capacity;
    const std::uint8_t* stored = r.text(field);
    // A length byte above the capacity, as in a damaged record, must not make the read run into
    // the next field.
    const std::size_t len = stored[0] < capacity ? stored[0] : capacity;
    return std::string(reinterpret_cast<const char*>(stored + 1), len);
}

UserRecord scenario_user(int n)
{
    UserRecord r{};
    scenario_set_text(r, FLD_NAME, n == 0 ? std::string("Sysop") : format("User %d", n));
    scenario_set_text(r, FLD_CITY_STATE, kCities[static_cast<std::size_t>(n) % kCities.size()]);
    scenario_set_text(r, FLD_PASSWORD, format("Pass%d", n));
    // The remainders keep the digit groups at fixed widths. User 3 gets 555-003-0021 here and
    // 555-004-0033 as the home number.
    scenario_set_text(r, FLD_DATA_PHONE, format("555-%03d-%04d", n % 1000, (n * 7) % 10000));
    scenario_set_text(r, FLD_HOME_PHONE, format("555-%03d-%04d", (n + 1) % 1000, (n * 11) % 10000));
    scenario_set_text(r, FLD_TIME_LAST_ON, format("%02d:%02d", n % 24, (n * 7) % 60));
    // Days stop at 28, so the date exists in every month. User 3 gets 04-04-89.
    scenario_set_text(r, FLD_DATE_LAST_ON, format("%02d-%02d-%02d", 1 + n % 12, 1 + n % 28, 86 + n % 8));
    // The yes/no bits vary with n, but no generated user is marked deleted:
    // a test that wants one says so.
    r.attr() = static_cast<std::uint8_t>((n * 0x25) & 0x7E);
    // Each flag byte has its own multiplier, 13, 29, 45 and so on, so the bytes of one user differ
    // too. The mask wraps large products: user 20 has 260 in byte 0, stored as 4.
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        r.flags()[g] = static_cast<std::uint8_t>((n * (13 + 16 * g)) & 0xFF);
    // Field 3 of user 5 holds 305. Values overlap from user 100 on, whose field 0 equals field 1
    // of user 0.
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
        r.set_number(i, static_cast<std::uint16_t>(100 * i + n));
    return r;
}

std::vector<UserRecord> scenario_users(int count, int every, int at)
{
    // every must not be 0, as it is a divisor. With count 10, every 3 and at 1, users 1, 4 and 7
    // are marked; an at of every or more marks nobody.
    std::vector<UserRecord> users;
    for (int n = 0; n < count; ++n) {
        users.push_back(scenario_user(n));
        if (n % every == at)
            users.back().attr() |= ATTR_DELETED;
    }
    return users;
}

// ---------------------------------------------------------------------------

void Scenario::SetUp() { reset_program(); }

void Scenario::TearDown() { reset_program(); }

void Scenario::reset_program(int video_mode) { reset_module_state(video_mode); }

void Scenario::make_bbs(int users, bool lastread_flag)
{
    // users must not be negative: the cast would turn it into a huge size and reserve() would
    // throw.
    std::vector<UserRecord> records;
    records.reserve(static_cast<std::size_t>(users));
    for (int n = 0; n < users; ++n)
        records.push_back(scenario_user(n));
    make_bbs(records, lastread_flag);
}

void Scenario::make_bbs(const std::vector<UserRecord>& users, bool lastread_flag)
{
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> lastread;
    // Records follow one another without a header, which is what file_record() counts on. The
    // last-read words are stored low byte first: the user at index 299 has number 300, written as
    // 2C 01.
    for (std::size_t n = 0; n < users.size(); ++n) {
        bytes.insert(bytes.end(), std::begin(users[n].bytes), std::end(users[n].bytes));
        const auto id = static_cast<std::uint16_t>(n + 1);
        for (std::size_t i = 0; i < LASTREAD_RECORD_SIZE / 2; ++i) {
            lastread.push_back(static_cast<std::uint8_t>(id & 0xFF));
            lastread.push_back(static_cast<std::uint8_t>(id >> 8));
        }
    }
    std::vector<std::uint8_t> config(CONFIG_BBS_SIZE, 0);
    config[CONFIG_LASTREAD_FLAG] = lastread_flag ? 1 : 0;
    // Only these files are written, so a ZOLT.CFG already in the directory stays and is read by
    // the next start.
    write_file("USERS.BBS", bytes);
    write_file("LASTREAD.BBS", lastread);
    write_file("CONFIG.BBS", config);
    // A new BBS has no history: a change journal of an earlier one would
    // give its changes other numbers.
    std::filesystem::remove(dir() / "ZOLT.JNL");
}

void Scenario::write_file(const char* name, const std::vector<std::uint8_t>& bytes)
{
    ::write_file(dir() / name, bytes);
}

std::vector<std::uint8_t> Scenario::read_file(const char* name) const { return ::read_file(dir() / name); }

bool Scenario::file_exists(const char* name) const { return std::filesystem::exists(dir() / name); }

UserRecord Scenario::file_record(int n) const
{
    UserRecord r{};
    const std::vector<std::uint8_t> bytes = read_file("USERS.BBS");
    const std::size_t at = static_cast<std::size_t>(n) * USER_RECORD_SIZE;
    // A negative n or a record cut off by the end of the file leaves r all zero.
    if (n >= 0 && at + USER_RECORD_SIZE <= bytes.size())
        std::memcpy(r.bytes, bytes.data() + at, USER_RECORD_SIZE);
    return r;
}

int Scenario::file_record_count() const
{
    return static_cast<int>(read_file("USERS.BBS").size() / USER_RECORD_SIZE);
}

void Scenario::start(std::initializer_list<const char*> switches)
{
    // args must be complete before argv takes its pointers: a later insertion could move the
    // strings and leave the pointers dangling.
    std::vector<std::string> args{"zolt"};
    for (const char* s : switches)
        args.emplace_back(s);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // C programs expect a null pointer after the last argument; the count passed on leaves it out.
    argv.push_back(nullptr);
    try {
        app_startup();
        cfg_read();
        app_parse_switches(static_cast<int>(args.size()), argv.data());
        app_help_setup();
        user_open();
        app_draw_main_screen();
        kb_idle_hook = app_status_refresh;
        nav_first();
    } catch (const PlatExit& e) {
        // This failure is not fatal, so start() returns and the caller goes on. A script that runs
        // out of keys during start-up is not caught here.
        ADD_FAILURE() << "the program ended with code " << e.code << " while starting";
    }
}

RunResult Scenario::run_app(std::initializer_list<const char*> args)
{
    return run_app(std::vector<std::string>(args.begin(), args.end()));
}

RunResult Scenario::run_app(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"zolt"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    RunResult r;
    // Both expected exceptions are caught below, so control reaches the call that ends the
    // capture. Google Test allows one capture of standard output at a time, so run_app() cannot be
    // wrapped in exit_code_of().
    testing::internal::CaptureStdout();
    try {
        // A plain return from app_main leaves the code at -1, as a script that ran out does;
        // keys_exhausted tells the two apart.
        app_main(static_cast<int>(all.size()), argv.data());
    } catch (const PlatExit& e) {
        r.code = e.code;
    } catch (const HeadlessKeysExhausted&) {
        r.keys_exhausted = true;
    }
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// Gives the topmost match and, in that row, the leftmost, counted from 0. Text that wraps onto a
// second row is not found, and row and col are left alone on failure.
bool Scenario::find_text(std::string_view text, int& row, int& col)
{
    const int rows = plat_screen_rows();
    for (int r = 0; r < rows; ++r) {
        const std::string line = headless_row(r);
        const std::size_t at = line.find(text);
        if (at != std::string::npos) {
            row = r;
            col = static_cast<int>(at);
            return true;
        }
    }
    return false;
}

bool Scenario::screen_has(std::string_view text)
{
    int row = 0, col = 0;
    return find_text(text, row, col);
}

std::string Scenario::screen_dump()
{
    std::string out;
    const int rows = plat_screen_rows();
    for (int r = 0; r < rows; ++r) {
        out += headless_row(r);
        out += '\n';
    }
    return out;
}
