// How the operator's interactive shell is started so that typing EXIT, in
// any letter case, leaves it as exit does: a DOS habit the program's own
// banner ("Type "EXIT" to return to ZOLT") asks for.
//
// Each family of shells learns the word from a start-up file of its own that
// defines EXIT and its other letter cases as aliases of exit both before and
// after it reads the operator's usual one (so that a Ctrl-C that cuts the
// operator's file short, or a file that drops every alias, leaves them):
// bash through --rcfile, zsh through ZDOTDIR, the POSIX shells (sh, dash,
// ksh, mksh, ash) through ENV. The file lives in a private directory made
// for the one run and removed after it; the variables are set in the
// child's environment only, and the start-up file gives them back their old
// values, so shells started from the shell behave as usual. fish needs no
// file: the words are functions given with -C, which it runs after its own
// configuration. The operator's own files are never written. The C shells
// (csh, tcsh) can be pointed at no other start-up file and start plainly.
#pragma once

#include <string>
#include <vector>

struct ShellLaunch {
    std::string path; // the program to run
    std::vector<std::string> argv; // argv[0] first
    std::vector<std::string> env; // NAME=value, for the child only
    std::string dir; // the private directory; empty when none was made
};

// Prepares the start of the shell at path (a name without a directory is
// looked up in PATH when it runs). Without a private directory (no room in
// the temporary directory) the shell starts plainly: exit and Ctrl-D still
// leave it.
ShellLaunch shell_launch_prepare(const char* path);

// Removes the private directory and its files.
void shell_launch_cleanup(ShellLaunch& launch);

// The child's environment: base (NULL-terminated NAME=value entries) with
// the launch's variables set over it.
std::vector<std::string> shell_launch_environment(const ShellLaunch& launch, char* const* base);

// The aliases' names: every letter case of "exit" but the lower one.
std::vector<std::string> shell_exit_words();
