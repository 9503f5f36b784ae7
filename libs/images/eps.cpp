#include "images/eps.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "images/detail/input.hpp"

namespace qv::images::eps {
namespace {

using detail::as_text;

constexpr std::string_view DOS_MAGIC = "\xc5\xd0\xd3\xc6";
constexpr std::size_t HEADER_LINE = 64;  // how much of the file may name EPSF
constexpr std::size_t COMMENTS = 65536;  // how much PostScript text is searched for the box

// The PostScript text: the section a DOS EPS header points at (empty when it runs past the file or
// the header is cut short), else the whole file.
std::string_view postscript(std::span<const std::uint8_t> bytes) {
  std::string_view text = as_text(bytes);
  if (!text.starts_with(DOS_MAGIC)) return text;
  ByteReader r(bytes);
  r.seek(4);
  auto offset = r.u32le();
  auto length = r.u32le();
  if (!offset || !length || !range_fits(bytes.size(), *offset, *length)) return {};
  return text.substr(*offset, *length);
}

// A decimal number as the whole token: digits with an optional sign, point and exponent.
std::optional<double> number(std::string_view token) {
  if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+') token.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc{} || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// The box a line's remainder holds: exactly four numbers among its white-space separated words.
std::optional<BoundingBox> box_of(std::string_view rest) {
  std::array<double, 4> v{};
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t start = pos;
    std::size_t end = pos;
    // Bytes that are not well-formed UTF-8 read as U+FFFD and stay inside the word, which then is
    // not a number.
    while (end < rest.size()) {
      std::size_t next = end;
      if (utf8::is_white_space(utf8::next_code_point(rest, next))) break;
      end = next;
    }
    if (end > start) {
      if (auto n = number(rest.substr(start, end - start))) {
        if (count == v.size()) return std::nullopt;
        v[count++] = *n;
      }
    }
    pos = end;
    if (pos < rest.size()) utf8::next_code_point(rest, pos);  // the white space itself
  }
  if (count != 4) return std::nullopt;
  // Infinite corners would make every size and scale computed from the box meaningless.
  for (double d : v) {
    if (!std::isfinite(d)) return std::nullopt;
  }
  if (!(v[0] < v[2]) || !(v[1] < v[3])) return std::nullopt;
  return BoundingBox{v[0], v[1], v[2], v[3]};
}

std::optional<BoundingBox> find_box(std::string_view text, std::string_view key) {
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(key)) {
      if (auto box = box_of(line.substr(key.size()))) return box;
    }
    pos = end + 1;
  }
  return std::nullopt;
}

}  // namespace

bool is_eps(std::span<const std::uint8_t> bytes) {
  std::string_view text = as_text(bytes);
  if (text.starts_with(DOS_MAGIC)) return true;
  return text.size() >= 10 && text.starts_with("%!PS-Adobe") &&
         text.substr(0, HEADER_LINE).find("EPSF") != std::string_view::npos;
}

std::optional<BoundingBox> bounding_box(std::span<const std::uint8_t> bytes) {
  std::string_view text = postscript(bytes).substr(0, COMMENTS);
  if (auto box = find_box(text, "%%HiResBoundingBox:")) return box;
  return find_box(text, "%%BoundingBox:");
}

}  // namespace qv::images::eps
