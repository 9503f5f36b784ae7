#pragma once
// The number of worker threads a rasteriser context gets: the environment variable
// QUORVEL_RENDER_THREADS when it holds a usable count, otherwise one less than the cores the process
// may run on.
#include <cstdint>

namespace qv {

// More workers than this only add contention on one page.
inline constexpr std::uint16_t kMaxRenderThreads = 64;

// QUORVEL_RENDER_THREADS when it is valid UTF-8 and an unsigned 16-bit decimal number (one optional
// leading "+", no other sign, no spaces; 0 means no worker threads), otherwise the cores of the
// process's affinity (parallel::usable_cores) less one, at most 8. At most kMaxRenderThreads.
std::uint16_t default_threads();

// The same rule over given inputs: the variable's value (null when it is not set) and the number of
// cores (0 or less when unknown, which gives 0).
std::uint16_t default_threads_from(const char* value, long processors);

}  // namespace qv
