// A small model of a terminal that understands exactly the sequences the
// output encoder may send: cursor addressing (CUP, CUF), erase display,
// SGR, cursor visibility and shape, the alternate character set, UTF-8
// text, and the bell where a test expects it. Anything else is recorded as an error, so that tests can prove
// the stream holds no stray control byte.
#pragma once

#include "platform/terminal/colors.h"
#include "platform/terminal/encoder.h"

#include <string>
#include <vector>

// One screen position as the terminal would show it. A default cell is a space in the default
// style, and erasing the display puts every cell back to that.
struct ModelCell {
    char32_t ch = U' ';
    bool acs = false; // drawn in the alternate character set
    TermStyle style;
};

// Bytes enter through feed(), which passes escape sequences to escape(), csi() and sgr(), and text
// to put(). Cursor, style and cells carry over from one feed() to the next, but parsing does not:
// a CSI sequence or UTF-8 character cut off at the end of one call is recorded as an error.
class TermModel {
public:
    TermModel(int rows, int cols, const TermCaps& caps)
        : rows_(rows)
        , cols_(cols)
        , caps_(caps)
    {
        cells_.assign(static_cast<std::size_t>(rows * cols), ModelCell{});
    }

    void feed(const std::string& bytes)
    {
        std::size_t i = 0;
        while (i < bytes.size()) {
            // The character set switches are tried first because they may start with ESC or be a
            // control byte, which the checks below would report. The empty() test is needed: an
            // empty string matches everywhere and moves i by nothing, so the loop would never end.
            if (!caps_.enter_acs.empty() && bytes.compare(i, caps_.enter_acs.size(), caps_.enter_acs) == 0) {
                acs_ = true;
                i += caps_.enter_acs.size();
                continue;
            }
            if (!caps_.exit_acs.empty() && bytes.compare(i, caps_.exit_acs.size(), caps_.exit_acs) == 0) {
                acs_ = false;
                i += caps_.exit_acs.size();
                continue;
            }
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B) {
                i = escape(bytes, i);
                continue;
            }
            if (b == 0x07 && bells_expected_) {
                ++bells_;
                ++i;
                continue;
            }
            // Carriage return, line feed and tab count as errors too, so the stream has to place
            // the cursor with sequences alone.
            if (b < 0x20 || b == 0x7F) {
                error("control byte " + std::to_string(b) + " at " + std::to_string(i));
                ++i;
                continue;
            }
            char32_t ch = b;
            std::size_t len = 1;
            if (b >= 0x80) {
                if (!caps_.utf8) {
                    error("byte above 127 outside UTF-8");
                } else if ((b & 0xE0) == 0xC0 && i + 1 < bytes.size()) {
                    // The lead byte gives the top five bits and the next byte the low six: C3 A9
                    // becomes 3 << 6 | 29 hex, which is E9 hex. The masks also drop the sign bits
                    // of a negative char.
                    ch = ((b & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu);
                    len = 2;
                } else if ((b & 0xF0) == 0xE0 && i + 2 < bytes.size()) {
                    ch = ((b & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
                    len = 3;
                } else {
                    // Four-byte characters, stray continuation bytes and characters cut off by the
                    // end of the input come here. The byte still takes a cell, and reading goes on
                    // with the one after it.
                    error("bad UTF-8");
                }
            }
            put(ch);
            i += len;
        }
    }

    const ModelCell& at(int row, int col) const
    {
        // Cells are stored row by row, counted from 0: with 80 columns, row 2 column 5 is cell
        // 165. The caller must stay within the screen, as nothing is checked here.
        return cells_[static_cast<std::size_t>(row * cols_ + col)];
    }
    int row() const { return row_; }
    int col() const { return col_; }
    bool cursor_visible() const { return visible_; }
    int cursor_shape() const { return shape_; }
    int clears() const { return clears_; }
    // A BEL is a control byte like any other unless the test expects the
    // bell: then it rings, and is counted.
    void expect_bells() { bells_expected_ = true; }
    int bells() const { return bells_; }
    const std::vector<std::string>& errors() const { return errors_; }

private:
    void error(const std::string& what) { errors_.push_back(what); }

    void put(char32_t ch)
    {
        // CUP sets any position without complaint, so a bad address shows up only here, when text
        // is written to it.
        if (row_ < 0 || row_ >= rows_ || col_ < 0 || col_ >= cols_) {
            error("text outside the screen");
            return;
        }
        ModelCell& c = cells_[static_cast<std::size_t>(row_ * cols_ + col_)];
        c.ch = ch;
        c.acs = acs_;
        c.style = style_;
        // The cursor stays in the last column instead of wrapping, so a further character
        // overwrites that cell.
        if (col_ < cols_ - 1)
            ++col_;
    }

    // Returns the index where feed() goes on. It is past i even after an error, which keeps the
    // loop moving.
    std::size_t escape(const std::string& s, std::size_t i)
    {
        if (i + 1 >= s.size() || s[i + 1] != '[') {
            error("escape without CSI");
            return i + 1;
        }
        std::size_t j = i + 2;
        std::string params;
        // The space is let through for the cursor shape sequence, which has one before its final
        // q. The first byte outside this set is taken as the final byte.
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == '?' || s[j] == ' '))
            params += s[j++];
        if (j >= s.size()) {
            error("unterminated CSI");
            return j;
        }
        csi(params, s[j]);
        return j + 1;
    }

    static std::vector<int> numbers(const std::string& p)
    {
        std::vector<int> v;
        std::string cur;
        // The added semicolon makes the last number end like the others. A missing number counts
        // as 0: "1;;7" gives 1, 0, 7, and an empty string gives a single 0.
        for (char c : p + ";") {
            if (c == ';') {
                v.push_back(cur.empty() ? 0 : std::stoi(cur));
                cur.clear();
            } else if (c >= '0' && c <= '9') {
                cur += c;
            }
        }
        return v;
    }

    void csi(const std::string& p, char final)
    {
        if (final == 'H') {
            const std::vector<int> n = numbers(p);
            // The sequence counts from 1 and the model from 0: "5;10" becomes row 4, column 9. A
            // missing or zero number means 1, so a bare CSI H goes to the top left corner.
            row_ = (n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1;
            col_ = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
        } else if (final == 'C' && p.find_first_not_of("0123456789") == std::string::npos) {
            col_ += p.empty() ? 1 : std::stoi(p);
            // The column is left beyond the margin, so text written before the next CUP is
            // reported as well.
            if (col_ >= cols_)
                error("cursor moved past the right margin");
        } else if (final == 'J' && p == "2") {
            // Only the cells change: the cursor and the current style stay as they were.
            cells_.assign(cells_.size(), ModelCell{});
            ++clears_;
        } else if (final == 'm') {
            sgr(numbers(p));
        } else if (final == 'l' && p == "?25") {
            visible_ = false;
        } else if (final == 'h' && p == "?25") {
            visible_ = true;
        } else if (final == 'q' && p.size() == 2 && p[1] == ' ') {
            shape_ = p[0] - '0';
        } else {
            error("unknown sequence CSI " + p + final);
        }
    }

    // Codes act from left to right on the style kept from earlier sequences: "0;1;31" resets, then
    // sets bold and foreground 1. Codes that switch off a single attribute, such as 22 or 39, are
    // errors, so the stream must go back through 0.
    void sgr(const std::vector<int>& n)
    {
        for (std::size_t k = 0; k < n.size(); ++k) {
            const int v = n[k];
            if (v == 0)
                style_ = TermStyle{};
            else if (v == 1)
                style_.bold = true;
            else if (v == 4)
                style_.underline = true;
            else if (v == 5)
                style_.blink = true;
            else if (v == 7)
                style_.reverse = true;
            else if (v >= 30 && v <= 37)
                style_.fg = v - 30;
            else if (v >= 90 && v <= 97)
                style_.fg = v - 90 + 8;
            else if (v >= 40 && v <= 47)
                style_.bg = v - 40;
            else if ((v == 38 || v == 48) && k + 2 < n.size() && n[k + 1] == 5) {
                (v == 38 ? style_.fg : style_.bg) = n[k + 2];
                // Steps over the 5 and the colour number, which would otherwise be read as blink
                // and a further code. "38;5;208" sets foreground 208.
                k += 2;
            } else
                error("unknown SGR " + std::to_string(v));
        }
    }

    int rows_, cols_;
    TermCaps caps_;
    std::vector<ModelCell> cells_;
    int row_ = 0, col_ = 0;
    TermStyle style_;
    bool acs_ = false;
    bool visible_ = true;
    int shape_ = 0;
    int clears_ = 0;
    bool bells_expected_ = false;
    int bells_ = 0;
    std::vector<std::string> errors_;
};
