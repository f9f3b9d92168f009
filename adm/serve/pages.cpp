#include "adm/serve/pages.h"

#include "adm/adm.h"
#include "adm/cp437.h"
#include "adm/format.h"

#include <algorithm>

const std::string_view WEB_STYLE
    = R"(body{font-family:system-ui,sans-serif;margin:0;color:#222;background:#fafafa}
header{background:#123;color:#fff;padding:.5em 1em}header a{color:#fff;margin-right:1.5em}
header a.active{font-weight:bold;text-decoration:none}
main{padding:1em}table{border-collapse:collapse;background:#fff}
th,td{border:1px solid #ccc;padding:.2em .5em;text-align:left;white-space:pre}
td.num,th.num{text-align:right}th a{color:inherit}
.error{color:#a00;font-weight:bold}.pages a,.pages strong{margin:0 .25em}
input[type=search]{width:40em;max-width:90%}
figure{margin:0 0 2em 0}figcaption{font-weight:bold;margin-bottom:.5em}
.chart{display:flex;flex-wrap:wrap;gap:1.5em;align-items:flex-start}
.flags td{text-align:center}.on{font-weight:bold}
)";

void web_escape(std::string& out, std::string_view utf8)
{
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        case '\'':
            out.append("&#39;");
            break;
        default:
            out.push_back(c);
        }
    }
}

void web_escape_cp437(std::string& out, std::string_view cp437) { web_escape(out, cp437_to_utf8(cp437)); }

std::string web_url_encoded(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string web_page_start(std::string_view title, std::string_view active)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<link rel=\"stylesheet\" href=\"/style.css\"><title>";
    web_escape(out, title);
    out.append(" - ZOLT</title></head><body><header><nav>");
    for (const auto& [href, label] : {std::pair{"/", "Users"}, std::pair{"/stats", "Statistics"}}) {
        out.append("<a href=\"").append(href).append("\"");
        if (active == href)
            out.append(" class=\"active\"");
        out.append(">").append(label).append("</a>");
    }
    out.append("</nav></header><main>\n<h1>");
    web_escape(out, title);
    out.append("</h1>\n");
    return out;
}

void web_page_end(std::string& out) { out.append("</main></body></html>\n"); }

const std::vector<int> WEB_LIST_FIELDS{
    FLD_NAME, FLD_CITY_STATE, FLD_SEC_LEVEL, FLD_DATE_LAST_ON, FLD_DELETED};

namespace {

bool numeric(int field) { return field < 0 || FieldTable[static_cast<std::size_t>(field)].type == FT_NUMBER; }

// A field's value as a reader wants it: texts as stored, yes/no fields in
// words, a flag on or off.
void put_value(std::string& out, const UserRecord& rec, int field)
{
    switch (FieldTable[static_cast<std::size_t>(field)].type) {
    case FT_YESNO:
        out.append(rec_stored_bit(rec, field) ? "Yes" : "No");
        return;
    case FT_FLAG:
        out.append(rec_stored_bit(rec, field) ? "on" : "off");
        return;
    default:
        break;
    }
    AdmScratch scratch;
    web_escape_cp437(out, adm_field_value(rec, field, scratch));
}

std::string list_url(std::string_view search, const std::vector<AdmSortKey>& sort, std::size_t page)
{
    std::string url
        = "/?where=" + web_url_encoded(search) + "&amp;sort=" + web_url_encoded(web_sort_text(sort));
    if (page > 1)
        url += "&amp;page=" + std::to_string(page);
    return url;
}

std::string label(int field) { return field < 0 ? "Record" : FieldLabels[static_cast<std::size_t>(field)]; }

} // namespace

std::string web_list_page(const WebListView& view)
{
    const std::vector<AdmNumbered>& order = *view.rows;
    const std::size_t pages = std::max<std::size_t>(1, (order.size() + WEB_PAGE_ROWS - 1) / WEB_PAGE_ROWS);
    const std::size_t page = std::clamp<std::size_t>(view.page, 1, pages);
    std::string out = web_page_start("Users", "/");
    out.append("<form method=\"get\" action=\"/\" role=\"search\"><label for=\"where\">Search</label> "
               "<input type=\"search\" id=\"where\" name=\"where\" value=\"");
    web_escape(out, view.search);
    out.append("\" placeholder=\"a name, or an expression such as SecLevel &gt;= 100 and Deleted = N\">"
               "<input type=\"hidden\" name=\"sort\" value=\"");
    web_escape(out, web_sort_text(view.sort));
    out.append("\"> <button type=\"submit\">Search</button></form>\n");
    if (!view.error.empty()) {
        out.append("<p class=\"error\" id=\"error\">");
        web_escape(out, view.error);
        out.append("</p>\n");
    }
    out.append("<p id=\"count\">");
    if (view.search.find_first_not_of(' ') == std::string::npos)
        out.append(adm_count(view.users, "user", "users"));
    else
        out.append(std::to_string(order.size()))
            .append(" of ")
            .append(adm_count(view.users, "user", "users"))
            .append(order.size() == 1 ? " matches" : " match");
    out.append("</p>\n<table id=\"users\"><thead><tr>");
    std::vector<int> columns{-1};
    columns.insert(columns.end(), WEB_LIST_FIELDS.begin(), WEB_LIST_FIELDS.end());
    for (const int f : columns) {
        // The column the list is sorted by first; a click on it turns the
        // order round, on another sorts by that one alone.
        const bool sorted = view.sort.front().field == f;
        const bool descending = view.sort.front().descending;
        const std::vector<AdmSortKey> next{AdmSortKey{f, sorted && !descending}};
        out.append("<th");
        if (numeric(f))
            out.append(" class=\"num\"");
        if (sorted)
            out.append(descending ? " aria-sort=\"descending\"" : " aria-sort=\"ascending\"");
        out.append("><a href=\"").append(list_url(view.search, next, 1)).append("\">").append(label(f));
        if (sorted)
            out.append(descending ? " \xE2\x96\xBC" : " \xE2\x96\xB2");
        out.append("</a></th>");
    }
    out.append("</tr></thead>\n<tbody>\n");
    const std::size_t first = (page - 1) * WEB_PAGE_ROWS;
    const std::size_t last = std::min(order.size(), first + WEB_PAGE_ROWS);
    for (std::size_t i = first; i < last; ++i) {
        const std::uint64_t n = order[i].number;
        const UserRecord& rec = order[i].rec;
        const std::string href = "/user/" + std::to_string(n);
        out.append("<tr><td class=\"num\"><a href=\"").append(href).append("\">").append(std::to_string(n));
        out.append("</a></td>");
        for (const int f : WEB_LIST_FIELDS) {
            out.append(numeric(f) ? "<td class=\"num\">" : "<td>");
            if (f == FLD_NAME)
                out.append("<a href=\"").append(href).append("\">");
            put_value(out, rec, f);
            if (f == FLD_NAME)
                out.append("</a>");
            out.append("</td>");
        }
        out.append("</tr>\n");
    }
    out.append("</tbody></table>\n");
    if (pages > 1) {
        // The first and the last page, and three on either side of this one.
        out.append("<nav class=\"pages\" aria-label=\"Pages\">Page ");
        bool gap = false;
        for (std::size_t p = 1; p <= pages; ++p) {
            if (p != 1 && p != pages && (p + 3 < page || p > page + 3)) {
                gap = true;
                continue;
            }
            if (gap)
                out.append("\xE2\x80\xA6");
            gap = false;
            if (p == page)
                out.append("<strong aria-current=\"page\">").append(std::to_string(p)).append("</strong>");
            else
                out.append("<a href=\"")
                    .append(list_url(view.search, view.sort, p))
                    .append("\">")
                    .append(std::to_string(p))
                    .append("</a>");
        }
        out.append(" of ").append(std::to_string(pages)).append("</nav>\n");
    }
    web_page_end(out);
    return out;
}

std::string web_user_page(std::uint32_t n, const UserRecord& rec, std::size_t users)
{
    std::string out = web_page_start("User " + std::to_string(n), "");
    out.append("<p>");
    if (n > 0)
        out.append("<a href=\"/user/").append(std::to_string(n - 1)).append("\" rel=\"prev\">Previous</a> ");
    if (n + 1 < users)
        out.append("<a href=\"/user/").append(std::to_string(n + 1)).append("\" rel=\"next\">Next</a> ");
    out.append("<a href=\"/api/user/").append(std::to_string(n)).append("\">JSON</a></p>\n");
    out.append("<table id=\"fields\"><tbody>\n<tr><th>Record</th><td class=\"num\">")
        .append(std::to_string(n))
        .append("</td></tr>\n");
    // The texts, the numbers and the yes/no fields, in the field table's
    // order; the flags after them as the editor's four rows of eight.
    for (int f = 0; f < REC_FIELDS; ++f) {
        if (f >= FLD_FLAG_A1 && f <= FLD_FLAG_D8)
            continue;
        out.append("<tr><th>").append(FieldLabels[static_cast<std::size_t>(f)]).append("</th><td");
        if (numeric(f))
            out.append(" class=\"num\"");
        out.append(">");
        if (f == FLD_PASSWORD)
            out.append("(not shown on the web)");
        else
            put_value(out, rec, f);
        out.append("</td></tr>\n");
    }
    out.append("</tbody></table>\n<h2>Flags</h2>\n<table class=\"flags\" id=\"flags\"><thead><tr><th></th>");
    for (int bit = 1; bit <= 8; ++bit)
        out.append("<th>").append(std::to_string(bit)).append("</th>");
    out.append("</tr></thead><tbody>\n");
    for (int group = 0; group < REC_FLAG_BYTES; ++group) {
        out.append("<tr><th>Flag ").push_back(static_cast<char>('A' + group));
        out.append("</th>");
        for (int bit = 0; bit < 8; ++bit) {
            const int f = FLD_FLAG_A1 + 8 * group + bit;
            const bool on = rec_stored_bit(rec, f);
            out.append("<td title=\"")
                .append(FieldLabels[static_cast<std::size_t>(f)])
                .append(on ? "\" class=\"on\">" : "\">");
            out.append(on ? "on" : "off").append("</td>");
        }
        out.append("</tr>\n");
    }
    out.append("</tbody></table>\n");
    web_page_end(out);
    return out;
}

std::string web_error_page(int status, std::string_view message)
{
    std::string out = web_page_start(std::to_string(status), "");
    out.append("<p class=\"error\">");
    web_escape(out, message);
    out.append("</p>\n");
    web_page_end(out);
    return out;
}
