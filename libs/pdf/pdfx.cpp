#include "pdf/pdfx.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "pdf/detail/export_util.hpp"
#include "pdf/transitions.hpp"

namespace qv::pdf::pdfx {
namespace {

constexpr std::string_view kIsolatedRgb = "/Group<</Type/Group/S/Transparency/I true/CS/DeviceRGB>>";
constexpr std::string_view kIsolatedCmyk = "/Group<</S/Transparency/I true/CS/DeviceCMYK>>          ";
constexpr std::string_view kGroupRgb = "/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>";
constexpr std::string_view kGroupCmyk = "/Group<</S/Transparency/CS/DeviceCMYK>>          ";
static_assert(kIsolatedRgb.size() == 56 && kIsolatedCmyk.size() == 56);
static_assert(kGroupRgb.size() == 49 && kGroupCmyk.size() == 49);

bool is_xref_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Overwrites every occurrence of `from` inside [begin, end) with `to` (same length). The search never
// looks past `end`, so rewriting every object of a file reads each byte once.
std::size_t replace_in(std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end, std::string_view from,
                       std::string_view to) {
  const std::span<const std::uint8_t> range = std::span<const std::uint8_t>(bytes).first(end);
  std::size_t count = 0;
  for (std::size_t at = begin;;) {
    const auto hit = transitions::find(range, from, at);
    if (!hit) break;
    std::memcpy(bytes.data() + *hit, to.data(), to.size());
    ++count;
    at = *hit + from.size();
  }
  return count;
}

}  // namespace

std::size_t cmyk_group_spaces(std::vector<std::uint8_t>& bytes) {
  if (bytes.size() <= 8) return 0;
  const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto sx = transitions::rfind(bytes, "startxref");
  if (!sx) return 0;
  const auto xref = transitions::int_after(file.substr(*sx), "startxref");
  if (!xref || *xref >= bytes.size() || file.substr(static_cast<std::size_t>(*xref), 4) != "xref") return 0;
  const auto trailer = transitions::find(bytes, "trailer", static_cast<std::size_t>(*xref));
  if (!trailer) return 0;
  const std::string_view table = file.substr(static_cast<std::size_t>(*xref) + 4, *trailer - *xref - 4);

  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < table.size();) {
    while (i < table.size() && is_xref_space(table[i])) ++i;
    const std::size_t start = i;
    while (i < table.size() && !is_xref_space(table[i])) ++i;
    if (i > start) tokens.push_back(table.substr(start, i - start));
  }

  // Each object's dictionary: from its offset to the first "stream" or "endobj" after it, whichever
  // comes first ("endobj" holds no "stream"), so stream data is never searched.
  std::vector<std::size_t> offsets;
  for (std::size_t t = 0; t < tokens.size();) {
    if (t + 1 >= tokens.size()) return 0;
    const auto count = detail::parse_unsigned(tokens[t + 1]);
    if (!count) return 0;
    t += 2;
    for (std::uint64_t e = 0; e < *count; ++e, t += 3) {
      if (t + 2 >= tokens.size()) return 0;
      if (tokens[t + 2] != "n") continue;
      const auto offset = detail::parse_unsigned(tokens[t]);
      if (!offset || *offset > bytes.size()) return 0;
      offsets.push_back(static_cast<std::size_t>(*offset));
    }
  }
  // In order of offset, each keyword found is the answer for every later offset up to it, so the
  // keywords are searched for once over the file however the entries point.
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  ranges.reserve(offsets.size());
  std::optional<std::size_t> endobj, stream;
  bool stream_searched = false;  // `stream` is the first "stream" at or after the last search start, before `endobj`
  for (const std::size_t at : offsets) {
    if (!endobj || *endobj < at) {
      endobj = transitions::find(bytes, "endobj", at);
      if (!endobj) return 0;
      stream_searched = false;
    }
    if (!stream_searched || (stream && *stream < at)) {
      stream = transitions::find(std::span<const std::uint8_t>(bytes).first(*endobj), "stream", at);
      stream_searched = true;
    }
    ranges.emplace_back(at, stream ? *stream : *endobj);
  }

  // Ranges that overlap end at the same keyword, so scanning their union finds exactly what scanning
  // each would, and a file whose entries all point at one object costs one scan, not one per entry.
  std::size_t rewritten = 0;
  for (std::size_t i = 0; i < ranges.size();) {
    std::size_t begin = ranges[i].first, end = ranges[i].second;
    for (++i; i < ranges.size() && ranges[i].first <= end; ++i) end = std::max(end, ranges[i].second);
    rewritten += replace_in(bytes, begin, end, kIsolatedRgb, kIsolatedCmyk);
    rewritten += replace_in(bytes, begin, end, kGroupRgb, kGroupCmyk);
  }
  return rewritten;
}

std::optional<std::vector<std::uint8_t>> make_pdfx4(const std::vector<std::uint8_t>&, std::string_view) {
  return std::nullopt;
}

std::vector<std::string> check_pdfx4(const std::vector<std::uint8_t>&) { return {"the file was not checked"}; }

std::string lit(std::string_view text) {
  std::string out = "(";
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back(')');
  return out;
}

}  // namespace qv::pdf::pdfx
