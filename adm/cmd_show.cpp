// show: every field of one user, by record number or by name.
#include "adm/adm.h"
#include "adm/cp437.h"
#include "adm/format.h"
#include "adm/reader.h"
#include "adm/shown.h"
#include "core/bbsfiles.h"

#include <cstdio>
#include <vector>

namespace {

int cmd_show(AdmArgs& args)
{
    AdmFormat format = AdmFormat::text;
    if (const std::string* name = args.value("--format"))
        format = adm_format_by_name(*name, "text|json");
    const std::vector<std::string>& words = args.operands();
    if (words.empty())
        adm_usage("show: give a record number or a name");
    if (words.size() > 1)
        adm_usage("show: unexpected '" + adm_shown(words[1]) + "'");
    const std::string& who = words[0];
    std::uint16_t number = 0;
    const bool by_number = adm_parse_record(who, number);
    std::string name;
    std::string why;
    if (!by_number && !cp437_from_utf8(who, name, why))
        adm_usage("show: '" + adm_shown(who) + "': " + why);

    AdmReader reader;
    std::vector<std::pair<std::uint64_t, UserRecord>> found;
    // A record by its number is read where it lies, not found in a scan.
    UserRecord wanted;
    if (by_number && reader.one(number, wanted))
        found.emplace_back(number, wanted);
    if (!by_number)
        reader.each([&](std::uint64_t n, const UserRecord& rec) {
            // A name is matched whole in any letter case, blanks around it
            // aside, as the criteria's "=" matches it.
            if (rec_compare_text(rec.text(FLD_NAME), 35, name.c_str(), false) == 0)
                found.emplace_back(n, rec);
        });
    if (found.empty())
        adm_fail(std::string(USERS_BBS) + ": "
            + (by_number ? "has no record " + adm_shown(who) : "no user is named '" + adm_shown(who) + "'"));
    if (found.size() > 1) {
        std::string list;
        for (const auto& [n, rec] : found) {
            list += "\n  record " + std::to_string(n) + ": " + cp437_to_utf8(adm_field_string(rec, FLD_NAME));
        }
        adm_fail(std::string(USERS_BBS) + ": " + std::to_string(found.size()) + " users are named '"
            + adm_shown(who) + "'; give a record number:" + list);
    }
    adm_show_record(format, found[0].first, found[0].second, stdout);
    return ADM_DONE;
}

} // namespace

const AdmCommand adm_cmd_show{"show", "REC|NAME [--format text|json]", "every field of one user",
    {{"--format", "FORMAT", "text (the default) or json"}}, false, cmd_show};
