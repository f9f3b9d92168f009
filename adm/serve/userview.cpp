#include "adm/serve/userview.h"

#include "adm/adm.h"
#include "adm/expr.h"
#include "adm/format.h"
#include "core/match.h"
#include "core/userfile.h"
#include "lib/input/txt.h"

#include <algorithm>

bool web_open_users() { return user_file.open(USERS_BBS, PlatOpen::read); }

bool web_read_users(std::vector<UserRecord>& out, std::string& why)
{
    // The pack renames its new file over USERS.BBS: the one held open is
    // then the old one, which nobody reads any more. The new one is opened
    // for reading only, as the first was (user_follow_replacement would open
    // it for update, which a view must not need).
    if (!user_file.is_open() || user_file_replaced()) {
        user_forget_cache();
        user_file.close();
        if (!web_open_users()) {
            why = "USERS.BBS cannot be opened for reading";
            return false;
        }
    }
    // Straight from the disk: what another program wrote since the last
    // request must show.
    user_forget_cache();
    const std::uint64_t count = std::min<std::uint64_t>(user_record_count(), USER_MAX_RECORDS);
    out.resize(static_cast<std::size_t>(count));
    constexpr std::size_t kBlock = 4096;
    for (std::size_t at = 0; at < out.size(); at += kBlock) {
        const std::size_t want = std::min(kBlock, out.size() - at);
        const std::size_t got = user_read_block(static_cast<std::uint16_t>(at), out.data() + at, want);
        if (got < want) {
            // The file was cut short under the read (a pack between the size
            // and the read): the records it still holds are shown.
            out.resize(at + got);
            break;
        }
    }
    return true;
}

bool web_search(std::string_view text, CriteriaList* list, std::string& why)
{
    crit_free_list(list);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return true;
    if (text.find_first_of("$<>=!") != std::string_view::npos)
        return expr_parse(text, list, why);
    // A name: the same condition the expression Name $ "text" is, so that
    // the search box and --where select alike.
    std::string expr = "Name $ \"";
    for (const char c : text.substr(first, text.find_last_not_of(' ') - first + 1)) {
        if (c == '"' || c == '\\')
            expr.push_back('\\');
        expr.push_back(c);
    }
    expr.push_back('"');
    return expr_parse(expr, list, why);
}

bool web_sort_by_name(std::string_view text, WebSort& sort)
{
    sort = WebSort{};
    if (!text.empty() && text[0] == '-') {
        sort.descending = true;
        text.remove_prefix(1);
    }
    constexpr std::string_view record = "RECORD";
    if (text.empty()
        || (text.size() == record.size()
            && std::equal(
                text.begin(), text.end(), record.begin(), [](char a, char b) { return txt_upper(a) == b; })))
        return true;
    sort.field = adm_field_by_name(text);
    return sort.field >= 0;
}

std::string web_sort_name(const WebSort& sort)
{
    return (sort.descending ? "-" : "")
        + std::string(sort.field < 0 ? "Record" : FieldLabels[static_cast<std::size_t>(sort.field)]);
}

std::vector<std::uint32_t> web_select(const std::vector<UserRecord>& users, CriteriaList list)
{
    std::vector<std::uint32_t> found;
    found.reserve(list == nullptr ? users.size() : 256);
    for (std::size_t n = 0; n < users.size(); ++n)
        if (list == nullptr || crit_match(users[n], list))
            found.push_back(static_cast<std::uint32_t>(n));
    return found;
}

namespace {

// A text or date field's key: its stored text, trimmed at both ends, for
// the core's comparison to take as the value it compares with.
std::string trimmed_text(const UserRecord& rec, int field)
{
    std::string text = adm_field_string(rec, field);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

void web_sort(const std::vector<UserRecord>& users, std::vector<std::uint32_t>& order, const WebSort& sort,
    std::size_t count)
{
    count = std::min(count, order.size());
    const auto mid = order.begin() + static_cast<long>(count);
    const bool down = sort.descending;
    if (sort.field < 0) {
        // File order is record order: the selection keeps it.
        if (down)
            std::reverse(order.begin(), order.end());
        return;
    }
    const int field = sort.field;
    const FieldType type = FieldTable[static_cast<std::size_t>(field)].type;
    if (type != FT_TEXT && type != FT_DATE) {
        // A number, or a bit: a value of its own for every record.
        auto value = [&](std::uint32_t n) -> std::uint32_t {
            const UserRecord& rec = users[n];
            return type == FT_NUMBER ? rec.number(field - FLD_CREDIT) : rec_stored_bit(rec, field) ? 1 : 0;
        };
        std::partial_sort(order.begin(), mid, order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const std::uint32_t va = value(a), vb = value(b);
            if (va != vb)
                return down ? va > vb : va < vb;
            return a < b;
        });
        return;
    }
    // Texts and dates: the core's comparison of one record's stored field
    // with the other's text. Keys are made for the records sorted only.
    std::vector<std::string> keys(users.size());
    std::vector<char> whole_date(users.size(), 0);
    const std::size_t capacity = rec_text_layout[static_cast<std::size_t>(field)].capacity;
    for (const std::uint32_t n : order) {
        keys[n] = trimmed_text(users[n], field);
        // A date the comparison can put in order is one it finds equal to
        // itself as a whole date; any other text it only tests for
        // containing.
        if (type == FT_DATE)
            whole_date[n] = keys[n].size() == 8
                && rec_compare_date(users[n].text(field), capacity, keys[n].c_str(), false) == 0;
    }
    auto compare = [&](std::uint32_t a, std::uint32_t b) -> int {
        if (type == FT_DATE) {
            if (whole_date[a] != whole_date[b])
                return whole_date[a] ? -1 : 1;
            if (whole_date[a])
                return rec_compare_date(users[a].text(field), capacity, keys[b].c_str(), false);
        }
        return rec_compare_text(users[a].text(field), capacity, keys[b].c_str(), false);
    };
    std::partial_sort(order.begin(), mid, order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = compare(a, b);
        if (c != 0)
            return down ? c > 0 : c < 0;
        return a < b;
    });
}
