/*
 * Cuts raw input into strings and keeps files in a scratch directory under /tmp, aborting the
 * process when creating, entering, leaving or writing fails. The file methods build absolute paths
 * from path_, so they work alike inside and outside enter and leave. Those two share saved_, the
 * descriptor of the earlier directory, and must alternate, enter first.
 */
#include "fuzz/support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string FuzzInput::bytes(std::size_t n)
{
    // Unlike byte(), a short input is not padded: bytes(10) with 4 left returns 4 characters.
    if (n > left())
        n = left();
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
}

void fuzz_require(bool ok, const char* target, const char* what)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

FuzzDir::FuzzDir(const char* tag)
{
    // mkdtemp overwrites the X's in place, so path_ is taken only afterwards.
    std::string templ = std::string("/tmp/zolt-") + tag + "-XXXXXX";
    if (!mkdtemp(templ.data()))
        std::abort();
    path_ = templ;
}

void FuzzDir::enter()
{
    saved_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved_ < 0 || chdir(path_.c_str()) != 0)
        std::abort();
}

void FuzzDir::leave()
{
    if (fchdir(saved_) != 0)
        std::abort();
    close(saved_);
    saved_ = -1;
}

void FuzzDir::write(const char* name, const std::uint8_t* data, std::size_t size)
{
    const std::string full = path_ + "/" + name;
    std::FILE* f = std::fopen(full.c_str(), "wb");
    if (!f)
        std::abort();
    // The size test keeps a null data pointer from reaching fwrite.
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose comes first so the file is closed even after a short write; its result also reveals a
    // failed flush.
    if (std::fclose(f) != 0 || !ok)
        std::abort();
}

long FuzzDir::size_of(const char* name) const
{
    struct stat st { };
    const std::string full = path_ + "/" + name;
    return stat(full.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

void FuzzDir::set_size(const char* name, std::size_t size)
{
    const std::string full = path_ + "/" + name;
    // Without O_TRUNC the old contents survive: 10 bytes set to 4 keep their first 4.
    const int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (fd >= 0)
        close(fd);
    if (!ok)
        std::abort();
}

std::string FuzzDir::read(const char* name) const
{
    std::string out;
    const std::string full = path_ + "/" + name;
    if (std::FILE* f = std::fopen(full.c_str(), "rb")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, got);
        std::fclose(f);
    }
    return out;
}

void FuzzDir::remove(const char* name) const
{
    const std::string full = path_ + "/" + name;
    unlink(full.c_str());
}
