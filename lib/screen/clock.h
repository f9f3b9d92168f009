// The time of day as a short text, for the status line and the colour setup.
#pragma once

// The current time in one of six styles (0 "13:05:09.42", 1 "13:05:09",
// 2 "1:05 PM", 3 "1:05p", 4 "1:05", any other "13:05"). The text lives in one
// static buffer that the next call overwrites.
const char* clk_time_text(int style);
