/*
 * Builds what a child shell needs to accept the capitalised spellings of exit: arguments, extra
 * variables and generated start-up scripts. shell_launch_prepare picks a route from the shell's
 * base name and records it in a ShellLaunch, which carries all the state between calls. The caller
 * merges the variables with shell_launch_environment, and must run shell_launch_cleanup only after
 * the shell has ended, since the shell reads the scripts while it starts.
 */
#include "platform/shell_launch.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace {

enum class Family { bash, zsh, fish, posix };

// Only an exact base name matches: /usr/bin/zsh gives zsh, while a name such as rbash falls to
// posix, whose route adds a variable but no arguments.
Family family_of(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const std::string_view base = slash ? slash + 1 : path;
    if (base == "bash")
        return Family::bash;
    if (base == "zsh")
        return Family::zsh;
    if (base == "fish")
        return Family::fish;
    return Family::posix;
}

// A value as one single-quoted word of shell language.
std::string single_quoted(std::string_view value)
{
    // A single quote cannot be escaped inside single quotes, so each one closes the word, adds \'
    // and reopens it: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : value) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string alias_line()
{
    std::string line = "alias";
    for (const std::string& word : shell_exit_words())
        line += " " + word + "=exit";
    return line + "\n";
}

// Gives a variable back the value it had before the launch set it.
std::string restore_line(const char* name)
{
    // Reads this process's own environment, which the launch leaves alone, so the value is still
    // the operator's. Unset and empty stay distinct: unset NAME against NAME=''.
    const char* old = std::getenv(name);
    if (old == nullptr)
        return std::string("unset ") + name + "\n";
    return std::string(name) + "=" + single_quoted(old) + "\n";
}

bool write_file(const std::string& path, const std::string& text)
{
    // O_EXCL refuses a path that already exists, and mode 0600 keeps the script to its owner.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands first so that it runs even after a short write, which counts as failure.
    ok = close(fd) == 0 && ok;
    return ok;
}

// mkdtemp replaces the X's in pattern itself, so the returned string is the real directory name.
// An empty result means failure; an empty TMPDIR counts as unset.
std::string make_private_dir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zolt-shell-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

bool write_bash(const std::string& dir)
{
    // --rcfile replaces ~/.bashrc, so the script has to read that file itself.
    const std::string rc
        = alias_line() + "if [ -r \"$HOME/.bashrc\" ]; then . \"$HOME/.bashrc\"; fi\n" + alias_line();
    return write_file(dir + "/bashrc", rc);
}

// zsh takes both of its start-up files from ZDOTDIR, looked at anew before
// each: the first reads the operator's .zshenv (which may set ZDOTDIR
// itself) and keeps the directory pointing here; the second puts back the
// operator's ZDOTDIR and reads their .zshrc.
bool write_zsh(const std::string& dir)
{
    // ${ZDOTDIR+1} gives 1 even for an empty value, so .zshrc can tell an empty ZDOTDIR from an
    // unset one.
    const std::string env = restore_line("ZDOTDIR")
        + "if [[ -r \"${ZDOTDIR:-$HOME}/.zshenv\" ]]; then . \"${ZDOTDIR:-$HOME}/.zshenv\"; fi\n"
          "zolt_zdotdir_set=${ZDOTDIR+1}\n"
          "zolt_zdotdir=${ZDOTDIR-}\n"
          "ZDOTDIR="
        + single_quoted(dir) + "\n";
    const std::string rc = alias_line()
        + "if [[ -n $zolt_zdotdir_set ]]; then ZDOTDIR=$zolt_zdotdir; else unset ZDOTDIR; fi\n"
          "unset zolt_zdotdir zolt_zdotdir_set\n"
          "if [[ -r \"${ZDOTDIR:-$HOME}/.zshrc\" ]]; then . \"${ZDOTDIR:-$HOME}/.zshrc\"; fi\n"
        + alias_line();
    return write_file(dir + "/.zshenv", env) && write_file(dir + "/.zshrc", rc);
}

// fish runs the commands of -C after its own configuration files: there
// they define the words as functions, with nothing to write or give back.
std::string fish_functions()
{
    // $argv passes a status on: EXIT 3 leaves with 3.
    std::string commands;
    for (const std::string& word : shell_exit_words())
        commands += "function " + word + "; exit $argv; end; ";
    return commands;
}

bool write_posix(const std::string& dir)
{
    // ENV names this very script at first; restoring it before the test keeps the script from
    // reading itself again.
    const std::string rc = alias_line() + restore_line("ENV")
        + "if [ -n \"${ENV-}\" ] && [ -r \"$ENV\" ]; then . \"$ENV\"; fi\n" + alias_line();
    return write_file(dir + "/shrc", rc);
}

} // namespace

std::vector<std::string> shell_exit_words()
{
    std::vector<std::string> words;
    // Each bit of upper capitalises one letter: 1 gives Exit, 5 gives ExIt, 15 gives EXIT.
    // Starting at 1 leaves out plain exit.
    for (int upper = 1; upper < 16; ++upper) {
        std::string w = "exit";
        for (int i = 0; i < 4; ++i)
            if (upper & (1 << i))
                w[i] = static_cast<char>(w[i] - 'a' + 'A');
        words.push_back(w);
    }
    return words;
}

ShellLaunch shell_launch_prepare(const char* path)
{
    ShellLaunch launch;
    launch.path = path;
    launch.argv.push_back(path);
    const Family family = family_of(path);
    if (family == Family::fish) {
        launch.argv.push_back("-C");
        launch.argv.push_back(fish_functions());
        return launch;
    }
    const std::string dir = make_private_dir();
    if (dir.empty())
        return launch;
    // Recorded before anything is written, so that cleanup can find the directory if a write
    // fails.
    launch.dir = dir;

    bool written = false;
    switch (family) {
    case Family::fish:
        break;
    case Family::bash:
        written = write_bash(dir);
        if (written) {
            launch.argv.push_back("--rcfile");
            launch.argv.push_back(dir + "/bashrc");
        }
        break;
    case Family::zsh:
        written = write_zsh(dir);
        if (written)
            launch.env.push_back("ZDOTDIR=" + dir);
        break;
    case Family::posix:
        written = write_posix(dir);
        if (written)
            launch.env.push_back("ENV=" + dir + "/shrc");
        break;
    }
    // A failed write falls back to a plain start: no directory, no variables, and argv holding the
    // path alone.
    if (!written) {
        shell_launch_cleanup(launch);
        launch.argv.resize(1);
        launch.env.clear();
    }
    return launch;
}

void shell_launch_cleanup(ShellLaunch& launch)
{
    if (launch.dir.empty())
        return;
    // Whatever the shell left in the directory goes with it: it is this
    // run's alone.
    std::error_code ignored;
    std::filesystem::remove_all(launch.dir, ignored);
    // Clearing the name makes a second call do nothing.
    launch.dir.clear();
}

std::vector<std::string> shell_launch_environment(const ShellLaunch& launch, char* const* base)
{
    std::vector<std::string> env;
    // Compares whole names up to the equals sign: a launch entry for ENV drops ENV=old from base
    // but keeps ENVIRON=x. This way the child never gets both the old and the new value.
    auto overridden = [&launch](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        for (const std::string& set : launch.env)
            if (std::string_view(set).substr(0, set.find('=')) == name)
                return true;
        return false;
    };
    for (char* const* e = base; e && *e; ++e)
        if (!overridden(*e))
            env.emplace_back(*e);
    env.insert(env.end(), launch.env.begin(), launch.env.end());
    return env;
}
