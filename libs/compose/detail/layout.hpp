#pragma once
// Glyph positioning of one line and the rules of a finished paragraph: indents, tabs and their
// leaders, hyphens and kashidas, alignment and justification, the bidirectional order of the line's
// units, and the anchored objects whose markers the line holds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "compose/composed.hpp"
#include "compose/detail/prepare.hpp"
#include "compose/glyph.hpp"
#include "doc/attrs/para.hpp"

namespace qv::compose::detail {

// One line as line setting hands it over.
struct LineSpec {
  std::size_t first = 0;  // the line's glyphs [first, end) of the paragraph's
  std::size_t end = 0;
  double x0 = 0;  // the line's room
  double x1 = 0;
  double tab_origin = 0;  // the left edge of the measure (column, spanned columns or sub-column)
  double baseline = 0;
  double ascent = 0;  // of the line's glyphs, for its anchored objects
  bool first_line = false;
  bool last_line = false;
  bool hyphenated = false;
  bool beside_drop_cap = false;
  double drop_cap_width = 0;
  bool left_page = false;
  std::uint64_t line_index = 0;  // in its frame's lines, for the anchored objects
  std::uint64_t line_start = 0;  // the story byte the line starts at, which glyph offsets count from
};

// The key a line laid out from `ls` is kept and found under (Prepared::LaidKey), its text counted
// from `para_start`, the start of its paragraph.
inline Prepared::LaidKey line_key(const LineSpec& ls, std::uint64_t para_start) {
  return {ls.first,     ls.end,       ls.x0,         ls.x1,           ls.tab_origin,          ls.first_line,
          ls.last_line, ls.hyphenated, ls.left_page, ls.beside_drop_cap, ls.drop_cap_width, ls.line_start - para_start};
}

struct LaidLine {
  std::vector<PlacedGlyph> glyphs;
  std::vector<shape::UprightBlock> blocks;  // what the glyphs' block markers count into
  std::vector<PlacedObject> objects;
  double end_x = 0;
  double word_space = 1;
};

// The box of the prepared paragraph's drop cap (which it has) on its first line, set as `line`.
compose::DropCap drop_cap_box(const Prepared& prep, const LineSpec& line);
// The same for drop cap `d` of a paragraph set right to left or not, with its start indent, on a
// first line from x0 to x1 at `baseline`, the text after its letters beginning at `end`.
compose::DropCap drop_cap_box_at(const DropCap& d, bool rtl, double start_indent, double x0, double x1,
                                 double baseline, std::uint64_t end);

// Positions the glyphs of a line of the prepared paragraph; its first line holds the drop cap's.
LaidLine layout_line(const Prepared& prep, const attrs::ParaProps& para, const LineSpec& line);
// The same into `out`, whose earlier contents it replaces, its lists' room kept: for line setting,
// which lays out line after line and packs each at once (see ReusedLaidLine).
void layout_line_into(const Prepared& prep, const attrs::ParaProps& para, const LineSpec& line, LaidLine& out);

// A LaidLine for one line at a time whose lists keep their room from the thread's line before: the
// glyphs of a line laid out only to be packed were a fresh block of some kilobytes a line (50 MB
// over a book of distinct paragraphs), taken and given back around the packed line's own blocks.
// The lists are taken from the thread on construction and handed back on destruction, so a line
// setting reached again while one is held (a nested story) takes fresh lists of its own; lists grown
// past a long line's are let go rather than kept.
class ReusedLaidLine {
 public:
  ReusedLaidLine();
  ReusedLaidLine(const ReusedLaidLine&) = delete;
  ReusedLaidLine& operator=(const ReusedLaidLine&) = delete;
  ~ReusedLaidLine();
  LaidLine& operator*() noexcept { return laid_; }
  LaidLine* operator->() noexcept { return &laid_; }

 private:
  LaidLine laid_;
  bool owner_ = false;  // the thread's lists are these
};

// The alignment a line takes: towards the spine is right on a left page and left on a right page,
// away from it the reverse; the other alignments stay.
attrs::Align effective_align(attrs::Align align, bool left_page);

// Whether a line of a justified alignment is justified: a fullyJustified one always, the others
// unless they are the paragraph's last line or end with a column, frame or page break; never after a
// centre, right or character tab stop or a right-indent tab.
bool justifies(attrs::Align align, bool last_line, char32_t ends_with, bool blocked_by_tab);

// Whether the glyph is drawn: tabs, line feeds, break and marker characters, soft hyphens, forced
// line breaks and word joiners take room but draw nothing.
bool draws(char32_t c);

// paragraph_rules' work, for a paragraph with a rule to add.
void add_paragraph_rules(const attrs::ParaProps& para, const PreparedValues& prep, const LineList& lines,
                         std::size_t first, std::size_t end, bool has_first, bool has_last, std::vector<Deco>& out);
// The paragraph's rules above and below as decorations of the lines [first, end) of `lines`: above on
// its first line when that line is among them (`has_first`), below on the last. Inline: most
// paragraphs have no rule, and closing one costs no call then.
inline void paragraph_rules(const attrs::ParaProps& para, const PreparedValues& prep, const LineList& lines,
                            std::size_t first, std::size_t end, bool has_first, bool has_last,
                            std::vector<Deco>& out) {
  if ((para.rule_above.on && has_first) || (para.rule_below.on && has_last))
    add_paragraph_rules(para, prep, lines, first, end, has_first, has_last, out);
}

}  // namespace qv::compose::detail
