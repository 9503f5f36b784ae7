#pragma once
// The private-use characters that stand for objects and special characters in story text, and the
// byte-level scans every story operation uses on it: finding a marker, counting markers, counting line
// feeds and moving a byte position back to the start of its character.
//
// Story text is UTF-8 and every position is a byte offset. Each marker is one three-byte character
// (EE 80 89 to EE 80 90 for the object markers), so the scans never decode: they look for a marker's
// last byte and confirm the two bytes before it. In UTF-8 the byte EE only ever leads a three-byte
// sequence, so EE 80 xx found anywhere is that character and never the tail of another one.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::story {

// Objects. The k-th marker of a kind, counted from the start of the text, stands for entry k of that
// kind's vector in the story; a table's marker sits in the paragraph whose format names the table.
inline constexpr char32_t TABLE_MARK = 0xE009;
inline constexpr char32_t FOOTNOTE_MARK = 0xE00A;
inline constexpr char32_t ANCHOR_MARK = 0xE00B;
inline constexpr char32_t XREF_MARK = 0xE00C;
inline constexpr char32_t INDEX_MARK = 0xE00D;
inline constexpr char32_t OBJECT_MARK = 0xE00E;
inline constexpr char32_t ENDNOTE_MARK = 0xE00F;
inline constexpr char32_t EDITORIAL_MARK = 0xE010;

// The bytes of each object marker in the text, for the commands that select or replace one.
inline constexpr std::size_t MARK_LENGTH = 3;
static_assert(TABLE_MARK >= 0x800 && EDITORIAL_MARK <= 0xFFFF, "an object marker is a three-byte character");

// Breaks. Each ends its paragraph: the text edits put a line feed after every one.
inline constexpr char32_t COLUMN_BREAK = 0xE002;
inline constexpr char32_t FRAME_BREAK = 0xE003;
inline constexpr char32_t PAGE_BREAK = 0xE004;
inline constexpr char32_t ODD_PAGE_BREAK = 0xE011;
inline constexpr char32_t EVEN_PAGE_BREAK = 0xE012;

// The forced line break; it does not end a paragraph.
inline constexpr char32_t LINE_SEPARATOR = 0x2028;

constexpr bool is_break(char32_t c) {
  return c == COLUMN_BREAK || c == FRAME_BREAK || c == PAGE_BREAK || c == ODD_PAGE_BREAK || c == EVEN_PAGE_BREAK;
}

constexpr bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// `pos` clamped to the text length and moved back while it points at a UTF-8 continuation byte, so it
// ends on the start of a character, at 0 or at the end. Every operation that takes a position uses it.
std::size_t snap(std::string_view text, std::size_t pos);

// Occurrences of the character `c` (a three-byte one, U+0800 to U+FFFF; markers and breaks are) in
// the text: sixteen bytes at a time, a place where the last byte matches counts when the two bytes
// before it match too. Characters of other lengths are counted by a plain search.
std::size_t count_char(std::string_view text, char32_t c);

// Occurrences of each of the markers TABLE_MARK (U+E009) to EDITORIAL_MARK (U+E010) in the text,
// in one pass: their bytes differ only in the last (EE 80 89 to EE 80 90), so a story's consistency
// check counts them all at the cost of one.
struct MarkCounts {
  std::array<std::size_t, EDITORIAL_MARK - TABLE_MARK + 1> counts{};
  // `mark` is one of TABLE_MARK to EDITORIAL_MARK.
  std::size_t of(char32_t mark) const { return counts[mark - TABLE_MARK]; }
};
MarkCounts count_marks(std::string_view text);

// Byte offset of the first occurrence of `c` at or after `from`; npos when there is none.
std::size_t find_char(std::string_view text, char32_t c, std::size_t from = 0);

// Byte offsets of the occurrences of `c` in the text, in order: those that start at or before
// `through`.
std::vector<std::size_t> char_offsets(std::string_view text, char32_t c,
                                      std::size_t through = std::string_view::npos);

// True when the bytes [from, to) of the text (both clamped to it) hold a U+E009.
bool holds_table_mark(std::string_view text, std::size_t from, std::size_t to);

// True when a break character starts at byte `at`.
bool is_break_at(std::string_view text, std::size_t at);

// Byte offset of the n-th occurrence (from 0) of `c`; npos when the text holds n or fewer.
std::size_t nth_char(std::string_view text, char32_t c, std::size_t n);

// True when the text holds any of U+E00B, U+E00C, U+E00D, U+E00E or U+E010 (the markers whose objects
// a text insertion creates beyond notes), in one pass.
bool has_mark_objects(std::string_view text);

// Number of line feeds (U+000A) in the text.
std::size_t count_line_feeds(std::string_view text);

// The text without any U+E009. Tables are made only by the table operations, which put the marker in
// a paragraph of its own; a table marker arriving in outside text (typing, a plain paste, a script
// setting a story's text, an importer, a merged record) would stand in a paragraph that may already
// anchor a table, which the reader refuses. Whoever brings such text into a story runs it through
// this first.
std::string strip_table_marks(std::string_view text);

// A copy of `text` in which every break character is followed by a line feed: one is inserted after
// each break not already followed by one. A break at the end of the text gets one unless `following`
// (the character the text will be inserted before; none at the end of a story) is itself a line feed.
std::string end_paragraphs_at_breaks(std::string_view text, std::optional<char32_t> following);

}  // namespace qv::story
