// The start of the operator's interactive shell, with the shells of this
// system run for real: EXIT in any letter case leaves it as exit does, the
// operator's own start-up file is still read, the variables the launch sets
// are given back to the shell's children, and nothing is left behind.
#include "platform/shell_launch.h"
#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Ran {
    int status = -1;
    std::string output;
};

// Runs the launch as an interactive shell (-i, since its input is a pipe)
// with HOME in home (and the configuration directory under it), feeding it
// input; gives its exit status and everything it wrote. The environment is
// otherwise the test's own, as the program's would be.
Ran run(const ShellLaunch& launch, const std::string& input, const std::filesystem::path& home)
{
    std::vector<std::string> base;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_CONFIG_HOME="))
            base.emplace_back(*e);
    }
    base.push_back("HOME=" + home.string());
    std::vector<char*> base_ptrs;
    for (std::string& e : base)
        base_ptrs.push_back(e.data());
    base_ptrs.push_back(nullptr);
    std::vector<std::string> env = shell_launch_environment(launch, base_ptrs.data());
    std::vector<std::string> argv = launch.argv;
    argv.push_back("-i");

    const std::filesystem::path in_path = home / "input";
    const std::filesystem::path out_path = home / "output";
    std::ofstream(in_path) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args, envp;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Ran r;
    pid_t pid = 0;
    if (posix_spawnp(&pid, launch.path.c_str(), &actions, nullptr, args.data(), envp.data()) == 0) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream out(out_path);
    r.output.assign(std::istreambuf_iterator<char>(out), {});
    return r;
}

std::vector<std::string> shells_here()
{
    std::vector<std::string> found;
    for (const char* s : {"/bin/sh", "/usr/bin/dash", "/usr/bin/bash", "/bin/bash", "/usr/bin/zsh",
             "/bin/zsh", "/usr/bin/fish"})
        if (access(s, X_OK) == 0)
            found.emplace_back(s);
    return found;
}

class ShellLaunchTest : public ::testing::Test {
protected:
    // fish, on its first start in a home, makes completions from the manual
    // pages in a process it leaves running; the directory they go to tells
    // it that this was done.
    void SetUp() override
    {
        std::filesystem::create_directories(home_.path() / ".local/share/fish/generated_completions");
    }

    TempDir home_{"shell-home"};
};

TEST_F(ShellLaunchTest, TheExitWordsAreEveryOtherLetterCaseOfExit)
{
    const std::vector<std::string> words = shell_exit_words();
    EXPECT_EQ(words.size(), 15u);
    EXPECT_NE(std::find(words.begin(), words.end(), "EXIT"), words.end());
    EXPECT_NE(std::find(words.begin(), words.end(), "eXiT"), words.end());
    EXPECT_EQ(std::find(words.begin(), words.end(), "exit"), words.end());
}

TEST_F(ShellLaunchTest, ExitInAnyLetterCaseLeavesTheShell)
{
    ASSERT_FALSE(shells_here().empty());
    struct Case {
        const char* line;
        int status;
    };
    for (const std::string& shell : shells_here()) {
        for (const Case& c : {Case{"EXIT", 0}, Case{"eXiT", 0}, Case{"Exit 3", 3}, Case{"exit 4", 4}}) {
            ShellLaunch launch = shell_launch_prepare(shell.c_str());
            const Ran r = run(launch,
                std::string("echo be"
                            "fore\n")
                    + c.line
                    + "\necho af"
                      "ter\n",
                home_.path());
            shell_launch_cleanup(launch);
            EXPECT_EQ(r.status, c.status) << shell << ": " << c.line << "\n" << r.output;
            EXPECT_NE(r.output.find("before"), std::string::npos) << shell << "\n" << r.output;
            EXPECT_EQ(r.output.find("after"), std::string::npos) << shell << ": " << c.line << "\n"
                                                                 << r.output;
        }
    }
}

TEST_F(ShellLaunchTest, TheOperatorsOwnStartUpFilesAreStillRead)
{
    std::ofstream(home_.path() / ".bashrc") << "echo own-bashrc-read\n";
    std::ofstream(home_.path() / ".zshenv") << "echo own-zshenv-read\n";
    std::ofstream(home_.path() / ".zshrc") << "echo own-zshrc-read\n";
    std::ofstream(home_.path() / "my.shrc") << "echo own-env-read\n";
    std::filesystem::create_directories(home_.path() / ".config/fish");
    std::ofstream(home_.path() / ".config/fish/config.fish") << "echo own-fish-config-read\n";
    const std::string own_env = (home_.path() / "my.shrc").string();
    // The operator's ENV, as the program finds it in its environment; no
    // ZDOTDIR of theirs.
    setenv("ENV", own_env.c_str(), 1);
    unsetenv("ZDOTDIR");
    for (const std::string& shell : shells_here()) {
        ShellLaunch launch = shell_launch_prepare(shell.c_str());
        // What the shell's children see of the variables the launch set.
        const bool fish = shell.ends_with("/fish");
        const Ran r
            = run(launch, fish ? "EXIT\n" : "echo \"env=[$ENV] zd=[${ZDOTDIR-none}]\"\nEXIT\n", home_.path());
        shell_launch_cleanup(launch);
        EXPECT_EQ(r.status, 0) << shell << "\n" << r.output;
        std::vector<std::string> wanted;
        if (shell.ends_with("/bash"))
            wanted = {"own-bashrc-read"};
        else if (shell.ends_with("/zsh"))
            wanted = {"own-zshenv-read", "own-zshrc-read", "zd=[none]"};
        else if (fish)
            wanted = {"own-fish-config-read"};
        else
            wanted = {"own-env-read", "env=[" + own_env + "]"};
        for (const std::string& w : wanted)
            EXPECT_NE(r.output.find(w), std::string::npos) << shell << ": " << w << "\n" << r.output;
    }
    unsetenv("ENV");
}

TEST_F(ShellLaunchTest, CleanupRemovesThePrivateDirectory)
{
    for (const char* shell : {"/bin/sh", "bash", "/usr/bin/zsh"}) {
        ShellLaunch launch = shell_launch_prepare(shell);
        ASSERT_FALSE(launch.dir.empty()) << shell;
        EXPECT_TRUE(std::filesystem::is_directory(launch.dir));
        const std::string dir = launch.dir;
        shell_launch_cleanup(launch);
        EXPECT_FALSE(std::filesystem::exists(dir)) << shell;
    }
}

TEST_F(ShellLaunchTest, TheLaunchSetsItsVariablesOverTheEnvironment)
{
    ShellLaunch launch;
    launch.env = {"ENV=/x/shrc"};
    char a[] = "PATH=/bin";
    char b[] = "ENV=/home/op/.shrc";
    char c[] = "ENVIRONMENT=kept";
    char* base[] = {a, b, c, nullptr};
    EXPECT_EQ(shell_launch_environment(launch, base),
        (std::vector<std::string>{"PATH=/bin", "ENVIRONMENT=kept", "ENV=/x/shrc"}));
}

} // namespace
