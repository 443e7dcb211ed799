#pragma once
// The cipher's pseudo-random generator: a 32-bit linear congruential
// generator. Both sides of the cipher re-seed it with key words and draw from
// it in lock-step, so every draw must be exactly this one. Each cipher object
// holds its own, so nothing else can draw in between.
#include <cstdint>

namespace rudivi::registration {

class TLcgRandom {
public:
    void SetSeed(std::uint32_t seed) { FSeed = seed; }
    std::uint32_t Seed() const { return FSeed; }
    // Seeds from the clock.
    void Randomize();

    // seed := seed * 134775813 + 1 (mod 2^32); the result is the high 32 bits
    // of the 64-bit product of the new seed and the bound, so it lies below
    // the bound (0 for a bound of 0).
    std::uint32_t Below(std::uint32_t bound)
    {
        FSeed = FSeed * 134775813u + 1u;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(FSeed) * bound) >> 32);
    }

private:
    std::uint32_t FSeed = 0;
};

} // namespace rudivi::registration
