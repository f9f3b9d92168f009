#include "adm/format.h"

#include "adm/adm.h"
#include "adm/cp437.h"
#include "adm/image.h"
#include "adm/shown.h"
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

bool json_number(int field)
{
    return !adm_is_image_column(field) && FieldTable[static_cast<std::size_t>(field)].type == FT_NUMBER;
}
bool json_bool(int field)
{
    if (field == ADM_COL_ATTR7)
        return true;
    if (adm_is_image_column(field))
        return false;
    const FieldType t = FieldTable[static_cast<std::size_t>(field)].type;
    return t == FT_YESNO || t == FT_FLAG;
}

// The most characters a column's values take.
int column_width(int column)
{
    if (adm_is_image_column(column))
        return column == ADM_COL_ATTR7 ? 1 : column == ADM_COL_RESERVED ? 16 : 2 * UR_ATTR;
    return FieldTable[static_cast<std::size_t>(column)].width;
}

// The columns a table may take: COLUMNS when it is set to a number (in a
// terminal too, as ls and the other tools take it), else the terminal's own
// width when the output is one, else no limit.
std::size_t terminal_columns(std::FILE* out)
{
    if (const char* c = std::getenv("COLUMNS")) {
        const long n = std::strtol(c, nullptr, 10);
        if (n > 0)
            return static_cast<std::size_t>(n);
    }
    return static_cast<std::size_t>(plat_terminal_columns(out));
}

// One column's value of a record, for the table and JSON.
std::string_view column_value(const UserRecord& rec, int column, AdmScratch& scratch, std::string& image)
{
    if (!adm_is_image_column(column))
        return adm_field_value(rec, column, scratch);
    image = adm_image_text(rec, column);
    return image;
}

void json_value(std::string& out, const UserRecord& rec, int field)
{
    AdmScratch scratch;
    std::string image;
    const std::string_view text = column_value(rec, field, scratch, image);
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
        {"jsonl", AdmFormat::jsonl},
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
    adm_usage("unknown format '" + adm_shown(name) + "' (one of " + std::string(allowed) + ")");
}

std::string_view adm_field_value(const UserRecord& rec, int field, AdmScratch& scratch)
{
    switch (FieldTable[static_cast<std::size_t>(field)].type) {
    case FT_TEXT:
    case FT_DATE: {
        std::size_t length = 0;
        const char* text = rec_stored_text(rec, field, &length);
        return std::string_view(text, length);
    }
    case FT_YESNO:
        return rec_stored_bit(rec, field) ? "Y" : "N";
    case FT_FLAG:
        return rec_stored_bit(rec, field) ? "1" : "0";
    case FT_NUMBER:
        break;
    }
    const char* end = std::to_chars(scratch, scratch + sizeof scratch, rec.number(field - FLD_CREDIT)).ptr;
    return std::string_view(scratch, static_cast<std::size_t>(end - scratch));
}

std::string adm_field_string(const UserRecord& rec, int field)
{
    AdmScratch scratch;
    return std::string(adm_field_value(rec, field, scratch));
}

void adm_json_string(std::string& out, std::string_view cp437)
{
    // Most texts are printable ASCII without a quote or a backslash, their
    // own UTF-8 and JSON: that start goes out as it is, the rest converted.
    static constexpr std::array<bool, 256> plain_bytes = [] {
        std::array<bool, 256> plain{};
        for (int b = 0x20; b < 0x7F; ++b)
            plain[static_cast<std::size_t>(b)] = b != '"' && b != '\\';
        return plain;
    }();
    out.push_back('"');
    std::size_t plain = 0;
    while (plain < cp437.size() && plain_bytes[static_cast<unsigned char>(cp437[plain])])
        ++plain;
    out.append(cp437.data(), plain);
    const std::size_t from = out.size();
    cp437_append_utf8(out, cp437.substr(plain));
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

namespace {

// The bytes a CSV or TSV field holds as they are: printable ASCII but for a
// quote and a comma.
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x7F; ++b)
        plain[static_cast<std::size_t>(b)] = b != '"' && b != ',';
    return plain;
}();

// The bytes before which a field is written after an apostrophe, as
// themselves in code page 437 and in UTF-8.
constexpr std::string_view kFormulaStarts = "=+-@";
// The first bytes of a text that may need its apostrophe: those and the
// apostrophe. An export looks at the first byte of every text.
constexpr std::array<bool, 256> kMayBeGuarded = [] {
    std::array<bool, 256> may{};
    for (const char c : kFormulaStarts)
        may[static_cast<unsigned char>(c)] = true;
    may['\''] = true;
    return may;
}();

// A field that adm_csv_guarded names: the apostrophe inside the quotes.
char* put_guarded_field(char* out, std::string_view cp437, char separator)
{
    const bool quote = separator != '\t' && cp437.find_first_of("\",") != std::string_view::npos;
    if (quote)
        *out++ = '"';
    *out++ = '\'';
    out = cp437_put_utf8(out, cp437, quote);
    if (quote)
        *out++ = '"';
    return out;
}

// A CSV or TSV field into memory with room for it (8 bytes a character,
// two quotes and an apostrophe). Every byte goes out as its glyph, so no
// text holds a tab or a line end: a CSV field needs quotes only for a comma
// or a quote, a TSV field never.
char* put_field(char* out, std::string_view cp437, char separator, bool guard)
{
    if (guard && adm_csv_guarded(cp437))
        return put_guarded_field(out, cp437, separator);
    // Most texts are printable ASCII without a comma or a quote: each byte
    // is looked up once and copied as it is looked at. A text with another
    // byte is written again from its start below, over what was copied.
    const auto* bytes = reinterpret_cast<const unsigned char*>(cp437.data());
    std::size_t plain = 0;
    while (plain < cp437.size() && kPlainBytes[bytes[plain]]) {
        out[plain] = static_cast<char>(bytes[plain]);
        ++plain;
    }
    if (plain == cp437.size())
        return out + plain;
    // The plain start, already copied, holds no comma and no quote, and is
    // its own UTF-8: only the rest is looked at and converted.
    const std::string_view rest = cp437.substr(plain);
    bool quote = false;
    if (separator != '\t')
        for (const char c : rest)
            quote = quote || c == '"' || c == ',';
    if (!quote)
        return cp437_put_utf8(out + plain, rest, false);
    std::memmove(out + 1, out, plain);
    *out = '"';
    out = cp437_put_utf8(out + 1 + plain, rest, true);
    *out++ = '"';
    return out;
}

// A record's text field as put_field writes it, read where it is stored.
// The check for a plain text goes eight bytes at a time: each word of the
// text is copied out whatever it holds (the row has room for it), and when
// one holds a byte that is not plain the field is written again from its
// start by put_field. A field's last word is read past its length, even
// past its capacity, but never past the record: the bytes past the length
// are taken as plain, and the texts lie at the record's start.
constexpr bool words_stay_in_record()
{
    for (const TextFieldLayout& t : rec_text_layout)
        if (t.offset + 1 + (t.capacity + 7) / 8 * 8 > USER_RECORD_SIZE)
            return false;
    return true;
}
static_assert(words_stay_in_record());

constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// Not zero when a byte of w is 0 (exact, whatever the other bytes hold).
constexpr std::uint64_t zero_byte(std::uint64_t w) { return (w - kEachByte) & ~w & kHighBits; }

// Whether every byte of w is in kPlainBytes: 0x20 to 0x7E, but for '"' and
// the other byte a format must escape (',' for CSV, '\\' for JSON).
constexpr bool plain_word(std::uint64_t w, char other = ',')
{
    const std::uint64_t below_space = (w - kEachByte * 0x20) & ~w & kHighBits;
    const std::uint64_t bad = (w & kHighBits) | below_space | zero_byte(w ^ (kEachByte * 0x7F))
        | zero_byte(w ^ (kEachByte * '"')) | zero_byte(w ^ (kEachByte * static_cast<unsigned char>(other)));
    return bad == 0;
}

// The bytes of a word loaded from memory that come before place k (1 to 7).
constexpr std::uint64_t first_bytes(std::size_t k)
{
    if constexpr (std::endian::native == std::endian::little)
        return (std::uint64_t{1} << (8 * k)) - 1;
    else
        return ~std::uint64_t{0} << (8 * (8 - k));
}

char* put_chars(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

char* put_stored_text(char* out, const UserRecord& rec, int field, char separator, bool guard)
{
    std::size_t length = 0;
    const char* text = rec_stored_text(rec, field, &length);
    // A text that may need its apostrophe is written by put_field.
    if (guard && length > 0 && kMayBeGuarded[static_cast<unsigned char>(text[0])])
        return put_field(out, std::string_view(text, length), separator, true);
    for (std::size_t at = 0; at < length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + at, sizeof word);
        std::memcpy(out + at, &word, sizeof word);
        if (length - at < 8) {
            const std::uint64_t keep = first_bytes(length - at);
            word = (word & keep) | (kEachByte * 'a' & ~keep);
        }
        if (!plain_word(word))
            return put_field(out, std::string_view(text, length), separator, false);
    }
    return out + length;
}

// A record's text field as a JSON string, quotes included, read where it is
// stored: eight bytes at a time as put_stored_text reads, a text with a
// byte that is not plain ASCII, a quote or a backslash written again
// through adm_json_string.
char* put_json_text(char* out, const UserRecord& rec, int field)
{
    std::size_t length = 0;
    const char* text = rec_stored_text(rec, field, &length);
    *out = '"';
    for (std::size_t at = 0; at < length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + at, sizeof word);
        std::memcpy(out + 1 + at, &word, sizeof word);
        if (length - at < 8) {
            const std::uint64_t keep = first_bytes(length - at);
            word = (word & keep) | (kEachByte * 'a' & ~keep);
        }
        if (!plain_word(word, '\\')) {
            std::string json;
            adm_json_string(json, std::string_view(text, length));
            return std::copy(json.begin(), json.end(), out);
        }
    }
    out[1 + length] = '"';
    return out + 2 + length;
}

// A number's decimal digits, as std::to_chars writes them. An export writes
// thirteen numbers a record, of every length: the five places are made
// without a branch on the value, from two-digit pairs, and the ones the
// number needs copied as one word (the row has room past them).
char* put_number(char* out, std::uint16_t value)
{
    static constexpr std::array<char, 200> pairs = [] {
        std::array<char, 200> p{};
        for (int i = 0; i < 100; ++i) {
            p[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
            p[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
        }
        return p;
    }();
    const unsigned v = value;
    const std::size_t needed = 1u + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000);
    char places[16] = {};
    places[0] = static_cast<char>('0' + v / 10000);
    std::memcpy(places + 1, &pairs[2 * (v / 100 % 100)], 2);
    std::memcpy(places + 3, &pairs[2 * (v % 100)], 2);
    std::memcpy(out, places + 5 - needed, 8);
    return out + needed;
}

// The most one column of a row can take: the field at its widest, every
// character as four bytes and every quote doubled, with its separator and
// an apostrophe (the image columns' hex digits take less but for
// TextBytes).
constexpr std::size_t kColumnRoom = 3 + 8 * 36;
constexpr std::size_t kRowRoom = 24 + 2 + 2 * UR_ATTR;

} // namespace

bool adm_csv_guarded(std::string_view cp437)
{
    const std::size_t first = cp437.find_first_not_of('\'');
    return first != std::string_view::npos && kFormulaStarts.find(cp437[first]) != std::string_view::npos;
}

std::string_view adm_csv_unguarded(std::string_view field)
{
    const std::size_t first = field.find_first_not_of('\'');
    if (first == 0 || first == std::string_view::npos)
        return field;
    const char c = field[first];
    if (kFormulaStarts.find(c) == std::string_view::npos && c != '\t' && c != '\r')
        return field;
    return field.substr(1);
}

void adm_csv_field(std::string& out, std::string_view cp437, char separator, bool guard)
{
    const std::size_t at = out.size();
    out.resize(at + 3 + 8 * cp437.size());
    char* end = put_field(out.data() + at, cp437, separator, guard);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void AdmListWriter::plan_columns(char separator)
{
    // The characters of each value of a byte, bit 0 first, for both pairs.
    bit_texts_.resize(2 * 256);
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned bit = 0; bit < 8; ++bit) {
            const bool set = (v >> bit & 1) != 0;
            bit_texts_[v][2 * bit] = bit_texts_[256 + v][2 * bit] = separator;
            bit_texts_[v][2 * bit + 1] = set ? 'Y' : 'N';
            bit_texts_[256 + v][2 * bit + 1] = set ? '1' : '0';
        }
    for (const int f : fields_) {
        // Where the field lies in the record image, as rec_stored_bit and
        // UserRecord::number read it.
        Column c{Column::Kind::text, f, 0, 0, 1, nullptr};
        if (adm_is_image_column(f)) {
            columns_.push_back(Column{Column::Kind::image, f, 0, 0, 1, nullptr});
            continue;
        }
        switch (FieldTable[static_cast<std::size_t>(f)].type) {
        case FT_YESNO:
            c = Column{
                Column::Kind::bits, f, UR_ATTR, static_cast<unsigned>(f - FLD_DELETED), 1, bit_texts_.data()};
            break;
        case FT_FLAG: {
            const auto bit = static_cast<unsigned>(f - FLD_FLAG_A1);
            c = Column{Column::Kind::bits, f, UR_FLAGS + bit / 8, bit % 8, 1, bit_texts_.data() + 256};
            break;
        }
        case FT_NUMBER:
            c = Column{Column::Kind::number, f, UR_NUMBERS + 2 * static_cast<std::size_t>(f - FLD_CREDIT), 0,
                1, nullptr};
            break;
        case FT_TEXT:
        case FT_DATE:
            break;
        }
        // The next bit of the same byte, with the same characters, joins
        // the run before it.
        if (c.kind == Column::Kind::bits && !columns_.empty()) {
            Column& run = columns_.back();
            if (run.kind == Column::Kind::bits && run.at == c.at && run.table == c.table
                && run.shift + run.count == c.shift) {
                ++run.count;
                continue;
            }
        }
        columns_.push_back(c);
    }
}

AdmListWriter::AdmListWriter(AdmFormat format, std::vector<int> fields, std::FILE* out, bool header)
    : format_(format)
    , fields_(std::move(fields))
    , out_(out)
{
    buffer_.reserve(1 << 17);
    if (format_ == AdmFormat::json || format_ == AdmFormat::jsonl) {
        // Each field's name goes before its value in every object: made once.
        for (const int f : fields_) {
            JsonColumn c{JsonColumn::Kind::text, f, 0, 0, ", ", {}};
            adm_json_string(c.key, adm_column_name(f));
            c.key += ": ";
            if (json_number(f)) {
                c.kind = JsonColumn::Kind::number;
            } else if (f == ADM_COL_ATTR7) {
                c.kind = JsonColumn::Kind::bit;
                c.at = UR_ATTR;
                c.shift = 7;
            } else if (json_bool(f)) {
                // rec_stored_bit's byte and bit.
                c.kind = JsonColumn::Kind::bit;
                const int bit = f < FLD_FLAG_A1 ? f - FLD_DELETED : f - FLD_FLAG_A1;
                c.at = f < FLD_FLAG_A1 ? UR_ATTR : UR_FLAGS + static_cast<std::size_t>(bit / 8);
                c.shift = static_cast<unsigned>(f < FLD_FLAG_A1 ? bit : bit % 8);
            } else if (adm_is_image_column(f)) {
                c.kind = JsonColumn::Kind::image;
            }
            if (c.key.size() <= c.padded.size())
                std::memcpy(c.padded.data(), c.key.data(), c.key.size());
            json_room_ += c.key.size() + c.padded.size() + kColumnRoom;
            json_columns_.push_back(std::move(c));
        }
        if (format_ == AdmFormat::json)
            buffer_.append("[");
        return;
    }
    if (format_ == AdmFormat::table) {
        // Record's numbers and every number field keep their widest value
        // (five digits): a cut number would read as another number. The
        // texts give up characters to fit the terminal, the widest first.
        widths_.push_back(6);
        std::vector<int> least{6};
        for (const int f : fields_) {
            const int label = static_cast<int>(std::strlen(adm_column_name(f)));
            widths_.push_back(std::max<int>(label, column_width(f)));
            least.push_back(json_number(f) ? column_width(f) : std::min(4, widths_.back()));
        }
        if (const std::size_t columns = terminal_columns(out_); columns > 0) {
            std::size_t total = widths_.size() - 1;
            for (const int w : widths_)
                total += static_cast<std::size_t>(w);
            while (total > columns) {
                std::size_t widest = 0;
                for (std::size_t i = 1; i < widths_.size(); ++i)
                    if (widths_[i] > least[i]
                        && (widest == 0 || widths_[i] - least[i] > widths_[widest] - least[widest]))
                        widest = i;
                if (widest == 0)
                    break;
                --widths_[widest];
                --total;
            }
        }
    }
    if (!header) {
        if (format_ == AdmFormat::csv || format_ == AdmFormat::tsv)
            plan_columns(format_ == AdmFormat::tsv ? '\t' : ',');
        return;
    }
    if (format_ == AdmFormat::csv || format_ == AdmFormat::tsv)
        plan_columns(format_ == AdmFormat::tsv ? '\t' : ',');
    const char sep = format_ == AdmFormat::tsv ? '\t' : ',';
    cell(0, "Record", false);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (format_ != AdmFormat::table)
            buffer_.push_back(sep);
        cell(static_cast<int>(i + 1), adm_column_name(fields_[i]), false);
    }
    buffer_.append(format_ == AdmFormat::csv ? "\r\n" : "\n");
}

AdmListWriter::~AdmListWriter()
{
    // Left by a failure, the list ends with what it wrote: a destructor
    // throws nothing, and the failure already on its way is the one told.
    finished_ = true;
}

void AdmListWriter::cell(int column, std::string_view text, bool number)
{
    if (format_ == AdmFormat::csv || format_ == AdmFormat::tsv) {
        adm_csv_field(buffer_, text, format_ == AdmFormat::tsv ? '\t' : ',', guard_);
        return;
    }
    // table: every code page 437 byte is one column of the terminal. A text
    // cut to its column ends in an ellipsis, so that it is seen to go on.
    const auto width = static_cast<std::size_t>(widths_[static_cast<std::size_t>(column)]);
    const bool cut = text.size() > width;
    if (cut)
        text = text.substr(0, width - 1);
    const std::string pad(width - text.size() - (cut ? 1 : 0), ' ');
    if (column > 0)
        buffer_.push_back(' ');
    if (number)
        buffer_.append(pad);
    cp437_append_utf8(buffer_, text);
    if (cut)
        buffer_.append("\u2026");
    if (!number && static_cast<std::size_t>(column) + 1 < widths_.size())
        buffer_.append(pad);
}

void AdmListWriter::row(std::uint64_t n, const UserRecord& rec)
{
    AdmScratch scratch;
    char digits[24];
    const std::string_view number(
        digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
    if (format_ == AdmFormat::json || format_ == AdmFormat::jsonl) {
        // Straight into the buffer too, as CSV: the keys were made once, a
        // number's digits and a plain text are put where they go, and only
        // a text with another byte goes through a string of its own.
        const std::size_t room = kRowRoom + json_room_;
        if (raw_.size() - raw_used_ < room) {
            flush();
            if (raw_.size() < room)
                raw_.resize(std::max<std::size_t>(room, 1 << 18));
        }
        char* p = raw_.data() + raw_used_;
        if (format_ == AdmFormat::json)
            p = first_ ? put_chars(p, "\n") : put_chars(p, ",\n");
        p = put_chars(p, "{\"Record\": ");
        p = std::copy(number.begin(), number.end(), p);
        std::string text;
        for (const JsonColumn& c : json_columns_) {
            // A key is copied as one block of a size known here (the row
            // has room past it) when it fits in one.
            if (c.key.size() <= c.padded.size())
                std::memcpy(p, c.padded.data(), c.padded.size());
            else
                std::memcpy(p, c.key.data(), c.key.size());
            p += c.key.size();
            switch (c.kind) {
            case JsonColumn::Kind::number:
                p = put_number(p, rec.number(c.field - FLD_CREDIT));
                break;
            case JsonColumn::Kind::bit: {
                const bool set = (rec.bytes[c.at] >> c.shift & 1) != 0;
                std::memcpy(p, set ? "true " : "false", 5);
                p += set ? 4 : 5;
                break;
            }
            case JsonColumn::Kind::text:
                p = put_json_text(p, rec, c.field);
                break;
            case JsonColumn::Kind::image:
                text.clear();
                json_value(text, rec, c.field);
                p = std::copy(text.begin(), text.end(), p);
                break;
            }
        }
        *p++ = '}';
        if (format_ == AdmFormat::jsonl)
            *p++ = '\n';
        raw_used_ = static_cast<std::size_t>(p - raw_.data());
    } else if (format_ != AdmFormat::table) {
        // CSV and TSV straight into the buffer: an export writes every field
        // of every record.
        const char sep = format_ == AdmFormat::tsv ? '\t' : ',';
        const std::size_t room = kRowRoom + fields_.size() * kColumnRoom;
        if (raw_.size() - raw_used_ < room) {
            flush();
            if (raw_.size() < room)
                raw_.resize(std::max<std::size_t>(room, 1 << 18));
        }
        char* p = raw_.data() + raw_used_;
        p = std::copy(number.begin(), number.end(), p);
        for (const Column& c : columns_) {
            switch (c.kind) {
            case Column::Kind::bits: {
                // The whole entry is copied (the row has room past it) and
                // only the run's fields kept.
                const BitText& text = c.table[rec.bytes[c.at] >> c.shift];
                std::memcpy(p, text.data(), text.size());
                p += 2 * c.count;
                break;
            }
            case Column::Kind::number:
                *p++ = sep;
                p = put_number(p, static_cast<std::uint16_t>(rec.bytes[c.at] | rec.bytes[c.at + 1] << 8));
                break;
            case Column::Kind::text:
                *p++ = sep;
                p = put_stored_text(p, rec, c.field, sep, guard_);
                break;
            case Column::Kind::image: {
                // Digits only: as they are.
                *p++ = sep;
                const std::string text = adm_image_text(rec, c.field);
                p = std::copy(text.begin(), text.end(), p);
                break;
            }
            }
        }
        if (format_ == AdmFormat::csv)
            *p++ = '\r';
        *p++ = '\n';
        raw_used_ = static_cast<std::size_t>(p - raw_.data());
    } else {
        cell(0, number, true);
        std::string image;
        for (std::size_t i = 0; i < fields_.size(); ++i)
            cell(static_cast<int>(i + 1), column_value(rec, fields_[i], scratch, image),
                json_number(fields_[i]));
        buffer_.push_back('\n');
    }
    first_ = false;
    if (buffer_.size() >= (1 << 16))
        flush();
}

void AdmListWriter::flush()
{
    // The text buffer holds what came before the rows written raw (the
    // header line).
    // A write that fails ends the list (AdmOutputFailure): a reader gone
    // reads no more.
    adm_write(out_, buffer_);
    buffer_.clear();
    adm_write(out_, std::string_view(raw_.data(), raw_used_));
    raw_used_ = 0;
}

void AdmListWriter::finish()
{
    if (finished_)
        return;
    finished_ = true;
    // The rows written in place go out before the closing bracket.
    flush();
    if (format_ == AdmFormat::json)
        buffer_.append(first_ ? "]\n" : "\n]\n");
    flush();
    errno = 0;
    if (std::fflush(out_) != 0)
        throw AdmOutputFailure{errno != 0 ? errno : EIO};
}

void adm_show_record(
    AdmFormat format, std::uint64_t n, const UserRecord& rec, std::FILE* out, bool with_password)
{
    AdmScratch scratch;
    std::string text;
    if (format == AdmFormat::json) {
        text = "{\"Record\": " + std::to_string(n);
        for (int f = 0; f < REC_FIELDS; ++f) {
            if (f == FLD_PASSWORD && !with_password)
                continue;
            text.append(", ");
            adm_json_string(text, FieldLabels[static_cast<std::size_t>(f)]);
            text.append(": ");
            json_value(text, rec, f);
        }
        text.append("}\n");
    } else {
        char line[32];
        std::snprintf(line, sizeof line, "%-13s %llu\n", "Record", static_cast<unsigned long long>(n));
        text = line;
        for (int f = 0; f < REC_FIELDS; ++f) {
            if (f == FLD_PASSWORD && !with_password)
                continue;
            std::snprintf(line, sizeof line, "%-13s ", FieldLabels[static_cast<std::size_t>(f)]);
            text.append(line);
            cp437_append_utf8(text, adm_field_value(rec, f, scratch));
            text.push_back('\n');
        }
    }
    adm_write(out, text);
}
