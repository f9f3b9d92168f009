#include "adm/serve/userview.h"

#include "adm/adm.h"
#include "adm/expr.h"
#include "core/match.h"
#include "core/userfile.h"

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
    if (text.find_first_of("$<>=!") != std::string_view::npos) {
        if (!expr_parse(text, list, why))
            return false;
        // A password is a secret: a search on it would let a browser guess
        // one a letter at a time from the counts.
        for (const Criterion* c = *list; c != nullptr; c = c->next)
            if (c->field == FLD_PASSWORD) {
                crit_free_list(list);
                why = "the Password cannot be searched on the web";
                return false;
            }
        return true;
    }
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

bool web_sort_keys(const std::string& text, std::vector<AdmSortKey>& keys, std::string& why)
{
    keys = {AdmSortKey{-1, false}};
    if (text.empty())
        return true;
    try {
        keys = adm_sort_keys(text);
    } catch (const AdmUsage& u) {
        why = u.message;
        return false;
    }
    for (const AdmSortKey& k : keys)
        if (k.field == FLD_PASSWORD) {
            why = "the Password cannot be sorted on the web";
            return false;
        }
    return true;
}

std::string web_sort_text(const std::vector<AdmSortKey>& keys)
{
    std::string text;
    for (const AdmSortKey& k : keys) {
        if (!text.empty())
            text.push_back(',');
        if (k.descending)
            text.push_back('-');
        text.append(k.field < 0 ? "Record" : FieldLabels[static_cast<std::size_t>(k.field)]);
    }
    return text;
}

std::vector<AdmNumbered> web_select(const std::vector<UserRecord>& users, CriteriaList list)
{
    std::vector<AdmNumbered> found;
    found.reserve(list == nullptr ? users.size() : 256);
    for (std::size_t n = 0; n < users.size(); ++n)
        if (list == nullptr || crit_match(users[n], list))
            found.push_back(AdmNumbered{n, users[n]});
    return found;
}

void web_sort(std::vector<AdmNumbered>& rows, const std::vector<AdmSortKey>& keys)
{
    if (keys.size() == 1 && keys[0].field < 0) {
        if (keys[0].descending)
            std::reverse(rows.begin(), rows.end());
        return;
    }
    adm_sort(rows, keys);
}
