#pragma once
// The units of text that selection, caret steps and deletion go by, over one text location's UTF-8
// (a story, a footnote or a table cell): characters, words and runs of white space, and composed
// lines. All positions are byte offsets; every function takes any offset (past the text, inside a
// character) and gives character starts within the text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "compose/composed.hpp"

namespace qv::cmd::text {

// What a character counts as for word selection and word steps: a word character (Alphabetic, a
// number of category Nd, Nl or No, U+0027 or U+2019; Han and kana are alphabetic, so word steps pass
// a run of them at once), white space (the White_Space property), or anything else (punctuation,
// symbols, the story's marker characters).
enum class CharClass { word, space, other };
CharClass char_class(char32_t c);
bool is_word_char(char32_t c);

// A range [start, end) of a text.
using Span = std::pair<std::size_t, std::size_t>;

// The paragraph holding `pos`, without its line feed: from just after the last line feed before it
// (or 0) to the first line feed at or after it (or the text's length).
Span para_bounds(std::string_view text, std::size_t pos);

// The sentence holding `pos`, within its paragraph. A sentence ends after a terminator (".", "!",
// "?", "…" when white space or the paragraph's end follows; "。", "！", "？" by themselves), the
// closing quotes, brackets and further terminators right after it, and the white space after those;
// a position exactly at a sentence's end belongs to the next. There is no rule for abbreviations or
// numbers: "Dr. " is a sentence, "3.14" is not two.
Span sentence_bounds(std::string_view text, std::size_t pos);

// The word or run of white space at `pos`, within its paragraph: the text is split into extended
// grapheme clusters, each of the class of its first character; the cluster holding the position
// (the paragraph's last one at the paragraph's end) is the unit by itself when it is of the other
// class, else it grows over its neighbours of the same class. A run of word characters that holds
// letters of a script written without spaces (Han, kana, Thai and the like) is then cut to the word
// ICU's word break finds there with its dictionaries ("日本語" of "日本語の文章", "北京" of "去北京大学").
// (pos, pos) in an empty paragraph.
Span word_or_spaces_at(std::string_view text, std::size_t pos);

// A line of a composed text with the index of its frame.
struct LineRef {
  std::size_t frame = 0;
  std::size_t line = 0;
  friend bool operator==(const LineRef&, const LineRef&) = default;
};

// The first line, frames in thread order and lines in order, that `accepts`. A frame's lines follow
// the text, so a frame whose lines start after `pos` or end before it is passed over whole: a long
// thread costs a look at each frame and at the lines of the few frames around `pos`.
std::optional<LineRef> first_line(const compose::ComposedStory& composed, std::uint64_t pos,
                                  bool (*accepts)(const compose::Line& line, std::uint64_t pos));

// The line compose's caret functions put a caret at `pos` on: the first holding it before its end,
// else the first ending at it that ends its paragraph, else the first ending at it.
std::optional<LineRef> caret_line(const compose::ComposedStory& composed, std::uint64_t pos);

// The composed line at `pos`, frames in thread order and lines in order: the first with
// start <= pos < end, else the first with start <= pos <= end; none when no line holds it.
std::optional<Span> line_at(const compose::ComposedStory& composed, std::uint64_t pos);

// One code point on: the text's length from there on, else `pos` plus the length of the character
// there; bytes that make no character are passed over, so a step always ends on a character start.
std::size_t next_char(std::string_view text, std::size_t pos);
// One code point back from min(pos, length): 0 from there on, else the start of the character before.
std::size_t prev_char(std::string_view text, std::size_t pos);
// From `pos` on, past any characters that are not word characters, then to the end of the word
// that follows: the first non-word character after a word character, or the text's length.
std::size_t next_word(std::string_view text, std::size_t pos);
// From `pos` back, past any characters that are not word characters, then to the start of the word
// before them; 0 when the scan reaches the text's start.
std::size_t prev_word(std::string_view text, std::size_t pos);

}  // namespace qv::cmd::text
