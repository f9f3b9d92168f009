// The fixture of the group commands' tests: a BBS directory, the program
// started over it, the keys of the criteria dialog and of the commands'
// own questions, and the screen as it stood when a command waited for its
// last key ("Press any key", "Pack complete.").
//
// When the script has no key left and the program waits, the fixture takes
// a picture of the screen and answers with Enter, at most a few times, so
// that a test can end with the command's final wait and still read what it
// showed. A command that keeps asking still runs out of keys and fails.
#pragma once

#include "core/record.h"
#include "lib/input/keyboard.h"
#include "tests/scenario.h"

#include <ostream>
#include <string>
#include <vector>

// A way of leaving a command before it changes anything: the keys typed,
// and what they do for the case's name.
struct LeaveCase {
    const char* what;
    void (*keys)();
};
inline void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.what; }

class GroupTest : public Scenario {
protected:
    // The directory (users generated, or the records given) and the program
    // started over it. Disk errors are answered with "fail", so that a fault
    // a test injects reaches the command instead of a dialog.
    void begin(int users, bool lastread_flag = true);
    void begin(const std::vector<UserRecord>& users, bool lastread_flag = true);
    // What begin does after start(): the waits answered, disk errors failed.
    static void answer_waits();

    // The screens taken while the program waited with no key left, oldest
    // first.
    static std::vector<std::string>& waits();
    // The last of them, and whether it holds a text.
    static const std::string& last_wait();
    static bool waited_with(const std::string& text);
    // The text of a screen's rows from column col, width wide, each trimmed,
    // joined by spaces: a window's text that it wraps, read as one line.
    static std::string joined_rows(const std::string& screen, std::size_t col, std::size_t width);

    // Every record of USERS.BBS as it is on disk now, read in one go.
    std::vector<UserRecord> records_on_disk() const;

    // A record image as bytes, for comparisons that show where they differ.
    static Bytes image(const UserRecord& r);

    // The generated users with these records marked deleted.
    static std::vector<UserRecord> users_deleted(int users, std::initializer_list<int> deleted);

public:
    // Keys of the criteria dialog.
    static void all_records(); // "All records on file"
    static void matching(); // "Records matching condition"
    static void pick_field(int index); // in the field pick list
    static void pick(int place); // the place in a vertical pick list
    static void type(const char* text); // typed, no Enter
    static void value(const char* text); // typed, then Enter
    static void condition(int field, int op_place, const char* v);
    static void key(char letter); // a one-letter answer
    // Y to "N records match. Proceed? (y/N)", which group delete and update
    // ask once their conditions are entered.
    static void proceed();
    // The keys of a whole update: "All records on file", the one field
    // given its value, Done, and Y to the count.
    static void update_all(int field, const char* v);
};
