#include "adm/adm.h"

#include "adm/cp437.h"
#include "adm/expr.h"
#include "adm/shown.h"
#include "app/version.h"
#include "core/fieldcheck.h"
#include "core/journal.h"
#include "core/match.h"
#include "core/userfile.h"
#include "lib/input/txt.h"
#include "platform/console.h"
#include "platform/files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <new>

namespace {

constexpr const char* kHelpTop = R"(usage: zoltadm [-C DIR] COMMAND [OPTIONS]
       zoltadm --help | --version

The BBS user file USERS.BBS from the command line. With -C DIR zoltadm works
as if started in DIR (the BBS directory), relative paths included; the BBS's
files are found in any letter case.

Commands:
)";

constexpr const char* kHelpEnd = R"(
An option's value follows it as a word or after '=' (--format=csv); '--'
ends the options; 'zoltadm COMMAND --help' lists a command's options.

EXPR: FIELD OP VALUE (FIELD a field or Record), joined by "and" and "or"
(grouped from the right, as the criteria dialog groups them); OP one of
$ !$ < > <= >= = <>; VALUE a word or a "double-quoted text" (\" and \\
inside), one its field can hold (a number 0 to 65535, Y or N, 0 or 1, a
date MM-DD-YY but under $ !$; for Record a record number).

Exit status: 0 done, 1 failure, 2 wrong command line.
See zoltadm(1).
)";

constexpr const AdmCommand* kCommands[] = {
    &adm_cmd_list,
    &adm_cmd_show,
    &adm_cmd_set,
    &adm_cmd_delete,
    &adm_cmd_undelete,
    &adm_cmd_add,
    &adm_cmd_import,
    &adm_cmd_pack,
    &adm_cmd_check,
    &adm_cmd_history,
    &adm_cmd_undo,
    &adm_cmd_serve,
};

constexpr AdmOption kHelpOption{"--help", nullptr, "this help"};

// Two columns: the thing named, and what it is from column 24 (on a line
// of its own when the name reaches that far).
void usage_row(std::string& out, const std::string& name, const char* text)
{
    constexpr std::size_t kColumn = 24;
    const std::string head = "  " + name;
    out += head;
    if (head.size() < kColumn - 1)
        out.append(kColumn - head.size(), ' ');
    else
        out += "\n" + std::string(kColumn, ' ');
    out += text;
    out += '\n';
}

// "--wait SECONDS": the option as a synopsis writes it.
std::string option_words(const AdmOption& o)
{
    return std::string(o.name) + (o.value != nullptr ? std::string(" ") + o.value : "");
}

std::string general_help()
{
    std::string text = kHelpTop;
    for (const AdmCommand* c : kCommands)
        usage_row(text, std::string(c->name) + (c->usage[0] != '\0' ? " " : "") + c->usage, c->summary);
    text += "\nOptions of the commands that change files:\n";
    for (const AdmOption& o : {ADM_OPT_DRY_RUN, ADM_OPT_BACKUP, ADM_OPT_WAIT})
        usage_row(text, option_words(o), o.help);
    return text + kHelpEnd;
}

std::string command_help(const AdmCommand& c)
{
    // The summary, a phrase in the list of commands, is a sentence here.
    std::string summary = c.summary;
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    std::string text = std::string("usage: zoltadm [-C DIR] ") + c.name + (c.usage[0] != '\0' ? " " : "")
        + c.usage + "\n\n" + summary + ".\n\nOptions:\n";
    const auto option = [&text](const AdmOption& o) { usage_row(text, option_words(o), o.help); };
    for (const AdmOption& o : c.options)
        option(o);
    option(kHelpOption);
    return text;
}

// What the program's end finds of its output. One line on standard error
// for a failure, none for a reader gone (EPIPE) unless a change had landed:
// then the line says the change was made.
bool change_landed = false;
// The command whose --help a wrong command line points to ("list "), once
// the command is known.
std::string usage_hint;
bool output_told = false;

int output_failure(int error)
{
    if (output_told)
        return ADM_FAILED;
    output_told = true;
    std::string line = "zoltadm: standard output: ";
    line += error == EPIPE ? "closed before the end"
                           : std::string("cannot be written: ") + std::strerror(error);
    if (change_landed)
        line += "; the change was made all the same";
    if (error != EPIPE || change_landed) {
        line += '\n';
        std::fputs(line.c_str(), stderr);
    }
    return ADM_FAILED;
}

// Why an earlier write to standard output failed, when the stream no longer
// says (a failed write empties its buffer): a pipe whose reader is gone
// polls as an error, anything else is taken as a failing device.
int lost_output_error() { return plat_pipe_reader_gone(stdout) ? EPIPE : EIO; }

} // namespace

int adm_end_output(int status)
{
    const bool failed_before = std::ferror(stdout) != 0;
    errno = 0;
    if (std::fflush(stdout) != 0)
        status = output_failure(errno != 0 ? errno : EIO);
    else if (failed_before)
        status = output_failure(lost_output_error());
    if (std::fflush(stderr) != 0 || std::ferror(stderr) != 0)
        status = status == ADM_DONE ? ADM_FAILED : status;
    return status;
}

void adm_write(std::FILE* out, std::string_view text)
{
    if (text.empty())
        return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
        throw AdmOutputFailure{errno != 0 ? errno : EIO};
}

void adm_change_landed() { change_landed = true; }

void adm_hold_on_closed_pipe() { plat_ignore_closed_pipes(); }

AdmAssignment adm_assignment(const std::string& word)
{
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0)
        adm_usage("'" + adm_shown(word) + "': give FIELD=VALUE");
    return AdmAssignment{adm_field_or_usage(std::string_view(word).substr(0, eq)), word.substr(eq + 1)};
}

bool adm_editor_value(int field, std::string_view utf8, char* value, std::string& why)
{
    std::string text;
    if (!cp437_from_utf8(utf8, text, why))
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

// Every message reaches a terminal: whatever of a file or the command line
// it holds, no control character of it goes out as one.
void adm_fail(std::string message) { throw AdmFailure{adm_message_text(message)}; }
void adm_usage(std::string message) { throw AdmUsage{adm_message_text(message)}; }

AdmArgs::AdmArgs(const AdmCommand& command, const std::vector<std::string>& words)
    : command_(command.name)
{
    const std::string who = command_ + ": ";
    bool options_end = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (options_end || w.size() < 2 || w[0] != '-') {
            operands_.push_back(w);
            continue;
        }
        if (w == "--") {
            options_end = true;
            continue;
        }
        const std::size_t eq = w.find('=');
        const std::string name = w.substr(0, eq);
        const AdmOption* found = nullptr;
        for (const AdmOption& o : command.options)
            if (name == o.name)
                found = &o;
        if (found == nullptr)
            adm_usage(who + "unknown option '" + adm_shown(w.starts_with("--") ? name : w) + "'");
        std::string value;
        if (found->value == nullptr) {
            if (eq != std::string::npos)
                adm_usage(who + name + " takes no value, not '" + adm_shown(w.substr(eq + 1)) + "'");
        } else if (eq != std::string::npos) {
            value = w.substr(eq + 1);
        } else if (i + 1 < words.size()) {
            value = words[++i];
        } else {
            adm_usage(who + name + " needs a value (" + found->value + ")");
        }
        options_.emplace_back(name, std::move(value));
    }
}

std::size_t AdmArgs::count(std::string_view option) const
{
    std::size_t n = 0;
    for (const auto& [name, value] : options_)
        n += name == option ? 1 : 0;
    return n;
}

const std::string* AdmArgs::value(std::string_view option) const
{
    const std::string* last = nullptr;
    for (const auto& [name, value] : options_)
        if (name == option)
            last = &value;
    return last;
}

AdmChange adm_change(const AdmArgs& args)
{
    AdmChange change;
    change.dry_run = args.has("--dry-run");
    change.backup = args.has("--backup");
    if (const std::string* value = args.value("--wait")) {
        char* end = nullptr;
        errno = 0;
        const double seconds = std::strtod(value->c_str(), &end);
        if (value->empty() || *end != '\0' || errno != 0 || !(seconds >= 0) || seconds > 86400)
            adm_usage("--wait takes seconds from 0 to 86400, not '" + adm_shown(*value) + "'");
        change.wait = seconds;
    }
    return change;
}

int adm_field_or_usage(std::string_view name)
{
    const int field = adm_field_by_name(name);
    if (field < 0)
        adm_usage("unknown field '" + adm_shown(name) + "'");
    return field;
}

bool AdmSelection::selects(std::uint64_t n, const UserRecord& rec) const
{
    switch (kind) {
    case one:
        return n == record;
    case where:
        return crit_match_numbered(rec, static_cast<std::uint32_t>(n), criteria);
    case all:
        return true;
    case none:
        break;
    }
    return false;
}

std::vector<std::string> adm_selection(const AdmArgs& args, AdmSelection& sel)
{
    // A record number is an operand wherever it stands: no other operand
    // (FIELD=VALUE) is one.
    std::vector<std::string> rest;
    const std::string* record = nullptr;
    std::uint16_t n = 0;
    for (const std::string& word : args.operands()) {
        std::uint16_t number = 0;
        if (!adm_parse_record(word, number)) {
            rest.push_back(word);
            continue;
        }
        if (record != nullptr)
            adm_usage(args.command() + ": '" + adm_shown(word) + "': give one record, one --where or --all");
        record = &word;
        n = number;
    }
    const int given
        = (record != nullptr ? 1 : 0) + (args.has("--where") ? 1 : 0) + (args.has("--all") ? 1 : 0);
    // A second condition would not narrow the first: it is refused rather
    // than one of them left out.
    if (given > 1 || args.count("--where") > 1)
        adm_usage(args.command() + ": give one record, one --where or --all");
    if (record != nullptr) {
        sel.kind = AdmSelection::one;
        sel.record = n;
    } else if (const std::string* expr = args.value("--where")) {
        sel.kind = AdmSelection::where;
        std::string why;
        if (!expr_parse(*expr, &sel.criteria, why))
            adm_usage("--where: " + why);
    } else if (args.has("--all")) {
        sel.kind = AdmSelection::all;
    }
    return rest;
}

namespace {

// The words before the command: -C DIR (or -CDIR, any number of them, each
// from where the one before left), --help, --version, and "--" before the
// command's name. The index of the command's name; done when the help or
// the version was printed instead.
std::size_t global_options(const std::vector<std::string>& words, bool& done)
{
    std::size_t at = 0;
    while (at < words.size() && words[at].size() > 1 && words[at][0] == '-') {
        const std::string& w = words[at];
        if (w == "--") {
            ++at;
            break;
        }
        if (w == "--help" || w == "-h") {
            adm_write(stdout, general_help());
            done = true;
            return at;
        }
        if (w == "--version") {
            adm_write(stdout, std::string("zoltadm ") + ZOLT_VERSION + "\n");
            done = true;
            return at;
        }
        if (w.starts_with("-C")) {
            std::string dir = w.substr(2);
            if (dir.empty()) {
                if (at + 1 >= words.size())
                    adm_usage("-C needs a directory");
                dir = words[++at];
            }
            // As make -C and git -C: every path after it is seen from the
            // directory, each -C from the one before. The process stays in
            // its directory; the file services take every name relative to
            // this one (platform/files.h, PlatDir), and what a command opens
            // past them is joined to it (plat_directory_path).
            static std::list<PlatDir> dirs;
            PlatDir& d = dirs.emplace_back();
            if (!d.open(dir.c_str()))
                adm_fail(adm_shown(dir) + ": cannot change to it: " + std::strerror(errno));
            plat_set_directory(d);
            ++at;
            continue;
        }
        adm_usage("unknown option '" + adm_shown(w) + "'");
    }
    return at;
}

int run(const std::vector<std::string>& words)
{
    bool done = false;
    const std::size_t at = global_options(words, done);
    if (done)
        return ADM_DONE;
    if (at >= words.size())
        adm_usage("no command given");
    const std::string& name = words[at];
    for (const AdmCommand* c : kCommands) {
        if (name != c->name)
            continue;
        const std::vector<std::string> rest(words.begin() + static_cast<long>(at) + 1, words.end());
        for (const std::string& w : rest) {
            if (w == "--")
                break;
            if (w == "--help") {
                adm_write(stdout, command_help(*c));
                return ADM_DONE;
            }
        }
        usage_hint = std::string(c->name) + " ";
        AdmArgs args(*c, rest);
        if (c->changes)
            adm_hold_on_closed_pipe();
        return c->run(args);
    }
    adm_usage("unknown command '" + adm_shown(name) + "'");
}

} // namespace

int adm_main(int argc, char** argv)
{
    jrn_set_program("zoltadm");
    change_landed = false;
    usage_hint.clear();
    output_told = false;
    // A caller in the same process (the tests) gets its own SIGPIPE back.
    const PlatPipeSignalKept pipe_signal;
    int status = ADM_FAILED;
    try {
        status = run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const AdmUsage& u) {
        std::fprintf(stderr, "zoltadm: %s\nTry 'zoltadm %s--help'.\n", u.message.c_str(), usage_hint.c_str());
        status = ADM_USAGE;
    } catch (const AdmFailure& f) {
        // What the command printed before its failure goes out first.
        std::fflush(stdout);
        std::fprintf(stderr, "zoltadm: %s\n", f.message.c_str());
        status = ADM_FAILED;
    } catch (const AdmOutputFailure& o) {
        status = output_failure(o.error);
    } catch (const std::bad_alloc&) {
        std::fputs("zoltadm: no memory\n", stderr);
        status = ADM_FAILED;
    }
    return adm_end_output(status);
}
