#include "pdf/detail/update.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "pdf/transitions.hpp"

namespace qv::pdf::detail {

std::optional<Trailer> newest_trailer(std::span<const std::uint8_t> file) {
  if (file.size() < 7) return std::nullopt;
  const auto at = transitions::rfind(file, "trailer");
  if (!at) return std::nullopt;
  const std::string_view text = as_text(file).substr(*at);
  Trailer t;
  const auto size = transitions::int_after(text, "/Size");
  const auto root = transitions::int_after(text, "/Root");
  const auto prev = transitions::int_after(text, "startxref");
  if (!size || !root || !prev) return std::nullopt;
  // /Prev must name the cross-reference section the file ends with: a file cut inside its startxref
  // number would otherwise get an update chained to nowhere.
  if (*prev >= file.size() || as_text(file).substr(*prev, 4) != "xref") return std::nullopt;
  t.size = *size;
  t.root = *root;
  t.prev = *prev;
  if (const auto info = transitions::int_after(text, "/Info")) t.info = "/Info " + std::to_string(*info) + " 0 R";
  if (const std::size_t id = text.find("/ID"); id != std::string_view::npos) {
    if (const std::size_t close = text.find(']', id); close != std::string_view::npos) {
      // Copied only when it is an array of hex strings, as the writer makes it: anything else copied
      // into the new trailer could end its dictionary early and break the file.
      const std::string_view array = text.substr(id + 3, close - id - 3);
      const std::size_t open = array.find('[');
      const bool well_formed =
          open != std::string_view::npos &&
          std::all_of(array.begin(), array.begin() + open, [](char c) { return is_space(c); }) &&
          std::all_of(array.begin() + open + 1, array.end(),
                      [](char c) { return is_space(c) || c == '<' || c == '>' || std::isxdigit(static_cast<unsigned char>(c)); });
      if (well_formed) t.id = std::string(text.substr(id, close - id + 1));
    }
  }
  return t;
}

// The cross-reference section of the recorded objects and the trailer after it.
void finish_update(std::vector<std::uint8_t>& out, const Trailer& t,
                   const std::vector<std::pair<std::uint64_t, std::size_t>>& written) {
  const std::size_t xref = out.size();
  put(out, "xref\n");
  char line[64];
  for (const auto& [num, offset] : written) {
    put(out, std::to_string(num) + " 1\n");
    std::snprintf(line, sizeof line, "%010llu 00000 n\r\n", static_cast<unsigned long long>(offset));
    put(out, line);
  }
  put(out, "trailer\n<</Size " + std::to_string(t.size) + "/Root " + std::to_string(t.root) + " 0 R" + t.info + t.id +
               "/Prev " + std::to_string(t.prev) + ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
}

}  // namespace qv::pdf::detail
