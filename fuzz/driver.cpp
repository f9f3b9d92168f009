// The libFuzzer entry of one target: FUZZ_ENTRY names its function in
// entries.h (the build gives it, one fuzzer per entry).
#include "fuzz/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FUZZ_ENTRY(data, size);
}
