#include "pdf/page_range.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "pdf/detail/export_util.hpp"

namespace qv::pdf {

std::optional<Standard> Standard::parse(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) key.push_back(c);
    if (c >= 'A' && c <= 'Z') key.push_back(ascii::to_lower(c));
  }
  if (key.empty() || key == "none") return Standard(None);
  if (key == "x4" || key == "pdfx4" || key == "pdfx42008" || key == "pdfx42010") return Standard(PdfX4);
  if (key == "a2b" || key == "pdfa2b") return Standard(PdfA2b);
  return std::nullopt;
}

std::string PdfError::message() const {
  switch (kind) {
    case Kind::NothingToExport: return "nothing to export (no pages selected)";
    case Kind::NoSuchPage: return "page " + std::to_string(page) + " does not exist";
    case Kind::BadRange: return "bad page range `" + text + "`";
    case Kind::Writer: return "PDF writer error: " + text;
    case Kind::Stopped: return "stopped";
  }
  return {};
}

std::expected<std::vector<std::uint64_t>, PdfError> parse_page_range(std::string_view text, std::uint64_t count) {
  const std::string_view trimmed = utf8::trim_white_space(text);
  std::vector<std::uint64_t> out;
  if (trimmed.empty() || ascii::equals_ignore_case(trimmed, "all")) {
    // Every page; nothing is reserved by a count that comes from outside.
    for (std::uint64_t i = 0; i < count; ++i) out.push_back(i);
    return out;
  }
  // Positions already taken, for the no-repeats rule: disjoint runs [start, end) keyed by their start,
  // never touching (touching runs are merged). A part costs the positions it adds and the runs it
  // swallows, so "-,-,-" and the like stay linear however many pages there are.
  std::map<std::uint64_t, std::uint64_t> taken;
  std::string_view rest = trimmed;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view part = utf8::trim_white_space(rest.substr(0, comma));
    if (!part.empty()) {
      std::optional<std::uint64_t> first, last;
      if (const std::size_t dash = part.find('-'); dash != std::string_view::npos) {
        const std::string_view a = utf8::trim_white_space(part.substr(0, dash));
        const std::string_view b = utf8::trim_white_space(part.substr(dash + 1));
        first = a.empty() ? std::optional<std::uint64_t>(1) : detail::parse_unsigned(a);
        last = b.empty() ? std::optional<std::uint64_t>(count) : detail::parse_unsigned(b);
      } else {
        first = last = detail::parse_unsigned(part);
      }
      if (!first || !last || *first == 0 || *first > *last) return std::unexpected(PdfError::bad_range(text));
      // The first number of the range past the count.
      if (*last > count) return std::unexpected(PdfError::no_such_page(std::max(*first, count + 1)));
      const std::uint64_t begin = *first - 1, end = *last;
      auto run = taken.upper_bound(begin);
      if (run != taken.begin() && std::prev(run)->second >= begin) --run;
      std::uint64_t pos = begin, merged_begin = begin, merged_end = end;
      for (; run != taken.end() && run->first <= end; run = taken.erase(run)) {
        for (; pos < run->first; ++pos) out.push_back(pos);
        pos = std::max(pos, run->second);
        merged_begin = std::min(merged_begin, run->first);
        merged_end = std::max(merged_end, run->second);
      }
      for (; pos < end; ++pos) out.push_back(pos);
      taken.emplace(merged_begin, merged_end);
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace qv::pdf
