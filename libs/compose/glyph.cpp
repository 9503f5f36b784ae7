#include "compose/glyph.hpp"

#include "doc/attrs/language.hpp"

namespace qv::shape {

RunMetrics& Glyph::own_run() {
  auto own = std::make_shared<RunMetrics>(metrics());
  RunMetrics& out = *own;
  run = std::move(own);
  return out;
}

std::array<char, 4> primary_subtag(std::string_view tag) {
  const std::string_view primary = attrs::language_subtag(tag);
  if (primary.size() < 2 || primary.size() > 3) return {};
  std::array<char, 4> out{};
  for (std::size_t n = 0; n < primary.size(); ++n) {
    const char c = primary[n];
    const bool upper = c >= 'A' && c <= 'Z';
    if (!upper && !(c >= 'a' && c <= 'z')) return {};
    out[n] = upper ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace qv::shape
