// zoltadm: the user file from the command line, for scripts and cron. A
// second front end on the core (ARCHITECTURE.md, "The core"): the same
// records, criteria, update, Add and pack as the editor's dialogs, with Unix
// manners: exit 0 when done and its output written, 1 on a failure (a
// message on standard error naming the file and the reason, or the output
// that could not be written), 2 on a wrong command line (naming the wrong
// word).
#pragma once

#include "adm/words.h"
#include "core/critlist.h"
#include "core/record.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

constexpr int ADM_DONE = 0;
constexpr int ADM_FAILED = 1;
constexpr int ADM_USAGE = 2;

// A failure of the work: the message names the file and the reason.
struct AdmFailure {
    std::string message;
};
// A wrong command line: the message names the wrong word.
struct AdmUsage {
    std::string message;
};

[[noreturn]] void adm_fail(std::string message);

// Another program renamed a new USERS.BBS (or LASTREAD.BBS) over the one a
// command wrote: what the command did is put back out of the old file, and
// it is done again in the new one at most this often before it stops.
constexpr int ADM_REPLACEMENTS = 3;
inline constexpr const char* ADM_REPLACED_TEXT = "replaced by another program while it was written";
inline constexpr const char* ADM_REPLACED_NOTE = "USERS.BBS was replaced by another program while it was "
                                                 "written: the work is done again in the new file";
[[noreturn]] void adm_usage(std::string message);

// One option a command takes: its long name ("--where"), the name of its
// value for the usage ("EXPR"; nullptr for a switch) and what it does.
struct AdmOption {
    const char* name;
    const char* value;
    const char* help;
};

// The options of the commands that change a file.
inline constexpr AdmOption ADM_OPT_DRY_RUN{"--dry-run", nullptr, "print what would change, write nothing"};
inline constexpr AdmOption ADM_OPT_BACKUP{
    "--backup", nullptr, "make USERS.BAK (and LASTREAD.BAK) whatever ZOLT.CFG says"};
inline constexpr AdmOption ADM_OPT_WAIT{
    "--wait", "SECONDS", "wait so long for a lock another program holds (10)"};
// The selection of set, delete and undelete (with a record number).
inline constexpr AdmOption ADM_OPT_WHERE{"--where", "EXPR", "the records matching EXPR"};
inline constexpr AdmOption ADM_OPT_ALL{"--all", nullptr, "every record"};

class AdmArgs;

// A command, as the command line and --help know it: its name, what follows
// the name in its synopsis, one line on what it does, every option it takes
// (--help aside, which every command takes), and the routine that runs it.
// changes: it writes the BBS's files, so a reader gone from its output
// (SIGPIPE) must not cut its change short: it goes on and then says so.
struct AdmCommand {
    const char* name;
    const char* usage;
    const char* summary;
    std::vector<AdmOption> options;
    bool changes;
    int (*run)(AdmArgs&);
};

// The words of a command after its name, read by its option table, as
// getopt_long reads them: an option anywhere among the operands;
// "--opt=value" or "--opt value"; "--" ends the options, so that every word
// after it is an operand ("-" is one too). An unknown option, a value left
// out or given to a switch is a wrong command line naming the word. Given
// twice, an option's last value counts (count() says how often).
class AdmArgs {
public:
    AdmArgs(const AdmCommand& command, const std::vector<std::string>& words);
    const std::string& command() const { return command_; }
    bool has(std::string_view option) const { return count(option) > 0; }
    std::size_t count(std::string_view option) const;
    // The last value given to the option; nullptr when it was not given.
    const std::string* value(std::string_view option) const;
    const std::vector<std::string>& operands() const { return operands_; }
    // The command and its words, the options first, for the change journal.
    std::string line() const
    {
        std::string out = command_;
        for (const auto& [name, value] : options_)
            out += " " + name + (value.empty() ? std::string() : " " + value);
        for (const std::string& w : operands_)
            out += " " + w;
        return out;
    }

private:
    std::string command_;
    std::vector<std::pair<std::string, std::string>> options_; // name, value, in order
    std::vector<std::string> operands_;
};

// The options every command that changes a file takes.
struct AdmChange {
    bool dry_run = false;
    bool backup = false; // --backup: whatever ZOLT.CFG says
    double wait = 10; // --wait SECONDS for a lock another program holds
};
// Read from --dry-run, --backup and --wait.
AdmChange adm_change(const AdmArgs& args);

// A field by its label (adm_field_by_name, adm/words.h), or a wrong command line naming the word.
int adm_field_or_usage(std::string_view name);

// The records a command works on: one record, every record matching an
// expression, or every record (--all).
struct AdmSelection {
    enum Kind { none, one, where, all } kind = none;
    std::uint16_t record = 0;
    CriteriaList criteria = nullptr;
    AdmSelection() = default;
    AdmSelection(const AdmSelection&) = delete;
    AdmSelection& operator=(const AdmSelection&) = delete;
    ~AdmSelection() { crit_free_list(&criteria); }
    bool selects(std::uint64_t n, const UserRecord& rec) const;
};
// Reads REC (an operand that is a record number, wherever it stands),
// --where EXPR and --all; a wrong command line when more than one of them is
// given. The other operands, in their order.
std::vector<std::string> adm_selection(const AdmArgs& args, AdmSelection& sel);

// A value for the field given as FIELD=VALUE: split at the first '='; a
// wrong command line when there is none or the field is unknown.
struct AdmAssignment {
    int field;
    std::string value; // UTF-8, as given
};
AdmAssignment adm_assignment(const std::string& word);

// A new user's value as the editor's Add takes it: code page 437, typed
// with the field's case option, checked by the editor's rules. False, with
// why, when the editor would refuse it. value has CRIT_VALUE_SIZE bytes.
bool adm_editor_value(int field, std::string_view utf8, char* value, std::string& why);

// Standard output or standard error could not be written: errno's value.
struct AdmOutputFailure {
    int error;
};
// Writes text to out whole, or throws AdmOutputFailure.
void adm_write(std::FILE* out, std::string_view text);
// The command's change is on the disk: an output that fails from now on
// says that the change was made all the same.
void adm_change_landed();
// The end of a command's output: standard output flushed and checked, then
// standard error. The status a command that wrote all it had to say ends
// with is its own; one whose output was lost ends with ADM_FAILED, after one
// line on standard error (none for a reader gone, unless a change landed).
int adm_end_output(int status);
// A closed pipe on the output no longer ends the program (SIGPIPE is
// ignored): a write to it fails, and the command finishes its change first.
void adm_hold_on_closed_pipe();

// The commands, each in its own file with its option table.
extern const AdmCommand adm_cmd_list;
extern const AdmCommand adm_cmd_show;
extern const AdmCommand adm_cmd_set;
extern const AdmCommand adm_cmd_delete;
extern const AdmCommand adm_cmd_undelete;
extern const AdmCommand adm_cmd_add;
extern const AdmCommand adm_cmd_import;
extern const AdmCommand adm_cmd_pack;
extern const AdmCommand adm_cmd_check;
extern const AdmCommand adm_cmd_history;
extern const AdmCommand adm_cmd_undo;
extern const AdmCommand adm_cmd_serve; // adm/serve/

// The program: argv as main has it.
int adm_main(int argc, char** argv);
