// State shared by every module of the text-window library: the status word
// and the heap.
#pragma once

#include <cstddef>
#include <cstdint>

// The status of the last library operation: 0 done, 1 Esc pressed, 2 no
// memory; the modules add codes of their own.
extern std::int16_t lib_status;

// Stores an operation's outcome in lib_status and gives it back, so that an
// operation can end with `return lib_set_status(code);`.
inline std::int16_t lib_set_status(int status)
{
    lib_status = static_cast<std::int16_t>(status);
    return lib_status;
}

// Every heap block of the library and the application comes from here, so
// that the program knows how much it holds (the free-memory figure of the
// status line) and tests can make a request fail.
void* lib_alloc(std::size_t size); // nullptr when the budget is spent
void lib_free(void* block); // accepts nullptr
std::size_t lib_heap_used(); // bytes held now
std::size_t lib_heap_budget(); // what the program may hold in all
// The budget less what is held, in bytes.
std::size_t lib_heap_free();

// Test seam: the next `count` requests after `skip` more succeed fail.
void lib_fail_allocations(int count, int skip = 0);

// The status word 0 and no request made to fail: the module as at a program
// start, for tests. What is held stays counted, since it is still held.
void lib_reset();
