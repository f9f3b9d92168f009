/*
 * Answers layout_field() from a table built on the first call, out of kNamed and the flag rows
 * that make_layout() inserts from index 14. The order of kNamed is therefore the field order with
 * the flags left out. Its first 14 rows keep their index and the later ones move up by 32, so
 * Credit, at 14 in kNamed, is field 46.
 */
#include "tests/testlayout.h"

#include <array>
#include <cstdlib>

namespace {

// The documented field table, row for row; the four flag rows are filled in
// below, eight fields each at value columns 54 to 61 of rows 16 to 19.
constexpr LayoutField kNamed[] = {
    {"Name", FT_TEXT, 35, 3, 18, 25, 4},
    {"CityState", FT_TEXT, 25, 4, 13, 25, 4},
    {"Password", FT_TEXT, 15, 5, 14, 25, 4},
    {"DataPhone", FT_TEXT, 12, 7, 13, 25, 4},
    {"HomePhone", FT_TEXT, 12, 8, 13, 25, 4},
    {"TimeLastOn", FT_TEXT, 5, 10, 12, 25, 4},
    {"DateLastOn", FT_DATE, 8, 9, 12, 25, 4},
    {"Deleted", FT_YESNO, 1, 7, 55, 65, 2},
    {"ScrnClrCodes", FT_YESNO, 1, 8, 50, 65, 2},
    {"MorePrompt", FT_YESNO, 1, 9, 52, 65, 2},
    {"AnsiGraphics", FT_YESNO, 1, 10, 50, 65, 2},
    {"NoKill", FT_YESNO, 1, 11, 56, 65, 2},
    {"IgnoreDnlHrs", FT_YESNO, 1, 12, 50, 65, 2},
    {"FullScrnEdit", FT_YESNO, 1, 13, 50, 65, 2},
    // (14 to 45: the flags)
    {"Credit", FT_NUMBER, 5, 4, 56, 65, 4},
    {"Pending", FT_NUMBER, 5, 5, 55, 65, 4},
    {"TimesPosted", FT_NUMBER, 5, 14, 11, 25, 4},
    {"HighMsgRead", FT_NUMBER, 5, 13, 11, 25, 4},
    {"SecLevel", FT_NUMBER, 5, 6, 14, 25, 4},
    {"NumTimesOn", FT_NUMBER, 5, 11, 12, 25, 4},
    {"NumUploads", FT_NUMBER, 5, 15, 12, 25, 4},
    {"NumDownloads", FT_NUMBER, 5, 16, 10, 25, 4},
    {"UploadK", FT_NUMBER, 5, 17, 15, 25, 4},
    {"DownloadK", FT_NUMBER, 5, 18, 13, 25, 4},
    {"TodayK", FT_NUMBER, 5, 19, 16, 25, 4},
    {"ElapsedTime", FT_NUMBER, 5, 12, 11, 25, 4},
    {"ScrnLen", FT_NUMBER, 5, 6, 55, 65, 4},
};
constexpr int kFirstFlag = 14;
constexpr int kFlags = 32;
// make_layout() relies on this: with a row too few it would read past the end of kNamed, and with
// one too many the last would be dropped.
static_assert(std::size(kNamed) + kFlags == REC_FIELDS);

constexpr const char* kFlagLabels[kFlags] = {
    "FlagA1", "FlagA2", "FlagA3", "FlagA4", "FlagA5", "FlagA6", "FlagA7", "FlagA8", //
    "FlagB1", "FlagB2", "FlagB3", "FlagB4", "FlagB5", "FlagB6", "FlagB7", "FlagB8", //
    "FlagC1", "FlagC2", "FlagC3", "FlagC4", "FlagC5", "FlagC6", "FlagC7", "FlagC8", //
    "FlagD1", "FlagD2", "FlagD3", "FlagD4", "FlagD5", "FlagD6", "FlagD7", "FlagD8", //
};

std::array<LayoutField, REC_FIELDS> make_layout()
{
    std::array<LayoutField, REC_FIELDS> t{};
    int named = 0;
    for (int i = 0; i < REC_FIELDS; ++i) {
        if (i >= kFirstFlag && i < kFirstFlag + kFlags) {
            const int flag = i - kFirstFlag;
            // Each group of eight flags shares a row. Field 27 is flag 13: 13 / 8 is 1 and 13 % 8
            // is 5, so FlagB6 sits at row 17, column 59.
            t[static_cast<std::size_t>(i)]
                = {kFlagLabels[flag], FT_FLAG, 1, 16 + flag / 8, NO_LABEL, 54 + flag % 8, 4};
        } else {
            t[static_cast<std::size_t>(i)] = kNamed[named++];
        }
    }
    return t;
}

} // namespace

const LayoutField& layout_field(int index)
{
    static const std::array<LayoutField, REC_FIELDS> table = make_layout();
    // Tested while the index is still signed. A wrong index ends the whole test program rather
    // than failing one test.
    if (index < 0 || index >= REC_FIELDS)
        std::abort();
    return table[static_cast<std::size_t>(index)];
}
