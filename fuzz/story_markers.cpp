// A story's text from any bytes (a document's text is outside bytes, valid UTF-8 or not): the
// scanners that find its markers sixteen bytes at a time — count_char, find_char and char_offsets —
// agree with one another and with a plain search for the marker's bytes, whatever the text, and the
// offsets up to a place are those of all offsets that start at or before it; and the count of every
// object marker in one pass (count_marks, a story's check) equals a plain count of each.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(story_markers) {
  using namespace qv;
  if (data.empty()) return;
  // The first byte picks the marker (and a place to stop at); the rest is the text.
  const char32_t kMarks[] = {story::ANCHOR_MARK, story::TABLE_MARK, U'\u2028', U'\u00e9', U'\U0001F60A'};
  const char32_t mark = kMarks[data[0] % std::size(kMarks)];
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  std::string bytes;
  utf8::append(bytes, mark);
  std::vector<std::size_t> plain;
  for (std::size_t at = text.find(bytes); at != std::string_view::npos; at = text.find(bytes, at + bytes.size()))
    plain.push_back(at);
  const std::vector<std::size_t> all = story::char_offsets(text, mark);
  if (all != plain || story::count_char(text, mark) != plain.size()) std::abort();
  if (story::find_char(text, mark) != (plain.empty() ? std::string_view::npos : plain.front())) std::abort();
  const std::size_t through = text.size() * data[0] / 255;
  std::vector<std::size_t> upto;
  for (const std::size_t at : plain)
    if (at <= through) upto.push_back(at);
  if (story::char_offsets(text, mark, through) != upto) std::abort();
  const story::MarkCounts marks = story::count_marks(text);
  for (char32_t m = story::TABLE_MARK; m <= story::EDITORIAL_MARK; ++m) {
    std::string one;
    utf8::append(one, m);
    std::size_t n = 0;
    for (std::size_t at = text.find(one); at != std::string_view::npos; at = text.find(one, at + one.size())) ++n;
    if (marks.of(m) != n) std::abort();
  }
}
