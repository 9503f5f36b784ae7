/*
 * Builds a story piece by piece, keeping its bytes, the runs whose lengths add up to them and its
 * paragraph formats in step. Text goes in through append_raw, which first settles a break still
 * waiting to end its paragraph. Tables and notes leave a marker character in the text and are
 * stored beside it, until finish moves everything into the story.
 */
#include "textimport/detail/story_builder.hpp"

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"

namespace qv::textimport::detail {

// Covers U+E000 to U+E1FF, whose UTF-8 starts with EE 80 to EE 87. U+FFFD also takes three bytes,
// so the string's length and the offsets into it stay as they were.
bool replace_markers(std::string& s) {
  bool any = false;
  for (std::size_t pos = s.find('\xEE'); pos != std::string::npos; pos = s.find('\xEE', pos + 1)) {
    if (pos + 2 < s.size() && static_cast<unsigned char>(s[pos + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[pos + 1]) <= 0x87) {
      s.replace(pos, 3, "\xEF\xBF\xBD");
      any = true;
    }
  }
  return any;
}

namespace {

void styles_used_in(const Story& story, std::vector<std::string_view>& paras, std::vector<std::string_view>& chars,
                    int depth) {
  // A reader nests a table in a note at the most; the bound keeps any story from the stack's depth.
  if (depth > 8) return;
  for (const ParaFormat& p : story.paras) paras.push_back(p.style);
  for (const CharRun& r : story.chars) chars.push_back(r.style);
  for (const auto& [key, table] : story.tables) {
    if (!table) continue;
    for (const Cell& cell : table->cells) styles_used_in(*cell.text, paras, chars, depth + 1);
  }
  for (const auto* notes : {&story.notes, &story.endnotes}) {
    for (const Shared<Footnote>& note : *notes) {
      if (note) styles_used_in(note->text, paras, chars, depth + 1);
    }
  }
}

}  // namespace

// Adds to both lists without clearing them; a name used twice is listed twice.
void styles_used(const Story& story, std::vector<std::string_view>& paras, std::vector<std::string_view>& chars) {
  styles_used_in(story, paras, chars, 0);
}

void StoryBuilder::new_paragraph() {
  append_raw("\n", last_format());
  start_paragraph();
}

void StoryBuilder::append(std::string_view s, const CharFormat& format) {
  for (std::size_t pos = 0; pos < s.size();) {
    const auto lf = s.find('\n', pos);
    const std::string_view piece = s.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    if (!piece.empty()) append_raw(piece, format);
    if (lf == std::string_view::npos) break;
    append_raw("\n", format);
    start_paragraph();
    pos = lf + 1;
  }
}

void StoryBuilder::append_break(char32_t c, const CharFormat& format) {
  std::string s;
  utf8::append(s, c);
  append(s, format);
  // The paragraph ends only once something follows, so a line feed right after the break ends it
  // once, not twice.
  if (end_at_breaks_ && story::is_break(c)) pending_break_ = true;
}

void StoryBuilder::append_table(Table table) {
  const std::uint64_t key = table.id;
  if (!empty_paragraph()) new_paragraph();
  append_raw("\xEE\x80\x89", last_format());
  paras_.back().table = key;
  tables_.emplace(key, share(std::move(table)));
  new_paragraph();
}

void StoryBuilder::append_note(Story note) { append_note_to("\xEE\x80\x8A", notes_, std::move(note)); }

void StoryBuilder::append_endnote(Story note) { append_note_to("\xEE\x80\x8F", endnotes_, std::move(note)); }

void StoryBuilder::append_note_to(std::string_view marker, std::vector<Shared<Footnote>>& notes, Story note) {
  append_raw(marker, last_format());
  // Each list numbers its own notes from 1: the third footnote gets 3, however many endnotes there
  // are.
  notes.push_back(share(Footnote{notes.size() + 1, std::move(note)}));
}

void StoryBuilder::drop_final_line_feed() {
  if (pending_break_ || !text_.ends_with('\n') || runs_.empty()) return;
  text_.pop_back();
  if (--runs_.back().len == 0) runs_.pop_back();
  paras_.pop_back();
  // The paragraph before starts after the line feed before it, if any.
  const std::size_t lf = text_.rfind('\n');
  para_start_ = lf == std::string::npos ? 0 : lf + 1;
  if (end_at_breaks_ && para_start_ < text_.size()) {
    // Without its line feed the text may end in a break again, which must wait once more to end
    // its paragraph. The loop steps back to that last character's first byte.
    std::size_t at = text_.size() - 1;
    while (at > para_start_ && story::is_continuation(text_[at])) --at;
    pending_break_ = story::is_break_at(text_, at);
  }
}

Story StoryBuilder::finish() && {
  // A break at the very end still gets its line feed and an empty last paragraph, so this must run
  // before the text is moved out.
  flush_break("");
  Story s{StoryId{0}};
  s.text = std::move(text_);
  s.paras = std::move(paras_);
  if (!runs_.empty()) s.chars = std::move(runs_);
  s.tables = std::move(tables_);
  s.notes = std::move(notes_);
  s.endnotes = std::move(endnotes_);
  if (!s.text.empty()) s.rev = 1;
  return s;
}

void StoryBuilder::start_paragraph() {
  ParaFormat next = paras_.back();
  // The other formatting carries over, but the table belongs to its marker's paragraph alone.
  next.table.reset();
  paras_.push_back(std::move(next));
  para_start_ = text_.size();
}

void StoryBuilder::flush_break(std::string_view next) {
  if (!pending_break_) return;
  pending_break_ = false;
  if (!next.starts_with('\n')) new_paragraph();
}

void StoryBuilder::append_raw(std::string_view s, const CharFormat& format) {
  flush_break(s);
  text_ += s;
  if (!runs_.empty() && runs_.back().format() == format) {
    // Lengths count bytes: "ab" and then "é" in the same format make one run of 4.
    runs_.back().len += s.size();
  } else {
    runs_.emplace_back(format, s.size());
  }
}

}  // namespace qv::textimport::detail
