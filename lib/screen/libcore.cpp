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

// The heap's count and its planned failures, in one place.
struct CoreState {
    // What is held. The blocks still held are counted back as they are
    // freed, so no reset may set it to 0: a count above 0 once everything is
    // given back is a leak.
    std::size_t used = 0;
    int fail_skip = 0; // allocations that still succeed before the failures
    int fail_count = 0; // failures still to come
};

CoreState core;

// Each block carries its size in front, so that lib_free can count it back.
struct alignas(std::max_align_t) Header {
    std::size_t size;
};

} // namespace

void* lib_alloc(std::size_t size)
{
    if (core.fail_count > 0) {
        if (core.fail_skip > 0) {
            --core.fail_skip;
        } else {
            --core.fail_count;
            return nullptr;
        }
    }
    if (size > kBudget - core.used)
        return nullptr;
    void* raw = std::malloc(sizeof(Header) + size);
    if (!raw)
        return nullptr;
    static_cast<Header*>(raw)->size = size;
    core.used += size;
    return static_cast<Header*>(raw) + 1;
}

void lib_free(void* block)
{
    if (!block)
        return;
    Header* h = static_cast<Header*>(block) - 1;
    core.used -= h->size;
    std::free(h);
}

std::size_t lib_heap_used() { return core.used; }
std::size_t lib_heap_budget() { return kBudget; }
std::size_t lib_heap_free() { return kBudget - core.used; }

void lib_fail_allocations(int count, int skip)
{
    core.fail_count = count;
    core.fail_skip = skip;
}

void lib_reset()
{
    lib_status = 0;
    core = CoreState{.used = core.used};
}
