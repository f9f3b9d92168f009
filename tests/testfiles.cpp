#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

TempDir::TempDir(std::string_view tag)
{
    std::string name = "/tmp/zolt-";
    name.append(tag);
    name += "-XXXXXX";
    // mkdtemp fills in the Xs of the buffer it is given, in place.
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot make a directory " + name + ": " + std::strerror(errno));
    path_ = name;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

TempDir::~TempDir()
{
    // No exception may leave a destructor: a directory that cannot be
    // removed is left behind rather than ending the test run.
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& name, const Bytes& bytes)
{
    write_text(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void write_text(const std::filesystem::path& name, std::string_view bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << name;
}

Bytes read_file(const std::filesystem::path& name)
{
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes pattern(std::size_t n, unsigned seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>((i * 31 + seed) % 251);
    return b;
}
