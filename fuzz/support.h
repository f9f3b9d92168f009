// What the fuzz targets share: a reader over the input, the check that stops
// a run when an invariant is broken, and a directory of their own for the
// files a target reads by bare name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Takes the input a piece at a time; past its end every read gives 0, so a
// short input is a valid input whose tail is zeros.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : p_(data)
        , end_(data + size)
    {
    }
    bool more() const { return p_ < end_; }
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    std::uint16_t word()
    {
        const std::uint8_t lo = byte();
        return static_cast<std::uint16_t>(lo | byte() << 8);
    }
    // Up to n bytes as they come.
    std::string bytes(std::size_t n);

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// Stops the run with a message when an invariant does not hold, so that the
// fuzzer keeps the input and the replay test fails on it.
void fuzz_require(bool ok, const char* target, const char* what);

// A directory of the target's own that is the current one between enter and
// leave. The fuzzer's own directory stays current otherwise, so the
// relative names it writes its findings under keep their meaning.
class FuzzDir {
public:
    explicit FuzzDir(const char* tag);
    void enter();
    void leave();
    void write(const char* name, const std::uint8_t* data, std::size_t size);
    // Makes the file size bytes long, of zeros where it grows.
    void set_size(const char* name, std::size_t size);
    // The size of a file of the directory, -1 when there is none.
    long size_of(const char* name) const;
    // The contents of a file of the directory, empty when there is none.
    std::string read(const char* name) const;
    // Removes a file of the directory, if it is there.
    void remove(const char* name) const;

private:
    std::string path_;
    int saved_ = -1;
};
