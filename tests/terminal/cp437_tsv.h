// The code page 437 reference list beside this file (cp437.tsv: the byte and
// the Unicode character it stands for, one a line), read for the tests that
// check the program's own tables against it.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// The byte-to-character map of the list at path; empty when it cannot be
// read.
inline std::map<int, char32_t> cp437_reference(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::map<int, char32_t> r;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (header) { // the column names
            header = false;
            continue;
        }
        std::istringstream fields(line);
        std::string byte, code;
        std::getline(fields, byte, '\t');
        std::getline(fields, code, '\t');
        r[std::stoi(byte, nullptr, 16)] = static_cast<char32_t>(std::stoul(code, nullptr, 16));
    }
    return r;
}
