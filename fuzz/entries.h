// The fuzz targets' entry points. Each takes one input and aborts when an
// invariant is broken. The fuzzers reach them through driver.cpp, and the
// unit tests replay every input kept as fuzz/corpus/<name>/regress-*
// through the same function, so the two cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

int fuzz_mask(const std::uint8_t* data, std::size_t size);
int fuzz_helpfile(const std::uint8_t* data, std::size_t size);
int fuzz_record(const std::uint8_t* data, std::size_t size);
int fuzz_config(const std::uint8_t* data, std::size_t size);
int fuzz_keydecode(const std::uint8_t* data, std::size_t size);
int fuzz_encoder(const std::uint8_t* data, std::size_t size);
int fuzz_where(const std::uint8_t* data, std::size_t size);
int fuzz_import(const std::uint8_t* data, std::size_t size);
int fuzz_packcommit(const std::uint8_t* data, std::size_t size);
int fuzz_addjournal(const std::uint8_t* data, std::size_t size);
int fuzz_journal(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
    const char* name; // also the name of its fuzzer and of its corpus directory
    FuzzEntry entry;
};

inline constexpr FuzzTarget fuzz_targets[] = {
    {"fuzz_mask", fuzz_mask},
    {"fuzz_helpfile", fuzz_helpfile},
    {"fuzz_record", fuzz_record},
    {"fuzz_config", fuzz_config},
    {"fuzz_keydecode", fuzz_keydecode},
    {"fuzz_encoder", fuzz_encoder},
    {"fuzz_where", fuzz_where},
    {"fuzz_import", fuzz_import},
    {"fuzz_packcommit", fuzz_packcommit},
    {"fuzz_addjournal", fuzz_addjournal},
    {"fuzz_journal", fuzz_journal},
};
