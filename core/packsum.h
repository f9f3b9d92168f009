// The sum a pack takes of an old file's bytes, as the copy reads them and
// again before the commit, to tell whether another program wrote the file
// meanwhile. A modification time alone cannot tell: the system takes it
// from a coarse clock, and two writes a few milliseconds apart share it.
// Taken twice over both files, it must cost little beside the pack: the
// bytes are read as 64-bit words in four lanes, each lane keeping the sum
// of its words and the sum of those sums (as Fletcher's checksum does), so
// that a word changed, moved or swapped shows, and the loop is additions
// alone, which go at the speed of memory; value() folds the lanes, the
// pending tail and the byte count into 64 bits. It tells a board's write
// from none; it is no guard against a file made to look unchanged. Pieces
// of any size give the sum of the whole.
// The Add journal sums each user record it notes by it too, so the sum
// stands in a file of its own below both.
#pragma once

#include <cstddef>
#include <cstdint>

class PackSum {
public:
    void add(const void* data, std::size_t n);
    std::uint64_t value() const;

private:
    static constexpr std::size_t GROUP = 32; // four 8-byte words, one a lane
    void add_groups(const unsigned char* p, std::size_t groups);
    std::uint64_t a_[4] = {0, 0, 0, 0};
    std::uint64_t b_[4] = {0, 0, 0, 0};
    unsigned char pending_[GROUP] = {};
    std::size_t held_ = 0; // bytes in pending_
    std::uint64_t bytes_ = 0;
};
