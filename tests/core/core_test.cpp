// The core on its own: the BBS files read, matched and written with nothing
// but the platform's file services beneath. This program links the core and
// zolt_platform alone, no window library and no host, so a core file that
// reached for the screen, the keyboard, a dialog or an exit would not link.
#include "core/addjournal.h"
#include "core/assign.h"
#include "core/critlist.h"
#include "core/match.h"
#include "core/packengine.h"
#include "core/record.h"
#include "core/rptline.h"
#include "core/userfile.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Builds small user files in a test directory, runs the core's calls on them and checks the
// answers, the two shared records or the bytes read back. A record exists in two forms: user_rec
// holds the packed image as the file has it, and work_rec its unpacked fields. rec_set_field and
// rec_mark_deleted work on the unpacked form, so a record is loaded or unpacked before them and
// written or packed after. Tests that go by record number call user_open first. The later tests
// put tables of values through the field checks and masks, which need no file.
UserRecord user(const char* name, std::uint16_t sec_level, const char* date)
{
    // Zeroed first, so every field not set below is empty or 0 and two records built alike are
    // equal byte for byte.
    UserRecord r{};
    const auto put = [&r](int field, const char* text) {
        // A text is a length byte followed by its characters without a terminator: "Al" is stored
        // as 2, 'A', 'l'. Nothing here checks the capacity, so a caller must pass a text that fits
        // its field.
        std::uint8_t* at = r.text(field);
        at[0] = static_cast<std::uint8_t>(std::strlen(text));
        std::memcpy(at + 1, text, at[0]);
    };
    put(FLD_NAME, name);
    put(FLD_DATE_LAST_ON, date);
    // Numbers are indexed from FLD_CREDIT, which is number 0, so a field constant must have
    // FLD_CREDIT subtracted before it is used as an index.
    r.set_number(FLD_SEC_LEVEL - FLD_CREDIT, sec_level);
    return r;
}

void write_users(const std::vector<UserRecord>& users)
{
    // The file is the records end to end with no header, so record n starts at n *
    // USER_RECORD_SIZE and the count follows from the file's size.
    Bytes b;
    for (const UserRecord& u : users)
        b.insert(b.end(), u.bytes, u.bytes + USER_RECORD_SIZE);
    write_file("USERS.BBS", b);
}

// The value is given twice, as text and as a number, and the caller must keep the two in
// agreement: "50" goes with 50, while a date goes with CRIT_NO_NUMBER.
Criterion condition(int field, CompareOp op, const char* value, std::uint16_t number, Join join)
{
    Criterion c{};
    c.field = static_cast<std::int16_t>(field);
    c.op = op;
    c.number = number;
    c.join = join;
    // Copies at most one character less than the buffer holds; the zeroed Criterion supplies the
    // terminator even when a long value is cut.
    std::strncpy(c.value, value, CRIT_VALUE_SIZE - 1);
    return c;
}

class Core : public ::testing::Test {
protected:
    // TearDown runs before the fixture's members are destroyed, so the core's user file state is
    // reset while the directory still exists.
    void TearDown() override { user_reset(); }
    TempDir dir{"core"};
};

TEST_F(Core, AScanMatchesTheRecordsTheConditionsName)
{
    // Amy fails on the level. Mary passes at exactly 50 with a date in 2005. Ann has the level,
    // but June 1999 is not after 12-31-99. Bob's 26 is read as 2026 and passes, although as plain
    // text "07-04-26" sorts before "12-31-99".
    write_users({user("Amy Scott", 10, "12-31-89"), user("Mary Hall", 50, "01-01-05"),
        user("Ann Lee", 70, "06-15-99"), user("Bob Ray", 90, "07-04-26")});
    ASSERT_TRUE(user_open());
    ASSERT_EQ(user_record_count(), 4u);

    // SecLevel >= 50 and DateLastOn after the end of 1999: this century.
    CriteriaList list = nullptr;
    // The join belongs to the condition before it: this one is tied to the next by JOIN_AND, and
    // the last one carries JOIN_END.
    Criterion a = condition(FLD_SEC_LEVEL, OP_GREATER_EQUAL, "50", 50, JOIN_AND);
    Criterion b = condition(FLD_DATE_LAST_ON, OP_GREATER, "12-31-99", CRIT_NO_NUMBER, JOIN_END);
    ASSERT_NE(crit_append(&list, &a), nullptr);
    ASSERT_NE(crit_append(&list, &b), nullptr);

    // Room for eight is asked of a file of four, so the count returned, not the block's size,
    // bounds the loop below.
    UserRecord block[8];
    const std::size_t got = user_read_block(0, block, 8);
    ASSERT_EQ(got, 4u);
    std::vector<std::string> names;
    // The name has no terminator in the record, so the string is built from the character pointer
    // and the length byte.
    for (std::size_t i = 0; i < got; ++i)
        if (crit_match(block[i], list))
            names.emplace_back(
                reinterpret_cast<const char*>(block[i].text(FLD_NAME) + 1), block[i].text(FLD_NAME)[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"Mary Hall", "Bob Ray"}));
    crit_free_list(&list);
}

TEST_F(Core, AnUpdateOfOneRecordIsWrittenInPlaceAndReadBack)
{
    write_users({user("Amy Scott", 10, "12-31-89"), user("Mary Hall", 50, "01-01-05")});
    ASSERT_TRUE(user_open());
    ASSERT_EQ(user_load(1), 0);
    // Changes the unpacked record that user_load filled; user_write then carries it to the file.
    // 65535 is the largest value the 16-bit number can hold.
    rec_set_field(FLD_SEC_LEVEL, "65535");
    ASSERT_EQ(user_write(1), 0);
    user_close();

    // Opened afresh so that the check reads what reached the file. Record 0 is read as well,
    // because a write at a wrong offset could leave record 1 looking right.
    ASSERT_TRUE(user_open());
    ASSERT_EQ(user_read(1), 0);
    EXPECT_EQ(user_rec.number(FLD_SEC_LEVEL - FLD_CREDIT), 65535);
    ASSERT_EQ(user_read(0), 0);
    EXPECT_EQ(user_rec.number(FLD_SEC_LEVEL - FLD_CREDIT), 10) << "the other record is untouched";
}

TEST_F(Core, AGroupUpdateSetsItsFieldsInEveryMatchingRecord)
{
    write_users({user("Amy Scott", 10, "12-31-89"), user("Mary Hall", 50, "01-01-05"),
        user("Ann Lee", 70, "06-15-99")});
    ASSERT_TRUE(user_open());
    // Users last on in the last century get SecLevel 5 and a new city.
    CriteriaList list = nullptr;
    // 01-01-00 means the first day of 2000, so 1989 and 1999 are earlier and match, and 2005 does
    // not.
    Criterion old = condition(FLD_DATE_LAST_ON, OP_LESS, "01-01-00", CRIT_NO_NUMBER, JOIN_END);
    ASSERT_NE(crit_append(&list, &old), nullptr);
    UpdateList updates = nullptr;
    UpdateItem level{nullptr, 5, FLD_SEC_LEVEL, "5"};
    UpdateItem city{nullptr, CRIT_NO_NUMBER, FLD_CITY_STATE, "Gone, Away"};
    ASSERT_NE(grp_append_update(&updates, &level), nullptr);
    ASSERT_NE(grp_append_update(&updates, &city), nullptr);

    UserRecord block[8];
    const std::size_t got = user_read_block(0, block, 8);
    for (std::size_t i = 0; i < got; ++i) {
        if (!crit_match(block[i], list))
            continue;
        // grp_apply_updates takes no record argument: it changes user_rec. Each matching record is
        // therefore copied in, updated and copied back, and without the last copy the block would
        // be written unchanged.
        user_rec = block[i];
        grp_apply_updates(updates);
        block[i] = user_rec;
    }
    // The whole block goes back, records that did not match included; those still hold the bytes
    // that were read. The count is got, not 8, or unfilled entries would be added to the file.
    ASSERT_EQ(user_write_block(0, block, got), 0);
    crit_free_list(&list);
    grp_free_updates(&updates);

    std::vector<std::uint16_t> levels;
    for (std::uint16_t n = 0; n < 3; ++n) {
        ASSERT_EQ(user_load(n), 0);
        levels.push_back(user_rec.number(FLD_SEC_LEVEL - FLD_CREDIT));
        // user_load leaves the record in both forms, so the level is taken from user_rec and the
        // city from work_rec. The new city is expected in records 0 and 2 and must be absent from
        // record 1.
        EXPECT_EQ(std::string(work_rec.city_state) == "Gone, Away", n != 1) << n;
    }
    EXPECT_EQ(levels, (std::vector<std::uint16_t>{5, 50, 5}));
}

// Where a report's text goes when the core lays it out: a string here.
struct TextOut {
    std::string text;
    // The length is passed along, so the text is taken by count and needs no terminator.
    void put(const char* s, std::size_t n) { text.append(s, n); }
    void put_blanks(std::size_t n) { text.append(n, ' '); }
    bool ok() const { return true; }
};

TEST_F(Core, AReportLaysOutEachRecordByItsFormat)
{
    write_users(
        {user("Amy Scott", 10, "12-31-89"), user("Mary Hall", 50, "01-01-05"), user("Al", 7, "06-15-99")});
    ASSERT_TRUE(user_open());
    // Name cut to 6, two blanks, SecLevel in 5, a line end; two lines a page.
    ReportItem crlf{RPT_CRLF, 0, 0, nullptr};
    // The items are declared last to first because each one needs the address of the item that
    // follows it; the layout starts at name.
    ReportItem level{RPT_FIELD, FLD_SEC_LEVEL, 5, &crlf};
    ReportItem gap{RPT_SPACES, 0, 2, &level};
    ReportItem name{RPT_FIELD, FLD_NAME, 6, &gap};
    // Two lines to a page and none used yet. The same page is passed for all three records, so the
    // count carries over and the form feed comes before the third line.
    ReportPage page{2, 0};
    TextOut out;
    for (std::uint16_t n = 0; n < 3; ++n) {
        ASSERT_EQ(user_load(n), 0);
        ASSERT_TRUE(rpt_lay_out(&name, page, out));
    }
    // "Amy Scott" is cut to "Amy Sc", while "Al" is filled with four blanks to its width of 6. The
    // two blanks of the gap follow, then the level at the left of its five places.
    EXPECT_EQ(out.text, "Amy Sc  10   \r\nMary H  50   \r\n\fAl      7    \r\n");
}

// A pack's watch that stops nothing and keeps the numbers left out.
class Quiet final : public PackWatch {
public:
    // Numbers count from 0 in the file as it was before the pack, so Mary and Bob are 1 and 3.
    std::vector<std::uint64_t> left_out;
    void deleting(std::uint64_t n, const UserRecord&) override { left_out.push_back(n); }
    bool stop() override { return false; }
};

TEST_F(Core, APackRemovesTheDeletedUsersFromBothFilesInStep)
{
    std::vector<UserRecord> users{user("Amy Scott", 10, "12-31-89"), user("Mary Hall", 50, "01-01-05"),
        user("Ann Lee", 70, "06-15-99"), user("Bob Ray", 90, "07-04-26")};
    users[1].attr() |= ATTR_DELETED;
    users[3].attr() |= ATTR_DELETED;
    write_users(users);
    Bytes lastread;
    // Every byte of a last-read record is its user's number plus one, so after the pack any byte
    // tells whose record it was.
    for (std::uint8_t n = 0; n < 4; ++n)
        lastread.insert(lastread.end(), LASTREAD_RECORD_SIZE, static_cast<std::uint8_t>(n + 1));
    write_file("LASTREAD.BBS", lastread);

    PackFiles p;
    // Set before the files are opened, so that LASTREAD.BBS is packed along with USERS.BBS.
    p.lastread = true;
    PackFailure f;
    Quiet watch;
    // The steps go in this order, each one needing those before it: the work files are complete
    // and the backups dealt with before the commit is written, and only after the commit are the
    // files put in place. Some steps answer with a null pointer for success, others with true.
    ASSERT_EQ(pack_open_files(p), nullptr);
    ASSERT_TRUE(pack_copy_records(p, f, watch));
    ASSERT_TRUE(pack_finish_work_files(p, f));
    ASSERT_TRUE(pack_make_backups(p, false, f));
    ASSERT_TRUE(pack_can_replace(p, f));
    ASSERT_TRUE(pack_write_commit(p));
    ASSERT_EQ(pack_put_in_place(p.lastread), nullptr);
    EXPECT_EQ(pack_recover(false).kind, PackRecovery::done);

    EXPECT_EQ(watch.left_out, (std::vector<std::uint64_t>{1, 3}));
    const Bytes packed = read_file("USERS.BBS");
    ASSERT_EQ(packed.size(), 2 * USER_RECORD_SIZE);
    // Byte 0 is the name's length and byte 1 its first letter, so 'A' rules out Mary and Bob. That
    // the second record is Ann's is settled by the value 3 in the last-read file.
    EXPECT_EQ(packed[1], 'A');
    EXPECT_EQ(packed[USER_RECORD_SIZE + 1], 'A') << "Ann Lee follows Amy Scott";
    const Bytes kept = read_file("LASTREAD.BBS");
    ASSERT_EQ(kept.size(), 2 * LASTREAD_RECORD_SIZE);
    EXPECT_EQ(kept[0], 1);
    EXPECT_EQ(kept[LASTREAD_RECORD_SIZE], 3) << "Ann Lee's own last-read record";
    for (const char* work : {PACK_USERS_WORK, PACK_LASTREAD_WORK, PACK_COMMIT, PACK_COMMIT_NEW})
        EXPECT_FALSE(std::filesystem::exists(work)) << work;
}

TEST_F(Core, AnAddKeepsTheFilesParallelAndSaysWhyItCannot)
{
    write_users({user("Amy Scott", 10, "12-31-89")});
    write_file("LASTREAD.BBS", Bytes(LASTREAD_RECORD_SIZE, 7));
    Bytes config(CONFIG_BBS_SIZE, 0);
    // With this flag set the Add also extends LASTREAD.BBS, which is why both files are expected
    // to grow from one record to two.
    config[CONFIG_LASTREAD_FLAG] = 1;
    write_file("CONFIG.BBS", config);
    ASSERT_TRUE(user_open());
    rec_set_field(FLD_NAME, "New User");
    EXPECT_EQ(user_append(), AddResult::added);
    EXPECT_EQ(std::filesystem::file_size("USERS.BBS"), 2 * USER_RECORD_SIZE);
    EXPECT_EQ(std::filesystem::file_size("LASTREAD.BBS"), 2 * LASTREAD_RECORD_SIZE);
    EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));

    // What the program's front ends decide on is said, never acted on here.
    std::filesystem::remove("LASTREAD.BBS");
    EXPECT_EQ(user_append(), AddResult::lastread_unopenable);
    // LASTREAD.BBS is still missing here and in the next case, yet the answer is about CONFIG.BBS:
    // the configuration is judged before the last-read file is opened.
    write_file("CONFIG.BBS", Bytes(100, 1));
    EXPECT_EQ(user_append(), AddResult::config_too_short);
    std::filesystem::remove("CONFIG.BBS");
    EXPECT_EQ(user_append(), AddResult::config_unreadable);
    // Still the two records from the Add that succeeded: the three refused ones left nothing
    // behind, and no journal waits to be recovered.
    EXPECT_EQ(std::filesystem::file_size("USERS.BBS"), 2 * USER_RECORD_SIZE);
    EXPECT_EQ(add_journal_recover(), AddRecovery::none);
}

// Another program renames a new USERS.BBS or LASTREAD.BBS in at the read
// that follows the Add's write of its record: the Add is taken back out of
// the old files, the new ones are left as they are, and the answer says so.
const char* swap_name = nullptr;
Bytes swap_bytes;
std::uintmax_t swap_after = 0; // the size of USERS.BBS before the Add
void swap_in()
{
    // The hook is called at every read, also those before the Add writes. Until the size of
    // USERS.BBS differs from swap_after it does nothing, and once swap_name is null it stays idle,
    // so the file is replaced just once.
    if (swap_name == nullptr || std::filesystem::file_size("USERS.BBS") == swap_after)
        return;
    // The new file is written in full under another name and then renamed, so the old file is
    // replaced rather than overwritten and a handle open on it still refers to the old one.
    write_file("SWAP.NEW", swap_bytes);
    std::filesystem::rename("SWAP.NEW", swap_name);
    swap_name = nullptr;
}

TEST_F(Core, AnAddWhoseFileIsReplacedUnderItIsTakenBackAndSaidSo)
{
    for (const char* replaced : {"USERS.BBS", "LASTREAD.BBS"}) {
        SCOPED_TRACE(replaced);
        write_users({user("Amy Scott", 10, "12-31-89")});
        write_file("LASTREAD.BBS", Bytes(LASTREAD_RECORD_SIZE, 7));
        Bytes config(CONFIG_BBS_SIZE, 0);
        config[CONFIG_LASTREAD_FLAG] = 1;
        write_file("CONFIG.BBS", config);
        const Bytes users = read_file("USERS.BBS");
        const Bytes lastread = read_file("LASTREAD.BBS");
        ASSERT_TRUE(user_open());
        rec_set_field(FLD_NAME, "New User");
        swap_name = replaced;
        // The replacement has the same bytes as the original. One comparison below thus serves
        // both files: the replaced one must be the new file untouched, the other the old file with
        // the Add taken out.
        swap_bytes = read_file(replaced);
        swap_after = users.size();
        plat_file_on_read(swap_in);
        EXPECT_EQ(user_append(), AddResult::replaced);
        // The hook is removed before the checks, and swap_name must be null by then; otherwise no
        // replacement took place and the answer was not earned.
        plat_file_on_read(nullptr);
        EXPECT_EQ(swap_name, nullptr) << "never replaced";
        EXPECT_EQ(read_file("USERS.BBS"), users);
        EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
        EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));
        user_close();
    }
}

TEST_F(Core, AMissingUserFileIsAnAnswerNotAnEnd)
{
    EXPECT_FALSE(user_open());
    EXPECT_EQ(user_record_count(), 0u);
}

} // namespace

// ---------------------------------------------------------------------------
// The editor's value checks without the editor (core/fieldcheck.h), the mask
// elements (lib/input/mask.h), the mark for deletion and ZOLT.CFG's switch.

#include "core/cfgfile.h"
#include "core/fieldcheck.h"
#include "lib/input/mask.h"

namespace {

struct ValueCase {
    int field;
    const char* value;
    const char* problem; // nullptr: the editor takes it
};

// The form is judged before the meaning. "23-01-90" fails at its first place, which takes only 0
// or 1, while "13-01-90" fits the form and fails as a date. In the same way "1a" is a matter of
// form and "65536" of range. "02-29-00" is good because 2000 was a leap year; 2001 was not.
const ValueCase value_cases[] = {
    {FLD_NAME, "John Smith", nullptr},
    {FLD_NAME, "", "blank"},
    {FLD_NAME, "   ", "blank"},
    {FLD_NAME, "Jos\x82", nullptr},
    {FLD_NAME, "a\tb", "a character that cannot be typed"},
    {FLD_NAME, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "too long for the field"},
    {FLD_PASSWORD, "Secret", nullptr},
    {FLD_SEC_LEVEL, "65535", nullptr},
    {FLD_SEC_LEVEL, " 12", nullptr},
    {FLD_SEC_LEVEL, "65536", "not a number from 0 to 65535"},
    {FLD_SEC_LEVEL, "1a", "not of the field's form"},
    {FLD_SEC_LEVEL, "", "blank"},
    {FLD_DELETED, "Y", nullptr},
    {FLD_DELETED, "y", "not of the field's form"},
    {FLD_DELETED, "X", "not of the field's form"},
    {FLD_FLAG_A1 + 3, "1", nullptr},
    {FLD_FLAG_A1 + 3, "2", "not of the field's form"},
    {FLD_DATE_LAST_ON, "02-29-00", nullptr},
    {FLD_DATE_LAST_ON, "12/31/89", nullptr},
    {FLD_DATE_LAST_ON, "02-29-01", "not a date (MM-DD-YY)"},
    {FLD_DATE_LAST_ON, "02-30-99", "not a date (MM-DD-YY)"},
    {FLD_DATE_LAST_ON, "13-01-90", "not a date (MM-DD-YY)"},
    {FLD_DATE_LAST_ON, "23-01-90", "not of the field's form"},
    {FLD_DATE_LAST_ON, "00-10-90", "not a date (MM-DD-YY)"},
    {FLD_DATE_LAST_ON, "1-1-90", "not of the field's form"},
    {FLD_TIME_LAST_ON, "23:59", nullptr},
    {FLD_TIME_LAST_ON, "23.59", "not of the field's form"},
    {FLD_DATA_PHONE, "555-123-4567", nullptr},
    {FLD_DATA_PHONE, "None", nullptr},
    {FLD_DATA_PHONE, "555 123 4567", "not a telephone number (twelve digits and '-', or None)"},
    {FLD_HOME_PHONE, "555-1234", "not of the field's form"},
};

class ValueProblem : public testing::TestWithParam<ValueCase> { };

TEST_P(ValueProblem, IsWhatTheEditorSays)
{
    const char* problem = rec_value_problem(GetParam().field, GetParam().value);
    // The two outcomes are checked apart because EXPECT_STREQ compares characters. The text
    // streamed after EXPECT_EQ is used only on failure, when problem is not null.
    if (GetParam().problem == nullptr)
        EXPECT_EQ(problem, nullptr) << problem;
    else
        EXPECT_STREQ(problem, GetParam().problem);
}
INSTANTIATE_TEST_SUITE_P(Table, ValueProblem, testing::ValuesIn(value_cases));

TEST(FieldCheck, PhoneProblemNamesThePlace)
{
    EXPECT_EQ(rec_phone_problem("None        "), 0);
    EXPECT_EQ(rec_phone_problem("555-123-4567"), 0);
    // The answer is the first bad place counted from 1, with 0 for a good number. The 'x' stands
    // seventh. In the next case the digit at place 8, where a '-' usually stands, is accepted, and
    // the blank at place 9 is reported.
    EXPECT_EQ(rec_phone_problem("555-12x-4567"), 7);
    EXPECT_EQ(rec_phone_problem("555-1234    "), 9);
}

TEST(FieldCheck, CaseIsTypedAsTheFormTypesIt)
{
    struct Case {
        int field;
        bool dialog; // typed into a dialog's value form: mixed case whatever the field
        const char* typed;
        const char* stored;
    };
    // In the city a letter after a blank, comma or hyphen is raised, but not one after an
    // apostrophe. Bytes of the upper half have capitals too: 0x82 becomes 0x90 at the start of the
    // name and stays as it is after the 't'.
    const Case cases[] = {
        {FLD_CITY_STATE, false, "  new york,ny-o'hara", "  New York,Ny-O'hara"},
        {FLD_DELETED, false, "y", "Y"},
        // A second letter goes to lower case in a dialog even for a yes/no
        // field's value.
        {FLD_DELETED, true, "yES", "Yes"},
        {FLD_NAME, false, "\x82t\x82", "\x90t\x82"},
    };
    for (const Case& c : cases) {
        char text[36] = {};
        // rec_type_case changes the text in place, so each case is copied to a writable buffer,
        // whose last zero byte is kept as the terminator.
        std::strncpy(text, c.typed, sizeof text - 1);
        rec_type_case(c.field, text, c.dialog);
        EXPECT_STREQ(text, c.stored) << c.typed;
    }
}

TEST(Mask, TextFitsAsTheFormsPositionsTakeIt)
{
    EXPECT_TRUE(mask_text_fits(rec_masks::date, "12-31-89"));
    EXPECT_TRUE(mask_text_fits(rec_masks::date, "12/31/89"));
    EXPECT_FALSE(mask_text_fits(rec_masks::date, "22-31-89"));
    EXPECT_FALSE(mask_text_fits(rec_masks::date, "12-31-8")); // the last place is blank
    EXPECT_FALSE(mask_text_fits(rec_masks::date, "12-31-890")); // longer than the mask
    EXPECT_TRUE(mask_text_fits("\"(\"###\")\"", "123")); // literals take no place
    // Brackets name the characters a place refuses: with [ab] a 'c' fits and an 'a' does not.
    EXPECT_TRUE(mask_text_fits("[ab]#", "c1"));
    EXPECT_FALSE(mask_text_fits("[ab]#", "a1"));
    EXPECT_TRUE(mask_text_fits(rec_masks::number, "12"));
    EXPECT_FALSE(mask_text_fits("<01", "0")); // a group left open
}

TEST(Record, MarkDeletedAsDeleteAndTheGroupDeleteDo)
{
    UserRecord r = user("Ann", 30, "01-01-90");
    // Marking must clear ATTR_NO_KILL, set ATTR_DELETED and leave the unrelated graphics bit as it
    // was, hence one bit to lose and one to keep.
    r.attr() = ATTR_NO_KILL | ATTR_ANSI_GRAPHICS;
    r.set_number(FLD_CREDIT - FLD_CREDIT, 12);
    user_rec = r;
    rec_unpack();
    rec_mark_deleted();
    rec_pack();
    EXPECT_EQ(user_rec.attr(), ATTR_DELETED | ATTR_ANSI_GRAPHICS);
    EXPECT_EQ(user_rec.number(FLD_SEC_LEVEL - FLD_CREDIT), 0);
    EXPECT_EQ(user_rec.number(FLD_CREDIT - FLD_CREDIT), 0);
    // Compares only the bytes ahead of the attribute byte, such as the name: neither the marking
    // nor the unpacking and packing may alter them.
    EXPECT_EQ(std::memcmp(user_rec.bytes, r.bytes, UR_ATTR), 0);
}

TEST(CfgFile, BackupsAreOnWithoutAFileAndAsTheFileSays)
{
    // This test has no fixture, so it makes its own directory; the first check then finds no
    // ZOLT.CFG in it.
    TempDir dir{"cfgfile"};
    EXPECT_TRUE(cfg_file_backups());
    Bytes cfg(CFG_FILE_SIZE, 0);
    write_file("ZOLT.CFG", cfg);
    EXPECT_FALSE(cfg_file_backups());
    // The switch is given as an index of two-byte words, so it is doubled to reach the byte. A
    // zero word means no backups, as the check before this shows.
    cfg[2 * CFG_BACKUPS_WORD] = 1;
    write_file("zolt.cfg", cfg);
    // Where file names differ by case, this leaves only the lower-case file for the next check.
    std::filesystem::remove("ZOLT.CFG");
    EXPECT_TRUE(cfg_file_backups());
    // A file that ends before the switch leaves the start-up value.
    write_file("zolt.cfg", Bytes(4, 0));
    EXPECT_TRUE(cfg_file_backups());
}

} // namespace
