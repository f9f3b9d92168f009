// zoltadm: the user file from the command line, for scripts and cron. A
// second front end on the core (ARCHITECTURE.md, "The core"): the same
// records, criteria, update, Add and pack as the editor's dialogs, with Unix
// manners: exit 0 when done, 1 on a failure (a message on standard error
// naming the file and the reason), 2 on a wrong command line (naming the
// wrong word).
#pragma once

#include "core/critlist.h"
#include "core/record.h"

#include <cstdint>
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
[[noreturn]] void adm_usage(std::string message);

// The words of a command after its name, read left to right.
class AdmArgs {
public:
    AdmArgs(std::string command, std::vector<std::string> words);
    const std::string& command() const { return command_; }
    bool done() const { return at_ >= words_.size(); }
    const std::string& peek() const { return words_[at_]; }
    std::string next() { return words_[at_++]; }
    // The value of the option just read (--where EXPR): a missing one is a
    // wrong command line.
    std::string value_of(std::string_view option);
    // The command and all its words as given, for the change journal.
    std::string line() const
    {
        std::string out = command_;
        for (const std::string& w : words_)
            out += " " + w;
        return out;
    }

private:
    std::string command_;
    std::vector<std::string> words_;
    std::size_t at_ = 0;
};

// The options every command that changes a file takes.
struct AdmChange {
    bool dry_run = false;
    bool backup = false; // --backup: whatever ZOLT.CFG says
    double wait = 10; // --wait SECONDS for a lock another program holds
};
// Reads one of those options when word is one; false when it is not.
bool adm_change_option(AdmArgs& args, const std::string& word, AdmChange& change);

// A field by its label in any letter case; -1 when there is none.
int adm_field_by_name(std::string_view name);
// The same, or a wrong command line naming the word.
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
// Reads REC, --where EXPR or --all when word is one of them; false when not.
bool adm_selection_option(AdmArgs& args, const std::string& word, AdmSelection& sel);

// A record number as the user gives it: digits only, below 65,535.
bool adm_parse_record(std::string_view word, std::uint16_t& n);

// A path the user gave, as seen from the BBS directory: -C changes the
// directory, and a relative path is the user's own directory's.
std::string adm_user_path(const std::string& path);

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

// The commands, one a file.
int cmd_list(AdmArgs& args);
int cmd_show(AdmArgs& args);
int cmd_set(AdmArgs& args);
int cmd_delete(AdmArgs& args);
int cmd_undelete(AdmArgs& args);
int cmd_add(AdmArgs& args);
int cmd_import(AdmArgs& args);
int cmd_pack(AdmArgs& args);
int cmd_check(AdmArgs& args);
int cmd_history(AdmArgs& args);
int cmd_undo(AdmArgs& args);

// The program: argv as main has it.
int adm_main(int argc, char** argv);
