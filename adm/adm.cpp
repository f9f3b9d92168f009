#include "adm/adm.h"

#include "adm/cp437.h"
#include "adm/expr.h"
#include "app/version.h"
#include "core/fieldcheck.h"
#include "core/journal.h"
#include "core/match.h"
#include "core/userfile.h"
#include "lib/input/txt.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kHelp = R"(usage: zoltadm [-C DIR] COMMAND [OPTIONS]

The BBS user file USERS.BBS from the command line. DIR (default: the current
directory) is the BBS directory; its files are found in any letter case.

Commands:
  list [--where EXPR] [--fields F,...] [--format table|csv|tsv|json]
                        one row per matching record, in file order
  show REC|NAME [--format text|json]
                        every field of one user
  set (REC | --where EXPR | --all) FIELD=VALUE...
                        a group update, each value checked as the editor does
  delete (REC | --where EXPR | --all)
  undelete (REC | --where EXPR | --all)
                        mark or unmark records for deletion
  add FIELD=VALUE...    append a user as Add does
  import FILE.csv       add every row of a CSV with list's header names
  pack                  remove the records marked for deletion
  check [--repair]      look for damage; 1 when anything is wrong
  history [REC|NAME] [--since MM-DD-YY] [--format table|csv|json]
                        the changes of the journal ZOLT.JNL, newest first;
                        with REC or NAME every change to that user
  undo ID               take change ID back, field by field (--dry-run too)

Options of the commands that change files:
  --dry-run             print what would change, write nothing
  --backup              make USERS.BAK (and LASTREAD.BAK) whatever ZOLT.CFG says
  --wait SECONDS        wait so long for a lock another program holds (10)

EXPR: FIELD OP VALUE, joined by "and" and "or" (grouped from the right, as
the criteria dialog groups them); OP one of $ !$ < > <= >= = <>; VALUE a
word or a "double-quoted text" (\" and \\ inside).

Exit status: 0 done, 1 failure, 2 wrong command line.
See zoltadm(1).
)";

struct Command {
    const char* name;
    int (*run)(AdmArgs&);
};
constexpr Command kCommands[] = {
    {"list", cmd_list},
    {"show", cmd_show},
    {"set", cmd_set},
    {"delete", cmd_delete},
    {"undelete", cmd_undelete},
    {"add", cmd_add},
    {"import", cmd_import},
    {"pack", cmd_pack},
    {"check", cmd_check},
    {"history", cmd_history},
    {"undo", cmd_undo},
};

bool same_nocase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (txt_upper(a[i]) != txt_upper(b[i]))
            return false;
    return true;
}

} // namespace

namespace {
std::string invocation_dir;
}

std::string adm_user_path(const std::string& path)
{
    if (path.empty() || path[0] == '/' || invocation_dir.empty())
        return path;
    return invocation_dir + "/" + path;
}

AdmAssignment adm_assignment(const std::string& word)
{
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0)
        adm_usage("'" + word + "': give FIELD=VALUE");
    return AdmAssignment{adm_field_or_usage(std::string_view(word).substr(0, eq)), word.substr(eq + 1)};
}

bool adm_editor_value(int field, std::string_view utf8, char* value, std::string& why)
{
    std::string text;
    if (!utf8_to_cp437(utf8, text, why))
        return false;
    if (text.size() >= CRIT_VALUE_SIZE) {
        why = "too long for the field";
        return false;
    }
    std::memset(value, 0, CRIT_VALUE_SIZE);
    std::memcpy(value, text.data(), text.size());
    rec_type_case(field, value, false);
    if (const char* problem = rec_value_problem(field, value)) {
        why = problem;
        return false;
    }
    return true;
}

void adm_fail(std::string message) { throw AdmFailure{std::move(message)}; }
void adm_usage(std::string message) { throw AdmUsage{std::move(message)}; }

AdmArgs::AdmArgs(std::string command, std::vector<std::string> words)
    : command_(std::move(command))
    , words_(std::move(words))
{
}

std::string AdmArgs::value_of(std::string_view option)
{
    if (done())
        adm_usage(std::string(option) + " needs a value");
    return next();
}

bool adm_change_option(AdmArgs& args, const std::string& word, AdmChange& change)
{
    if (word == "--dry-run") {
        change.dry_run = true;
    } else if (word == "--backup") {
        change.backup = true;
    } else if (word == "--wait") {
        const std::string value = args.value_of(word);
        char* end = nullptr;
        errno = 0;
        const double seconds = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || errno != 0 || !(seconds >= 0) || seconds > 86400)
            adm_usage("--wait takes seconds from 0 to 86400, not '" + value + "'");
        change.wait = seconds;
    } else {
        return false;
    }
    return true;
}

int adm_field_by_name(std::string_view name)
{
    for (int i = 0; i < REC_FIELDS; ++i)
        if (same_nocase(name, FieldLabels[static_cast<std::size_t>(i)]))
            return i;
    return -1;
}

int adm_field_or_usage(std::string_view name)
{
    const int field = adm_field_by_name(name);
    if (field < 0)
        adm_usage("unknown field '" + std::string(name) + "'");
    return field;
}

bool adm_parse_record(std::string_view word, std::uint16_t& n)
{
    if (word.empty() || word.size() > 5)
        return false;
    std::uint32_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value >= USER_MAX_RECORDS)
        return false;
    n = static_cast<std::uint16_t>(value);
    return true;
}

bool AdmSelection::selects(std::uint64_t n, const UserRecord& rec) const
{
    switch (kind) {
    case one:
        return n == record;
    case where:
        return crit_match(rec, criteria);
    case all:
        return true;
    case none:
        break;
    }
    return false;
}

bool adm_selection_option(AdmArgs& args, const std::string& word, AdmSelection& sel)
{
    AdmSelection::Kind kind = AdmSelection::none;
    std::uint16_t n = 0;
    if (word == "--where")
        kind = AdmSelection::where;
    else if (word == "--all")
        kind = AdmSelection::all;
    else if (adm_parse_record(word, n))
        kind = AdmSelection::one;
    else
        return false;
    if (sel.kind != AdmSelection::none)
        adm_usage("'" + word + "': give one record, one --where or --all");
    sel.kind = kind;
    sel.record = n;
    if (kind == AdmSelection::where) {
        std::string why;
        if (!expr_parse(args.value_of(word), &sel.criteria, why))
            adm_usage("--where: " + why);
    }
    return true;
}

int adm_main(int argc, char** argv)
{
    jrn_set_program("zoltadm");
    try {
        std::vector<std::string> words(argv + 1, argv + argc);
        std::size_t at = 0;
        while (at < words.size() && !words[at].empty() && words[at][0] == '-') {
            const std::string& w = words[at];
            if (w == "--help" || w == "-h") {
                std::fputs(kHelp, stdout);
                return ADM_DONE;
            }
            if (w == "--version") {
                std::printf("zoltadm %s\n", ZOLT_VERSION);
                return ADM_DONE;
            }
            if (w == "-C") {
                if (invocation_dir.empty()) {
                    char here[4096];
                    if (getcwd(here, sizeof here) != nullptr)
                        invocation_dir = here;
                }
                if (at + 1 >= words.size())
                    adm_usage("-C needs a directory");
                const std::string& dir = words[at + 1];
                if (chdir(dir.c_str()) != 0)
                    adm_fail(dir + ": cannot change to it: " + std::strerror(errno));
                at += 2;
                continue;
            }
            adm_usage("unknown option '" + w + "'");
        }
        if (at >= words.size())
            adm_usage("no command given");
        const std::string name = words[at];
        for (const Command& c : kCommands) {
            if (name == c.name) {
                AdmArgs args(
                    name, std::vector<std::string>(words.begin() + static_cast<long>(at) + 1, words.end()));
                for (std::size_t i = at + 1; i < words.size(); ++i)
                    if (words[i] == "--help") {
                        std::fputs(kHelp, stdout);
                        return ADM_DONE;
                    }
                return c.run(args);
            }
        }
        adm_usage("unknown command '" + name + "'");
    } catch (const AdmUsage& u) {
        std::fprintf(stderr, "zoltadm: %s\nTry 'zoltadm --help'.\n", u.message.c_str());
        return ADM_USAGE;
    } catch (const AdmFailure& f) {
        std::fflush(stdout);
        std::fprintf(stderr, "zoltadm: %s\n", f.message.c_str());
        return ADM_FAILED;
    }
}
