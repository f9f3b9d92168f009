// list: one row per matching record, in file order.
#include "adm/adm.h"
#include "adm/expr.h"
#include "adm/format.h"
#include "adm/reader.h"
#include "adm/shown.h"

#include <algorithm>
#include <cstdio>

namespace {

int cmd_list(AdmArgs& args)
{
    AdmSelection sel;
    sel.kind = AdmSelection::all;
    std::vector<int> fields{FLD_NAME, FLD_CITY_STATE, FLD_SEC_LEVEL, FLD_DATE_LAST_ON, FLD_DELETED};
    AdmFormat format = AdmFormat::table;
    if (!args.operands().empty())
        adm_usage("list: unexpected '" + adm_shown(args.operands()[0]) + "'");
    if (const std::string* expr = args.value("--where")) {
        std::string why;
        if (!expr_parse(*expr, &sel.criteria, why))
            adm_usage("--where: " + why);
        sel.kind = AdmSelection::where;
    }
    if (const std::string* list = args.value("--fields")) {
        fields.clear();
        std::size_t start = 0;
        while (start <= list->size()) {
            std::size_t end = list->find(',', start);
            if (end == std::string::npos)
                end = list->size();
            const std::string name = list->substr(start, end - start);
            if (name != "Record")
                fields.push_back(adm_field_or_usage(name));
            start = end + 1;
        }
    }
    if (const std::string* name = args.value("--format"))
        format = adm_format_by_name(*name, "table|csv|tsv|json");
    // A field named twice is one column: a sheet of two columns of one
    // name would be read back by the last of them.
    std::vector<int> columns;
    for (const int f : fields)
        if (std::find(columns.begin(), columns.end(), f) == columns.end())
            columns.push_back(f);
    AdmReader reader;
    AdmListWriter writer(format, columns, stdout);
    writer.set_raw(args.has("--raw"));
    reader.each([&](std::uint64_t n, const UserRecord& rec) {
        if (sel.selects(n, rec))
            writer.row(n, rec);
    });
    writer.finish();
    return ADM_DONE;
}

} // namespace

const AdmCommand adm_cmd_list{"list", "[--where EXPR] [--fields F,...] [--format table|csv|tsv|json] [--raw]",
    "one row per matching record, in file order",
    {
        {"--where", "EXPR", "only the records matching EXPR"},
        {"--fields", "F,...", "the fields, in this order (Record always first)"},
        {"--format", "FORMAT", "table (the default), csv, tsv or json"},
        {"--raw", nullptr, "CSV and TSV texts as stored: no apostrophe before one that begins as a formula"},
    },
    false, cmd_list};
