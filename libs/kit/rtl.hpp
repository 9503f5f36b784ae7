#pragma once
// Interface text that may be right to left. Every text a bar, panel or dialog shows passes through
// these entry points: laid-out text for painting (layout, plain, truncated), text for the toolkit's
// widgets (widget) and a whole label (label). A text without right-to-left content (may_have_rtl)
// goes straight to the toolkit's own left-to-right layout, so it is laid out, wrapped and elided
// exactly as the toolkit does it; a text with it is laid out here.
//
// The right-to-left layout resolves the bidirectional levels of the text (UAX #9, with the paragraph
// direction the job asks for: the interface's own texts read from the right in a right-to-left
// interface, names and document text take the direction of their first strong character), breaks
// each paragraph into lines by measuring them, reorders every line into display order, rebuilds the
// sections in that order (right-to-left pieces in the "arabic" and "arabic-semibold" families), elides
// the last line when rows are limited, and right-aligns the rows. The toolkit's layout neither shapes
// nor reverses text: a right-to-left piece is handed to it already in display order, its Arabic letters
// joined into their presentation forms (lam-alef ligatures included) with each letter's vowel signs
// and other combining marks after its form, its brackets mirrored; the bidi
// controls and the other characters that draw as nothing are left out of the pieces, so that no
// missing-glyph box shows for them.
//
// Results are cached per context (LayoutCache, in the context's memory), and emptied when the fonts are
// baked again. Interface thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kit/context.hpp"
#include "kit/text.hpp"

namespace qv::ui::rtl {

// ---- The right-to-left layout ----

// True when the text may hold right-to-left content: a character of bidi class R, AL or AN, or an
// explicit embedding, override or isolate control. Text without a byte of 128 or above is rejected by
// a block scan before any character is decoded.
bool may_have_rtl(std::string_view text);

// The text wrapped in U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE when it holds an R
// or AL character, else a copy: for names embedded in composed strings (document titles in the
// application bar, the tabs, alerts), so that a right-to-left name keeps its own direction without
// reordering the text around it.
std::string isolate(std::string_view text);

// The bidirectional analysis of a text (UAX #9): its paragraphs with their levels, the resolved level
// of every byte, and the visual runs of any line inside one paragraph. Byte ranges are of the text it
// was made from; the analysis keeps its own copy of what it needs.
class BidiAnalysis {
 public:
  // With automatic paragraph direction (each paragraph takes the direction of its first strong
  // character, left to right without one), or with the given paragraph level for every paragraph.
  explicit BidiAnalysis(std::string_view text, std::optional<std::uint8_t> paragraph_level = std::nullopt);
  ~BidiAnalysis();
  BidiAnalysis(BidiAnalysis&&) noexcept;
  BidiAnalysis& operator=(BidiAnalysis&&) noexcept;

  struct Paragraph {
    std::size_t begin = 0;
    std::size_t end = 0;  // after its separator, if it has one
    std::uint8_t level = 0;
  };
  struct Run {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint8_t level = 0;  // odd: right to left
  };

  std::size_t size() const;  // the text's length in bytes
  const std::vector<Paragraph>& paragraphs() const;
  // The paragraph that holds the byte (begin <= byte < end), or null.
  const Paragraph* paragraph_at(std::size_t byte) const;
  // The resolved level of the byte (0 past the end).
  std::uint8_t level(std::size_t byte) const;
  bool has_odd_level() const;
  // The runs of the line [begin, end) in display order from left to right, its levels resolved with
  // rule L1 (white space at the end of the line goes back to the paragraph level) and reordered with
  // rule L2. A line that crosses paragraphs has each paragraph's part ordered by itself, the parts in
  // logical order.
  std::vector<Run> visual_runs(std::size_t begin, std::size_t end) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The line [begin, end) of the job's text as a new job in display order that never wraps (infinite
// width, unlimited rows, break-anywhere and break-on-newline off, U+2026 as its overflow character):
// one section per piece, a piece being a visual run cut by the job's sections, each with its section's
// format and leading space. Right-to-left pieces come in reverse section order, set in "arabic" (or
// "arabic-semibold", with "wght" at 600, for the "semibold" family), their characters shaped, mirrored
// and reversed; left-to-right pieces keep their characters and family. An empty line is one empty
// section of the format at its position.
LayoutJob visual_line(const LayoutJob& job, const BidiAnalysis& analysis, std::size_t begin, std::size_t end);

// The job's paragraph direction as it is laid out: `interface` becomes right_to_left while the
// context's interface reads from the right (set_interface_from_right), else first_strong.
void settle_direction(const Context& ctx, LayoutJob& job);

// The layout of a job without the cache: the toolkit's own for a text without right-to-left content
// (or whose levels are all even), else the right-to-left layout. The result's job is the caller's.
GalleyPtr layout_uncached(Context& ctx, LayoutJob job);

// ---- The cache and the entry points ----

// Right-to-left layouts kept between frames: 256, the least recently asked for going first, and
// beyond that every layout asked for in the current or the previous frame (a frame that shows more
// right-to-left texts than 256 would otherwise evict each one before it is asked for again, and lay
// them all out anew every frame). All of them are dropped when the fonts are baked again (their
// generation is the probe). A key shared by two different jobs is a miss, never the other job's
// layout.
class LayoutCache {
 public:
  static constexpr std::size_t kMaxEntries = 256;
  // However many a frame asks for, never more than these (a frame that lays out thousands of texts,
  // or a context that lays text out without running frames).
  static constexpr std::size_t kMaxFrameEntries = 4096;

  // The cached layout of the job under its key, or null. A probe other than the cache's own empties
  // the cache first. `frame` is the number of the frame the lookup is made in.
  GalleyPtr lookup(std::uint64_t probe, std::uint64_t key, const LayoutJob& job, std::uint64_t frame = 0);
  // Stores the layout under the key (replacing what was there). When the cache holds 256 layouts or
  // more, the least recently used one goes first, unless it was asked for in this frame or the one
  // before.
  void insert(std::uint64_t key, GalleyPtr layout, std::uint64_t frame = 0);
  std::size_t size() const { return entries_.size(); }

 private:
  struct CachedLayout {
    GalleyPtr layout;
    std::uint64_t last_use = 0;
    std::uint64_t last_frame = 0;
  };
  // Back to 256 when a new frame begins: the layouts neither it nor the one before asked for go,
  // the least recently used first.
  void trim(std::uint64_t frame);

  std::unordered_map<std::uint64_t, CachedLayout> entries_;
  std::optional<std::uint64_t> probe_;
  std::uint64_t uses_ = 0;  // stops at its largest value
  std::uint64_t frame_ = 0;  // the frame of the last lookup
};

// Jobs past these limits are not cached (nor hashed into the cache): they are kept in a memo of four
// entries of their own, dropped with the fonts.
inline constexpr std::size_t kMaxCachedBytes = 4096;
inline constexpr std::size_t kMaxCachedSections = 256;

// The id of the cache in the context's memory.
Id layout_cache_id();

GalleyPtr layout(Context& ctx, LayoutJob job);
// One row of text, no width limit; line feeds show as spaces.
// The texts given as strings (to plain, truncated, widget, label, display_order) are the interface's
// own, read in its direction (ParagraphDirection::interface); a name the user gave is passed with
// ParagraphDirection::first_strong, or as a job that says so.
GalleyPtr plain(Context& ctx, std::string_view text, const FontId& font, Color32 color,
                ParagraphDirection direction = ParagraphDirection::interface);
// At most one row of `width` points (0 for a width that is not above 0 or not a number), cut anywhere
// and ending in an ellipsis when the text does not fit: at the right end for left-to-right text, at the
// left for right-to-left text, so that the cut falls at the text's logical end.
GalleyPtr truncated(Context& ctx, std::string_view text, const FontId& font, Color32 color, float width,
                    ParagraphDirection direction = ParagraphDirection::interface);

// The texts a widget takes: plain text, a job, or laid-out text.
using WidgetText = std::variant<std::string, LayoutJob, GalleyPtr>;
// The text as the current window's next widget shows it: unchanged when it has no right-to-left
// content, else laid out here as the window wraps its text (the style's wrap mode, or else wrapped at
// the width left in the window, extended after SameLine and in table columns that fit their
// contents), so the widget paints the laid-out text without laying it out again.
WidgetText widget(Context& ctx, WidgetText text);
// A label in the current window, laid out as `widget` does; when it was cut short, hovering it shows
// its whole text in a tooltip, wrapped and, for right-to-left text, in display order. Its top is
// lowered by the line's text offset as the toolkit's own Text is (AlignTextToFramePadding's, or a
// framed widget's before it on the line), so that it stands on its field's line. Under mirrored rows
// (MirroredRows below) it stands at the mirror image of its place, beside the field it names.
Response label(Context& ctx, std::string_view text, ParagraphDirection direction = ParagraphDirection::interface);
Response label(Context& ctx, const LayoutJob& text);
Response label(Context& ctx, const GalleyPtr& text);
// The laid-out text `label` shows, for a widget that draws a label at a place of its own (a mirrored
// row's label): wrapped as `widget` wraps it, in display order.
GalleyPtr label_galley(Context& ctx, const WidgetText& text);

// The text as the toolkit's own widgets must be handed it when they draw it themselves (a button's or
// check box's label, a drop-down's face, a list row, a field's hint): each line in display order, its
// right-to-left letters joined, so that the toolkit's left-to-right drawing shows it as it reads.
// A toolkit id after "##" is kept as it stands. Text without right-to-left content comes back as it
// is. Never a text a person edits: its bytes would no longer be what they typed.
// Each text is put in display order once and kept (per interface thread, a few hundred at most).
// The interface's direction is that of the toolkit's current context.
std::string display_order(std::string_view text, ParagraphDirection direction = ParagraphDirection::interface);
// The same text in display order, with whether its first line's paragraph reads from the right: for a
// surface that paints the text itself and, where it is too narrow, keeps the text's start (at the right
// for such a paragraph) and cuts its end.
struct DisplayLine {
  std::string text;
  bool from_right = false;
};
DisplayLine display_line(std::string_view text, ParagraphDirection direction = ParagraphDirection::interface);

// ---- Mirrored rows ----

// While one lives, the interface's own widgets lay their rows out mirrored, as a right-to-left
// language reads them: the layout still runs from the left (so SameLine, wrapping and the widths
// work as written), but every item is placed at the same distance from the right edge of its window's
// content as it was laid out from the left, and the widgets put their labels, chevrons and boxes at
// the other end; the toolkit's selectables put their text at the right, and windows that scroll
// (menus, drop-down lists, child lists) their scrollbar at the left. Texts keep their own order inside
// (numbers stay left to right). Scopes nest; windows begun inside one (a panel's popups and menus) are
// mirrored too. Interface thread only.
//
// A toolkit widget drawn at its mirrored place (a field, a drop-down) adds to its window's extent
// where it is drawn, or with `laid_out` where it was laid out, as the interface's own widgets do:
// a body that is measured to size its window, or whose grid columns fit their contents, needs the
// latter.
enum class MirroredExtent { drawn, laid_out };
class MirroredRows {
 public:
  explicit MirroredRows(bool on, MirroredExtent extent = MirroredExtent::drawn);
  ~MirroredRows();
  MirroredRows(const MirroredRows&) = delete;
  MirroredRows& operator=(const MirroredRows&) = delete;

 private:
  bool on_;
  MirroredExtent outer_ = MirroredExtent::drawn;
};
// Whether a MirroredRows scope is on.
bool rows_mirrored();
// The extent the innermost scope that is on asked for.
MirroredExtent mirrored_extent();

// ---- The interface's direction ----

// Whether the interface reads from the right (its language is written right to left), kept in the
// context's memory, which the shell sets at the start of each frame; off in a context where it was
// never set. The interface's own texts take their paragraph direction from it: a job whose direction
// is `interface` is laid out right to left while it is on (settle_direction), as are the toolkit
// widgets' texts (display_line, which reads it from the current toolkit context). The application's
// drawing reads it where it places things by hand: a drop-down's menu hangs from its button's right
// edge and a menu's rows read from the right, in rows that keep their English order (the
// application bar's) as under mirrored rows.
void set_interface_from_right(Context& ctx, bool on);
bool interface_from_right(const Context& ctx);

}  // namespace qv::ui::rtl
