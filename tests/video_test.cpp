// Video access: adapter set-up, attribute mapping, the output methods and the
// cursor they leave, rectangles, saving and restoring, cursor shapes.
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "platform/headless/headless.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A screen where every cell differs from its neighbours, so that a cell put
// in the wrong place shows.
void paint_pattern()
{
    // Writes straight into the platform's cells, so neither the output method nor monochrome
    // mapping can alter the pattern. Characters run from 0x21 to 0x7A and attributes from 1 to
    // 126, which keeps the blink bit clear. The two cycles have different lengths, 90 and 126, so
    // a cell and the one below it, 80 further on, differ in both parts.
    Cell* cells = plat_screen_cells();
    for (int i = 0; i < 25 * 80; ++i)
        cells[i] = cell_of(static_cast<std::uint8_t>('!' + i % 90), static_cast<Attr>(1 + i % 126));
}

// Shared start for the tests: a fresh colour screen before the body, and allocation failures
// switched off after it, even when an assertion ended the body early. Tests change the global
// video state freely and rely on the next reset to undo that.
class Video : public ::testing::Test {
protected:
    void SetUp() override { start(PLAT_MODE_COLOR); }
    void TearDown() override { lib_fail_allocations(0); }

    // Can be called again inside a test to restart in another mode over the colour start that
    // SetUp made.
    static void start(int mode) { reset_screen(mode); }
};

// The methods the output operations must agree on, with the adapter that
// allows each.
struct MethodCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    int method;
    // Stored into video.adapter before the method is asked for, because scr_set_method decides by
    // adapter: it accepts snow-free on CGA but refuses it on a colour VGA.
    AdapterType adapter;
};

constexpr MethodCase kMethods[] = {
    {"direct", VIDEO_DIRECT, ADAPTER_VGA_COLOR},
    {"snowfree", VIDEO_SNOWFREE, ADAPTER_CGA},
    {"bios", VIDEO_BIOS, ADAPTER_VGA_COLOR},
};

// Runs the same test body once per entry of kMethods. The expected cells are the same for the
// three methods; where the cursor ends up may differ, and bios() selects the expected position.
class VideoByMethod : public Video, public ::testing::WithParamInterface<MethodCase> {
protected:
    void SetUp() override
    {
        // The order matters: the base set-up resets the adapter, so the override has to follow it,
        // and the method is requested last because the answer depends on the adapter. A failed
        // ASSERT here keeps the test body from running.
        Video::SetUp();
        video.adapter = GetParam().adapter;
        ASSERT_EQ(scr_set_method(GetParam().method), 0);
    }
    bool bios() const { return GetParam().method == VIDEO_BIOS; }
};

} // namespace

TEST_F(Video, InitOnColourDisplay)
{
    EXPECT_EQ(scr_init(), ADAPTER_VGA_COLOR);
    EXPECT_EQ(video.adapter, ADAPTER_VGA_COLOR);
    // 0xB800 is the segment of colour text memory on a PC; the monochrome test below expects
    // 0xB000.
    EXPECT_EQ(video.buffer, 0xB800);
    EXPECT_EQ(video.rows, 25);
    EXPECT_EQ(video.cols, 80);
    EXPECT_EQ(video.mono_mode, 0);
    EXPECT_EQ(video.map_mono, 0);
    EXPECT_EQ(video.use_bios, 0);
    EXPECT_EQ(video.snow_check, 0);
    EXPECT_EQ(video.desqview, 0);
    EXPECT_EQ(scr_bios_mode(), PLAT_MODE_COLOR);
}

TEST_F(Video, InitInMonochromeModeSetsBufferAndMapping)
{
    // The checks that follow read video without calling scr_init, so they depend on the restart
    // having initialised it for the new mode.
    start(PLAT_MODE_MONO);
    EXPECT_EQ(video.adapter, ADAPTER_VGA_MONO);
    EXPECT_EQ(video.buffer, 0xB000);
    EXPECT_EQ(video.mono_mode, 1);
    EXPECT_EQ(video.map_mono, 1);
    EXPECT_EQ(scr_detect_adapter(), ADAPTER_VGA_MONO);
}

TEST_F(Video, InitResetsTheOutputMethod)
{
    // Leaves use_bios at 1, so that the 0 expected afterwards has to come from scr_init.
    ASSERT_EQ(scr_set_method(VIDEO_BIOS), 0);
    scr_init();
    EXPECT_EQ(video.use_bios, 0);
    EXPECT_EQ(video.snow_check, 0);
}

TEST_F(Video, RowCountsOutsideTheKnownModesAreTakenAs25)
{
    // Of these counts just 43, 50 and 60 pass through besides 25 itself. A near miss such as 44 is
    // not rounded to 43 but becomes 25.
    const std::array<std::pair<int, int>, 8> cases{
        {{1, 25}, {30, 25}, {25, 25}, {43, 43}, {50, 50}, {60, 60}, {0, 25}, {44, 25}}};
    for (auto [rows, expected] : cases)
        EXPECT_EQ(scr_checked_rows(rows), expected) << rows;
}

TEST_F(Video, MonochromeMappingExamples)
{
    video.map_mono = 1;
    // In an attribute, 0x80 is blink, 0x70 the background, 0x08 intensity and 0x07 the foreground.
    // In these cases backgrounds 0, 1 and 4 become normal video and keep intensity (0x1E gives
    // 0x0F), while 2, 3 and 7 become reverse video and lose it (0x7F gives 0x70). Black on black,
    // 0x00 or 0x08, turns into the readable 0x07. Blink survives, so 0x9E gives 0x8F.
    const std::array<std::pair<int, int>, 12> cases{
        {{0x07, 0x07}, {0x08, 0x07}, {0x00, 0x07}, {0x17, 0x07}, {0x1E, 0x0F}, {0x4F, 0x0F}, {0x9E, 0x8F},
            {0x2E, 0x70}, {0x71, 0x70}, {0x7F, 0x70}, {0xB0, 0xF0}, {0x3E, 0x70}}};
    for (auto [in, out] : cases)
        EXPECT_EQ(scr_map_attr(static_cast<Attr>(in)), out) << std::hex << in;
}

TEST_F(Video, MappingTwiceGivesTheSameAndOffChangesNothing)
{
    for (int a = 0; a < 256; ++a) {
        // Has to be set again on each pass, because the end of the loop body switches mapping off.
        video.map_mono = 1;
        const Attr once = scr_map_attr(static_cast<Attr>(a));
        // Mapping must be idempotent because an attribute can meet it twice: once when written,
        // and again when a saved area is restored through the BIOS.
        EXPECT_EQ(scr_map_attr(once), once) << a;
        EXPECT_EQ(once & 0x80, a & 0x80) << "blink kept for " << a;
        video.map_mono = 0;
        EXPECT_EQ(scr_map_attr(static_cast<Attr>(a)), a);
    }
}

TEST_F(Video, MappedAttributeIsWhatGetsWritten)
{
    video.map_mono = 1;
    scr_put_cell(0, 0, 0x1E, 'A');
    scr_put_cell(0, 1, 0x2E, 'B');
    scr_put_cell(0, 2, 0x08, 'C');
    scr_put_cell(0, 3, 0x9E, 'D');
    EXPECT_EQ(headless_attr(0, 0), 0x0F);
    EXPECT_EQ(headless_attr(0, 1), 0x70);
    EXPECT_EQ(headless_attr(0, 2), 0x07);
    EXPECT_EQ(headless_attr(0, 3), 0x8F);
    // The flag is consulted at the time of each write, so switching it off affects the next cell
    // and the same 0x1E now arrives unchanged.
    video.map_mono = 0;
    scr_put_cell(0, 0, 0x1E, 'A');
    EXPECT_EQ(headless_attr(0, 0), 0x1E);
}

TEST_F(Video, ReverseSwapsColoursAndKeepsIntensityAndBlink)
{
    // 0x1E is background 1, intensity on, foreground 6. Swapping the two colours gives background
    // 6 and foreground 1 with the intensity bit still in place, hence 0x69.
    EXPECT_EQ(scr_reverse_attr(0x1E), 0x69);
    EXPECT_EQ(scr_reverse_attr(0x07), 0x70);
    EXPECT_EQ(scr_reverse_attr(0x9E), 0xE9);
    // Reversing is its own inverse over the full attribute range, so a highlighted cell can be put
    // back by reversing it again.
    for (int a = 0; a < 256; ++a)
        EXPECT_EQ(scr_reverse_attr(scr_reverse_attr(static_cast<Attr>(a))), a);
}

TEST_F(Video, SetMethodAnswersByAdapterAndDesqview)
{
    struct Case {
        AdapterType adapter;
        // When set, the BIOS and snow-free methods are refused and direct is accepted; the mapping
        // switches are not output methods and still work.
        std::uint8_t desqview;
        int method;
        // 0 means accepted, 1 refused.
        int answer;
        // Flags expected after the call. A refused request must leave the starting values 1, 0, 0.
        // The mapping requests change map_mono and leave the output method alone.
        std::uint8_t use_bios, snow_check, map_mono;
    };
    // Each case starts from the BIOS method with mapping off, so that a
    // refusal shows as nothing changed.
    const Case cases[] = {
        {ADAPTER_VGA_COLOR, 0, VIDEO_DIRECT, 0, 0, 0, 0},
        {ADAPTER_VGA_COLOR, 0, VIDEO_SNOWFREE, 1, 1, 0, 0},
        {ADAPTER_VGA_COLOR, 0, VIDEO_BIOS, 0, 1, 0, 0},
        {ADAPTER_VGA_COLOR, 0, VIDEO_MAP_MONO, 0, 1, 0, 1},
        {ADAPTER_VGA_COLOR, 0, VIDEO_NO_MAP_MONO, 0, 1, 0, 0},
        {ADAPTER_VGA_COLOR, 0, 5, 1, 1, 0, 0},
        {ADAPTER_VGA_COLOR, 0, -1, 1, 1, 0, 0},
        {ADAPTER_CGA, 0, VIDEO_SNOWFREE, 0, 0, 1, 0},
        {ADAPTER_MDA, 0, VIDEO_SNOWFREE, 1, 1, 0, 0},
        {ADAPTER_CGA, 1, VIDEO_SNOWFREE, 1, 1, 0, 0},
        {ADAPTER_CGA, 1, VIDEO_BIOS, 1, 1, 0, 0},
        {ADAPTER_CGA, 1, VIDEO_DIRECT, 0, 0, 0, 0},
        {ADAPTER_CGA, 1, VIDEO_MAP_MONO, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // The previous case may have left desqview set, which would make the BIOS request below
        // fail. Adapter and desqview therefore return to a pair that accepts it before the
        // starting state is built.
        video.adapter = ADAPTER_VGA_COLOR;
        video.desqview = 0;
        ASSERT_EQ(scr_set_method(VIDEO_BIOS), 0);
        video.map_mono = 0;
        // The case's own adapter and desqview go in after the BIOS method is established, since
        // some cases would refuse that very step.
        video.adapter = c.adapter;
        video.desqview = c.desqview;
        EXPECT_EQ(scr_set_method(c.method), c.answer) << c.method << " on " << int(c.adapter);
        EXPECT_EQ(video.use_bios, c.use_bios) << c.method;
        EXPECT_EQ(video.snow_check, c.snow_check) << c.method;
        EXPECT_EQ(video.map_mono, c.map_mono) << c.method;
    }
    // Snow-free from snow-free-capable state never leaves both flags set.
    video.adapter = ADAPTER_CGA;
    // The last table case leaves desqview at 1, and snow-free would be refused with it.
    video.desqview = 0;
    ASSERT_EQ(scr_set_method(VIDEO_SNOWFREE), 0);
    ASSERT_EQ(scr_set_method(VIDEO_BIOS), 0);
    EXPECT_EQ(video.snow_check, 0);
    EXPECT_EQ(video.use_bios, 1);
}

TEST_F(Video, CursorShapesByAdapter)
{
    struct Case {
        AdapterType adapter;
        int rows;
        // First and last scan line of each shape.
        int block_start, block_end, normal_start, normal_end;
    };
    const Case cases[] = {
        {ADAPTER_CGA, 25, 1, 7, 6, 7},
        {ADAPTER_VGA_COLOR, 25, 1, 7, 6, 7},
        {ADAPTER_EGA_COLOR, 25, 1, 7, 6, 7},
        {ADAPTER_EGA_COLOR, 43, 0x00, 0x0A, 0x06, 0x00},
        {ADAPTER_MDA, 25, 1, 12, 11, 12},
        {ADAPTER_VGA_MONO, 25, 1, 12, 11, 12},
        {ADAPTER_HGC, 25, 1, 12, 11, 12},
        {ADAPTER_MCGA_COLOR, 25, 1, 12, 11, 12},
    };
    for (const Case& c : cases) {
        // The shape is chosen from these fields and not from the real display mode, so the test
        // can go through adapters without restarting the screen.
        video.adapter = c.adapter;
        video.rows = static_cast<std::uint8_t>(c.rows);
        int start = 0, end = 0;
        scr_cursor_block();
        scr_get_cursor_shape(start, end);
        EXPECT_EQ(start, c.block_start) << int(c.adapter);
        EXPECT_EQ(end, c.block_end) << int(c.adapter);
        scr_cursor_normal();
        scr_get_cursor_shape(start, end);
        EXPECT_EQ(start, c.normal_start) << int(c.adapter);
        EXPECT_EQ(end, c.normal_end) << int(c.adapter);
    }
    // The table ends on MCGA with its 12-line shapes. Going back to colour VGA makes the platform
    // judge the shapes that belong to the colour mode it is in.
    video.rows = 25;
    video.adapter = ADAPTER_VGA_COLOR;
    scr_cursor_block();
    EXPECT_TRUE(headless_cursor_block());
    scr_cursor_normal();
    EXPECT_TRUE(headless_cursor_visible());
    EXPECT_FALSE(headless_cursor_block());
}

TEST_F(Video, HideTwiceThenShowBringsBackTheVisibleShape)
{
    scr_set_cursor_shape(2, 5);
    scr_hide_cursor();
    EXPECT_FALSE(headless_cursor_visible());
    int start = 0, end = 0;
    scr_get_cursor_shape(start, end);
    // The hidden cursor is itself a shape, 0x30 to 0, and is what the library reports while
    // hidden.
    EXPECT_EQ(start, 0x30);
    EXPECT_EQ(end, 0);
    // A second hide must not store the hidden shape as the one to bring back; if it did, the show
    // that follows would leave the cursor invisible.
    scr_hide_cursor();
    scr_show_cursor();
    scr_get_cursor_shape(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
}

TEST_F(Video, ShowOnAVisibleCursorChangesNothing)
{
    scr_set_cursor_shape(2, 5);
    scr_hide_cursor();
    scr_show_cursor();
    // The earlier hide remembered 2 to 5, which is now out of date. Showing a cursor that is
    // already visible must not bring that old shape back over 4 to 6.
    scr_set_cursor_shape(4, 6);
    scr_show_cursor();
    int start = 0, end = 0;
    scr_get_cursor_shape(start, end);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 6);
}

TEST_F(Video, HerculesCardsHideWithEveryStartBit)
{
    video.adapter = ADAPTER_HGC_PLUS;
    scr_set_cursor_shape(11, 12);
    scr_hide_cursor();
    int start = 0, end = 0;
    scr_get_cursor_shape(start, end);
    // 0x3F has the six low bits set, where the other adapter tested above hides with 0x30.
    EXPECT_EQ(start, 0x3F);
    EXPECT_EQ(end, 0);
    scr_cursor_normal(); // shows first, then sets the shape
    scr_get_cursor_shape(start, end);
    EXPECT_EQ(start, 11);
    EXPECT_EQ(end, 12);
}

TEST_F(Video, CursorPositionThroughTheBios)
{
    scr_goto(7, 33);
    int r = 0, c = 0;
    scr_get_cursor(r, c);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(c, 33);
    // Asks the test helper as well as the library, so that a position the library merely
    // remembered would not pass.
    EXPECT_EQ(screen_cursor(), std::make_pair(7, 33));
}

TEST_F(Video, BiosCellAccessAtTheCursor)
{
    scr_goto(3, 4);
    // Takes the character first and the attribute second, the reverse of scr_put_cell. Neither the
    // write nor the read after it advances the cursor, so both work on cell (3, 4).
    scr_bios_write('Z', 0x1E);
    EXPECT_EQ(headless_cell(3, 4), cell_of('Z', 0x1E));
    EXPECT_EQ(scr_bios_read(), cell_of('Z', 0x1E));
    EXPECT_EQ(screen_cursor(), std::make_pair(3, 4));
    video.map_mono = 1;
    // Monochrome mapping applies to this low-level write too: 0x1E arrives as 0x0F.
    scr_bios_write('Y', 0x1E);
    EXPECT_EQ(headless_cell(3, 4), cell_of('Y', 0x0F));
}

TEST_F(Video, StdoutCharRingsTheBell)
{
    // Character 7 is the bell: it goes out as a character and is also counted as a beep.
    scr_stdout_char(7);
    EXPECT_EQ(headless_stdout(), "\a");
    EXPECT_EQ(headless_beeps(), 1);
}

TEST_F(Video, ClearBlanksEverythingAndHomesTheCursorInEveryMethod)
{
    for (const MethodCase& m : kMethods) {
        // The adapter must be set before the method, or the snow-free entry would be refused.
        video.adapter = m.adapter;
        ASSERT_EQ(scr_set_method(m.method), 0);
        // Repainted for each method, so that the blank screen left by the previous one cannot
        // satisfy the check.
        paint_pattern();
        scr_goto(10, 10);
        scr_clear(0x1F);
        for (Cell c : snapshot())
            ASSERT_EQ(c, cell_of(' ', 0x1F)) << m.name;
        EXPECT_EQ(screen_cursor(), std::make_pair(0, 0)) << m.name;
    }
}

TEST_F(Video, BoxStylesDrawTheirCharactersAndLeaveTheInside)
{
    // The character sets, corners and edges in the order top-left, top,
    // top-right, left, right, bottom-left, bottom, bottom-right.
    const std::uint8_t sets[6][8] = {
        {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9},
        {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC},
        {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD},
        {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE},
        {0xDC, 0xDC, 0xDC, 0xDD, 0xDE, 0xDF, 0xDF, 0xDF},
        {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    };
    for (int style = 0; style < 6; ++style) {
        paint_pattern();
        const Screen before = snapshot();
        // Arguments are top, left, bottom, right, style and attribute. The bounds are inclusive,
        // so the frame occupies rows 2 and 6 and columns 3 and 10.
        scr_draw_box(2, 3, 6, 10, style, 0x4E);
        const std::uint8_t* s = sets[style];
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                // True for the frame itself: on one of the four border lines and also within the
                // box's extent, since those lines run on across the whole screen.
                const bool edge
                    = (r == 2 || r == 6 || c == 3 || c == 10) && r >= 2 && r <= 6 && c >= 3 && c <= 10;
                if (!edge) {
                    ASSERT_EQ(headless_cell(r, c), before[r * 80 + c]) << style << " at " << r << "," << c;
                    continue;
                }
                // The corner columns are tested before the plain edge, and the top and bottom rows
                // before the sides, so each corner takes its own entry of the set.
                std::uint8_t ch = 0;
                if (r == 2)
                    ch = c == 3 ? s[0] : c == 10 ? s[2] : s[1];
                else if (r == 6)
                    ch = c == 3 ? s[5] : c == 10 ? s[7] : s[6];
                else
                    ch = c == 3 ? s[3] : s[4];
                ASSERT_EQ(headless_cell(r, c), cell_of(ch, 0x4E)) << style << " at " << r << "," << c;
            }
        }
    }
    // Positions 8 to 12 of every set, which only the table holds.
    EXPECT_EQ(box_chars[BOX_SINGLE][8], 0xC5);
    EXPECT_EQ(box_chars[BOX_DOUBLE][12], 0xCA);
    EXPECT_EQ(box_chars[BOX_BLOCK][10], 0xDD);
}

TEST_F(Video, BoxWithABadStyleDrawsNothing)
{
    paint_pattern();
    const Screen before = snapshot();
    // 6 and -1 lie just outside the valid styles, 0 to 5, on either side.
    scr_draw_box(1, 1, 5, 5, 6, 0x07);
    scr_draw_box(1, 1, 5, 5, -1, 0x07);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Video, OneRowBoxDrawsOverlappingCorners)
{
    scr_draw_box(4, 10, 4, 14, BOX_SINGLE, 0x07);
    // With top equal to bottom both edges fall on one row, and the characters that remain are
    // those of the bottom edge, so it has to be drawn after the top one.
    EXPECT_EQ(headless_text(4, 10, 5), "\xC0\xC4\xC4\xC4\xD9");
}

TEST_P(VideoByMethod, PutCellAndStringWriteCellsAndKeepTheCursor)
{
    // Parks the cursor away from the drawing, so that any movement shows in the last check.
    scr_goto(20, 5);
    scr_put_cell(1, 2, 0x1E, 'x');
    scr_put_string(3, 70, 0x2F, "Hello");
    scr_put_string(4, 0, 0x2F, "");
    EXPECT_EQ(headless_cell(1, 2), cell_of('x', 0x1E));
    EXPECT_EQ(headless_text(3, 70, 5), "Hello");
    for (int c = 70; c < 75; ++c)
        EXPECT_EQ(headless_attr(3, c), 0x2F);
    // An empty string writes nothing: the cell still holds the blank from the screen reset.
    EXPECT_EQ(headless_cell(4, 0), cell_of(' ', 0x07));
    EXPECT_EQ(screen_cursor(), std::make_pair(20, 5));
}

TEST_P(VideoByMethod, FillWritesTheRectangleAndLeavesTheCursorByMethod)
{
    paint_pattern();
    const Screen before = snapshot();
    scr_goto(20, 5);
    scr_fill(2, 4, 5, 9, '#', 0x3A);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            // Both ends of the fill are inclusive: 4 rows by 6 columns.
            const bool inside = r >= 2 && r <= 5 && c >= 4 && c <= 9;
            ASSERT_EQ(headless_cell(r, c), inside ? cell_of('#', 0x3A) : before[r * 80 + c]);
        }
    // The BIOS fill writes one row per call from the row's start.
    EXPECT_EQ(screen_cursor(), bios() ? std::make_pair(5, 4) : std::make_pair(20, 5));
}

TEST_P(VideoByMethod, SaveAndRestoreAreaPutTheScreenBack)
{
    paint_pattern();
    const Screen before = snapshot();
    scr_goto(20, 5);
    SavedArea* area = scr_save_area(3, 7, 9, 30);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->top, 3);
    EXPECT_EQ(area->left, 7);
    EXPECT_EQ(area->bottom, 9);
    EXPECT_EQ(area->right, 30);
    EXPECT_EQ(area->cells[0], before[3 * 80 + 7]);
    // The cells are stored row after row without gaps. Rows 3 to 9 and columns 7 to 30 make 7 by
    // 24, so the last index is 167.
    EXPECT_EQ(area->cells[7 * 24 - 1], before[9 * 80 + 30]);
    // Through the BIOS a cell is read at the cursor, so the save ends on the last cell it read.
    // The other methods do not touch the cursor.
    EXPECT_EQ(screen_cursor(), bios() ? std::make_pair(9, 30) : std::make_pair(20, 5));
    scr_fill(0, 0, 24, 79, '.', 0x07);
    // The BIOS fill has moved the cursor, so it is parked again to give the restore a known start.
    scr_goto(20, 5);
    const std::size_t held = lib_heap_used();
    scr_restore_area(area);
    // Restoring also frees the area, so a caller must not use or restore it a second time.
    EXPECT_LT(lib_heap_used(), held);
    for (int r = 3; r <= 9; ++r)
        for (int c = 7; c <= 30; ++c)
            ASSERT_EQ(headless_cell(r, c), before[r * 80 + c]);
    // This cell above the area and the next one to its right keep the fill, which shows that the
    // restore stays within its bounds.
    EXPECT_EQ(headless_cell(2, 7), cell_of('.', 0x07));
    EXPECT_EQ(headless_cell(3, 31), cell_of('.', 0x07));
    EXPECT_EQ(screen_cursor(), bios() ? std::make_pair(9, 30) : std::make_pair(20, 5));
}

TEST_P(VideoByMethod, SaveAndRestoreScreen)
{
    paint_pattern();
    const Screen before = snapshot();
    const std::size_t held = lib_heap_used();
    Cell* image = scr_save_screen();
    ASSERT_NE(image, nullptr);
    // A lower bound of 4001 bytes: 2000 cells of two bytes, plus one.
    EXPECT_GE(lib_heap_used() - held, 25u * 80u * 2u + 1u);
    EXPECT_EQ(std::memcmp(image, before.data(), before.size() * sizeof(Cell)), 0);
    scr_clear(0x07);
    scr_goto(0, 0);
    scr_restore_screen(image);
    // The restore takes over the image and frees it, bringing the heap back to its level before
    // the save.
    EXPECT_EQ(lib_heap_used(), held);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(screen_cursor(), bios() ? std::make_pair(24, 79) : std::make_pair(0, 0));
}

TEST_P(VideoByMethod, DrawingOffTheScreenIsDropped)
{
    paint_pattern();
    const Screen before = snapshot();
    scr_goto(20, 5);
    // One step past each of the four edges. Without a check on the column, (3, 80) would have the
    // same offset as (4, 0), and (3, -1) the same as (2, 79).
    scr_put_cell(25, 0, 0x07, 'x');
    scr_put_cell(-1, 3, 0x07, 'x');
    scr_put_cell(3, 80, 0x07, 'x');
    scr_put_cell(3, -1, 0x07, 'x');
    scr_put_string(30, 0, 0x07, "nowhere");
    EXPECT_EQ(snapshot(), before);
    // A string is cut at the end of its row instead of running on.
    scr_put_string(5, 76, 0x1F, "ABCDEFG");
    // Columns 76 to 79 take four letters; the E would otherwise land at (6, 0).
    EXPECT_EQ(headless_text(5, 76, 4), "ABCD");
    EXPECT_EQ(headless_cell(6, 0), before[6 * 80]);
    EXPECT_EQ(headless_cell(6, 1), before[6 * 80 + 1]);
    // One that starts left of the screen shows from column 0 on.
    scr_put_string(7, -3, 0x1F, "xyzAB");
    // The letters x, y and z fall on columns -3 to -1 and are skipped, not shifted, so A is the
    // first one visible.
    EXPECT_EQ(headless_text(7, 0, 2), "AB");
    EXPECT_EQ(headless_cell(7, 2), before[7 * 80 + 2]);
    EXPECT_EQ(headless_cell(6, 79), before[6 * 80 + 79]);
    // Rectangles are clipped to the screen.
    scr_fill(23, 78, 30, 90, '#', 0x07);
    // Rows 23 to 30 and columns 78 to 90 clip to a block of 2 by 2 in the bottom right corner.
    EXPECT_EQ(headless_cell(24, 79), cell_of('#', 0x07));
    EXPECT_EQ(headless_cell(22, 79), before[22 * 80 + 79]);
    scr_draw_box(20, 70, 26, 85, BOX_SINGLE, 0x07);
    EXPECT_EQ(headless_cell(20, 70), cell_of(0xDA, 0x07));
    // The box is cut off, not shrunk to fit. Its bottom edge lies on row 26, so row 24 still shows
    // the left side and no corner.
    EXPECT_EQ(headless_cell(24, 70), cell_of(0xB3, 0x07));
    // The BIOS position comes from the clipped fill: its last visible row, 24, and its left
    // column, 78. The dropped cells, the strings and the box add nothing to it.
    EXPECT_EQ(screen_cursor(), bios() ? std::make_pair(24, 78) : std::make_pair(20, 5));
}

TEST_P(VideoByMethod, AreaPartlyOffTheScreenRestoresOnlyWhatIsOnIt)
{
    paint_pattern();
    const Screen before = snapshot();
    SavedArea* area = scr_save_area(22, 75, 27, 84);
    ASSERT_NE(area, nullptr);
    scr_fill(0, 0, 24, 79, '.', 0x07);
    scr_restore_area(area);
    // Of the 6 by 10 area, rows 22 to 24 and columns 75 to 79 are on the screen.
    for (int r = 22; r < 25; ++r)
        for (int c = 75; c < 80; ++c)
            EXPECT_EQ(headless_cell(r, c), before[r * 80 + c]);
    EXPECT_EQ(headless_cell(21, 75), cell_of('.', 0x07));
}

TEST_P(VideoByMethod, EveryCharacterCodeReachesTheBuffer)
{
    // Codes 1 to 255 (0 ends a string) in rows of 64, written as strings.
    for (int row = 0; row < 4; ++row) {
        // Room for 64 codes and the terminator; the zero fill supplies the terminator, also for
        // the last row with its 63 codes.
        char text[65] = {};
        int n = 0;
        for (int code = row * 64 + 1; code <= std::min(255, row * 64 + 64); ++code)
            text[n++] = static_cast<char>(code);
        // The range includes codes such as 7, 10 and 13, which must be stored as plain cells and
        // not acted on as bell or line control.
        scr_put_string(row, 0, 0x07, text);
    }
    for (int code = 1; code <= 255; ++code) {
        // Code 1 sits in the first cell, so code 65 gives index 64, which is row 1, column 0.
        const int i = code - 1;
        EXPECT_EQ(headless_cell(i / 64, i % 64), cell_of(static_cast<std::uint8_t>(code), 0x07)) << code;
    }
}

// The generated names end in the method's name, for example
// Methods/VideoByMethod.SaveAndRestoreScreen/bios.
INSTANTIATE_TEST_SUITE_P(Methods, VideoByMethod, ::testing::ValuesIn(kMethods),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

TEST_F(Video, BiosRestoreWritesSavedAttributesMapped)
{
    // Written while mapping is off, so the saved area holds the raw colours. Mapping is switched
    // on only after the save, which makes the restore the one place where 0x1E can become 0x0F.
    scr_put_cell(0, 0, 0x1E, 'a');
    scr_put_cell(0, 1, 0x2E, 'b');
    SavedArea* area = scr_save_area(0, 0, 0, 1);
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(scr_set_method(VIDEO_BIOS), 0);
    video.map_mono = 1;
    scr_restore_area(area);
    EXPECT_EQ(headless_cell(0, 0), cell_of('a', 0x0F));
    EXPECT_EQ(headless_cell(0, 1), cell_of('b', 0x70));
    // The direct method copies the cells as they were.
    scr_set_method(VIDEO_DIRECT);
    // Mapping must be off again here, or the cell would already be stored as 0x0F and the copy
    // would prove nothing.
    video.map_mono = 0;
    scr_put_cell(0, 0, 0x1E, 'a');
    area = scr_save_area(0, 0, 0, 0);
    ASSERT_NE(area, nullptr);
    video.map_mono = 1;
    scr_restore_area(area);
    EXPECT_EQ(headless_cell(0, 0), cell_of('a', 0x1E));
}

TEST_F(Video, SavingWithoutMemoryGivesNothingAndReadsNothing)
{
    paint_pattern();
    const Screen before = snapshot();
    const std::size_t held = lib_heap_used();
    // The BIOS method is chosen because its save moves the cursor. Finding the cursor still at (1,
    // 1) at the end shows that no cell was read before the allocation failed.
    ASSERT_EQ(scr_set_method(VIDEO_BIOS), 0);
    scr_goto(1, 1);
    lib_fail_allocations(2);
    EXPECT_EQ(scr_save_area(0, 0, 3, 3), nullptr);
    EXPECT_EQ(scr_save_screen(), nullptr);
    // A failed save must leave nothing allocated behind.
    EXPECT_EQ(lib_heap_used(), held);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(screen_cursor(), std::make_pair(1, 1));
    // Restoring nothing is harmless.
    scr_restore_area(nullptr);
    scr_restore_screen(nullptr);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Video, SnowFreePrimitivesAddressCellsAndBytes)
{
    // Cell calls count in cells: 81 is row 1, column 1. Byte calls count in bytes, so the same
    // cell has its character at 162 and its attribute at 163.
    scr_snow_write_cell(81, cell_of('q', 0x12));
    EXPECT_EQ(headless_cell(1, 1), cell_of('q', 0x12));
    EXPECT_EQ(scr_snow_read_cell(81), cell_of('q', 0x12));
    EXPECT_EQ(scr_snow_read_byte(162), 'q');
    EXPECT_EQ(scr_snow_read_byte(163), 0x12);
    // Each half of a cell can be changed alone; the other byte keeps its value.
    scr_snow_write_byte(163, 0x34);
    scr_snow_write_byte(162, 'r');
    EXPECT_EQ(headless_cell(1, 1), cell_of('r', 0x34));
    // The position counts in cells, so 160 is the start of row 2. Taken as a byte offset it would
    // be row 1.
    scr_snow_write_string(160, "abc", 0x56);
    EXPECT_EQ(headless_text(2, 0, 3), "abc");
    EXPECT_EQ(headless_attr(2, 2), 0x56);
    std::array<Cell, 3> cells{};
    scr_snow_read_cells(160, cells.data(), 3);
    EXPECT_EQ(cells[1], cell_of('b', 0x56));
    const std::array<Cell, 2> src{cell_of('y', 0x01), cell_of('z', 0x02)};
    scr_snow_write_cells(src.data(), 0, 2);
    EXPECT_EQ(headless_cell(0, 1), cell_of('z', 0x02));
    // Beyond the buffer nothing is written and reads give 0.
    const Screen before = snapshot();
    // The screen has 2000 cells or 4000 bytes, so 2000 and 4000 are the first positions past the
    // end.
    scr_snow_write_cell(2000, 0x4141);
    scr_snow_write_byte(4000, 1);
    // Starts on the last cell: x fits and the rest is dropped. The next call then overwrites that
    // cell with the first of its two source cells, the y with attribute 0x01.
    scr_snow_write_string(1999, "xyz", 0x07);
    scr_snow_write_cells(src.data(), 1999, 2);
    EXPECT_EQ(scr_snow_read_cell(2000), 0);
    EXPECT_EQ(scr_snow_read_byte(4001), 0);
    Screen after = snapshot();
    EXPECT_EQ(after[1999], cell_of('y', 0x01));
    // Undoes the one permitted change in the copy, so that the comparison covers the remaining
    // 1999 cells.
    after[1999] = before[1999];
    EXPECT_EQ(after, before);
}
