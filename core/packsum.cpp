#include "core/packsum.h"

#include <algorithm>
#include <cstring>

void PackSum::add_groups(const unsigned char* p, std::size_t groups)
{
    // Kept in locals, so that the compiler holds them in registers.
    std::uint64_t a0 = a_[0], a1 = a_[1], a2 = a_[2], a3 = a_[3];
    std::uint64_t b0 = b_[0], b1 = b_[1], b2 = b_[2], b3 = b_[3];
    for (; groups > 0; --groups, p += GROUP) {
        std::uint64_t w[4];
        std::memcpy(w, p, GROUP);
        a0 += w[0];
        b0 += a0;
        a1 += w[1];
        b1 += a1;
        a2 += w[2];
        b2 += a2;
        a3 += w[3];
        b3 += a3;
    }
    a_[0] = a0, a_[1] = a1, a_[2] = a2, a_[3] = a3;
    b_[0] = b0, b_[1] = b1, b_[2] = b2, b_[3] = b3;
}

void PackSum::add(const void* data, std::size_t n)
{
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_ += n;
    if (held_ > 0) {
        const std::size_t take = std::min(n, GROUP - held_);
        std::memcpy(pending_ + held_, p, take);
        held_ += take;
        p += take;
        n -= take;
        if (held_ < GROUP)
            return;
        add_groups(pending_, 1);
        held_ = 0;
    }
    add_groups(p, n / GROUP);
    held_ = n % GROUP;
    std::memcpy(pending_, p + n / GROUP * GROUP, held_);
}

std::uint64_t PackSum::value() const
{
    // The tail padded with zeros as a last group, on a copy.
    PackSum whole = *this;
    if (whole.held_ > 0) {
        std::memset(whole.pending_ + whole.held_, 0, GROUP - whole.held_);
        whole.add_groups(whole.pending_, 1);
    }
    // Each value mixed in with a multiply and a rotation, the usual way of
    // folding words into one (the constants are odd and of mixed bits).
    constexpr std::uint64_t K1 = 0x9E3779B97F4A7C15ull, K2 = 0xC2B2AE3D27D4EB4Full;
    std::uint64_t h = whole.bytes_ * K1;
    for (int i = 0; i < 4; ++i) {
        for (const std::uint64_t v : {whole.a_[i], whole.b_[i]}) {
            h ^= v * K2;
            h = (h << 31 | h >> 33) * K1;
        }
    }
    h ^= h >> 29;
    h *= K2;
    return h ^ (h >> 32);
}
