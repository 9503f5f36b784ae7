#include "render/threads.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/parallel.hpp"
#include "base/utf8.hpp"

namespace qv {
namespace {

std::optional<std::uint16_t> parse_count(std::string_view text) {
  if (!utf8::valid(text)) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint16_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

std::uint16_t default_threads_from(const char* value, long processors) {
  if (value != nullptr) {
    if (const auto n = parse_count(value)) return std::min(*n, kMaxRenderThreads);
  }
  if (processors <= 0) return 0;
  return static_cast<std::uint16_t>(std::min<long>(processors - 1, 8));
}

std::uint16_t default_threads() {
  // The cores this process may run on, not those the machine has: under taskset, or in a container
  // given two of many cores, a worker for each online processor only contends for the same two.
  return default_threads_from(std::getenv("QUORVEL_RENDER_THREADS"), static_cast<long>(parallel::usable_cores()));
}

}  // namespace qv
