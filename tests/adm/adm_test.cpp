// zoltadm's pieces in-process: the expression parser (a table of good and
// bad expressions, the error each bad one gives), the values stored as the
// criteria dialog stores them, the code page 437 conversions, the lock wait,
// and the rewrite's second look at a block a board changed meanwhile. The
// commands themselves run as the real binary in test_adm.py.
#include "adm/adm.h"
#include "adm/cp437.h"
#include "adm/expr.h"
#include "adm/format.h"
#include "adm/lockwait.h"
#include "adm/rewrite.h"
#include "core/addjournal.h"
#include "core/userfile.h"
#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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
    // A number field's value without digits is 0, as the dialog reads it.
    {"Credit = abc", {{FLD_CREDIT, OP_EQUAL, "Abc", 0, JOIN_END}}},
    {"SecLevel < 10 and Name $ jo OR NoKill = N",
        {{FLD_SEC_LEVEL, OP_LESS, "10", 10, JOIN_AND}, {FLD_NAME, OP_CONTAINS, "Jo", CRIT_NO_NUMBER, JOIN_OR},
            {FLD_NO_KILL, OP_EQUAL, "N", CRIT_NO_NUMBER, JOIN_END}}},
    {"Name = Jos\xC3\xA9", {{FLD_NAME, OP_EQUAL, "Jos\x82", CRIT_NO_NUMBER, JOIN_END}}},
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
    {"Deleted = yes", "the value 'yes' of Deleted: longer than the 1 characters of Deleted"},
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
    {"Name = \xFF", "the value '\xFF' of Name: the text is not UTF-8"},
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
    ASSERT_TRUE(utf8_to_cp437(cp437_to_utf8(all), back, why)) << why;
    EXPECT_EQ(back, all);
    // Byte 0 shows as a blank and a blank comes back as byte 32.
    ASSERT_TRUE(utf8_to_cp437(cp437_to_utf8(std::string(1, '\0')), back, why));
    EXPECT_EQ(back, " ");
}

TEST(Cp437, ControlCharactersAreRefusedByName)
{
    std::string back, why;
    EXPECT_FALSE(utf8_to_cp437("a\tb", back, why));
    EXPECT_EQ(why, "the character U+0009 (\"\t\") has no code page 437 form");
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
            EXPECT_NE(out.find("ZOLTADD.$$$: left as it is: USERS.BBS: record 2 is not one the Add wrote"),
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

} // namespace

namespace {

// A CSV or TSV field as the export first wrote it: the glyphs of its bytes,
// in quotes (each quote doubled) when a CSV field holds a comma or a quote.
std::string plain_field(std::string_view cp437, char separator)
{
    const bool quote = separator == ',' && cp437.find_first_of("\",") != std::string_view::npos;
    std::string out(8 * cp437.size() + 2, '\0');
    char* p = out.data();
    if (quote)
        *p++ = '"';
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
    static constexpr char kText[] = "abcXYZ 09-:/,\"\x81\xe1\x01~\x7f\x1f\x20\xff";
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

} // namespace

// The export writes a row from the record image by a plan of its columns and
// copies plain texts as it checks them; each row must be what the field's
// value (adm_field_value) gives through the plain quoting, for every field,
// in CSV and TSV.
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
    for (const std::vector<int>& fields : lists)
        for (const AdmFormat format : {AdmFormat::csv, AdmFormat::tsv}) {
            const char sep = format == AdmFormat::csv ? ',' : '\t';
            const char* end = format == AdmFormat::csv ? "\r\n" : "\n";
            char* text = nullptr;
            std::size_t size = 0;
            std::FILE* out = open_memstream(&text, &size);
            ASSERT_NE(out, nullptr);
            {
                AdmListWriter writer(format, fields, out);
                for (std::size_t n = 0; n < records.size(); ++n)
                    writer.row(n, records[n]);
                writer.finish();
            }
            std::fclose(out);
            const std::string written(text, size);
            std::free(text);
            std::string expected = "Record";
            for (const int f : fields)
                expected += sep + plain_field(FieldLabels[static_cast<std::size_t>(f)], sep);
            expected += end;
            for (std::size_t n = 0; n < records.size(); ++n) {
                expected += std::to_string(n);
                for (const int f : fields)
                    expected += sep + plain_field(adm_field_string(records[n], f), sep);
                expected += end;
            }
            ASSERT_EQ(written.size(), expected.size());
            EXPECT_TRUE(written == expected)
                << "first difference at byte "
                << std::mismatch(written.begin(), written.end(), expected.begin()).first - written.begin();
        }
}
