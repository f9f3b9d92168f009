// zoltadm's pieces in-process: the expression parser (a table of good and
// bad expressions, the error each bad one gives), the values stored as the
// criteria dialog stores them, the code page 437 conversions, the lock wait,
// the rewrite's second look at a block a board changed meanwhile, and the
// command line's option tables (the forms of an option, --, the wrong words
// named) with the counts in words. The commands themselves run as the real
// binary in test_adm.py.
#include "adm/adm.h"
#include "adm/cp437.h"
#include "adm/expr.h"
#include "adm/format.h"
#include "adm/image.h"
#include "adm/lockwait.h"
#include "adm/rewrite.h"
#include "adm/shown.h"
#include "core/addjournal.h"
#include "core/cfgfile.h"
#include "core/match.h"
#include "core/userfile.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "platform/glyphs.h"
#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Cond {
    int field;
    int op;
    const char* value;
    std::uint16_t number;
    int join;
};

struct GoodCase {
    const char* text;
    std::vector<Cond> conds;
};

const GoodCase good_cases[] = {
    {"SecLevel < 10", {{FLD_SEC_LEVEL, OP_LESS, "10", 10, JOIN_END}}},
    {"seclevel>=20", {{FLD_SEC_LEVEL, OP_GREATER_EQUAL, "20", 20, JOIN_END}}},
    {"SECLEVEL <> 65535", {{FLD_SEC_LEVEL, OP_NOT_EQUAL, "65535", 65535, JOIN_END}}},
    {"Name $ smith", {{FLD_NAME, OP_CONTAINS, "Smith", CRIT_NO_NUMBER, JOIN_END}}},
    // The dialog's value form types in mixed case and trims the blanks.
    {"CityState = \"  new york, ny \"",
        {{FLD_CITY_STATE, OP_EQUAL, "New York, Ny", CRIT_NO_NUMBER, JOIN_END}}},
    {"Name !$ \"\"", {{FLD_NAME, OP_NOT_CONTAINS, "", CRIT_NO_NUMBER, JOIN_END}}},
    {"Name = \"say \\\"hi\\\" \\\\ bye\"",
        {{FLD_NAME, OP_EQUAL, "Say \"hi\" \\ Bye", CRIT_NO_NUMBER, JOIN_END}}},
    {"Deleted = y", {{FLD_DELETED, OP_EQUAL, "Y", CRIT_NO_NUMBER, JOIN_END}}},
    {"FlagB3 <> 1", {{FLD_FLAG_B1 + 2, OP_NOT_EQUAL, "1", CRIT_NO_NUMBER, JOIN_END}}},
    {"DateLastOn <= 12-31-89", {{FLD_DATE_LAST_ON, OP_LESS_EQUAL, "12-31-89", CRIT_NO_NUMBER, JOIN_END}}},
    // What a field can hold, in the forms the dialog's value form leaves
    // it: blanks around a number, a date with '/', a small y or n.
    {"SecLevel = \" 7 \"", {{FLD_SEC_LEVEL, OP_EQUAL, "7", 7, JOIN_END}}},
    {"Credit >= 0", {{FLD_CREDIT, OP_GREATER_EQUAL, "0", 0, JOIN_END}}},
    {"DateLastOn = 03/17/90", {{FLD_DATE_LAST_ON, OP_EQUAL, "03/17/90", CRIT_NO_NUMBER, JOIN_END}}},
    {"DateLastOn > 02-29-00", {{FLD_DATE_LAST_ON, OP_GREATER, "02-29-00", CRIT_NO_NUMBER, JOIN_END}}},
    {"NoKill <> n", {{FLD_NO_KILL, OP_NOT_EQUAL, "N", CRIT_NO_NUMBER, JOIN_END}}},
    {"FlagD8 = 0", {{FLD_FLAG_A1 + 31, OP_EQUAL, "0", CRIT_NO_NUMBER, JOIN_END}}},
    // $ and !$ look for a part of a date, or for none.
    {"DateLastOn $ -90", {{FLD_DATE_LAST_ON, OP_CONTAINS, "-90", CRIT_NO_NUMBER, JOIN_END}}},
    {"DateLastOn !$ \"\"", {{FLD_DATE_LAST_ON, OP_NOT_CONTAINS, "", CRIT_NO_NUMBER, JOIN_END}}},
    {"SecLevel < 10 and Name $ jo OR NoKill = N",
        {{FLD_SEC_LEVEL, OP_LESS, "10", 10, JOIN_AND}, {FLD_NAME, OP_CONTAINS, "Jo", CRIT_NO_NUMBER, JOIN_OR},
            {FLD_NO_KILL, OP_EQUAL, "N", CRIT_NO_NUMBER, JOIN_END}}},
    {"Name = Jos\xC3\xA9", {{FLD_NAME, OP_EQUAL, "Jos\x82", CRIT_NO_NUMBER, JOIN_END}}},
    // Record: the record's number, compared as a number field is.
    {"Record >= 100 and Record < 65534",
        {{CRIT_FIELD_RECORD, OP_GREATER_EQUAL, "100", 100, JOIN_AND},
            {CRIT_FIELD_RECORD, OP_LESS, "65534", 65534, JOIN_END}}},
};

class ExprGood : public testing::TestWithParam<GoodCase> { };

TEST_P(ExprGood, GivesTheDialogsConditions)
{
    CriteriaList list = nullptr;
    std::string why;
    ASSERT_TRUE(expr_parse(GetParam().text, &list, why)) << why;
    const Criterion* c = list;
    for (const Cond& want : GetParam().conds) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->field, want.field);
        EXPECT_EQ(c->op, want.op);
        EXPECT_STREQ(c->value, want.value);
        EXPECT_EQ(c->number, want.number);
        EXPECT_EQ(c->join, want.join);
        c = c->next;
    }
    EXPECT_EQ(c, nullptr);
    crit_free_list(&list);
}
INSTANTIATE_TEST_SUITE_P(Table, ExprGood, testing::ValuesIn(good_cases));

struct BadCase {
    const char* text;
    const char* error;
};

const BadCase bad_cases[] = {
    {"", "an empty expression: give FIELD OP VALUE"},
    {"   ", "an empty expression: give FIELD OP VALUE"},
    {"Nmae = x", "unknown field 'Nmae'"},
    {"< 10", "expected a field name, found '<'"},
    {"SecLevel 10", "expected an operator after 'SecLevel', found '10'"},
    {"SecLevel", "expected an operator after 'SecLevel', found the end"},
    {"SecLevel <", "expected a value after '<', found the end"},
    {"SecLevel $ 5", "the operator '$' does not apply to SecLevel, which takes < > <= >= = <>"},
    {"Deleted < Y", "the operator '<' does not apply to Deleted, which takes = <>"},
    {"FlagA1 !$ 1", "the operator '!$' does not apply to FlagA1, which takes = <>"},
    {"SecLevel = 70000", "the value '70000' of SecLevel: not a number from 0 to 65535"},
    {"SecLevel = 123456", "the value '123456' of SecLevel: longer than the 5 characters of SecLevel"},
    {"Deleted = yes", "the value 'yes' of Deleted: longer than the 1 character of Deleted"},
    {"Name = \"abc", "expected a value after '=', found a quoted text that does not end: \"abc"},
    {"Name = \"a\\tb\"",
        "expected a value after '=', found '\\t' in a quoted text (only \\\" and \\\\ stand for something "
        "there)"},
    {"Name = \"ab\"cd", "expected a value after '=', found '\"ab\"c': a blank must follow a quoted text"},
    {"Name = x nand SecLevel < 5", "expected 'and' or 'or', found 'nand'"},
    {"Name = x and", "expected a condition after 'and'"},
    {"Name = x or ", "expected a condition after 'or'"},
    {"Name = \xE2\x82\xAC",
        "the value '\xE2\x82\xAC' of Name: the character U+20AC (\"\xE2\x82\xAC\") has no code page 437 "
        "form"},
    // A message shows the bytes it names: a control character or a byte
    // that is no UTF-8 as its escape, a long word cut.
    {"Name = \xFF", "the value '\\xFF' of Name: the text is not UTF-8"},
    {"Name = \"\x1B]0;owned\x07\x1B[2J\"",
        "the value '\\x1B]0;owned\\x07\\x1B[2J' of Name: the character U+001B (\"\\x1B\") has no code "
        "page 437 form"},
    {"Name = x \xC2\x9B"
     "2J",
        "expected 'and' or 'or', found '\\u009B2J'"},
    {"Name = x 0123456789012345678901234567890123456789tail",
        "expected 'and' or 'or', found '0123456789012345678901234567890123456789\xE2\x80\xA6'"},
    // Every value of a field that is no text is one the field can hold, as
    // set takes it: the dialog would read these as it reads any text, 1O0
    // as 1 and T as differing from every Y/N.
    {"SecLevel > 1O0", "the value '1O0' of SecLevel: not a number from 0 to 65535"},
    {"SecLevel < 1,000", "the value '1,000' of SecLevel: not a number from 0 to 65535"},
    {"SecLevel <> \"\"", "the value '' of SecLevel: not a number from 0 to 65535"},
    {"Credit = abc", "the value 'abc' of Credit: not a number from 0 to 65535"},
    {"Credit = -0", "the value '-0' of Credit: not a number from 0 to 65535"},
    {"Credit = +5", "the value '+5' of Credit: not a number from 0 to 65535"},
    {"ScrnLen = 12x", "the value '12x' of ScrnLen: not a number from 0 to 65535"},
    {"NoKill <> T", "the value 'T' of NoKill: neither Y nor N"},
    {"Deleted = \"\"", "the value '' of Deleted: neither Y nor N"},
    {"FlagA1 <> 2", "the value '2' of FlagA1: neither 0 nor 1"},
    {"FlagC4 = \" \"", "the value ' ' of FlagC4: neither 0 nor 1"},
    {"DateLastOn = 1-1-90",
        "the value '1-1-90' of DateLastOn: not a date (MM-DD-YY); only $ and !$ take a part of one"},
    {"DateLastOn < \"\"",
        "the value '' of DateLastOn: not a date (MM-DD-YY); only $ and !$ take a part of one"},
    {"DateLastOn >= 13-01-90",
        "the value '13-01-90' of DateLastOn: not a date (MM-DD-YY); only $ and !$ take a part of one"},
    {"DateLastOn <> 02-29-01",
        "the value '02-29-01' of DateLastOn: not a date (MM-DD-YY); only $ and !$ take a part of one"},
    // The first wrong value of several is named.
    {"SecLevel > 5 and NoKill = Y or FlagA1 = x", "the value 'x' of FlagA1: neither 0 nor 1"},
    {"Record $ 5", "the operator '$' does not apply to Record, which takes < > <= >= = <>"},
    {"Record = 65535", "the value '65535' of Record: not a record number from 0 to 65534"},
    {"Record = x1", "the value 'x1' of Record: not a record number from 0 to 65534"},
};

class ExprBad : public testing::TestWithParam<BadCase> { };

TEST_P(ExprBad, IsRefusedNamingTheWrongWord)
{
    CriteriaList list = nullptr;
    std::string why;
    EXPECT_FALSE(expr_parse(GetParam().text, &list, why));
    EXPECT_EQ(why, GetParam().error);
    EXPECT_EQ(list, nullptr);
}
INSTANTIATE_TEST_SUITE_P(Table, ExprBad, testing::ValuesIn(bad_cases));

TEST(Expr, ARefusedExpressionLeavesTheListAsItWas)
{
    CriteriaList list = nullptr;
    std::string why;
    ASSERT_TRUE(expr_parse("SecLevel < 5", &list, why));
    EXPECT_FALSE(expr_parse("SecLevel < 5 and Bogus = 1", &list, why));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    crit_free_list(&list);
}

TEST(Cp437, EveryByteGoesOutAndComesBack)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::string back, why;
    ASSERT_TRUE(cp437_from_utf8(cp437_to_utf8(all), back, why)) << why;
    EXPECT_EQ(back, all);
    // Byte 0 shows as a blank and a blank comes back as byte 32.
    ASSERT_TRUE(cp437_from_utf8(cp437_to_utf8(std::string(1, '\0')), back, why));
    EXPECT_EQ(back, " ");
}

// Texts go out eight bytes at a time while they are plain: every text, of
// any length and any mix of plain and other bytes, must come out as each
// byte's own glyph would (a double quote twice inside quotes).
TEST(Cp437, ATextGoesOutAsItsBytesGlyphsOneByOne)
{
    std::mt19937 random(437);
    static constexpr char plain[] = "aZ9 ~!,";
    for (int round = 0; round < 20000; ++round) {
        std::string text(static_cast<std::size_t>(random() % 40), ' ');
        for (char& c : text)
            c = random() % 6 != 0 ? plain[random() % (sizeof plain - 1)] : static_cast<char>(random() % 256);
        for (const bool quotes : {false, true}) {
            std::string want;
            for (const char c : text) {
                char glyph[4];
                want.append(glyph, static_cast<std::size_t>(glyph_utf8(static_cast<std::uint8_t>(c), glyph)));
                if (quotes && c == '"')
                    want.push_back('"');
            }
            std::string out(8 * text.size() + 8, '\0');
            out.resize(static_cast<std::size_t>(cp437_put_utf8(out.data(), text, quotes) - out.data()));
            ASSERT_EQ(out, want) << "quotes " << quotes << " text " << adm_shown(text);
        }
    }
}

TEST(Cp437, ControlCharactersAreRefusedByName)
{
    std::string back, why;
    EXPECT_FALSE(cp437_from_utf8("a\tb", back, why));
    EXPECT_EQ(why, "the character U+0009 (\"\\x09\") has no code page 437 form");
}

class AdmFiles : public testing::Test {
protected:
    TempDir dir{"adm"};

    static UserRecord user(const char* name, std::uint16_t sec_level)
    {
        UserRecord r{};
        r.text(FLD_NAME)[0] = static_cast<std::uint8_t>(std::strlen(name));
        std::memcpy(r.text(FLD_NAME) + 1, name, std::strlen(name));
        r.set_number(FLD_SEC_LEVEL - FLD_CREDIT, sec_level);
        return r;
    }
    static void write_users(const std::vector<UserRecord>& users)
    {
        Bytes b;
        for (const UserRecord& u : users)
            b.insert(b.end(), u.bytes, u.bytes + USER_RECORD_SIZE);
        write_file("USERS.BBS", b);
    }
    static UserRecord file_record(int n)
    {
        const Bytes b = read_file("USERS.BBS");
        UserRecord r{};
        std::memcpy(r.bytes, b.data() + n * USER_RECORD_SIZE, USER_RECORD_SIZE);
        return r;
    }
    void TearDown() override { user_close(); }

    // Waits for the pack's lock on USERS.BBS while another program holds
    // it; each try is counted, and on_try runs before it.
    static LockTry wait_for(
        FileLock& lock, double seconds, int& tries, const std::function<void(int)>& on_try = {})
    {
        return adm_wait_for_lock(
            [&] {
                ++tries;
                if (on_try)
                    on_try(tries);
                return lock_whole_files(lock, false);
            },
            seconds);
    }
};

// A board that writes a record after zoltadm tested it and before zoltadm
// writes it back: the second look finds it, and the record is tested again
// from what the file holds now.
TEST_F(AdmFiles, ARecordChangedAfterItsTestIsTestedAgainFromTheFile)
{
    write_users({user("Ann", 10), user("Bob", 10), user("Cid", 10)});
    ASSERT_TRUE(user_open());
    AdmSelection sel;
    sel.kind = AdmSelection::where;
    std::string why;
    ASSERT_TRUE(expr_parse("SecLevel = 10", &sel.criteria, why)) << why;
    bool board_wrote = false;
    const auto change = [&] {
        // The first change (of Ann) is when the board writes Bob's SecLevel.
        if (!board_wrote) {
            board_wrote = true;
            PlatFile board;
            ASSERT_TRUE(board.open("USERS.BBS", PlatOpen::update));
            const UserRecord bob = user("Bob", 99);
            ASSERT_TRUE(board.seek(USER_RECORD_SIZE, SEEK_SET));
            ASSERT_TRUE(board.write(bob.bytes, USER_RECORD_SIZE));
        }
        user_rec.set_number(FLD_CREDIT - FLD_CREDIT, 7);
    };
    const AdmRewriteResult r = adm_rewrite(sel, change, false, stdout);
    EXPECT_EQ(r.changed, 2u);
    // Bob no longer matches and keeps what the board wrote: no write from
    // the image tested before.
    EXPECT_EQ(file_record(1).number(FLD_SEC_LEVEL - FLD_CREDIT), 99);
    EXPECT_EQ(file_record(1).number(0), 0);
    EXPECT_EQ(file_record(0).number(0), 7);
    EXPECT_EQ(file_record(2).number(0), 7);
}

// An Add cut short after its journal and a part of its record: check finds
// it and fails, check --repair takes it back as the editor's start does. A
// board that appended a user of its own after the Add died instead: the
// repair keeps that user, leaves the journal and fails naming the file.
TEST_F(AdmFiles, CheckRepairTakesBackOnlyAnAddsOwnRecord)
{
    const UserRecord added = user("Ada", 5);
    for (const bool board : {false, true}) {
        write_users({user("Ann", 10), user("Bob", 20)});
        Bytes config(CONFIG_BBS_SIZE, 0);
        write_file("CONFIG.BBS", config);
        const Bytes before = read_file("USERS.BBS");
        AddJournal journal;
        journal.users_size = before.size();
        journal.sums.push_back(add_record_sum(added));
        ASSERT_TRUE(add_journal_write(journal));
        Bytes after = before;
        if (board) {
            const UserRecord caller = user("New Caller", 10);
            after.insert(after.end(), caller.bytes, caller.bytes + USER_RECORD_SIZE);
        } else {
            after.insert(after.end(), added.bytes, added.bytes + 60);
        }
        write_file("USERS.BBS", after);

        const auto run = [](std::vector<const char*> args, std::string& out) {
            args.insert(args.begin(), "zoltadm");
            testing::internal::CaptureStdout();
            const int code = adm_main(static_cast<int>(args.size()), const_cast<char**>(args.data()));
            out = testing::internal::GetCapturedStdout();
            return code;
        };
        std::string out;
        EXPECT_EQ(run({"check"}, out), ADM_FAILED);
        EXPECT_NE(out.find("ZOLTADD.$$$: an Add was cut short"), std::string::npos) << out;
        EXPECT_EQ(read_file("USERS.BBS"), after);
        if (board) {
            EXPECT_EQ(run({"check", "--repair"}, out), ADM_FAILED) << out;
            EXPECT_NE(out.find("ZOLTADD.$$$: left as it is: USERS.BBS: record 2 is not the Add's"),
                std::string::npos)
                << out;
            EXPECT_EQ(read_file("USERS.BBS"), after) << "New Caller is kept";
            EXPECT_TRUE(std::filesystem::exists(ADD_JOURNAL));
            std::filesystem::remove(ADD_JOURNAL);
        } else {
            EXPECT_EQ(run({"check", "--repair"}, out), ADM_DONE) << out;
            EXPECT_NE(out.find("repaired: the Add cut short was taken back"), std::string::npos) << out;
            EXPECT_EQ(read_file("USERS.BBS"), before);
            EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));
        }
    }
}

TEST_F(AdmFiles, AHeldLockIsWaitedForAndThenNamedWithItsHolder)
{
    write_users({user("Ann", 10)});
    LockHolder board("USERS.BBS", 0, 0, false);
    ASSERT_TRUE(board.ok());
    int tries = 0;
    const auto start = std::chrono::steady_clock::now();
    FileLock lock;
    const LockTry t = wait_for(lock, 0.35, tries);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(t.result, PlatLockResult::held);
    EXPECT_GE(took, 0.35);
    // Every ~100 ms, sleeping in between: four or five tries, not thousands.
    EXPECT_GE(tries, 3);
    EXPECT_LE(tries, 6);
    EXPECT_EQ(adm_lock_message(t),
        "USERS.BBS is in use by another program (process " + std::to_string(board.pid()) + ")");
}

TEST_F(AdmFiles, ALockLetGoWhileWaitingIsTaken)
{
    write_users({user("Ann", 10)});
    LockHolder board("USERS.BBS", 0, 0, true);
    ASSERT_TRUE(board.ok());
    int tries = 0;
    FileLock lock;
    const LockTry t = wait_for(lock, 5, tries, [&board](int n) {
        if (n == 2)
            board.release();
    });
    EXPECT_EQ(t.result, PlatLockResult::taken);
    EXPECT_EQ(tries, 2);
}

// zoltadm in-process: the exit code, standard output and standard error.
struct AdmRun {
    int code;
    std::string out;
    std::string err;
};
AdmRun run_adm(std::vector<const char*> args)
{
    args.insert(args.begin(), "zoltadm");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    AdmRun r;
    r.code = adm_main(static_cast<int>(args.size()), const_cast<char**>(args.data()));
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// Another program that renames a copy of the old USERS.BBS over it as soon
// as the file first differs from it (right after set's first block is
// written, at its next read), `times` times in all.
struct Swap {
    Bytes original;
    int times = 0;
};
Swap swap;
void swap_when_written()
{
    if (swap.times == 0 || read_file("USERS.BBS") == swap.original)
        return;
    --swap.times;
    write_file("USERS.new", swap.original);
    std::filesystem::rename("USERS.new", "USERS.BBS");
}

class AdmRename : public AdmFiles {
protected:
    // 600 users, so that set writes two blocks (0 to 511, 512 to 599).
    void SetUp() override
    {
        std::vector<UserRecord> users;
        for (int i = 0; i < 600; ++i)
            users.push_back(user(("User " + std::to_string(i)).c_str(), 10));
        write_users(users);
        write_file("CONFIG.BBS", Bytes(CONFIG_BBS_SIZE, 0));
        write_file(CFG_FILE_NAME, Bytes(CFG_FILE_SIZE, 0)); // Backup files off
        original = read_file("USERS.BBS");
    }
    void TearDown() override
    {
        plat_file_on_read(nullptr);
        plat_file_clear_faults();
        AdmFiles::TearDown();
    }
    // USERS.BBS's records, read once.
    static std::vector<UserRecord> records()
    {
        const Bytes b = read_file("USERS.BBS");
        std::vector<UserRecord> out(b.size() / USER_RECORD_SIZE);
        for (std::size_t i = 0; i < out.size(); ++i)
            std::memcpy(out[i].bytes, b.data() + i * USER_RECORD_SIZE, USER_RECORD_SIZE);
        return out;
    }
    static int changed_records()
    {
        int n = 0;
        for (const UserRecord& r : records())
            n += r.number(FLD_SEC_LEVEL - FLD_CREDIT) == 77 ? 1 : 0;
        return n;
    }
    Bytes original;
};

// A new file renamed over USERS.BBS under a running set --all: what was
// written went into the old file, so set puts it back out of it, says so and
// does the whole set again in the new file; one that keeps being replaced
// stops it with nothing changed. Never "Updated" for an unlinked file.
TEST_F(AdmRename, ARenameUnderSetAllIsFollowedAndTheSetMadeAgain)
{
    for (const char* command : {"set", "delete"}) {
        SCOPED_TRACE(command);
        write_file("USERS.BBS", original);
        swap = Swap{original, 1};
        plat_file_on_read(swap_when_written);
        const bool set = std::string(command) == "set";
        const AdmRun r = set ? run_adm({"set", "--all", "SecLevel=77"}) : run_adm({"delete", "--all"});
        plat_file_on_read(nullptr);
        EXPECT_EQ(swap.times, 0) << "the file was never replaced";
        EXPECT_EQ(r.code, ADM_DONE) << r.err;
        EXPECT_NE(r.err.find(ADM_REPLACED_NOTE), std::string::npos) << r.err;
        EXPECT_NE(
            r.out.find(set ? "Updated 600 of 600" : "Marked for deletion 600 of 600"), std::string::npos)
            << r.out;
        const std::vector<UserRecord> now = records();
        ASSERT_EQ(now.size(), 600u);
        for (std::size_t i = 0; i < now.size(); ++i) {
            ASSERT_TRUE(
                set ? now[i].number(FLD_SEC_LEVEL - FLD_CREDIT) == 77 : (now[i].attr() & ATTR_DELETED) != 0)
                << "record " << i << " of the file under the name lacks the change";
        }
    }

    write_file("USERS.BBS", original);
    swap = Swap{original, 100};
    plat_file_on_read(swap_when_written);
    const AdmRun r = run_adm({"set", "--all", "SecLevel=77"});
    plat_file_on_read(nullptr);
    EXPECT_EQ(r.code, ADM_FAILED);
    EXPECT_NE(r.err.find("no record was changed"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Updated"), std::string::npos) << r.out;
}

// The same under add, which takes the new user back out of the old file and
// adds it again to the new one, and under import, which holds the old
// file's whole-file locks and so stops, its users taken back out.
TEST_F(AdmRename, ARenameUnderAddIsFollowedAndUnderImportStopsIt)
{
    swap = Swap{original, 1};
    plat_file_on_read(swap_when_written);
    AdmRun r = run_adm({"add", "Name=New One"});
    plat_file_on_read(nullptr);
    EXPECT_EQ(swap.times, 0) << "the file was never replaced";
    EXPECT_EQ(r.code, ADM_DONE) << r.err;
    EXPECT_NE(r.err.find(ADM_REPLACED_NOTE), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Added record 600"), std::string::npos) << r.out;
    Bytes now = read_file("USERS.BBS");
    ASSERT_EQ(now.size(), original.size() + USER_RECORD_SIZE);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), now.begin()));
    EXPECT_EQ(adm_field_string(file_record(600), FLD_NAME), "New One");
    EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));

    write_file("USERS.BBS", original);
    write_file("new.csv", Bytes{'N', 'a', 'm', 'e', '\n', 'A', 'n', 'n', '\n', 'B', 'o', 'b', '\n'});
    swap = Swap{original, 1};
    plat_file_on_read(swap_when_written);
    r = run_adm({"import", "new.csv"});
    plat_file_on_read(nullptr);
    EXPECT_EQ(swap.times, 0) << "the file was never replaced";
    EXPECT_EQ(r.code, ADM_FAILED);
    EXPECT_NE(r.err.find(ADM_REPLACED_TEXT), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no user of new.csv was added"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Added"), std::string::npos) << r.out;
    EXPECT_EQ(read_file("USERS.BBS"), original);
    EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));
}

// A USERS.BBS whose size the system cannot tell is no empty file: whichever
// of Add's looks at the size fails, the user is added at the end or not at
// all, and never written over record 0.
TEST_F(AdmRename, AnAddWhoseSizeCannotBeReadNeverWritesOverAUser)
{
    int refused = 0;
    for (int at = 0; at < 16; ++at) {
        const int nth = 1 + at / 2;
        const int times = 1 + at % 2; // two in a row: the size before and after the lock
        SCOPED_TRACE(std::to_string(times) + " from the look " + std::to_string(nth));
        write_file("USERS.BBS", original);
        plat_file_inject_fault(PlatFileOp::fstat, nth, EIO, times);
        const AdmRun r = run_adm({"add", "Name=New One"});
        plat_file_clear_faults();
        const Bytes now = read_file("USERS.BBS");
        ASSERT_GE(now.size(), original.size());
        EXPECT_TRUE(std::equal(original.begin(), original.end(), now.begin())) << "a user was written over";
        if (r.code == ADM_DONE) {
            EXPECT_EQ(now.size(), original.size() + USER_RECORD_SIZE);
            EXPECT_NE(r.out.find("Added record 600"), std::string::npos) << r.out;
        } else {
            ++refused;
            EXPECT_EQ(r.code, ADM_FAILED);
            EXPECT_EQ(now, original);
            EXPECT_EQ(r.out.find("Added"), std::string::npos) << r.out;
        }
        EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));
    }
    EXPECT_GT(refused, 0) << "no look at the size was ever met";
}

// A failure part way through set --all is all or none: the blocks written
// before are put back from their old images and it says so; when putting
// them back fails too, how many records may keep the change and where.
struct FaultCase {
    const char* what;
    PlatFileOp op;
    int nth;
    int times;
    const char* says;
    int changed; // records left with SecLevel 77
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class AdmSetFault : public AdmRename, public testing::WithParamInterface<FaultCase> { };

TEST_P(AdmSetFault, IsAllOrNoneAndNeverReportedDone)
{
    const FaultCase& c = GetParam();
    plat_file_inject_fault(c.op, c.nth, EIO, c.times);
    const AdmRun r = run_adm({"set", "--all", "SecLevel=77"});
    plat_file_clear_faults();
    EXPECT_EQ(r.code, ADM_FAILED);
    EXPECT_EQ(r.out.find("Updated"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(changed_records(), c.changed);
    if (c.changed == 0) {
        EXPECT_EQ(read_file("USERS.BBS"), original);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, AdmSetFault,
    testing::Values(FaultCase{"TheSizeCannotBeRead", PlatFileOp::fstat, 1, 1,
                        "USERS.BBS: its size cannot be read: Input/output error", 0},
        FaultCase{"TheSecondBlocksWriteFails", PlatFileOp::write, 2, 1,
            "USERS.BBS: cannot be written at record 512; no record was changed", 0},
        FaultCase{"TheSyncFails", PlatFileOp::sync, 1, 1,
            "USERS.BBS: cannot be written to the disk; no record was changed", 0},
        // The second block's write and both writes that put blocks back.
        FaultCase{"PuttingBackFailsToo", PlatFileOp::write, 2, 3,
            "putting back the records written before failed too: 600 records between record 0 and record "
            "599 may keep the change",
            512}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.what); });

} // namespace

namespace {

// A CSV or TSV field as the export first wrote it: the glyphs of its bytes,
// in quotes (each quote doubled) when a CSV field holds a comma or a quote;
// guarded, after an apostrophe when it starts with a formula's =, +, - or @
// after none or more apostrophes.
std::string plain_field(std::string_view cp437, char separator, bool guard)
{
    const bool quote = separator == ',' && cp437.find_first_of("\",") != std::string_view::npos;
    std::size_t first = 0;
    while (first < cp437.size() && cp437[first] == '\'')
        ++first;
    const bool formula = guard && first < cp437.size()
        && (cp437[first] == '=' || cp437[first] == '+' || cp437[first] == '-' || cp437[first] == '@');
    std::string out(8 * cp437.size() + 3, '\0');
    char* p = out.data();
    if (quote)
        *p++ = '"';
    if (formula)
        *p++ = '\'';
    p = cp437_put_utf8(p, cp437, quote);
    if (quote)
        *p++ = '"';
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

// Records of random bytes (length bytes above the capacities too), whose
// texts mostly hold printable ASCII with now and then a comma, a quote or a
// byte above 127, as an export meets them.
UserRecord random_record(std::mt19937& random)
{
    static constexpr char kText[] = "abcXYZ 09-:/,\"\x81\xe1\x01~\x7f\x1f\x20\xff=@'+";
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> text(0, static_cast<int>(sizeof kText) - 2);
    std::uniform_int_distribution<int> length(0, 40);
    // Numbers of every length, and at the ends of each length.
    static constexpr std::uint16_t kNumbers[] = {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 65535};
    std::uniform_int_distribution<std::size_t> number(0, 2 * std::size(kNumbers) - 1);
    UserRecord rec{};
    for (std::uint8_t& b : rec.bytes)
        b = static_cast<std::uint8_t>(byte(random));
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
        if (const std::size_t pick = number(random); pick < std::size(kNumbers))
            rec.set_number(i, kNumbers[pick]);
    for (const TextFieldLayout& t : rec_text_layout) {
        rec.bytes[t.offset] = static_cast<std::uint8_t>(length(random));
        for (std::size_t i = 1; i <= t.capacity; ++i)
            rec.bytes[t.offset + i]
                = static_cast<std::uint8_t>(text(random) % 5 == 0 ? kText[text(random)] : 'a' + i % 26);
    }
    return rec;
}

// What a list writer writes of the records (numbered from 0) in format
// with the fields, raw or not; empty when no memory stream could be made
// (the test then fails).
std::string listed(
    AdmFormat format, const std::vector<int>& fields, const std::vector<UserRecord>& records, bool raw)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    if (out == nullptr) {
        ADD_FAILURE() << "no memory stream";
        return {};
    }
    {
        AdmListWriter writer(format, fields, out);
        writer.set_raw(raw);
        for (std::size_t n = 0; n < records.size(); ++n)
            writer.row(n, records[n]);
        writer.finish();
    }
    std::fclose(out);
    const std::string written(text, size);
    std::free(text);
    return written;
}

} // namespace

// The export writes a row from the record image by a plan of its columns and
// copies plain texts as it checks them; each row must be what the field's
// value (adm_field_value) gives through the plain quoting, for every field,
// in CSV and TSV, with the formulas guarded and raw.
TEST(AdmList, ARowIsEachFieldsValueQuotedAsItNeeds)
{
    // Every field in order (the yes/no fields and each flag byte in runs),
    // and lists that break the runs: out of order, repeated, a run cut by
    // another byte's bit, a run that starts inside its byte.
    std::vector<std::vector<int>> lists(1);
    for (int f = 0; f < REC_FIELDS; ++f)
        lists[0].push_back(f);
    lists.push_back({FLD_FLAG_A1 + 2, FLD_FLAG_A1 + 3, FLD_FLAG_A1 + 4, FLD_FLAG_A1 + 8, FLD_FLAG_A1 + 5,
        FLD_DELETED + 1, FLD_DELETED + 2, FLD_DELETED + 2, FLD_FLAG_A1 + 31, FLD_FLAG_A1 + 30, FLD_NAME,
        FLD_FLAG_A1 + 7, FLD_FLAG_A1 + 8, FLD_CREDIT, FLD_DELETED + 6, FLD_FLAG_A1 + 0});
    std::vector<int> shuffled = lists[0];
    std::mt19937 random(4181);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    lists.push_back(shuffled);
    std::vector<UserRecord> records;
    for (int i = 0; i < 1500; ++i)
        records.push_back(random_record(random));
    int guarded = 0;
    for (const std::vector<int>& fields : lists)
        for (const AdmFormat format : {AdmFormat::csv, AdmFormat::tsv})
            for (const bool raw : {false, true}) {
                const char sep = format == AdmFormat::csv ? ',' : '\t';
                const char* end = format == AdmFormat::csv ? "\r\n" : "\n";
                const std::string written = listed(format, fields, records, raw);
                std::string expected = "Record";
                for (const int f : fields)
                    expected += sep + plain_field(FieldLabels[static_cast<std::size_t>(f)], sep, !raw);
                expected += end;
                for (std::size_t n = 0; n < records.size(); ++n) {
                    expected += std::to_string(n);
                    for (const int f : fields) {
                        const std::string value = adm_field_string(records[n], f);
                        expected += sep + plain_field(value, sep, !raw);
                        guarded += !raw && plain_field(value, sep, true) != plain_field(value, sep, false)
                            ? 1
                            : 0;
                    }
                    expected += end;
                }
                ASSERT_EQ(written.size(), expected.size());
                EXPECT_TRUE(written == expected)
                    << "first difference at byte "
                    << std::mismatch(written.begin(), written.end(), expected.begin()).first
                        - written.begin();
            }
    // Enough texts begin as a formula for the guard to be seen at work.
    EXPECT_GT(guarded, 500);
}

// JSON rows are written in place by a plan of their columns too: each
// value must be what the field's value gives, a number as it is, a yes/no
// field or a flag as true or false, a text as a JSON string, and the image
// columns as their texts (bit 7 as true or false).
TEST(AdmList, AJsonRowIsEachFieldsValue)
{
    std::vector<int> all;
    for (int f = 0; f < ADM_COLUMNS; ++f)
        all.push_back(f);
    std::mt19937 random(6765);
    std::vector<int> shuffled = all;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<UserRecord> records;
    for (int i = 0; i < 1000; ++i)
        records.push_back(random_record(random));
    for (const std::vector<int>& fields : {all, shuffled}) {
        const std::string written = listed(AdmFormat::jsonl, fields, records, false);
        std::string expected;
        for (std::size_t n = 0; n < records.size(); ++n) {
            expected += "{\"Record\": " + std::to_string(n);
            for (const int f : fields) {
                expected += std::string(", \"") + adm_column_name(f) + "\": ";
                if (f == ADM_COL_ATTR7) {
                    expected += (records[n].attr() & 0x80) != 0 ? "true" : "false";
                } else if (adm_is_image_column(f)) {
                    adm_json_string(expected, adm_image_text(records[n], f));
                } else {
                    const std::string value = adm_field_string(records[n], f);
                    const FieldType type = FieldTable[static_cast<std::size_t>(f)].type;
                    if (type == FT_NUMBER)
                        expected += value;
                    else if (type == FT_YESNO || type == FT_FLAG)
                        expected += value == "Y" || value == "1" ? "true" : "false";
                    else
                        adm_json_string(expected, value);
                }
            }
            expected += "}\n";
        }
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected)
            << "first difference at byte "
            << std::mismatch(written.begin(), written.end(), expected.begin()).first - written.begin();
    }
}

namespace {

// A command's table as the parser meets it: a switch, an option with a
// value, and the change options.
const AdmCommand parse_table{"try", "", "a table to parse by",
    {{"--flag", nullptr, "a switch"}, {"--value", "V", "an option with a value"}, ADM_OPT_WAIT}, false,
    nullptr};

struct ParseCase {
    std::vector<std::string> words;
    bool flag;
    const char* value; // nullptr: not given
    std::vector<std::string> operands;
};

const ParseCase parse_cases[] = {
    {{"--value=x", "a"}, false, "x", {"a"}},
    {{"a", "--value", "x"}, false, "x", {"a"}},
    // The value is the next word whatever it looks like.
    {{"--value", "--flag"}, false, "--flag", {}},
    {{"--value="}, false, "", {}},
    {{"--value=a=b", "--flag"}, true, "a=b", {}},
    // The last of two values counts.
    {{"--value", "1", "--value=2"}, false, "2", {}},
    {{"--", "--flag", "-x"}, false, nullptr, {"--flag", "-x"}},
    {{"-", "b", "--flag"}, true, nullptr, {"-", "b"}},
};

} // namespace

TEST(AdmArgs, ReadsTheUsualForms)
{
    for (const ParseCase& c : parse_cases) {
        const AdmArgs args(parse_table, c.words);
        EXPECT_EQ(args.has("--flag"), c.flag) << c.words[0];
        const std::string* value = args.value("--value");
        if (c.value == nullptr)
            EXPECT_EQ(value, nullptr) << c.words[0];
        else
            EXPECT_EQ(value != nullptr ? *value : "(none)", c.value) << c.words[0];
        EXPECT_EQ(args.operands(), c.operands) << c.words[0];
    }
}

TEST(AdmArgs, AWrongWordIsAUsageErrorNamingIt)
{
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--bogus"}, "try: unknown option '--bogus'"},
        {{"--bogus=1"}, "try: unknown option '--bogus'"},
        {{"-x"}, "try: unknown option '-x'"},
        {{"--flag=yes"}, "try: --flag takes no value, not 'yes'"},
        {{"a", "--value"}, "try: --value needs a value (V)"},
        // An option's name is whole: no abbreviation stands for it.
        {{"--val", "1"}, "try: unknown option '--val'"},
    };
    for (const auto& [words, message] : cases) {
        try {
            const AdmArgs args(parse_table, words);
            ADD_FAILURE() << words[0] << " was taken";
        } catch (const AdmUsage& u) {
            EXPECT_EQ(u.message, message);
        }
    }
}

TEST(AdmArgs, TheSelectionTakesARecordNumberOperandOrAnOption)
{
    const AdmCommand table{"sel", "", "", {ADM_OPT_WHERE, ADM_OPT_ALL}, false, nullptr};
    {
        AdmSelection sel;
        EXPECT_EQ(adm_selection(AdmArgs(table, {"SecLevel=1", "17", "Credit=2"}), sel),
            (std::vector<std::string>{"SecLevel=1", "Credit=2"}));
        EXPECT_EQ(sel.kind, AdmSelection::one);
        EXPECT_EQ(sel.record, 17);
    }
    {
        AdmSelection sel;
        EXPECT_EQ(adm_selection(AdmArgs(table, {"SecLevel=1", "--where=SecLevel < 3"}), sel),
            std::vector<std::string>{"SecLevel=1"});
        EXPECT_EQ(sel.kind, AdmSelection::where);
        ASSERT_NE(sel.criteria, nullptr);
    }
    for (const std::vector<std::string>& words : {std::vector<std::string>{"1", "--all"},
             {"--all", "--where", "Name $ a"}, {"--where=A", "--where=B"}, {"1", "2"}}) {
        AdmSelection sel;
        EXPECT_THROW(adm_selection(AdmArgs(table, words), sel), AdmUsage) << words[0] << " " << words[1];
    }
}

TEST(AdmCount, CountsInWords)
{
    EXPECT_EQ(adm_count(0, "user", "users"), "0 users");
    EXPECT_EQ(adm_count(1, "user", "users"), "1 user");
    EXPECT_EQ(adm_count(2, "user", "users"), "2 users");
    EXPECT_EQ(adm_count(65535, "record", "records"), "65535 records");
}

// A command's end checks standard error as well as standard output: a
// warning that could not be written makes a done command a failure, and a
// wrong command line stays one.
TEST(AdmOutput, AStandardErrorThatCannotBeWrittenFailsTheCommand)
{
    const auto with_stderr_on = [](const char* device, int status) {
        std::fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        const int fd = open(device, O_WRONLY);
        EXPECT_GE(fd, 0) << device;
        dup2(fd, STDERR_FILENO);
        close(fd);
        std::fputs("warning: a line for standard error\n", stderr);
        const int end = adm_end_output(status);
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::clearerr(stderr);
        return end;
    };
    EXPECT_EQ(with_stderr_on("/dev/null", ADM_DONE), ADM_DONE);
    EXPECT_EQ(with_stderr_on("/dev/full", ADM_DONE), ADM_FAILED);
    EXPECT_EQ(with_stderr_on("/dev/full", ADM_USAGE), ADM_USAGE);
}

namespace {

struct GuardCase {
    const char* text; // as stored (code page 437)
    const char* csv; // as a CSV field
};

const GuardCase guard_cases[] = {
    {"=1+1", "'=1+1"},
    {"+1", "'+1"},
    {"-=Cool=-", "'-=Cool=-"},
    {"@SUM(1)", "'@SUM(1)"},
    {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
    {"=a,b", "\"'=a,b\""},
    // Apostrophes before a formula's start get one more, so the apostrophe
    // taken back on import leaves the text as it was.
    {"'=x", "''=x"},
    {"''@x", "'''@x"},
    {"'x", "'x"},
    {"''", "''"},
    {"a=b", "a=b"},
    {" =x", " =x"},
    {"", ""},
};

class AdmCsvGuard : public testing::TestWithParam<GuardCase> { };

TEST_P(AdmCsvGuard, AFormulaIsWrittenAsTextAndReadBackAsItWas)
{
    std::string out;
    adm_csv_field(out, GetParam().text, ',');
    EXPECT_EQ(out, GetParam().csv);
    // The field as a CSV reader gives it (its quotes taken off), then as
    // import reads it.
    std::string read = out;
    if (!read.empty() && read.front() == '"') {
        read = read.substr(1, read.size() - 2);
        for (std::size_t at = read.find("\"\""); at != std::string::npos; at = read.find("\"\"", at + 1))
            read.erase(at, 1);
    }
    EXPECT_EQ(adm_csv_unguarded(read), GetParam().text);
    // Raw, the text goes out as it is.
    std::string raw;
    adm_csv_field(raw, GetParam().text, '\t', false);
    EXPECT_EQ(raw, GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Table, AdmCsvGuard, testing::ValuesIn(guard_cases));

TEST(AdmCsvGuard, AnApostropheBeforeATabOrACarriageReturnIsTakenBack)
{
    // A spreadsheet's own export guards these too; an export of zoltadm has
    // none (every byte goes out as its glyph).
    EXPECT_EQ(adm_csv_unguarded("'\tx"), "\tx");
    EXPECT_EQ(adm_csv_unguarded("'\rx"), "\rx");
    EXPECT_EQ(adm_csv_unguarded("'x"), "'x");
}

// The messages' view of a text: what a terminal must not get is escaped,
// a long text cut.
TEST(AdmShown, ControlsAndLongTextsNeverReachTheTerminal)
{
    EXPECT_EQ(adm_shown("\x1B]0;owned\x07\x1B[2J"), "\\x1B]0;owned\\x07\\x1B[2J");
    EXPECT_EQ(adm_shown("a\rb\nc\x7F"), "a\\x0Db\\x0Ac\\x7F");
    EXPECT_EQ(adm_shown("\xC2\x9B"
                        "2J \xE2\x80\xAE"
                        "evil"),
        "\\u009B2J \\u202Eevil");
    EXPECT_EQ(adm_shown("\xFF\xC3"), "\\xFF\\xC3");
    EXPECT_EQ(adm_shown("Jos\xC3\xA9 \xE2\x98\xBA"), "Jos\xC3\xA9 \xE2\x98\xBA");
    const std::string big(100 << 20, 'x');
    EXPECT_EQ(adm_shown(big), std::string(40, 'x') + "\xE2\x80\xA6");
    EXPECT_EQ(adm_shown(std::string(40, 'x')), std::string(40, 'x'));
    // A character is cut whole: forty of them, each of two bytes.
    std::string accents;
    for (int i = 0; i < 41; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(adm_shown(accents), accents.substr(0, 80) + "\xE2\x80\xA6");
    EXPECT_EQ(cp437_shown("Jos\x82\x1B" + std::string(50, 'y')),
        "Jos\xC3\xA9\xE2\x86\x90" + std::string(35, 'y') + "\xE2\x80\xA6");
    // A whole message keeps its own line breaks.
    EXPECT_EQ(adm_message_text("two\n  lines\x1B"), "two\n  lines\\x1B");
}

} // namespace
