#pragma once
// What the story markup, the style sheet and the body share inside the module: the class maps and
// lookups built once per export rather than once per story, the colour of a swatch as CSS, and the
// appending forms of the escaping.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/attrs/enums.hpp"
#include "doc/ids.hpp"
#include "epub/story_html.hpp"

namespace qv {
struct HyperlinkDest;
struct Item;
struct ParaFormat;
struct Story;
struct Table;
struct CellPos;
}  // namespace qv

namespace qv::epub::detail {

// Appends escape_markup(text, attribute, breaks) to `out`.
void append_escaped(std::string& out, std::string_view text, bool attribute, bool breaks);

// "#rrggbb" for swatch `name` at `tint` in the document's swatches; none for "[None]", gradients
// (through tints too) and names no swatch has.
std::optional<std::string> css_color(const Document& doc, std::string_view name, float tint);
// The red, green and blue of css_color's colour, 0 to 255 each.
std::optional<std::array<int, 3>> css_rgb(const Document& doc, std::string_view name, float tint);
// "#rrggbb" for the colour print draws a one-colour area of swatch `name` in: a gradient's first
// stop, through tints too; none for "[None]" and names no swatch has.
std::optional<std::string> css_drawn_color(const Document& doc, std::string_view name, float tint);

// ASCII lower case of `text` holds `word` (itself lower case).
bool contains_lower(std::string_view text, std::string_view word);

// A number with three decimals; a value that is not finite (a damaged record) as 0.
std::string css_num(double v);

// Sizes and spaces are written in rem, the base size: the body's font is the root's, so a length in
// rem stands for the same points wherever the element sits. An em would be taken of the element's
// own font size (a margin of a 20 pt paragraph) or of its parent's (a character style's size inside a
// paragraph of another size, or a run's own size inside a character style's), and compound with it.
std::string css_rem(double points, double base);

// Appends `family` as a CSS string: inside double quotes, with what could end the string or the
// style element escaped, and U+FFFE and U+FFFF, which XML cannot carry (the HTML page holds the
// sheet in its markup).
void css_family(std::string& out, std::string_view family);

// The CSS border style nearest a line of `type`: CSS has no wavy or striped border, so they are
// solid, and the lines made of two or three strokes double.
std::string_view css_line_style(const StrokeType& type);

// Appends the CSS of tracking (letter spacing in em), capitals (small capitals or upper case) and the
// lines under and through the text, each declaration followed by "; ".
void append_text_effects(std::string& out, double tracking, attrs::Capitalization caps, bool underline,
                         bool strikethrough);
// The same for a run's own attributes, written on the element that carries its character style's
// class, whose rule gives `style`'s (null: none). What the run sets otherwise than its style is
// written even where it is the plain value (no tracking, no capitals, no lines), since the style's
// rule on the same element would show it otherwise; the line the run leaves unset is its style's,
// as text-decoration names both lines at once.
void append_run_text_effects(std::string& out, const attrs::CharAttrFields& run, const attrs::CharAttrFields* style);

// The size lengths are given in rem of: the font size of "[Basic Paragraph]", at least 1 point.
double base_size(const styles::Styles& styles);

// Appends the CSS of a baseline shift of `points` (positive raises the text): the text moved up
// without changing the height of its line, as print sets it; `rem` is the base size, which the root
// element's font size stands for in both documents the sheet goes into (an em would be the shifted
// text's own size, which a character style's rule cannot know). Nothing for no shift.
void append_baseline_shift(std::string& out, double points, double base);

// Which document the markup goes into: an EPUB content document, which names notes with epub:type,
// or an HTML page, which names them with ARIA roles.
enum class Dialect : std::uint8_t { epub, html };

// What an export leaves out, by kind, so that its result can say what and how many.
class Omissions {
 public:
  // One more thing of a kind: `one` and `many` are its noun in the singular and the plural, and `why`
  // (may be empty) follows "not written" in the warning.
  void add(std::string_view one, std::string_view many, std::string_view why = {}, std::size_t n = 1);
  // "2 anchored text frames were not written (…)", one line per kind, in the order first met.
  std::vector<std::string> warnings() const;

 private:
  struct Kind {
    std::string one, many, why;
    std::size_t count = 0;
  };
  std::vector<Kind> kinds_;
};

// Everything about the document the story markup looks up, made once for all its stories, and what
// writing them collects on the way: the notes to write after a section and at the end, and what
// could not be written.
class StoryMarkup {
 public:
  explicit StoryMarkup(const Document& doc, Dialect dialect = Dialect::epub);

  const Document& doc() const { return doc_; }
  const ClassMap& para_map() const { return para_; }
  const ClassMap& char_map() const { return chars_; }
  double base() const { return base_; }

  // The section id that page links to page index `page` lead to; set before the first story.
  void set_page_target(std::uint64_t page, std::string id) { page_targets_.insert_or_assign(page, std::move(id)); }
  // The page name of each text anchor (HtmlOptions::anchor_pages), or null where pages are not known:
  // cross-references then leave their page out. Not owned; outlives the markup's use.
  void set_anchor_pages(const std::unordered_map<std::uint64_t, std::string>* pages) { anchor_pages_ = pages; }
  // The text anchors of `story` (and of the notes and cells it holds) will be written, so
  // cross-references to them become links.
  void add_anchor_targets(const Story& story);
  // Writes an anchored object inline where its marker stands, or gives false when it cannot (the
  // body writes pictures this way; without it every anchored object is left out and named).
  std::function<bool(std::string& out, const Item& item)> inline_object;

  // Appends the markup of `story` to `out`: its paragraphs, with its tables, list labels, links,
  // note references and anchors. The notes it refers to are kept for append_footnotes and
  // append_endnotes.
  void append(std::string& out, const Story& story);
  // The footnotes referred to since the last call, as notes at the end of a section.
  void append_footnotes(std::string& out);
  // Every endnote referred to so far, as one section of endnotes (nothing when there are none).
  void append_endnotes(std::string& out);
  // Every paragraph's list label (list_labels).
  std::vector<std::string> labels(const Story& story);
  // The link of a whole item (a hyperlink whose source is the item), escaped for an attribute.
  std::optional<std::string> item_link(ItemId id);

  Omissions& omissions() { return omitted_; }

 private:
  struct ListFields {
    attrs::ListType type = attrs::ListType::none;
    std::string name;
    std::optional<std::uint32_t> start_at;
    std::string bullet;  // bullet_char without line breaks
    attrs::NumberStyle style = attrs::NumberStyle::arabic;
    std::string expression;
  };
  struct ParaStyleInfo {
    ExportMapping mapping;
    std::string class_attr;  // the class escaped for an attribute
    bool rtl = false;        // the style's own direction, before a paragraph's override
    ListFields list;
  };
  struct LinkSpan {
    std::size_t start = 0, end = 0;
    std::string href;  // escaped for an attribute
  };
  struct QueuedNote {
    std::size_t seq = 0;  // the note's number among its kind in this export, from 1
    std::string label;    // as the reader sees it
    const Story* text = nullptr;
    int depth = 0;
  };
  // The running state while one story's text is written.
  struct Walk;

  const ParaStyleInfo& para_info(std::string_view style) const;
  const std::string& char_open(std::string_view style) const;  // "<el class=\"...\"" or "<span"
  bool hidden_by_conditions(const std::vector<std::string>& names) const;
  void build_links();
  std::optional<std::string> link_href(const HyperlinkDest& dest);

  void append_story(std::string& out, const Story& story, int depth, std::string_view first_prefix);
  void append_table(std::string& out, const Table& table, int depth);
  // The borders and the fill of the cell at (r, c), spanning `colspan` × `rowspan`, as CSS
  // declarations each followed by "; "; `head` and `foot` count the header and footer rows.
  void append_cell_style(std::string& out, const Table& table, const std::vector<CellPos>& owners, std::size_t r,
                         std::size_t c, std::size_t colspan, std::size_t rowspan, std::size_t head,
                         std::size_t foot) const;
  void write_piece(std::string& out, Walk& w, std::size_t a, std::size_t b, std::string_view open,
                   std::string_view element, std::string_view style);
  void write_text(std::string& out, Walk& w, std::string_view text);
  void write_ref(std::string& out, Walk& w, char32_t marker);
  // The definition a reference in format `name` is written by: the document's last format of that
  // name, else the target's full paragraph.
  std::string_view xref_definition(std::string_view name) const;
  void count_skipped(std::string& out, Walk& w, std::string_view text);
  std::string list_label(Walk& w, const ParaFormat& format, const ParaStyleInfo& info, bool empty);
  void write_notes(std::string& out, std::vector<QueuedNote>& queue, bool endnotes);

  const Document& doc_;
  const styles::Styles& styles_;
  Dialect dialect_;
  ClassMap para_;
  ClassMap chars_;
  std::unordered_map<std::string, bool> visible_;  // the first condition of each name
  std::set<std::string, std::less<>> continued_lists_;
  // Each cross-reference format's last definition by name, made at the first reference (the list
  // labels of a story need none); the views are into the document's formats, which outlive the walk.
  mutable std::unordered_map<std::string_view, std::string_view> xref_definitions_;
  mutable bool xref_definitions_built_ = false;
  std::map<std::string, std::uint32_t, std::less<>> carried_;  // continued lists' numbers so far
  mutable std::map<std::string, ParaStyleInfo, std::less<>> para_info_;
  mutable std::map<std::string, std::pair<std::string, std::string_view>, std::less<>> char_info_;
  std::map<std::uint64_t, std::string> page_targets_;
  std::set<std::uint64_t> anchor_targets_;
  const std::unordered_map<std::uint64_t, std::string>* anchor_pages_ = nullptr;
  std::set<std::uint64_t> anchors_written_;
  bool links_built_ = false;
  std::map<std::uint64_t, std::vector<LinkSpan>> links_;  // by story id, in text order, disjoint
  std::map<std::uint64_t, std::string> item_links_;
  std::vector<QueuedNote> footnotes_, endnotes_;
  std::size_t footnote_seq_ = 0, endnote_seq_ = 0;
  Omissions omitted_;
  double base_ = 1;  // base_size of the styles
};

}  // namespace qv::epub::detail
