#pragma once
// What the readers share to build a story at its end: text in run formats, paragraph ends, tables
// and footnotes, appended directly in one pass instead of through the story's general edits (each of
// which looks over the whole story), so a large file is read in time linear in its size. What comes
// out is what appending with Story::insert_with_raw, insert_table and insert_note would give.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "doc/shared.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv::textimport::detail {

// U+E000 to U+E1FF are the story's own markers: in a file's text they become U+FFFD, so a file
// cannot plant objects into a story. True when any was replaced.
bool replace_markers(std::string& s);
// Whether `c` is one of those markers.
constexpr bool is_marker(char32_t c) { return c >= 0xE000 && c <= 0xE1FF; }

// The paragraph and character style names `story` uses, and those of the stories it holds (its
// tables' cells, its notes and endnotes), appended to `paras` and `chars`: a style used only in a
// cell or a note is as used as one of the body.
void styles_used(const Story& story, std::vector<std::string_view>& paras, std::vector<std::string_view>& chars);

// Appends to one story, keeping the story's rules (runs cover the text, one format per paragraph,
// one marker per object). With `end_at_breaks` every column, frame or page break ends its paragraph,
// as Story::end_paragraphs_at_breaks makes it.
class StoryBuilder {
 public:
  explicit StoryBuilder(bool end_at_breaks) : end_at_breaks_(end_at_breaks) { paras_.emplace_back(); }

  bool empty_paragraph() const { return text_.size() == para_start_; }

  // A line feed, in the format of the run before it; the new paragraph copies the last one's format
  // without its table.
  void new_paragraph();

  void set_format(ParaFormat f) { paras_.back() = std::move(f); }
  const ParaFormat& last_paragraph() const { return paras_.back(); }
  // The paragraphs so far, and the format of paragraph `i` of them.
  std::size_t paragraphs() const { return paras_.size(); }
  ParaFormat& paragraph(std::size_t i) { return paras_[i]; }

  // Text in `format`; each line feed in it starts a paragraph.
  void append(std::string_view s, const CharFormat& format);

  // A break character: with the break ending on, it ends its paragraph (the line feed goes in when
  // whatever follows is not one already).
  void append_break(char32_t c, const CharFormat& format);

  // U+E009 in a paragraph of its own, as Story::insert_table puts it at the end of a story.
  void append_table(Table table);

  // U+E00A in the format at the end of the story, with its footnote.
  void append_note(Story note);
  // U+E00F in the format at the end of the story, with its endnote.
  void append_endnote(Story note);

  // Takes back a line feed that ends the text, with the paragraph it started (a break before it then
  // ends its paragraph again).
  void drop_final_line_feed();

  Story finish() &&;

 private:
  const CharFormat& last_format() const { return runs_.empty() ? no_format() : runs_.back().format(); }
  void start_paragraph();
  void flush_break(std::string_view next);
  void append_raw(std::string_view s, const CharFormat& format);
  // `marker` in the format at the end of the story, with its note appended to `notes`.
  void append_note_to(std::string_view marker, std::vector<Shared<Footnote>>& notes, Story note);

  bool end_at_breaks_;
  bool pending_break_ = false;
  std::string text_;
  std::size_t para_start_ = 0;
  std::vector<ParaFormat> paras_;
  std::vector<CharRun> runs_;
  std::map<std::uint64_t, Shared<Table>> tables_;
  std::vector<Shared<Footnote>> notes_;
  std::vector<Shared<Footnote>> endnotes_;
};

}  // namespace qv::textimport::detail
