#pragma once
// The text and paragraph format of the book that bench/compose_book sets: Debian's GPL-3 repeated
// (20 times: about 113,000 words in 2,400 paragraphs), in Source Serif 4 at 11 pt on 13.6 pt
// leading, justified and hyphenated. The story benchmarks of the file format write and read the same
// story.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "doc/story/story.hpp"

namespace qv::bench {

inline constexpr const char* kBookTextPath = "/usr/share/common-licenses/GPL-3";

// The text's paragraphs: its lines joined, a blank line ending a paragraph.
inline std::string book_paragraphs(const std::string& raw) {
  std::string out, para;
  std::istringstream in(raw);
  const auto flush = [&] {
    if (para.empty()) return;
    if (!out.empty()) out += '\n';
    out += para;
    para.clear();
  };
  for (std::string line; std::getline(in, line);) {
    const std::size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) {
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

// The paragraphs of the file at `path`, `repeats` times over; none when it cannot be read.
inline std::optional<std::string> book_text(const std::string& path = kBookTextPath, int repeats = 20) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream raw;
  raw << in.rdbuf();
  const std::string once = book_paragraphs(raw.str());
  std::string text;
  for (int i = 0; i < repeats; ++i) text += (i ? "\n" : "") + once;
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
