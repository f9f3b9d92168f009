// A sample BBS for a benchmark that works in-process: mkbbs makes it in a
// fresh directory under /tmp, which becomes the current directory, as the
// program names its files by bare name.
#pragma once

#include "bench/spawn.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// The mkbbs named on the command line (argv[1]), else the one in the build
// tree beside the benchmark (../tools/mkbbs), makes `users` records with
// seed 1. Gives back the directory, or an empty path when none could be made
// (the reason on standard error, after `who`, the benchmark's name).
inline std::filesystem::path bench_sample_dir(int argc, char** argv, const char* who, unsigned users)
{
    std::filesystem::path mkbbs;
    if (argc > 1)
        mkbbs = argv[1];
    else
        mkbbs = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tools" / "mkbbs";
    char name[] = "/tmp/zolt-bench-XXXXXX";
    if (!mkdtemp(name)) {
        std::fprintf(stderr, "%s: mkdtemp: %s\n", who, std::strerror(errno));
        return {};
    }
    const std::filesystem::path dir = name;
    if (!bench_run({mkbbs.string(), dir.string(), "--users", std::to_string(users), "--seed", "1"})) {
        std::fprintf(stderr, "%s: cannot run %s\n", who, mkbbs.c_str());
        std::filesystem::remove_all(dir);
        return {};
    }
    std::filesystem::current_path(dir);
    return dir;
}
