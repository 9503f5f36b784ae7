#pragma once
// Incremental updates of a written PDF: the newest trailer read back, and the cross-reference section
// and trailer that end an update appended after it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::pdf::detail {

// The byte helpers every edit of a written file uses: the bytes read as text (the keywords searched
// for are ASCII), PDF's white space less NUL, trimming by it, and appending text.
inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
inline std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}
inline void put(std::vector<std::uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// What the appended trailer repeats of the newest one.
struct Trailer {
  std::uint64_t size = 0;
  std::uint64_t root = 0;
  std::uint64_t prev = 0;
  std::string info;  // "/Info N 0 R" or empty
  std::string id;    // "/ID[...]" byte for byte, or empty
};

// The file's newest trailer, or none when it has no trailer naming /Size, /Root and a startxref that
// points at a cross-reference section.
std::optional<Trailer> newest_trailer(std::span<const std::uint8_t> file);

// Appends to `out` the cross-reference section of the `written` objects (number, offset in `out`) and
// the trailer after it, chained to `t`'s section. `t.size` is written as the new /Size.
void finish_update(std::vector<std::uint8_t>& out, const Trailer& t,
                   const std::vector<std::pair<std::uint64_t, std::size_t>>& written);

}  // namespace qv::pdf::detail
