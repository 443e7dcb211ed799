/*
 * Seeds the generator from the wall clock's milliseconds since the epoch; the cast keeps only
 * their low 32 bits, so the seed repeats about every 49.7 days.
 */
#include "registration/cipher/lcg_random.h"

#include <chrono>

namespace rudivi::registration {

void TLcgRandom::Randomize()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    FSeed = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace rudivi::registration
