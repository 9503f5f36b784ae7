#pragma once
// The text and paragraph format of the book that bench/compose_book sets: Debian's GPL-3 repeated
// (20 times: about 113,000 words in 2,400 paragraphs), in Source Serif 4 at 11 pt on 13.6 pt
// leading, justified and hyphenated. The story benchmarks of the file format write and read the same
// story.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "doc/story/story.hpp"

namespace qv::bench {

inline constexpr const char* kBookTextPath = "/usr/share/common-licenses/GPL-3";

// The text's paragraphs: its lines joined, a blank line ending a paragraph. Read in place, line by
// line, so that a run of the benchmarks counts little beyond the program's own work.
inline std::string book_paragraphs(std::string_view raw) {
  std::string out, para;
  out.reserve(raw.size());
  const auto flush = [&] {
    if (para.empty()) return;
    if (!out.empty()) out += '\n';
    out += para;
    para.clear();
  };
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t nl = raw.find('\n', at);
    const std::string_view line = raw.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    at = nl == std::string_view::npos ? raw.size() : nl + 1;
    const std::size_t a = line.find_first_not_of(" \t");
    if (a == std::string_view::npos) {
      flush();
      continue;
    }
    const std::size_t b = line.find_last_not_of(" \t\r");
    if (!para.empty()) para += ' ';
    para += line.substr(a, b - a + 1);
  }
  flush();
  return out;
}

// The paragraphs of the file at `path`, `repeats` times over; none when it cannot be read. The file
// is read in one go into a string of its size.
inline std::optional<std::string> book_text(const std::string& path = kBookTextPath, int repeats = 20) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(path, size_error);
  std::string raw;
  if (!size_error) raw.reserve(static_cast<std::size_t>(size));
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) raw.append(chunk, static_cast<std::size_t>(in.gcount()));
  std::string once = book_paragraphs(raw);
  if (repeats == 1) return once;
  std::string text;
  text.reserve(repeats > 0 ? (once.size() + 1) * static_cast<std::size_t>(repeats) : 0);
  for (int i = 0; i < repeats; ++i) {
    if (i) text += '\n';
    text += once;
  }
  return text;
}

inline ParaFormat book_format() {
  ParaFormat format;
  format.para.edit().align = attrs::Align::leftJustified;
  format.para.edit().hyphenate = true;
  format.chars.edit().font_family = std::string("Source Serif 4");
  format.chars.edit().font_style = std::string("Regular");
  format.chars.edit().size = 11.0;
  format.chars.edit().leading = attrs::Leading{attrs::Leading::Kind::points, 13.6};
  return format;
}

}  // namespace qv::bench
