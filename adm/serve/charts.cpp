#include "adm/serve/charts.h"

#include "adm/adm.h"
#include "adm/cp437.h"
#include "adm/format.h"
#include "adm/serve/pages.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

namespace {

struct Bar {
    std::string label; // UTF-8
    std::uint64_t value;
    std::string link; // a page the row leads to, or empty
};

// A chart of horizontal bars, its figure caption, then the same rows as a
// table headed by label_head and value_head.
void bar_chart(std::string& out, const char* id, const char* caption, const char* label_head,
    const char* value_head, const std::vector<Bar>& bars)
{
    constexpr int kRow = 22, kLabel = 230, kBars = 360, kWidth = kLabel + kBars + 70;
    std::uint64_t top = 1;
    for (const Bar& b : bars)
        top = std::max(top, b.value);
    const int height = kRow * static_cast<int>(bars.size()) + 4;
    out.append("<figure id=\"").append(id).append("\"><figcaption>").append(caption);
    out.append("</figcaption><div class=\"chart\">\n<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
               "width=\"");
    out.append(std::to_string(kWidth)).append("\" height=\"").append(std::to_string(height));
    out.append("\" viewBox=\"0 0 ").append(std::to_string(kWidth)).append(" ").append(std::to_string(height));
    out.append("\" aria-label=\"")
        .append(caption)
        .append("\" font-family=\"sans-serif\" font-size=\"12\">\n");
    int y = 2;
    for (const Bar& b : bars) {
        const int w = b.value == 0 ? 0 : std::max(1, static_cast<int>(b.value * kBars / top));
        out.append("<g><title>");
        web_escape(out, b.label);
        out.append(": ").append(std::to_string(b.value)).append("</title>");
        out.append("<text x=\"").append(std::to_string(kLabel - 6)).append("\" y=\"");
        out.append(std::to_string(y + 15)).append("\" text-anchor=\"end\">");
        // A long name is cut in the chart; the table holds it whole.
        std::string shown = b.label;
        if (shown.size() > 34) {
            std::size_t cut = 34;
            while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
                --cut;
            shown = shown.substr(0, cut) + "\xE2\x80\xA6";
        }
        web_escape(out, shown);
        out.append("</text><rect class=\"bar\" x=\"").append(std::to_string(kLabel)).append("\" y=\"");
        out.append(std::to_string(y + 3)).append("\" width=\"").append(std::to_string(w));
        out.append("\" height=\"").append(std::to_string(kRow - 6)).append("\" fill=\"#3a7bd5\"/>");
        out.append("<text x=\"").append(std::to_string(kLabel + w + 4)).append("\" y=\"");
        out.append(std::to_string(y + 15))
            .append("\">")
            .append(std::to_string(b.value))
            .append("</text></g>\n");
        y += kRow;
    }
    out.append("</svg>\n<table><thead><tr><th>").append(label_head).append("</th><th class=\"num\">");
    out.append(value_head).append("</th></tr></thead><tbody>\n");
    for (const Bar& b : bars) {
        out.append("<tr><td>");
        if (!b.link.empty())
            out.append("<a href=\"").append(b.link).append("\">");
        web_escape(out, b.label);
        if (!b.link.empty())
            out.append("</a>");
        out.append("</td><td class=\"num\">").append(std::to_string(b.value)).append("</td></tr>\n");
    }
    out.append("</tbody></table></div></figure>\n");
}

// The month of a user's last call as year * 12 + month - 1, the year read
// in the core's century window; -1 for a date the comparisons do not take
// as a whole date (they order it as a text).
int call_month(const UserRecord& rec)
{
    std::size_t length = 0;
    const char* date = rec_stored_text(rec, FLD_DATE_LAST_ON, &length);
    if (length < 8)
        return -1;
    const std::string text(date, 8);
    if (rec_compare_date(rec.text(FLD_DATE_LAST_ON), 8, text.c_str(), false) != 0)
        return -1;
    auto digits = [&](int at) {
        const char a = text[static_cast<std::size_t>(at)], b = text[static_cast<std::size_t>(at) + 1];
        return a >= '0' && a <= '9' && b >= '0' && b <= '9' ? (a - '0') * 10 + (b - '0') : -1;
    };
    const int month = digits(0), year = digits(6);
    if (month < 1 || month > 12 || year < 0)
        return -1;
    const int full = year >= REC_CENTURY_PIVOT ? 1900 + year : 2000 + year;
    return full * 12 + month - 1;
}

const char* const kMonths[]
    = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::vector<Bar> by_month(const std::vector<UserRecord>& users)
{
    std::map<int, std::uint64_t> months;
    std::uint64_t undated = 0;
    for (const UserRecord& rec : users) {
        const int m = call_month(rec);
        if (m < 0)
            ++undated;
        else
            ++months[m];
    }
    std::vector<Bar> bars;
    if (!months.empty()) {
        const int latest = months.rbegin()->first;
        const int first = latest - WEB_STATS_MONTHS + 1;
        std::uint64_t earlier = 0;
        for (const auto& [m, count] : months)
            if (m < first)
                earlier += count;
        if (earlier > 0)
            bars.push_back({"before " + std::string(kMonths[first % 12]) + " " + std::to_string(first / 12),
                earlier, {}});
        for (int m = first; m <= latest; ++m) {
            const auto it = months.find(m);
            bars.push_back({std::string(kMonths[m % 12]) + " " + std::to_string(m / 12),
                it == months.end() ? 0 : it->second, {}});
        }
    }
    if (undated > 0)
        bars.push_back({"no whole date", undated, {}});
    return bars;
}

std::vector<Bar> by_level(const std::vector<UserRecord>& users)
{
    std::map<std::uint16_t, std::uint64_t> levels;
    for (const UserRecord& rec : users)
        ++levels[rec.number(FLD_SEC_LEVEL - FLD_CREDIT)];
    std::vector<std::pair<std::uint16_t, std::uint64_t>> shown(levels.begin(), levels.end());
    std::uint64_t others = 0;
    if (shown.size() > WEB_STATS_LEVELS) {
        // The commonest levels one by one (in the order of the levels), the
        // rest together.
        std::stable_sort(
            shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (std::size_t i = WEB_STATS_LEVELS - 1; i < shown.size(); ++i)
            others += shown[i].second;
        shown.resize(WEB_STATS_LEVELS - 1);
        std::sort(shown.begin(), shown.end());
    }
    std::vector<Bar> bars;
    for (const auto& [level, count] : shown)
        bars.push_back({std::to_string(level), count,
            "/?where=" + web_url_encoded("SecLevel = " + std::to_string(level))});
    if (others > 0)
        bars.push_back({"other levels", others, {}});
    return bars;
}

// The ten users with the most of a number field, the first in the file
// first among equals.
std::vector<Bar> top_ten(const std::vector<UserRecord>& users, int field)
{
    std::vector<std::uint32_t> order(users.size());
    std::iota(order.begin(), order.end(), 0u);
    const std::size_t count = std::min<std::size_t>(10, order.size());
    const int at = field - FLD_CREDIT;
    std::partial_sort(order.begin(), order.begin() + static_cast<long>(count), order.end(),
        [&](std::uint32_t a, std::uint32_t b) {
            const std::uint16_t va = users[a].number(at), vb = users[b].number(at);
            return va != vb ? va > vb : a < b;
        });
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t n = order[i];
        std::string name = cp437_to_utf8(adm_field_string(users[n], FLD_NAME));
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        bars.push_back(
            {name + " (" + std::to_string(n) + ")", users[n].number(at), "/user/" + std::to_string(n)});
    }
    return bars;
}

} // namespace

std::string web_stats_page(const std::vector<UserRecord>& users)
{
    std::string out = web_page_start("Statistics", "/stats");
    out.append("<p id=\"total\">")
        .append(adm_count(users.size(), "user", "users"))
        .append(" in USERS.BBS</p>\n");
    bar_chart(out, "months", "Users by the month of their last call", "Month", "Users", by_month(users));
    bar_chart(out, "levels", "Users by SecLevel", "SecLevel", "Users", by_level(users));
    std::uint64_t marked = 0;
    for (const UserRecord& rec : users)
        marked += rec_stored_bit(rec, FLD_DELETED) ? 1 : 0;
    bar_chart(out, "deleted", "Active users and users marked for deletion", "Users", "Count",
        {{"active", users.size() - marked, "/?where=" + web_url_encoded("Deleted = N")},
            {"marked for deletion", marked, "/?where=" + web_url_encoded("Deleted = Y")}});
    bar_chart(out, "callers", "The ten most frequent callers", "User", "NumTimesOn",
        top_ten(users, FLD_NUM_TIMES_ON));
    bar_chart(out, "uploaders", "The ten largest uploaders", "User", "UploadK", top_ten(users, FLD_UPLOAD_K));
    web_page_end(out);
    return out;
}
