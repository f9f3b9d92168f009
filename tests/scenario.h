// The scenario fixture: tests that run the program's own commands on a BBS
// directory over the headless host.
//
// Every test gets a fresh temporary directory and runs inside it (the
// program opens its files by bare name in the current directory); the
// directory is removed and the old working directory restored afterwards.
// The fixture puts the host and the program's module-wide state back to a
// program start, so that tests do not see each other's settings, windows,
// hot keys, menus or filters.
//
// Typical use:
//
//   TEST_F(Scenario, EditChangesTheName) {
//       make_bbs(5);                  // USERS.BBS with 5 users, LASTREAD, CONFIG
//       start();                      // start-up, user file, main screen, first record
//       headless_push_key(...);       // script the keys
//       ...call the routine under test...
//       EXPECT_EQ(file_record(0).text(FLD_NAME)[0], ...);
//   }
//
// or run the whole program with scripted keys:
//
//   headless_push_keys({KEY_ALT_X, 'Y'});
//   const RunResult r = run_app({});    // r.code == 0
#pragma once

#include "core/record.h"
#include "platform/headless/headless.h"
#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Records

// A text field of a record image (field 0 to 6): the length byte and the
// characters, cut to the field's capacity.
void scenario_set_text(UserRecord& r, int field, std::string_view text);
// The text of a field of a record image, as stored (length byte honoured,
// cut to the capacity).
std::string scenario_text(const UserRecord& r, int field);

// User n of a generated user file: the same record for the same n on every
// run. Name "User n" (user 0 is "Sysop"), a city, a password, telephone
// numbers, a time and a date, yes/no bits, flags and numbers that differ from
// user to user, so that a test can tell records apart.
UserRecord scenario_user(int n);
// Users 0 to count-1, each user n with n % every == at marked deleted.
std::vector<UserRecord> scenario_users(int count, int every, int at);

// ---------------------------------------------------------------------------
// The whole run of app_main

struct RunResult {
    int code = -1; // the exit code; -1 when the program did not end
    bool keys_exhausted = false; // it waited for a key the script did not hold
    std::string out; // what the program wrote to standard output
};

// Runs command, catching the program's end (PlatExit): its exit code, or -1
// when it went on. What it printed on standard output goes to out when
// given, and is dropped otherwise.
template <typename F> int exit_code_of(F command, std::string* out = nullptr)
{
    testing::internal::CaptureStdout();
    int code = -1;
    try {
        command();
    } catch (const PlatExit& e) {
        code = e.code;
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out)
        *out = printed;
    return code;
}

// ---------------------------------------------------------------------------
// The fixture

class Scenario : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts the host and the program's state back to a program start
    // (reset_module_state, in colour unless told). SetUp and TearDown do
    // this with colour.
    void reset_program(int video_mode = PLAT_MODE_COLOR);

    // The BBS directory: USERS.BBS from the records (or n generated users),
    // LASTREAD.BBS with one 400-byte record per user (each word holding the
    // user's number plus one), and CONFIG.BBS of 9,711 bytes whose byte 805
    // is the last-read flag.
    void make_bbs(int users, bool lastread_flag = true);
    void make_bbs(const std::vector<UserRecord>& users, bool lastread_flag = true);

    // Any file of the directory, by its bare name.
    void write_file(const char* name, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> read_file(const char* name) const;
    bool file_exists(const char* name) const;
    // Record n of USERS.BBS as it is on disk now (all zero when missing).
    UserRecord file_record(int n) const;
    // How many whole records USERS.BBS holds on disk now.
    int file_record_count() const;

    // Brings the program up the way app_main does, without entering the menu
    // loop: start-up, ZOLT.CFG, the help system, USERS.BBS opened, the main
    // screen drawn with the status line as the idle hook, and the first
    // record that passes the filter shown. The switches, if any, are applied
    // after ZOLT.CFG as on the command line. Ends the test with a failure
    // when the program exits instead.
    void start(std::initializer_list<const char*> switches = {});

    // Runs app_main with these arguments (the program name is added) and the
    // keys already scripted; catches the exit and a script that ran out.
    RunResult run_app(std::initializer_list<const char*> args = {});
    RunResult run_app(const std::vector<std::string>& args);

    // The screen. find_text looks for text on the screen row by row and gives
    // its place; false when it is nowhere.
    static bool find_text(std::string_view text, int& row, int& col);
    static bool screen_has(std::string_view text);
    // The characters of the whole screen, one row after another with a line
    // feed after each: for failure messages.
    static std::string screen_dump();

    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    // Made before SetUp and removed after TearDown, so that the program's
    // state is reset while the test's directory is still the current one.
    TempDir dir_{"scenario"};
};
