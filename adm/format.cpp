#include "adm/format.h"

#include "adm/adm.h"
#include "adm/cp437.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The WorkRecord's number texts are blank-filled to five characters.
std::string_view trimmed(const char* text)
{
    std::string_view s(text);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool json_number(int field) { return FieldTable[static_cast<std::size_t>(field)].type == FT_NUMBER; }
bool json_bool(int field)
{
    const FieldType t = FieldTable[static_cast<std::size_t>(field)].type;
    return t == FT_YESNO || t == FT_FLAG;
}

// The columns a terminal has: the terminal's own width when the output is
// one, else COLUMNS, else no limit.
std::size_t terminal_columns(std::FILE* out)
{
    winsize ws{};
    if (isatty(fileno(out)) && ioctl(fileno(out), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    if (const char* c = std::getenv("COLUMNS")) {
        const long n = std::strtol(c, nullptr, 10);
        if (n > 0)
            return static_cast<std::size_t>(n);
    }
    return 0;
}

void json_value(std::string& out, int field)
{
    const std::string_view text = adm_field_text(field);
    if (json_number(field))
        out.append(text);
    else if (json_bool(field))
        out.append(text == "Y" || text == "1" ? "true" : "false");
    else
        adm_json_string(out, text);
}

} // namespace

AdmFormat adm_format_by_name(std::string_view name, std::string_view allowed)
{
    static constexpr std::pair<const char*, AdmFormat> names[] = {
        {"table", AdmFormat::table},
        {"csv", AdmFormat::csv},
        {"tsv", AdmFormat::tsv},
        {"json", AdmFormat::json},
        {"text", AdmFormat::text},
    };
    for (const auto& [n, f] : names) {
        if (name != n)
            continue;
        // allowed is "a|b|c": the name must be one of its words.
        std::size_t start = 0;
        while (start <= allowed.size()) {
            std::size_t end = allowed.find('|', start);
            if (end == std::string_view::npos)
                end = allowed.size();
            if (allowed.substr(start, end - start) == name)
                return f;
            start = end + 1;
        }
    }
    adm_usage("unknown format '" + std::string(name) + "' (one of " + std::string(allowed) + ")");
}

void adm_unpack(const UserRecord& rec)
{
    user_rec = rec;
    rec_unpack();
}

std::string_view adm_field_text(int field)
{
    const FieldType type = FieldTable[static_cast<std::size_t>(field)].type;
    const char* text = rec_field_text(field);
    if (type == FT_FLAG)
        return std::string_view(text, 1);
    if (type == FT_NUMBER)
        return trimmed(text);
    return std::string_view(text);
}

void adm_json_string(std::string& out, std::string_view cp437)
{
    out.push_back('"');
    const std::size_t from = out.size();
    cp437_append_utf8(out, cp437);
    // Only " and \ need escaping: every byte became a glyph, no control
    // character is left.
    for (std::size_t i = from; i < out.size(); ++i) {
        if (out[i] == '"' || out[i] == '\\') {
            out.insert(i, 1, '\\');
            ++i;
        }
    }
    out.push_back('"');
}

void adm_csv_field(std::string& out, std::string_view cp437, char separator)
{
    const std::size_t from = out.size();
    cp437_append_utf8(out, cp437);
    if (separator == '\t')
        return; // the glyphs hold no tab or line end
    const std::string_view s(out.data() + from, out.size() - from);
    if (s.find_first_of("\",\r\n") == std::string_view::npos
        && (s.empty() || (s.front() != ' ' && s.back() != ' ')))
        return;
    std::string quoted = "\"";
    for (const char c : s) {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    out.resize(from);
    out.append(quoted);
}

AdmListWriter::AdmListWriter(AdmFormat format, std::vector<int> fields, std::FILE* out)
    : format_(format)
    , fields_(std::move(fields))
    , out_(out)
{
    buffer_.reserve(1 << 17);
    if (format_ == AdmFormat::json) {
        buffer_.append("[");
        return;
    }
    if (format_ == AdmFormat::table) {
        widths_.push_back(6);
        for (const int f : fields_)
            widths_.push_back(
                std::max<int>(static_cast<int>(std::strlen(FieldLabels[static_cast<std::size_t>(f)])),
                    FieldTable[static_cast<std::size_t>(f)].width));
        // Fit the terminal: the widest columns give up characters first.
        if (const std::size_t columns = terminal_columns(out_); columns > 0) {
            for (;;) {
                std::size_t total = widths_.size() - 1;
                for (const int w : widths_)
                    total += static_cast<std::size_t>(w);
                auto widest = std::max_element(widths_.begin() + 1, widths_.end());
                if (total <= columns || widest == widths_.end() || *widest <= 4)
                    break;
                --*widest;
            }
        }
    }
    const char sep = format_ == AdmFormat::tsv ? '\t' : ',';
    cell(0, "Record", false);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (format_ != AdmFormat::table)
            buffer_.push_back(sep);
        cell(static_cast<int>(i + 1), FieldLabels[static_cast<std::size_t>(fields_[i])], false);
    }
    buffer_.append(format_ == AdmFormat::csv ? "\r\n" : "\n");
}

AdmListWriter::~AdmListWriter() { finish(); }

void AdmListWriter::cell(int column, std::string_view text, bool number)
{
    if (format_ == AdmFormat::csv || format_ == AdmFormat::tsv) {
        adm_csv_field(buffer_, text, format_ == AdmFormat::tsv ? '\t' : ',');
        return;
    }
    // table: every code page 437 byte is one column of the terminal.
    const auto width = static_cast<std::size_t>(widths_[static_cast<std::size_t>(column)]);
    if (text.size() > width)
        text = text.substr(0, width);
    const std::string pad(width - text.size(), ' ');
    if (column > 0)
        buffer_.push_back(' ');
    if (number)
        buffer_.append(pad);
    cp437_append_utf8(buffer_, text);
    if (!number && static_cast<std::size_t>(column) + 1 < widths_.size())
        buffer_.append(pad);
}

void AdmListWriter::row(std::uint64_t n, const UserRecord& rec)
{
    adm_unpack(rec);
    const std::string number = std::to_string(n);
    if (format_ == AdmFormat::json) {
        buffer_.append(first_ ? "\n{\"Record\": " : ",\n{\"Record\": ");
        buffer_.append(number);
        for (const int f : fields_) {
            buffer_.append(", ");
            adm_json_string(buffer_, FieldLabels[static_cast<std::size_t>(f)]);
            buffer_.append(": ");
            json_value(buffer_, f);
        }
        buffer_.push_back('}');
    } else {
        const char sep = format_ == AdmFormat::tsv ? '\t' : ',';
        cell(0, number, true);
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (format_ != AdmFormat::table)
                buffer_.push_back(sep);
            cell(static_cast<int>(i + 1), adm_field_text(fields_[i]), json_number(fields_[i]));
        }
        buffer_.append(format_ == AdmFormat::csv ? "\r\n" : "\n");
    }
    first_ = false;
    if (buffer_.size() >= (1 << 16))
        flush();
}

void AdmListWriter::flush()
{
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size())
        adm_fail("standard output: cannot be written");
    buffer_.clear();
}

void AdmListWriter::finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (format_ == AdmFormat::json)
        buffer_.append(first_ ? "]\n" : "\n]\n");
    flush();
    if (std::fflush(out_) != 0)
        adm_fail("standard output: cannot be written");
}

void adm_show_record(AdmFormat format, std::uint64_t n, const UserRecord& rec, std::FILE* out)
{
    adm_unpack(rec);
    std::string text;
    if (format == AdmFormat::json) {
        text = "{\"Record\": " + std::to_string(n);
        for (int f = 0; f < REC_FIELDS; ++f) {
            text.append(", ");
            adm_json_string(text, FieldLabels[static_cast<std::size_t>(f)]);
            text.append(": ");
            json_value(text, f);
        }
        text.append("}\n");
    } else {
        char line[32];
        std::snprintf(line, sizeof line, "%-13s %llu\n", "Record", static_cast<unsigned long long>(n));
        text = line;
        for (int f = 0; f < REC_FIELDS; ++f) {
            std::snprintf(line, sizeof line, "%-13s ", FieldLabels[static_cast<std::size_t>(f)]);
            text.append(line);
            cp437_append_utf8(text, adm_field_text(f));
            text.push_back('\n');
        }
    }
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
        adm_fail("standard output: cannot be written");
}
