// Hyphenation of story text with the document's exception entries: settings, the glyphs' order,
// language ranges, exception lines and the text (any bytes, malformed UTF-8 included) all come from
// the input.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "compose/hyphen.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"

QV_FUZZ_TARGET(hyphenation) {
  using namespace qv;
  fuzz::Input in(data);
  hyphen::Settings settings;
  const std::uint8_t flags = in.byte();
  settings.hyphenate = (flags & 1) == 0;
  settings.capitalized = (flags & 2) == 0;
  settings.last_word = (flags & 4) == 0;
  settings.min_word = in.byte() % 12;
  settings.after_first = in.byte() % 6;
  settings.before_last = in.byte() % 6;
  std::vector<hyphen::LangRange> ranges(in.byte() % 4);
  for (hyphen::LangRange& r : ranges) {
    r.start = in.u16();
    r.end = in.u16();
    const std::uint8_t lang = in.byte() % 4;
    if (lang < 3) r.lang = hyphen::Lang(lang);
  }
  // The rest: exception entries, one a line, up to a line holding "--", then the story text.
  const std::string_view rest(reinterpret_cast<const char*>(data.data()) + (data.size() - in.remaining()),
                              in.remaining());
  std::vector<std::string> entries;
  std::string_view text = rest;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line == "--") break;
    entries.emplace_back(line);
  }
  if (text.empty() && !entries.empty()) {  // no separator: all of it is text
    text = rest;
    entries.clear();
  }
  const hyphen::ExceptionMap exceptions = hyphen::exception_map(entries);
  std::vector<shape::Glyph> glyphs;
  const auto ten = std::make_shared<shape::RunMetrics>();
  ten->size = 10;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    shape::Glyph g;
    g.ch = utf8::next_code_point(text, pos);
    g.text_pos = at;
    g.text_len = pos - at;
    g.advance = 1;
    g.run = ten;
    if (g.ch == U' ') g.break_after = shape::MAY_BREAK;
    glyphs.push_back(g);
  }
  // Glyphs out of text order, and glyphs whose text runs into the next one's (ending inside a
  // character where it is not ASCII), take the paragraph through the walk that reads each glyph's
  // text on its own.
  if (flags & 16) std::reverse(glyphs.begin(), glyphs.end());
  if (flags & 32)
    for (std::size_t k = 0; k < glyphs.size(); k += 2) ++glyphs[k].text_len;
  hyphen::hyphenation_points(glyphs, text, ranges, flags & 8 ? nullptr : &exceptions, settings);
  // A second pass over the same glyphs clears the first one's marks.
  hyphen::hyphenation_points(glyphs, text, ranges, &exceptions, settings);
}
