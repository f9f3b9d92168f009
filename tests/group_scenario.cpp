/*
 * Feeds a scripted keyboard to the group commands and keeps the screen shown each time the script
 * runs dry. begin writes the user files, calls start and then installs the idle hook through
 * answer_waits. The key helpers only queue keystrokes, so a test calls them before the command, in
 * the order its menus read them. The hook and the wait queries share one list of screens, which
 * answer_waits empties.
 */
#include "tests/group_scenario.h"

#include "lib/input/keyboard.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace {

// How often the fixture answers a wait for a key the script does not hold.
constexpr int MAX_ANSWERS = 3;
int answers = 0;

std::vector<std::string> screens;

void answer_wait()
{
    // Scripted keys go first, so a screen is kept only when the queue is empty. After three
    // answers the hook adds no more Enters, and a command that keeps waiting is not fed forever.
    if (headless_keys_left() != 0 || answers >= MAX_ANSWERS)
        return;
    std::string screen;
    for (int r = 0; r < plat_screen_rows(); ++r)
        screen += headless_row(r) + '\n';
    screens.push_back(screen);
    ++answers;
    headless_push_key(KEY_ENTER);
}

int fail_every_error(int, bool, int) { return PLAT_FAIL; }

} // namespace

void GroupTest::begin(int users, bool lastread_flag)
{
    std::vector<UserRecord> records;
    for (int n = 0; n < users; ++n)
        records.push_back(scenario_user(n));
    begin(records, lastread_flag);
}

void GroupTest::begin(const std::vector<UserRecord>& users, bool lastread_flag)
{
    // The hook goes in after start, so waits during the start are not recorded.
    make_bbs(users, lastread_flag);
    start();
    answer_waits();
}

void GroupTest::answer_waits()
{
    screens.clear();
    answers = 0;
    kb_idle_hook = answer_wait;
    // Replaces any handler set earlier; a test with its own sets it after this call.
    plat_set_critical_handler(fail_every_error);
}

std::vector<std::string>& GroupTest::waits() { return screens; }

const std::string& GroupTest::last_wait()
{
    static const std::string none;
    return screens.empty() ? none : screens.back();
}

// Searches the latest screen only; text shown at an earlier wait is not found.
bool GroupTest::waited_with(const std::string& text) { return last_wait().find(text) != std::string::npos; }

// Cuts the same columns from each row, trims them and joins what is left with single blanks:
// column 1, width 5 of "| ab  |" and "| cd  |" gives "ab cd".
std::string GroupTest::joined_rows(const std::string& screen, std::size_t col, std::size_t width)
{
    std::string out;
    std::size_t at = 0;
    while (at < screen.size()) {
        std::size_t end = screen.find('\n', at);
        if (end == std::string::npos)
            end = screen.size();
        // A row that ends before col counts as blank, since substr would throw past the end.
        const std::string row
            = end - at > col ? screen.substr(at + col, std::min(width, end - at - col)) : "";
        const std::size_t first = row.find_first_not_of(' ');
        if (first != std::string::npos)
            out += (out.empty() ? "" : " ") + row.substr(first, row.find_last_not_of(' ') - first + 1);
        at = end + 1;
    }
    return out;
}

std::vector<UserRecord> GroupTest::records_on_disk() const
{
    const Bytes bytes = read_file("USERS.BBS");
    // The division drops a partial record at the end.
    std::vector<UserRecord> records(bytes.size() / USER_RECORD_SIZE);
    for (std::size_t n = 0; n < records.size(); ++n)
        std::memcpy(records[n].bytes, bytes.data() + n * USER_RECORD_SIZE, USER_RECORD_SIZE);
    return records;
}

Bytes GroupTest::image(const UserRecord& r) { return Bytes(r.bytes, r.bytes + USER_RECORD_SIZE); }

// Each number in deleted must be below users; the index is not checked.
std::vector<UserRecord> GroupTest::users_deleted(int users, std::initializer_list<int> deleted)
{
    std::vector<UserRecord> records;
    for (int n = 0; n < users; ++n)
        records.push_back(scenario_user(n));
    for (int n : deleted)
        records[static_cast<std::size_t>(n)].attr() |= ATTR_DELETED;
    return records;
}

void GroupTest::all_records() { headless_push_key(KEY_ENTER); }

void GroupTest::matching() { headless_push_keys({KEY_DOWN, KEY_ENTER}); }

void GroupTest::pick_field(int index)
{
    // The field list runs in columns; Right goes on by one field.
    for (int i = 0; i < index; ++i)
        headless_push_key(KEY_RIGHT);
    headless_push_key(KEY_ENTER);
}

void GroupTest::pick(int place)
{
    for (int i = 0; i < place; ++i)
        headless_push_key(KEY_DOWN);
    headless_push_key(KEY_ENTER);
}

void GroupTest::type(const char* text) { headless_type(text); }

void GroupTest::value(const char* text)
{
    headless_type(text);
    headless_push_key(KEY_ENTER);
}

void GroupTest::condition(int field, int op_place, const char* v)
{
    pick_field(field);
    pick(op_place);
    value(v);
}

void GroupTest::key(char letter)
{
    const char text[2] = {letter, '\0'};
    headless_type(text);
}

void GroupTest::proceed() { key('Y'); }

void GroupTest::update_all(int field, const char* v)
{
    all_records();
    pick_field(field);
    value(v);
    key('D');
    proceed();
}
