#pragma once
// Small builders shared by the story tests.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "doc/shared.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv::testing {

inline std::string u8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) utf8::append(out, c);
  return out;
}

inline std::string u8(char32_t c) {
  std::string out;
  utf8::append(out, c);
  return out;
}

// The marker characters as text.
inline const std::string kTable = u8(story::TABLE_MARK);
inline const std::string kNote = u8(story::FOOTNOTE_MARK);
inline const std::string kAnchor = u8(story::ANCHOR_MARK);
inline const std::string kXref = u8(story::XREF_MARK);
inline const std::string kIndex = u8(story::INDEX_MARK);
inline const std::string kObject = u8(story::OBJECT_MARK);
inline const std::string kEndnote = u8(story::ENDNOTE_MARK);
inline const std::string kEditorial = u8(story::EDITORIAL_MARK);

inline CharFormat styled(std::string style) {
  CharFormat f;
  f.style = std::move(style);
  return f;
}

// A story of `text` whose paragraphs are styled "P0", "P1", ... and whose runs have `lens` (none for
// an empty list), styled "A", "B", ... in turn.
inline Story make_story(std::string text, std::vector<std::size_t> lens, std::uint64_t id = 0) {
  Story s{StoryId{id}};
  s.text = std::move(text);
  const std::size_t paras = static_cast<std::size_t>(std::count(s.text.begin(), s.text.end(), '\n')) + 1;
  s.paras.clear();
  for (std::size_t i = 0; i < paras; ++i) {
    ParaFormat p;
    p.style = "P" + std::to_string(i);
    s.paras.push_back(std::move(p));
  }
  s.chars.clear();
  for (std::size_t i = 0; i < lens.size(); ++i) s.chars.emplace_back(styled(std::string(1, char('A' + i % 26))), lens[i]);
  return s;
}

// The same with the whole text in one run "A".
inline Story story_of(std::string text, std::uint64_t id = 0) {
  const std::size_t len = text.size();
  return make_story(std::move(text), {len}, id);
}

// "ok", or the check's message.
inline std::string check_message(const Story& s) {
  auto r = s.check();
  return r ? std::string("ok") : r.error();
}

// A 1 × 1 table of style `style` that passes its own check.
inline Table table_of(std::uint64_t id, std::string style = "") {
  Table t = Table::new_(id, 1, 1, 0, 0, 72);
  t.style = std::move(style);
  return t;
}
inline Shared<Table> table_with_id(std::uint64_t id) { return share(table_of(id)); }

}  // namespace qv::testing
