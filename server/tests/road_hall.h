#pragma once

// What the road tests' hall has in common: its consoles, their vote keys and
// how long a result may take.

#include <chrono>
#include <cstdint>

namespace rudivi::server {

inline constexpr int kConsoles = 144;
// A result comes one countdown and a tick or two after "RUN"; far more is allowed.
inline constexpr auto kResultWait = std::chrono::seconds(60);

// The vote keys of a console.
enum Key : std::uint8_t { None = 0, For = 1, Against = 2, Abstain = 3 };

}  // namespace rudivi::server
