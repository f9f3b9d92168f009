// list: one row per matching record, in file order.
#include "adm/adm.h"
#include "adm/expr.h"
#include "adm/format.h"
#include "adm/reader.h"
#include "adm/shown.h"

#include <algorithm>
#include <cstdio>

int cmd_list(AdmArgs& args)
{
    AdmSelection sel;
    sel.kind = AdmSelection::all;
    std::vector<int> fields{FLD_NAME, FLD_CITY_STATE, FLD_SEC_LEVEL, FLD_DATE_LAST_ON, FLD_DELETED};
    AdmFormat format = AdmFormat::table;
    bool raw = false;
    while (!args.done()) {
        const std::string word = args.next();
        if (word == "--where") {
            std::string why;
            if (!expr_parse(args.value_of(word), &sel.criteria, why))
                adm_usage("--where: " + why);
            sel.kind = AdmSelection::where;
        } else if (word == "--fields") {
            const std::string list = args.value_of(word);
            fields.clear();
            std::size_t start = 0;
            while (start <= list.size()) {
                std::size_t end = list.find(',', start);
                if (end == std::string::npos)
                    end = list.size();
                const std::string name = list.substr(start, end - start);
                if (name != "Record")
                    fields.push_back(adm_field_or_usage(name));
                start = end + 1;
            }
        } else if (word == "--raw") {
            raw = true;
        } else if (word == "--format") {
            format = adm_format_by_name(args.value_of(word), "table|csv|tsv|json");
        } else {
            adm_usage("list: unexpected '" + adm_shown(word) + "'");
        }
    }
    // A field named twice is one column: a sheet of two columns of one
    // name would be read back by the last of them.
    std::vector<int> columns;
    for (const int f : fields)
        if (std::find(columns.begin(), columns.end(), f) == columns.end())
            columns.push_back(f);
    AdmReader reader;
    AdmListWriter writer(format, columns, stdout);
    writer.set_raw(raw);
    reader.each([&](std::uint64_t n, const UserRecord& rec) {
        if (sel.selects(n, rec))
            writer.row(n, rec);
    });
    writer.finish();
    return ADM_DONE;
}
