#include "lib/screen/libcore.h"

#include <cstdlib>
#include <new>

std::int16_t lib_status = 0;

namespace {

// The program ran in the 640 KB of a PC; it keeps to a budget of the same
// size, so the free-memory figure (16-byte paragraphs) stays within five
// digits and
// a runaway allocation ends in the out-of-memory exit instead of swapping.
constexpr std::size_t kBudget = 640 * 1024;

std::size_t used = 0;
int fail_skip = 0;
int fail_count = 0;

// Each block carries its size in front, so that lib_free can count it back.
struct alignas(std::max_align_t) Header {
    std::size_t size;
};

} // namespace

void* lib_alloc(std::size_t size)
{
    if (fail_count > 0) {
        if (fail_skip > 0) {
            --fail_skip;
        } else {
            --fail_count;
            return nullptr;
        }
    }
    if (size > kBudget - used)
        return nullptr;
    void* raw = std::malloc(sizeof(Header) + size);
    if (!raw)
        return nullptr;
    static_cast<Header*>(raw)->size = size;
    used += size;
    return static_cast<Header*>(raw) + 1;
}

void lib_free(void* block)
{
    if (!block)
        return;
    Header* h = static_cast<Header*>(block) - 1;
    used -= h->size;
    std::free(h);
}

std::size_t lib_heap_used() { return used; }
std::size_t lib_heap_budget() { return kBudget; }
std::size_t lib_heap_free() { return kBudget - used; }

void lib_fail_allocations(int count, int skip)
{
    fail_count = count;
    fail_skip = skip;
}

void lib_reset()
{
    lib_status = 0;
    lib_fail_allocations(0);
}
