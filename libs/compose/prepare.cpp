// Preparing a paragraph for line setting (see detail/prepare.hpp).
//
// The file in order: markers, anchored objects and endnote references of a paragraph; breaking
// and nested line styles for a paragraph shaped ahead; the marker texts and label shaping; shaping
// ahead on helper threads (ShapedLately, shape_one_ahead, break_shaped_ahead); the choice of breaker
// and hyphenation; measures of spanning and split paragraphs; footnote numbering; prepare_paragraph
// itself; unpacking taken glyphs and bidi levels; and the helpers' batches (AheadHelpers, AheadState,
// AheadBatch) with the measure they expect.
#include "compose/detail/prepare.hpp"

#include <unicode/ubrk.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "base/heap.hpp"
#include "base/parallel.hpp"
#include "base/recent_cache.hpp"
#include "base/utf8.hpp"
#include "compose/detail/break_ahead.hpp"
#include "compose/detail/flow.hpp"
#include "compose/detail/lengths.hpp"
#include "compose/detail/prepared_cache.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/run.hpp"
#include "compose/detail/spacing.hpp"
#include "compose/detail/tabs.hpp"
#include "compose/detail/type_size.hpp"
#include "doc/attrs/numbering.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/story/variable_marks.hpp"
#include "fonts/face.hpp"
#include "fonts/shape.hpp"

namespace qv::compose::detail {

namespace {

constexpr std::size_t kFirstFitGlyphs = 4000;  // longer paragraphs are broken first fit
BreakerKind breaker_for(const attrs::ParaProps& para, std::size_t glyphs, bool tab);
constexpr std::uint32_t kMaxDropCapChars = 150;
constexpr int kLineStylePasses = 3;

// The smaller of two numbers where a NaN yields to the other.
double min_of(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double max_of(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

struct BreakCloser {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};

// Calls f(k, offset) for the markers of `marks` (a story's, in order) that lie in [start, end), k
// being the marker's place among all the story's.
template <class F>
void each_marker_in(const std::vector<std::size_t>& marks, std::size_t start, std::size_t end, F&& f) {
  for (auto it = std::lower_bound(marks.begin(), marks.end(), start); it != marks.end() && *it < end; ++it)
    f(static_cast<std::size_t>(it - marks.begin()), *it);
}

// The boxes of the anchored objects whose markers lie in [start, end): the k-th marker of the story
// stands for object k; markers beyond the list are left alone.
void object_specs(const Run& run, std::size_t start, std::size_t end, shape::SubstCtx& ctx) {
  const Story& story = run.story;
  if (story.objects.empty()) return;
  each_marker_in(run.object_marks, start, end, [&](std::size_t k, std::size_t at) {
    if (k >= story.objects.size()) return;
    const AnchoredObject& object = *story.objects[k];
    const Rect b = object.item.bounds();
    shape::ObjectSpec spec;
    spec.width = clamp_length(b.x1 - b.x0);
    spec.height = clamp_length(b.y1 - b.y0);
    spec.index = k;
    if (const auto* in = std::get_if<AnchorPosition::Inline>(&object.position.value)) {
      spec.inline_ = true;
      spec.y_offset = clamp_offset(in->y_offset);
    } else if (const auto* above = std::get_if<AnchorPosition::AboveLine>(&object.position.value)) {
      spec.above_space = clamp_length(above->space_before) + clamp_length(above->space_after);
    } else {
      spec.custom = true;
    }
    ctx.objects[at] = spec;
  });
}

// The endnote reference texts of the paragraph: numbered on from the story's first endnote number (the
// endnotes of the stories before it counted, as the endnote list numbers them) and the story's earlier
// endnote markers.
void endnote_refs(const Run& run, std::size_t start, std::size_t end, shape::SubstCtx& ctx) {
  if (run.story.endnotes.empty()) return;
  const EndnoteOptions& o = run.document.endnote_options;
  each_marker_in(run.endnote_marks, start, end, [&](std::size_t k, std::size_t at) {
    const std::uint64_t n = run.endnote_first + k;
    const auto shown = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
    ctx.endnote_refs[at] = o.prefix + attrs::format(o.style, shown) + o.suffix;
  });
}

// Breaks the glyphs against the measure as the paragraph's breaker does, with the first line
// shortened by the first-line indent and every line by the indents.
std::vector<breaker::Break> break_against(const Prepared& prep, double measure_width) {
  const double body = std::max(measure_width - prep.start_indent - prep.end_indent, 1.0);
  const double first = std::max(body - prep.first_indent, 1.0);
  const breaker::LineWidth width = [&](std::size_t line) { return line == 0 ? first : body; };
  switch (prep.breaker) {
    case BreakerKind::first_fit: return breaker::greedy(prep.glyphs, width, {}, prep.params);
    case BreakerKind::balanced: return breaker::balanced(prep.glyphs, width, {}, prep.params);
    case BreakerKind::total_fit: break;
  }
  breaker::Params params = prep.params;
  params.same_width_from = 1;  // only the first line differs
  return breaker::knuth_plass(prep.glyphs, width, {}, params);
}

// The byte range of lines [first, first + count) of the breaks, the paragraph's own ends standing
// for the first line's start and for a range that runs past the last line.
std::pair<std::size_t, std::size_t> line_range(const std::vector<breaker::Break>& breaks,
                                               const std::vector<shape::Glyph>& glyphs, std::size_t first,
                                               std::size_t count, TextRange para) {
  std::size_t start = para.start, end = para.end;
  if (first > 0 && first < breaks.size() && breaks[first].first < glyphs.size())
    start = glyphs[breaks[first].first].text_pos;
  if (first >= breaks.size()) start = para.end;
  const std::size_t last = first + count;
  if (last < breaks.size() && breaks[last - 1].end > 0 && breaks[last - 1].end <= glyphs.size()) {
    const shape::Glyph& g = glyphs[breaks[last - 1].end - 1];
    end = g.text_pos + g.text_len;
  }
  return {start, std::max(start, end)};
}

// The stretches of the nested line styles over the breaks: each style takes its count of lines in
// turn (a count of 0 ends the walk), and "[None]" styles take theirs without a stretch.
std::vector<overlay::Overlay> line_overlays(const std::vector<attrs::NestedLineStyle>& styles,
                                       const std::vector<breaker::Break>& breaks,
                                       const std::vector<shape::Glyph>& glyphs, TextRange para) {
  std::vector<overlay::Overlay> out;
  std::size_t line = 0;
  for (const attrs::NestedLineStyle& s : styles) {
    if (s.lines == 0) break;
    const std::size_t count = static_cast<std::size_t>(s.lines);
    if (s.style != styles::no_character_style) {
      const auto [start, end] = line_range(breaks, glyphs, line, count, para);
      out.push_back({start, end, s.style});
    }
    line = line > breaks.size() ? line : line + count;
  }
  return out;
}

// What the paragraph's markers show when it is set in `frame` (any frame when there is none).
shape::SubstCtx shaping_context(const Run& run, TextRange range, std::size_t frame) {
  shape::SubstCtx subst;
  const bool vertical = !run.specs.empty() && run.specs[frame].vertical;
  if (!run.specs.empty()) {
    const FrameSpec& spec = run.specs[frame];
    subst.page_name = run.options.page_name ? *run.options.page_name : spec.page_name;
  } else if (run.options.page_name) {
    subst.page_name = *run.options.page_name;
  }
  for (const Condition& c : run.document.conditions)
    if (!c.visible) subst.hidden_conditions.push_back(c.name);
  subst.vertical = vertical;
  endnote_refs(run, range.start, range.end, subst);
  if (run.notes.active()) run.notes.predict_refs(run.document, range.start, range.end, subst);
  object_specs(run, range.start, range.end, subst);
  subst.variables = run.variables_in(frame);
  each_marker_in(run.xref_marks, range.start, range.end, [&](std::size_t k, std::size_t at) {
    if (k < run.xref_texts.size()) subst.xrefs[at] = run.xref_texts[k];
  });
  return subst;
}

shape::ShapingSettings shaping_settings(const Document& document, const attrs::ParaProps& para) {
  shape::ShapingSettings settings;
  const AdvancedType& adv = document.settings.advanced_type;
  settings.auto_leading = para.auto_leading;
  settings.superscript_size = adv.superscript_size;
  settings.superscript_position = adv.superscript_position;
  settings.subscript_size = adv.subscript_size;
  settings.subscript_position = adv.subscript_position;
  settings.glyph_fallback = document.settings.glyph_fallback;
  return settings;
}

// What a list label or a generated text in front of a paragraph is shaped with: the paragraph's
// automatic leading and the document's glyph fallback; superscript and subscript as by default.
shape::ShapingSettings label_settings(const Document& document, const attrs::ParaProps& para) {
  shape::ShapingSettings settings;
  settings.auto_leading = para.auto_leading;
  settings.glyph_fallback = document.settings.glyph_fallback;
  return settings;
}

// The frame the cursor stands in, or the last one past them.
std::size_t cursor_frame(const Run& run) {
  return run.cursor.past(run.specs.size()) ? run.specs.size() - 1 : run.cursor.frame;
}

// The step of the baseline grid that the lines of a paragraph of `para` snap to in the frame the
// cursor stands in, and its drop cap's depth with them: none past the frames or off the grid.
static std::optional<double> cursor_grid_step(const Run& run, const attrs::ParaProps& para) {
  if (run.cursor.past(run.specs.size()) || para.grid_align != attrs::GridAlign::allLines) return std::nullopt;
  const std::optional<BaselineGridSpec>& grid = run.specs[run.cursor.frame].baseline_grid;
  if (!grid) return std::nullopt;
  return grid->increment;
}

// Batches of paragraphs shaped ahead: their text in bytes, at most and at least, and the helper
// threads beside the composing one.
constexpr std::size_t kAheadBatchBytes = std::size_t{1} << 16;
constexpr std::size_t kAheadLeastBytes = std::size_t{1} << 12;
constexpr std::size_t kAheadHelpers = 3;
// How far ahead of the composing thread's turn, in bytes of text, the helpers may shape.
constexpr std::size_t kAheadReachBytes = std::size_t{1} << 14;

// Paragraphs whose text this thread shaped lately, as a hash of the text and the style set it was
// shaped under: a guess at what the thread's shaping memo still holds, which forgets at about the
// memo's pace (each paragraph counted at what its items cost the memo). A wrong guess costs time only:
// a paragraph wrongly thought shaped is shaped in turn, one wrongly thought new is shaped twice.
class ShapedLately {
 public:
  // The key of a text shaped under a style set, as has() and add() look it up: the text's hash mixed
  // with the style set's address, eight bytes, which a string holds within itself (the sixteen of the
  // two side by side took an allocation of their own, twice a paragraph, besides the set's copy).
  static std::string key(std::string_view text, const void* styles) {
    const std::uint64_t h = std::uint64_t{std::hash<std::string_view>{}(text)} ^
                            (std::uint64_t{reinterpret_cast<std::uintptr_t>(styles)} * 0x9E3779B97F4A7C15ull);
    std::string k(sizeof h, '\0');
    std::memcpy(k.data(), &h, sizeof h);
    return k;
  }
  bool has(const std::string& key) { return seen_.find(key) != nullptr; }
  // The text of `bytes` bytes under `key`; a key kept already stays as it is.
  void add(const std::string& key, std::size_t bytes) { seen_.keep(key, 0, bytes * kBytesPerTextByte); }
  static ShapedLately& of_thread() {
    thread_local ShapedLately lately;
    return lately;
  }

 private:
  static constexpr std::size_t kBudget = std::size_t{4} << 20;  // the shaping memo's, a generation
  static constexpr std::size_t kBytesPerTextByte = 48;           // a shaped glyph and its share of the key
  RecentCache<char> seen_{kBudget};
};

std::string_view paragraph_text(const Run& run, std::size_t p) { return detail::paragraph_text(run.story, run.ranges[p]); }

// Whether a paragraph's glyphs depend on the lines they are set on: a drop cap, nested line styles.
bool set_by_line(const attrs::ParaProps& para) {
  return !para.nested_line_styles.empty() || (para.drop_cap_lines != 0 && para.drop_cap_chars != 0);
}

// Whether paragraph p's glyphs and breaker depend neither on where it lands nor on the paragraphs
// before it: not set by line, no list label, span or split, not the first paragraph with a label in
// front, not the single-line composer.
bool breaks_alone(const Run& run, std::size_t p, const attrs::ParaProps& para) {
  const TextRange range = run.ranges[p];
  return range.start < range.end && !set_by_line(para) && para.list_type == attrs::ListType::none &&
         !(p == 0 && run.options.label) && !spans_columns(para) && !split_settings(para) &&
         para.composer != attrs::Composer::singleLine;
}

// Whether the breaker will be first fit, judged by the text's bytes (no fewer than its glyphs)
// before it is shaped.
bool first_fit_by_text(const attrs::ParaProps& para, std::string_view text) {
  return breaker_for(para, text.size(), text.find('\t') != std::string_view::npos) == BreakerKind::first_fit;
}

// Whether paragraph p's turn will shape it without reading the memo (see prepare_in_frame), as far as
// that is known before its turn: it will be kept whole in the cache of prepared paragraphs (a key
// without markers; the budget may be spent by then, which costs the turn a shaping, not its result),
// it breaks alone, and not first fit. Read on the helpers: only what stays as it is during the run.
bool shaped_unkept_in_turn(const Run& run, std::size_t p, const attrs::ParaProps& para) {
  if (!run.own_prepared || run.nesting != 0 || !breaks_alone(run, p, para)) return false;
  const TextRange range = run.ranges[p];
  if (range.end > run.story.text.size() || run.story.para_format(p).table || !para.nested_line_styles.empty() ||
      !para.grep_styles.empty())
    return false;
  const std::string_view text = paragraph_text(run, p);
  return !has_markers(text) && !first_fit_by_text(para, text);
}

// Shapes paragraph p's items as its turn will (in the context of `frame`), for the shaping memo;
// `resolved` are its attributes, `runs` is where its character runs start. With `glyphs`, a paragraph
// whose glyphs and breaker depend neither on where it lands nor on the paragraphs before it (no list
// label, drop cap, nested line styles, span or split, not the first paragraph with a label in front,
// not the single-line composer) is shaped into glyphs instead, as its turn will shape it (the memo
// gets the same items), and true is returned: it can be broken ahead (break_shaped_ahead).
bool shape_one_ahead(const Run& run, std::size_t p, const styles::ResolvedPara& resolved, std::size_t frame,
                     shape::RunPlace runs, BrokenAhead* glyphs) {
  const styles::Styles& styles = run.document.styles_or_default();
  const TextRange range = run.ranges[p];
  const attrs::ParaProps& para = resolved.para;
  const bool breakable = glyphs && breaks_alone(run, p, para);
  // Shaped for the memo only (not to be broken here), a paragraph whose turn will shape it without
  // reading the memo is left alone: its turn keeps its glyphs whole in the cache of prepared
  // paragraphs and shapes it unkept (prepare_in_frame). On two cores every paragraph too short to be
  // broken ahead went so, and its items were shaped, recorded and copied into the turn's memo for
  // nothing: a book of distinct paragraphs a twentieth of its glyphs.
  if (!breakable && shaped_unkept_in_turn(run, p, para)) return false;
  shape::SubstCtx context = shaping_context(run, range, frame);
  context.runs_from = runs;
  const shape::ShapingSettings settings = shaping_settings(run.document, para);
  if (!breakable) {
    shape::shape_para_items(run.fonts, styles, run.story, range.start, range.end, resolved, context, settings);
    return false;
  }
  // The run styles go to a table of the helper's own: the glyphs' style indices are not the run's,
  // and breaking reads none.
  shape::StyleTable table;
  table.trace_into(&glyphs->interned);
  Prepared& out = glyphs->prep;
  const std::string_view text = paragraph_text(run, p);
  glyphs->markers = has_markers(text);
  // The glyphs of a paragraph that will most likely be broken here and handed over whole go to the
  // turn, which keeps them in its cache of prepared paragraphs: its items are not copied for the
  // turn's memo as well (a copy of every glyph of the story, and its keys, for a memo whose entries
  // the next compositions would not read). Only where the turn can take them in whatever frame it
  // sets the paragraph (no marker: no page value, note, reference or object) and the breaker will not
  // be first fit, judged by the text's bytes, which are no fewer than its characters. A turn that does
  // not take them after all (it came to the paragraph before the helper was done) shapes it again
  // without the memo: the same glyphs, at a cost.
  std::optional<fonts::UnkeptShaping> unkept;
  if (!glyphs->markers && !first_fit_by_text(para, text)) unkept.emplace();
  // Over the glyphs of the paragraph the helper broke before, in place: most keep their face, whose
  // count every thread touches, so that copying it into each glyph made the helpers and the
  // composing thread take turns on one cache line.
  shape::reshape_para(out.glyphs.overwrite(), run.fonts, styles, run.story, p, range.start, range.end, resolved, context, table,
                      settings, {}, &out.spare_glyphs, &glyphs->shown_texts);
  unkept.reset();
  table.trace_into(nullptr);
  glyphs->styles = table.styles();
  glyphs->context = std::move(context);
  out.size = shape::detail::type_size(resolved.chars.size);
  const bool rtl = para.direction == attrs::TextDirection::rightToLeft;
  out.start_indent = clamp_offset(rtl ? para.right_indent : para.left_indent);
  out.end_indent = clamp_offset(rtl ? para.left_indent : para.right_indent);
  out.first_indent = clamp_offset(para.first_line_indent);
  glyphs->tabs = para.tabs;
  return true;
}

styles::ResolvedPara resolved_para(const Run& run, std::size_t p) {
  const ParaFormat& format = run.story.para_format(p);
  return run.document.styles_or_default().resolve_para(format.style, format.para, format.chars);
}

// The rest of paragraph p's preparation on the glyphs shape_one_ahead made, as its turn does it
// (desired spacing, hyphenation points, the breaker), then its breaks at `width`; false when its
// breaker is first fit, which line setting runs one line at a time. False as well once `stop` is
// set between its steps: the batch has ended, and its turn is waiting for the helper to leave.
bool break_shaped_ahead(const Run& run, std::size_t p, const styles::ResolvedPara& resolved, shape::RunPlace runs,
                        double width, BrokenAhead& out, const std::atomic<bool>& stop) {
  const styles::Styles& styles = run.document.styles_or_default();
  const attrs::ParaProps& para = resolved.para;
  const TextRange range = run.ranges[p];
  Prepared& prep = out.prep;
  const std::vector<hyphen::LangRange> langs =
      foreign_ranges(styles, run.story.chars, range.start, range.end, resolved.chars, runs);
  apply_desired_spacing(prep.glyphs.edit(), para);
  hyphen::hyphenation_points(prep.glyphs.edit(), run.story.text, langs, run.hyph_exceptions.get(), hyphen_settings(para),
                             out.shown_texts);
  prep.params = breaker_params(para, prep.size);
  prep.breaker = choose_breaker(para, prep.glyphs);
  if (prep.breaker == BreakerKind::first_fit) return false;
  if (stop.load(std::memory_order_relaxed)) return false;
  out.width = width;
  out.breaks = whole_paragraph_breaks(prep.glyphs, prep, out.tabs, width);
  if (stop.load(std::memory_order_relaxed)) return false;
  // The glyphs are kept packed, with the style indices of the helper's table, until the turn takes them.
  std::vector<std::uint32_t> same(out.styles.size());
  std::iota(same.begin(), same.end(), std::uint32_t{0});
  std::optional<PackedGlyphs> packed = pack_glyphs(prep.glyphs, range.start, same);
  if (!packed) return false;
  out.glyphs = std::make_shared<PackedGlyphs>(std::move(*packed));
  out.start = range.start;
  out.layout = layout_attrs(para);
  return true;
}

TextColor color_of(const Run& run, std::uint32_t style) {
  const std::vector<RunStyle>& styles = run.style_table.styles();
  if (style >= styles.size()) return {};
  return {styles[style].fill, styles[style].fill_tint};
}

}  // namespace

std::size_t drop_cap_length(std::string_view text, std::size_t start, std::size_t end, std::uint32_t lines,
                            std::uint32_t chars, bool vertical) {
  end = std::min(end, text.size());
  if (lines == 0 || chars == 0 || vertical || start >= end) return 0;
  while (end > start && text[end - 1] == '\n') --end;
  if (start >= end) return 0;
  const std::uint32_t wanted = std::min(chars, kMaxDropCapChars);
  std::size_t pos = start;
  for (std::uint32_t n = 0; n < wanted && pos < end; ++n) utf8::next_code_point(text, pos);
  if (pos >= end) return end - start;

  // Extend to the end of the grapheme cluster the count ends in: the first cluster boundary at or
  // after it, found on the UTF-16 form of the paragraph.
  const std::u16string units = utf8::to_utf16(text.substr(start, end - start));
  std::size_t index16 = 0;
  for (std::size_t p = start; p < pos;) {
    const char32_t c = utf8::next_code_point(text, p);
    index16 += c >= 0x10000 ? 2 : 1;
  }
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, BreakCloser> it(
      ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(units.data()),
                static_cast<std::int32_t>(units.size()), &err));
  if (U_FAILURE(err) || !it) return pos - start;
  if (ubrk_isBoundary(it.get(), static_cast<std::int32_t>(index16))) return pos - start;
  const std::int32_t next = ubrk_following(it.get(), static_cast<std::int32_t>(index16));
  const std::size_t boundary = next == UBRK_DONE ? units.size() : static_cast<std::size_t>(next);
  // Back to bytes: walk the code points up to the boundary.
  std::size_t p = start;
  for (std::size_t i = 0; i < boundary && p < end;) {
    const char32_t c = utf8::next_code_point(text, p);
    i += c >= 0x10000 ? 2 : 1;
  }
  return p - start;
}

bool is_justified(attrs::Align align) {
  return align == attrs::Align::leftJustified || align == attrs::Align::centerJustified ||
         align == attrs::Align::rightJustified || align == attrs::Align::fullyJustified;
}

namespace {

// Forgets what an earlier preparation of the paragraph derived from its glyphs: the whole breaks and
// their lines, what was measured and laid out, the cache entry it came from and what a helper shaped
// or broke ahead of it.
void forget_derived(Prepared& out) {
  out.whole_breaks.clear();
  out.whole_width.reset();
  out.whole_lines.clear();
  out.laid.clear();
  out.measured.clear();
  out.source.reset();
  out.from_cache = false;
  out.interned.clear();
  out.ahead_glyphs.reset();
  out.ahead_styles.clear();
  out.ahead_as_taken = false;
}

BreakerKind breaker_for(const attrs::ParaProps& para, std::size_t glyphs, bool tab) {
  if (para.composer == attrs::Composer::singleLine || glyphs > kFirstFitGlyphs || tab) return BreakerKind::first_fit;
  if (!is_justified(para.align) && para.balance_ragged) return BreakerKind::balanced;
  return BreakerKind::total_fit;
}

}  // namespace

BreakerKind choose_breaker(const attrs::ParaProps& para, std::span<const shape::Glyph> glyphs) {
  return breaker_for(para, glyphs.size(),
                        std::any_of(glyphs.begin(), glyphs.end(), [](const shape::Glyph& g) { return g.ch == 0x09; }));
}

BreakerKind choose_breaker(const attrs::ParaProps& para, const PackedGlyphs& glyphs) {
  return breaker_for(para, glyphs.glyphs.size(), std::any_of(glyphs.glyphs.begin(), glyphs.glyphs.end(), [](const PackedGlyphs::Own& o) {
                          return o.ch() == 0x09;
                        }));
}

breaker::Params breaker_params(const attrs::ParaProps& para, double size) {
  breaker::Params out;
  breaker::Spacing& s = out.spacing;
  s.word_min = para.word_space_min;
  s.word_desired = para.word_space_desired;
  s.word_max = para.word_space_max;
  s.letter_min = min_of(para.letter_space_min, para.letter_space_desired);
  s.letter_desired = para.letter_space_desired;
  s.letter_max = max_of(para.letter_space_max, para.letter_space_desired);
  s.glyph_min = std::max(min_of(para.glyph_scale_min, para.glyph_scale_desired), 0.01);
  s.glyph_desired = std::max(para.glyph_scale_desired, 0.01);
  s.glyph_max = max_of(para.glyph_scale_max, para.glyph_scale_desired);
  out.hyph_limit = para.hyph_limit;
  out.hyphen_penalty = 50 + 450 * limits::clamp_scale(para.hyph_weight, 0, 1e6, 0.5);
  out.penalty_length = 2 * size;
  out.justified = is_justified(para.align);
  out.hyph_zone = para.composer == attrs::Composer::singleLine && !out.justified ? clamp_length(para.hyph_zone) : 0;
  out.optical_margin = para.optical_margin;
  out.korean_char_breaks = para.korean_char_breaks;
  return out;
}

hyphen::Settings hyphen_settings(const attrs::ParaProps& para) {
  hyphen::Settings s;
  s.hyphenate = para.hyphenate;
  s.min_word = para.hyph_min_word;
  s.after_first = para.hyph_after_first;
  s.before_last = para.hyph_before_last;
  s.capitalized = para.hyph_capitalized;
  s.last_word = para.hyph_last_word;
  s.across_column = para.hyph_across_column;
  return s;
}

Rect span_measure(std::span<const Rect> columns, std::size_t column, std::uint32_t span) {
  if (columns.empty()) return {};
  const Rect here = columns[std::min(column, columns.size() - 1)];
  const std::size_t k = span == 0 || span > columns.size() ? columns.size() : span;
  const Rect& a = columns.front();
  const Rect& b = columns[k - 1];
  return {std::min(a.x0, b.x0), here.y0, std::max(a.x1, b.x1), here.y1};
}

namespace {

std::uint32_t sub_columns(std::uint32_t count) { return std::clamp<std::uint32_t>(count < 3 ? 2 : count, 2, 64); }
double gutter(double g) { return std::isfinite(g) ? std::max(g, 0.0) : 0.0; }

}  // namespace

Rect split_measure(const Rect& column, std::uint32_t count, double inside_gutter, double outside_gutter,
                   std::uint32_t index) {
  const std::uint32_t n = sub_columns(count);
  const double gi = gutter(inside_gutter);
  const double go = gutter(outside_gutter);
  const double w = std::max((column.x1 - column.x0 - 2 * go - (n - 1) * gi) / n, 1.0);
  const double x0 = column.x0 + go + std::min(index, n - 1) * (w + gi);
  return {x0, column.y0, x0 + w, column.y1};
}

std::optional<SplitSettings> split_settings(const attrs::ParaProps& para) {
  if (para.span_columns.kind != attrs::SpanColumns::Kind::split) return std::nullopt;
  return SplitSettings{sub_columns(para.span_columns.columns), gutter(para.split_inside_gutter),
                       gutter(para.split_outside_gutter)};
}

std::uint32_t next_list_number(std::optional<std::uint32_t> start_at, std::uint32_t counter) {
  return attrs::next_list_number(start_at, counter);
}

std::string list_label(const attrs::ParaProps& para, std::uint32_t number) {
  switch (para.list_type) {
    case attrs::ListType::bullets: return para.bullet_label();
    case attrs::ListType::numbers:
      return attrs::expand_list_text(para.number_expression, attrs::format(para.number_style, number));
    case attrs::ListType::none: break;
  }
  return {};
}

void number_footnotes(Run& run, TextRange range, Prepared& prepared) {
  prepared.refs_numbered = false;
  if (!run.notes.active()) return;
  const std::optional<std::uint64_t> page =
      run.cursor.past(run.specs.size()) ? std::nullopt : run.specs[run.cursor.frame].page_index;
  run.notes.number_refs(run.document, range.start, range.end, page, prepared.subst);
  const std::vector<std::size_t>& refs = run.notes.refs;
  prepared.refs_numbered = std::lower_bound(refs.begin(), refs.end(), range.start) !=
                           std::lower_bound(refs.begin(), refs.end(), range.end);
  prepared.refs_page = page;
}

// prepare_paragraph, or with `shown` (what the paragraph's markers show in this frame, its footnote
// texts as numbered where its first lines were set) prepare_again_here.
static void prepare_in_frame(Run& run, std::size_t p, const styles::ResolvedPara& resolved, Prepared& out,
                      const shape::SubstCtx* shown) {
  const shape::SubstCtx* numbered = shown;
  const attrs::ParaProps& para = resolved.para;
  const attrs::CharProps& chars = resolved.chars;
  const TextRange range = run.ranges[p];
  const Story& story = run.story;
  const Cursor& cur = run.cursor;
  const bool in_frame = !cur.past(run.specs.size());
  const std::size_t frame = in_frame ? cur.frame : run.specs.size() - 1;
  const bool vertical = !run.specs.empty() && run.specs[frame].vertical;

  forget_derived(out);
  out.packed = false;
  out.ahead_packed = false;
  out.again_here = numbered != nullptr;
  if (!numbered) out.kept_first.reset();
  // What the paragraph's markers show on the page the cursor stands on.
  if (shown) {
    out.subst = *shown;
  } else {
    out.subst = shaping_context(run, range, frame);
    number_footnotes(run, range, out);
  }

  // A paragraph prepared alike before is taken as it was: one the edit left alone from the entry the
  // earlier composition recorded for it, any other as the cache finds it.
  std::size_t hash = 0;
  std::optional<CachedParagraph> key;
  std::shared_ptr<const CachedParagraph> found;
  if (numbered) {
    // Shaped for two pages at once, the paragraph is no entry of the cache of prepared paragraphs.
  } else if (run.own_prepared && run.resumed) {
    found = prepared_entry(*run.resumed, p);
    if (found && !stands_for_key(run, p, resolved, frame, *found)) found.reset();
  }
  if (run.own_prepared && !found && !numbered) {
    key = cache_key(run, p, resolved, frame, hash);
    if (key) found = run.own_prepared->find(hash, *key);
  }

  if (found) {
    ++run.prepared_taken;
    // A resumed run sets a paragraph the edit moved mostly from the earlier composition's lines, and
    // any run a paragraph it set before from the same entry mostly from the lines laid out then, all
    // measured already: its glyphs are unpacked only once a line of it is laid out again.
    const bool packed = !run.search && !found->prepared.whole_lines.empty() && !found->prepared.drop_cap &&
                        (run.resumed || laid_before(run, found));
    take_from_cache(run, range, found, out, packed);
    if (!packed) resolve_levels(story, range, para.direction == attrs::TextDirection::rightToLeft, out);
    run.list_counter = 0;  // a kept paragraph is no list item
    note_prepared(run, p, out);
    return;
  }
  if (key) {
    out.source = std::make_shared<const CachedParagraph>(std::move(*key));
    run.style_table.trace_into(&out.interned);
  }
  // Where its runs start, for shaping and its languages (a paragraph taken as prepared reads none).
  run.runs_at = shape::run_place(story.chars, run.runs_at, range.start);
  out.subst.runs_from = run.runs_at;
  out.drop_cap_len = drop_cap_length(story.text, range.start, range.end, para.drop_cap_lines, para.drop_cap_chars,
                                     vertical);

  // The paragraph's own values.
  const fonts::FaceRef face = run.fonts.face(chars.font_family, chars.font_style);
  const double upem = face->units_per_em();
  const double v_scale = limits::clamp_scale(chars.v_scale, 0.01, 100, 1);
  out.size = shape::detail::type_size(chars.size);
  out.leading = chars.leading.kind == attrs::Leading::Kind::points
                    ? clamp_length(chars.leading.value)
                    : out.size * limits::clamp_scale(para.auto_leading, 0, 100, 1.2);
  const double scale = out.size * v_scale / upem;
  out.cap_height = face->cap_height() * scale;
  out.ascent = face->ascent() * scale;
  out.descent = face->descent() * scale;
  out.x_height = face->x_height() * scale;
  const fonts::EmBox em = face->em_box();
  out.em_box = out.size * (em.top - em.bottom > 0 ? (em.top - em.bottom) / upem : 0.88);
  out.grid_step = cursor_grid_step(run, para);
  const bool rtl = para.direction == attrs::TextDirection::rightToLeft;
  out.start_indent = clamp_offset(rtl ? para.right_indent : para.left_indent);
  out.end_indent = clamp_offset(rtl ? para.left_indent : para.right_indent);
  out.first_indent = clamp_offset(para.first_line_indent);

  // Span and split.
  out.span = spans_columns(para);
  out.span_count = para.span_columns.columns;
  const std::optional<SplitSettings> split = split_settings(para);
  out.split = split.has_value();
  out.split_count = split ? split->count : 2;
  out.split_inside = split ? split->inside : 0;
  out.split_outside = split ? split->outside : 0;
  const Rect measure = paragraph_measure(run, out);

  // Shaping, then the nested line styles until the lines they cover stop changing (three passes at
  // most: a restyled line can break differently and move the next style's lines).
  const styles::Styles& styles = run.document.styles_or_default();
  const shape::ShapingSettings settings = shaping_settings(run.document, para);
  // What the markers show, where the glyphs shaped last stand for them: hyphenation reads it.
  std::vector<shape::ShownText> shown_texts;
  const auto shape_with = [&](std::span<const overlay::Overlay> overlays) {
    shape::reshape_para(out.glyphs.overwrite(), run.fonts, styles, story, p, range.start, range.end, resolved, out.subst,
                        run.style_table, settings, overlays, &out.spare_glyphs, &shown_texts);
  };
  // A paragraph a helper broke ahead comes with its glyphs, their spacing and hyphenation points done.
  const bool made_ahead =
      !numbered && run.ahead && para.nested_line_styles.empty() && shaped_ahead(*run.ahead, p, run.style_table, out);
  // Glyphs taken from a helper stay packed where nothing below changes them (no drop cap, no label):
  // set_lines unpacks them only for a line it lays out, measures or breaks itself. Else they, or the
  // glyphs shaped, overwrite the previous paragraph's in place (most keep their face, whose count is
  // then not touched).
  out.ahead_packed = made_ahead && out.drop_cap_len == 0 && para.list_type == attrs::ListType::none &&
                     !(p == 0 && run.options.label);
  if (made_ahead && !out.ahead_packed) unpack_glyphs(*out.ahead_glyphs, range.start, out.ahead_styles, out.glyphs.overwrite());
  if (!made_ahead) {
    // A paragraph its cache entry will hold whole, which the next compositions read before the memo,
    // is shaped without a copy of its items for this thread's memo, as a helper shapes one it breaks
    // ahead; by the same tests, so no helper recorded its items for the memo either. A book of
    // distinct paragraphs copied every glyph of the paragraphs it set itself into a memo that holds
    // a few pages of them, and its key over each paragraph's text.
    std::optional<fonts::UnkeptShaping> unkept;
    if (out.source && run.own_prepared->has_room() && breaks_alone(run, p, para) &&
        !first_fit_by_text(para, out.source->text))
      unkept.emplace();
    shape_with({});
  }
  out.params = breaker_params(para, out.size);
  // The trial breaks of the nested line styles take the breaker of the glyphs as first shaped; the
  // paragraph's own breaker is chosen on its final glyphs below.
  if (!para.nested_line_styles.empty()) out.breaker = choose_breaker(para, out.glyphs);
  const hyphen::Settings hyph = hyphen_settings(para);
  const std::vector<hyphen::LangRange> langs = foreign_ranges(styles, story.chars, range.start, range.end, chars, run.runs_at);
  DropCapSettings drop;
  drop.lines = para.drop_cap_lines;
  drop.snap_to_grid = out.grid_step.has_value();
  drop.grid_step = out.grid_step.value_or(0);
  drop.leading = out.leading;
  drop.cap_height = out.cap_height;
  drop.align_left = para.drop_cap_align_left && !rtl;
  drop.stops = para.tabs;
  drop.start_x = out.start_indent;
  const std::size_t drop_end = range.start + out.drop_cap_len;
  std::vector<overlay::Overlay> previous;
  for (int pass = 0; pass < kLineStylePasses && !para.nested_line_styles.empty(); ++pass) {
    std::vector<shape::Glyph> trial = out.glyphs;
    split_drop_cap(run.database, trial, drop_end, drop);
    apply_desired_spacing(trial, para);
    hyphen::hyphenation_points(trial, story.text, langs, run.hyph_exceptions.get(), hyph, shown_texts);
    std::swap(trial, out.glyphs.edit());
    const std::vector<breaker::Break> breaks = break_against(out, measure.x1 - measure.x0);
    std::swap(trial, out.glyphs.edit());
    std::vector<overlay::Overlay> overlays = line_overlays(para.nested_line_styles, breaks, trial, range);
    if (overlays == previous) break;
    shape_with(overlays);
    previous = std::move(overlays);
  }

  // The text colours of the paragraph's first and last text glyphs.
  out.first_color = out.last_color = TextColor{chars.fill, chars.fill_tint};
  const auto is_text = [](const shape::Glyph& g) { return g.text_len > 0; };
  if (out.ahead_packed) {
    const PackedGlyphs& packed = *out.ahead_glyphs;
    const auto is_text_own = [](const PackedGlyphs::Own& o) { return o.has_text(); };
    const auto style_of = [&](std::size_t i) {
      const std::uint32_t s = packed.shared[packed.stretch_at(i)].style;
      return s < out.ahead_styles.size() ? out.ahead_styles[s] : 0;
    };
    if (auto f = std::find_if(packed.glyphs.begin(), packed.glyphs.end(), is_text_own); f != packed.glyphs.end())
      out.first_color = color_of(run, style_of(static_cast<std::size_t>(f - packed.glyphs.begin())));
    if (auto l = std::find_if(packed.glyphs.rbegin(), packed.glyphs.rend(), is_text_own); l != packed.glyphs.rend())
      out.last_color = color_of(run, style_of(static_cast<std::size_t>(packed.glyphs.rend() - l) - 1));
  } else {
    if (auto f = std::find_if(out.glyphs.begin(), out.glyphs.end(), is_text); f != out.glyphs.end())
      out.first_color = color_of(run, f->style);
    if (auto l = std::find_if(out.glyphs.rbegin(), out.glyphs.rend(), is_text); l != out.glyphs.rend())
      out.last_color = color_of(run, l->style);
  }

  // Left packed, the paragraph has no drop cap (no glyph stands before its text's start).
  out.drop_cap = out.ahead_packed ? std::nullopt : split_drop_cap(run.database, out.glyphs.edit(), drop_end, drop);

  // The list label and the unnamed list's counter.
  bool labelled = false;
  if (range.start < range.end && para.list_type != attrs::ListType::none) {
    std::uint32_t number = 0;
    if (para.list_type == attrs::ListType::numbers) {
      if (!para.list_name.empty()) {
        number = p < run.list_numbers.size() && run.list_numbers[p] ? *run.list_numbers[p] : 1;
      } else {
        number = next_list_number(para.start_at, run.list_counter);
        run.list_counter = number;
      }
    }
    const std::size_t added = prepend_label(run.fonts, out.glyphs.edit(), list_label(para, number), range.start, chars,
                                            run.style_table, label_settings(run.document, para), para.direction);
    for (std::size_t i = 0; i < added; ++i) out.glyphs.edit()[i].label = true;
    labelled = added > 0;
  } else if (para.list_type == attrs::ListType::none) {
    run.list_counter = 0;
  }
  if (p == 0 && run.options.label)
    labelled |= prepend_label(run.fonts, out.glyphs.edit(), *run.options.label, range.start, chars, run.style_table,
                             label_settings(run.document, para), para.direction) > 0;

  resolve_levels(story, range, rtl, out);
  out.ahead_as_taken = made_ahead && !out.drop_cap && !labelled;
  if (!made_ahead) {
    apply_desired_spacing(out.glyphs.edit(), para);
    hyphen::hyphenation_points(out.glyphs.edit(), story.text, langs, run.hyph_exceptions.get(), hyph, shown_texts);
  }
  out.breaker = out.ahead_packed ? choose_breaker(para, *out.ahead_glyphs) : choose_breaker(para, out.glyphs);
  run.style_table.trace_into(nullptr);
  note_prepared(run, p, out);
}

void prepare_paragraph(Run& run, std::size_t p, const styles::ResolvedPara& resolved, Prepared& out) {
  prepare_in_frame(run, p, resolved, out, nullptr);
}

namespace {

// The thread's pool of glyph lists (share_glyphs).
constexpr std::size_t kPooledLists = 16;
constexpr std::size_t kPooledGlyphs = std::size_t{1} << 16;
struct GlyphPool {
  std::vector<std::vector<shape::Glyph>> lists;
  std::size_t glyphs = 0;  // their capacities summed
  ~GlyphPool();
};
// Set as the thread's pool is destroyed: a list let go of after that, as the thread ends, is
// destroyed. (A bool is never destroyed itself, so it can be read then.)
thread_local bool glyph_pool_gone = false;
GlyphPool::~GlyphPool() { glyph_pool_gone = true; }
GlyphPool& glyph_pool() {
  thread_local GlyphPool pool;
  return pool;
}

struct ToPool {
  void operator()(const std::vector<shape::Glyph>* shared) const noexcept {
    // Made as a list that is not const (share_glyphs), so it may be taken back whole.
    std::unique_ptr<std::vector<shape::Glyph>> list(const_cast<std::vector<shape::Glyph>*>(shared));
    if (glyph_pool_gone) return;
    GlyphPool& pool = glyph_pool();
    const std::size_t room = list->capacity();
    if (room == 0 || pool.lists.size() >= kPooledLists || pool.glyphs + room > kPooledGlyphs) return;
    if (pool.lists.capacity() < kPooledLists) {
      try {
        pool.lists.reserve(kPooledLists);
      } catch (const std::bad_alloc&) {
        return;  // no room for the pool: the list is destroyed
      }
    }
    pool.lists.push_back(std::move(*list));
    pool.glyphs += room;
  }
};

}  // namespace

std::shared_ptr<const std::vector<shape::Glyph>> share_glyphs(std::vector<shape::Glyph>&& glyphs) {
  auto list = std::make_unique<std::vector<shape::Glyph>>(std::move(glyphs));
  return std::shared_ptr<const std::vector<shape::Glyph>>(list.release(), ToPool{});
}

std::vector<shape::Glyph> pooled_glyphs(std::size_t n) {
  std::vector<shape::Glyph> list;
  if (!glyph_pool_gone) {
    GlyphPool& pool = glyph_pool();
    if (!pool.lists.empty()) {
      list = std::move(pool.lists.back());
      pool.lists.pop_back();
      pool.glyphs -= list.capacity();
    }
  }
  list.reserve(n);
  return list;
}

namespace {

// Kept preparations again (Run::kept_again): at most so many, of paragraphs of at most so many glyphs
// (some 14 MB in all at the very most).
constexpr std::size_t kKeptAgain = 16;
constexpr std::size_t kKeptAgainGlyphs = 8192;

bool same_values(const std::shared_ptr<const std::vector<std::string>>& a,
                 const std::shared_ptr<const std::vector<std::string>>& b) {
  return a == b || (a && b && *a == *b);
}

// Whether two contexts show the same for every marker. Where the shaper starts its walk over the
// runs is left out: any place gives the same glyphs.
bool same_shown(const shape::SubstCtx& a, const shape::SubstCtx& b) {
  return a.page_name == b.page_name && same_values(a.variables, b.variables) &&
         a.hidden_conditions == b.hidden_conditions && a.vertical == b.vertical && a.endnote_refs == b.endnote_refs &&
         a.objects == b.objects && a.xrefs == b.xrefs && a.footnote_refs == b.footnote_refs &&
         a.footnote_ref_style == b.footnote_ref_style && a.footnote_ref_position == b.footnote_ref_position &&
         a.continued == b.continued;
}

}  // namespace

void prepare_again_here(Run& run, std::size_t p, const styles::ResolvedPara& resolved, Prepared& out) {
  const TextRange range = run.ranges[p];
  const bool refs_numbered = out.refs_numbered;
  const std::optional<std::uint64_t> refs_page = out.refs_page;
  // What its markers show on this page, its footnote references numbered as where it began.
  shape::SubstCtx shown = shaping_context(run, range, cursor_frame(run));
  shown.footnote_refs = out.subst.footnote_refs;
  shown.footnote_ref_style = out.subst.footnote_ref_style;
  shown.footnote_ref_position = out.subst.footnote_ref_position;
  shown.continued = out.subst.continued;
  // Its list label takes the number it took where it began: the counter goes back to its start, and
  // preparing counts the paragraph again to where it stands now.
  if (p >= run.own_from && p - run.own_from < run.starts.size())
    run.list_counter = run.starts[p - run.own_from].head.list_number;
  // Its drop cap stays the one drawn on its first line, sized to the grid where it began: the lines
  // still beside it here are indented by that one's width, whatever this page's grid would size it to.
  std::optional<DropCap> drawn = std::move(out.drop_cap);
  const Cursor& cur = run.cursor;
  const std::uint32_t sub_column = cur.split ? cur.split->index : 0;
  const std::uint32_t counter = run.list_counter;
  const auto same_place = [&](const Run::KeptAgain& k) {
    return k.paragraph == p && k.frame == cur.frame && k.column == cur.column && k.sub_column == sub_column &&
           k.list_counter == counter && k.resolved == resolved && same_shown(k.context, shown);
  };
  const bool keeps = run.options.keep_prepared_again && (run.span_budget > 0 || run.split_budget > 0) &&
                     !cur.past(run.specs.size());
  auto kept = keeps ? std::find_if(run.kept_again.begin(), run.kept_again.end(), same_place) : run.kept_again.end();
  if (kept != run.kept_again.end()) {
    // As preparing it gives it: the same glyphs and values, the styles they name interned already by
    // the preparation kept, the counter and the walk over the runs where that one left them.
    forget_derived(out);
    out.packed = false;
    out.ahead_packed = false;
    out.again_here = true;
    static_cast<PreparedValues&>(out) = kept->values;
    out.glyphs.share(kept->glyphs);
    out.subst = kept->context;
    out.subst.runs_from = run.runs_at = shape::run_place(run.story.chars, run.runs_at, range.start);
    resolve_levels(run.story, range, resolved.para.direction == attrs::TextDirection::rightToLeft, out);
    run.list_counter = kept->list_counter_after;
    note_prepared(run, p, out);
    ++run.again_kept;
  } else {
    prepare_in_frame(run, p, resolved, out, &shown);
    run.prepared_again_bytes += range.end - range.start;
    if (keeps && out.glyphs.size() <= kKeptAgainGlyphs) {
      // Once full, the preparations of paragraphs before the one the cursor's frame began with go
      // first: no search of a region in this frame goes back to them.
      if (run.kept_again.size() >= kKeptAgain)
        std::erase_if(run.kept_again, [&](const Run::KeptAgain& k) { return k.paragraph < cur.frame_start_paragraph; });
      if (run.kept_again.size() < kKeptAgain) {
        run.kept_again.push_back({p, cur.frame, cur.column, sub_column, counter, run.list_counter, resolved,
                                  std::move(shown), out, out.glyphs.shareable()});
      }
    }
  }
  if (drawn && out.drop_cap) out.drop_cap = std::move(drawn);
  out.refs_numbered = refs_numbered;
  out.refs_page = refs_page;
}

std::optional<FirstPreparation> first_preparation(const styles::ResolvedPara& resolved, Prepared& prepared) {
  if (resolved.para.list_type == attrs::ListType::none || prepared.packed || prepared.ahead_packed ||
      prepared.source || prepared.from_cache || prepared.ahead_glyphs || prepared.kept_first ||
      prepared.again_here || prepared.glyphs.size() > kKeptAgainGlyphs)
    return std::nullopt;
  return FirstPreparation{prepared, prepared.glyphs.shareable(), prepared.subst};
}

void take_first_preparation(Run& run, std::size_t p, const styles::ResolvedPara& resolved,
                            const FirstPreparation& kept, Prepared& out) {
  const TextRange range = run.ranges[p];
  forget_derived(out);
  out.packed = false;
  out.ahead_packed = false;
  out.again_here = false;
  out.kept_first.reset();
  static_cast<PreparedValues&>(out) = kept.values;
  out.glyphs.share(kept.glyphs);
  out.subst = kept.subst;
  out.subst.runs_from = run.runs_at = shape::run_place(run.story.chars, run.runs_at, range.start);
  number_footnotes(run, range, out);
  resolve_levels(run.story, range, resolved.para.direction == attrs::TextDirection::rightToLeft, out);
  note_prepared(run, p, out);
}

namespace {

// How far from the text it prepares again a part's shaping starts and ends: at least this many bytes
// and spaces, at a word's start.
constexpr std::size_t kPartMarginBytes = 64;
constexpr std::size_t kPartMarginSpaces = 3;

// The start of a word (a byte after an ASCII space, itself none) at least the margin before `pos`,
// or after it with `ahead`; the paragraph's start or end where there is none.
std::size_t margin_point(std::string_view text, TextRange range, std::size_t pos, bool ahead) {
  std::size_t spaces = 0;
  if (ahead) {
    for (std::size_t i = pos; i < range.end; ++i) {
      if (text[i] == ' ') ++spaces;
      if (spaces >= kPartMarginSpaces && i - pos >= kPartMarginBytes && word_start(text, range, i)) return i;
    }
    return range.end;
  }
  for (std::size_t i = pos; i > range.start; --i) {
    if (text[i - 1] == ' ') ++spaces;
    if (spaces > kPartMarginSpaces && pos - i >= kPartMarginBytes && word_start(text, range, i)) return i;
  }
  return range.start;
}

// The index of the first glyph at or after text offset `pos`, as lines.cpp's glyph_at_text finds it
// but by halving: the glyphs of a paragraph that prepares_in_parts run in text order (a label's
// standing at the paragraph's start before them), and a part is prepared at a cost that must not
// grow with the glyphs kept before it.
std::size_t glyph_at(const std::vector<shape::Glyph>& glyphs, std::uint64_t pos) {
  return static_cast<std::size_t>(
      std::partition_point(glyphs.begin(), glyphs.end(), [pos](const shape::Glyph& g) { return g.text_pos < pos; }) -
      glyphs.begin());
}

bool page_value_mark(char32_t c) { return c == shape::CURRENT_PAGE_MARK || (c >= story::FIRST_VARIABLE && c < story::FIRST_VARIABLE + 256); }

// A unit's glyphs stand for one story character, and the first of them has it as its `ch`: a text a
// marker shows gives the glyphs of its spaces the space as theirs, so that they break and stretch as
// spaces. The counts below take each glyph as of its unit's character.

// The most glyphs a character a marker shows takes, and the neighbours a marker may
// take into a ligature or give back from one.
constexpr std::size_t kGlyphsPerShownChar = 4;
constexpr std::size_t kTakenByMark = 8;

// Of the page-value markers among `glyphs`: the glyphs they take now, and the most they would take
// showing what `subst` gives them.
struct MarkGlyphs {
  std::size_t now = 0;
  std::size_t most = 0;
  std::size_t marks = 0;  // the markers themselves
};
MarkGlyphs mark_glyphs(std::span<const shape::Glyph> glyphs, const shape::SubstCtx& subst) {
  MarkGlyphs out;
  std::size_t& most = out.most;
  char32_t unit = 0;  // the character of the unit glyph i belongs to
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const shape::Glyph& g = glyphs[i];
    const bool continues = i > 0 && glyphs[i - 1].text_pos == g.text_pos;
    unit = continues ? unit : g.ch;
    if (!page_value_mark(unit)) continue;
    ++out.now;
    if (continues) continue;
    const std::string_view shown = shape::substitution_for(g.ch, g.text_pos, subst).value_or(std::string_view());
    most += kGlyphsPerShownChar * shown.size() + kTakenByMark;  // no fewer bytes than characters
    ++out.marks;
  }
  return out;
}

// prepares_in_parts, for a paragraph taken packed from the cache too (Prepared::packed) once its levels
// are resolved: its glyphs are then read from the packing.
bool in_parts(const Run& run, const styles::ResolvedPara& resolved, const Prepared& prep) {
  const attrs::ParaProps& para = resolved.para;
  if ((prep.packed && !prep.source) || prep.ahead_packed || prep.split || prep.bidi.rtl() || prep.bidi.mixed() ||
      prep.subst.vertical || !para.nested_line_styles.empty() || !para.nested_styles.empty() ||
      !para.grep_styles.empty())
    return false;
  // A drop cap stands on the paragraph's first line, shaped and sized where the paragraph began: a
  // page value among its letters would show another value, and so another width beside its lines,
  // on each page the paragraph is prepared again for.
  if (prep.drop_cap && std::any_of(prep.drop_cap->glyphs.begin(), prep.drop_cap->glyphs.end(),
                                   [](const shape::Glyph& g) { return page_value_mark(g.ch); }))
    return false;
  // A tab in its text is measured against the glyphs after it; one in its label stands on its first
  // line and makes it first fit wherever it is set. Broken first fit for its length, it must stay so
  // whatever its page values show: a marker's text could take every glyph it is shown in and a few
  // of its neighbours in a ligature.
  const std::span<const shape::RunStyle> styles = run.style_table.styles();
  std::size_t marks = 0, marker_glyphs = 0;
  bool label_tab = false;
  // The glyphs as unpacked, or read from the packing they were taken in (see unpack_taken_for_parts).
  const PackedGlyphs* packed = prep.packed ? &prep.source->glyphs : nullptr;
  const std::size_t count = packed ? packed->glyphs.size() : prep.glyphs.size();
  std::uint64_t previous_pos = 0;
  std::size_t stretch = 0;
  char32_t unit = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char32_t ch;
    bool label;
    std::uint32_t style;
    std::uint64_t text_pos;
    if (packed) {
      const PackedGlyphs::Own& o = packed->glyphs[i];
      stretch = packed->stretch_of(i, stretch);
      const std::uint32_t s = packed->shared[stretch].style;
      ch = o.ch();
      label = packed_label(o);
      style = s < prep.interned.size() ? prep.interned[s] : 0;
      text_pos = o.text_pos();
    } else {
      const shape::Glyph& g = prep.glyphs[i];
      ch = g.ch;
      label = g.label;
      style = g.style;
      text_pos = g.text_pos;
    }
    const std::uint64_t before = std::exchange(previous_pos, text_pos);
    if ((ch == 0x09 && !label) || (style < styles.size() && styles[style].warichu)) return false;
    label_tab = label_tab || ch == 0x09;
    const bool continues = i > 0 && before == text_pos;
    unit = continues ? unit : ch;
    if (!page_value_mark(unit)) continue;
    ++marker_glyphs;
    if (!continues) ++marks;
  }
  return prep.breaker != BreakerKind::first_fit || para.composer == attrs::Composer::singleLine || label_tab ||
         count - marker_glyphs > kFirstFitGlyphs + kTakenByMark * marks;
}

}  // namespace

std::size_t part_shaping_start(std::string_view text, TextRange range, std::uint64_t at) {
  return margin_point(text, range, static_cast<std::size_t>(at), false);
}

namespace {

// The fewest glyphs a part prepared from text offset `at` on to the end of the paragraph in `range`
// can have, from those the preparation `out` has there now (the ones unpacked, and past them those
// still packed in the entry it was taken from): all but its page values' glyphs and the neighbours
// each of those may take into a ligature.
std::size_t fewest_glyphs_from(const Prepared& out, TextRange range, std::uint64_t at, std::size_t kept) {
  const PreparedGlyphs& glyphs = out.glyphs;
  std::size_t count = glyphs.size() - kept, mark_glyphs = 0, marks = 0;
  char32_t unit = 0;
  const auto count_mark = [&](char32_t ch, bool new_mark) {
    unit = new_mark ? ch : unit;
    if (!page_value_mark(unit)) return;
    ++mark_glyphs;
    if (new_mark) ++marks;
  };
  for (std::size_t i = kept; i < glyphs.size(); ++i)
    count_mark(glyphs[i].ch, i == kept || glyphs[i - 1].text_pos != glyphs[i].text_pos);
  if (out.source && out.from_cache && glyphs.size() < out.source->glyphs.glyphs.size()) {
    const std::vector<PackedGlyphs::Own>& packed = out.source->glyphs.glyphs;
    const std::size_t start = std::max(glyphs.size(), packed_glyph_at(out.source->glyphs, range.start, at));
    count = glyphs.size() - kept + (packed.size() - start);
    for (std::size_t i = start; i < packed.size(); ++i)
      count_mark(packed[i].ch(), i == start || packed[i - 1].text_pos() != packed[i].text_pos());
  }
  const std::size_t taken = mark_glyphs + kTakenByMark * marks;
  return count > taken ? count - taken : 0;
}

}  // namespace

bool prepares_in_parts(const Run& run, const styles::ResolvedPara& resolved, const Prepared& prep) {
  return !prep.packed && in_parts(run, resolved, prep);
}

bool prepare_part_here(Run& run, std::size_t p, const styles::ResolvedPara& resolved, Prepared& out,
                       std::uint64_t at, std::uint64_t until, bool here, PackedRest* rest, std::uint64_t need) {
  if (rest) *rest = {};
  const TextRange range = run.ranges[p];
  const Story& story = run.story;
  const attrs::ParaProps& para = resolved.para;
  until = std::min<std::uint64_t>(until, range.end);
  if (!(at > range.start && at < until)) return false;
  // The grid the lines snap to on the page the cursor stands on. (A drop cap keeps the size it took
  // where the paragraph began, as preparing the paragraph whole again keeps it.)
  const std::optional<double> grid_step = here ? cursor_grid_step(run, para) : out.grid_step;
  // What the paragraph's markers show where the cursor stands, its footnote references keeping the
  // numbers they were given and a text going on from the page before the text it began with (as
  // prepare_again_here keeps them).
  shape::SubstCtx subst;
  if (here) {
    subst = shaping_context(run, range, cursor_frame(run));
    subst.footnote_refs = out.subst.footnote_refs;
    subst.footnote_ref_style = out.subst.footnote_ref_style;
    subst.footnote_ref_position = out.subst.footnote_ref_position;
    subst.continued = out.subst.continued;
    subst.runs_from = out.subst.runs_from;
  }
  const shape::SubstCtx& context = here ? subst : out.subst;
  // Total fit or balanced lines as the paragraph was broken, it must be so still where preparing it
  // whole would count its glyphs again for the choice of breaker: the glyphs kept, of which only the
  // page values' may show otherwise here, and those of the part, which runs to the paragraph's end.
  // A part that comes past the bound with the fewest glyphs it can have is refused before it is
  // shaped.
  if (out.breaker != BreakerKind::first_fit) {
    if (until < range.end) return false;
    const std::size_t kept = glyph_at(out.glyphs, at);
    const MarkGlyphs marks = mark_glyphs(std::span<const shape::Glyph>(out.glyphs.data(), kept), context);
    if (kept - marks.now + marks.most + fewest_glyphs_from(out, range, at, kept) > kFirstFitGlyphs) return false;
  }
  const std::size_t from = margin_point(story.text, range, static_cast<std::size_t>(at), false);
  // A drop cap is split from the paragraph's first glyphs as shaped whole: a part shaped from within
  // its letters would shape them again as the paragraph's text.
  if (out.drop_cap && from < out.drop_cap->end) return false;
  const std::size_t to = until >= range.end ? range.end : margin_point(story.text, range, static_cast<std::size_t>(until), true);
  const styles::Styles& styles = run.document.styles_or_default();
  std::vector<shape::Glyph>& part = run.part_glyphs;
  // A part shaped alike before, by this composition or an earlier one (the same text from the same
  // word on, on a page showing the same), is taken as it was: a keystroke before a long paragraph's
  // later pages moves their parts, it does not change them.
  std::size_t hash = 0;
  std::optional<CachedParagraph> key = part_key(run, p, from, to, context, hash);
  std::shared_ptr<const CachedParagraph> found = key ? run.own_prepared->find(hash, *key) : nullptr;
  // Taken so, its glyphs stay packed until those that take the place of the glyphs from `at` on are
  // unpacked there (most keep their face, whose count is then not touched).
  const PackedGlyphs* taken = found ? &found->glyphs : nullptr;
  std::vector<std::uint32_t> taken_styles;
  if (taken) {
    taken_styles = intern_part_styles(run, *found);
  } else {
    run.prepared_again_bytes += to - from;
    std::vector<std::uint32_t> interned;
    if (key) run.style_table.trace_into(&interned);
    std::vector<shape::ShownText> shown_texts;
    shape::reshape_para(part, run.fonts, styles, story, p, from, to, resolved, context, run.style_table,
                        shaping_settings(run.document, para), {}, nullptr, &shown_texts);
    run.style_table.trace_into(nullptr);
    apply_desired_spacing(part, para);
    const std::vector<hyphen::LangRange> langs =
        foreign_ranges(styles, story.chars, from, to, resolved.chars, context.runs_from);
    hyphen::hyphenation_points(part, story.text, langs, run.hyph_exceptions.get(), hyphen_settings(para),
                               shown_texts);
    if (key) keep_part(run, std::move(*key), hash, part, from, interned);
  }

  // The part takes the glyphs' place from `at` on where both start a unit there, and ends where it
  // starts one at `until` (or with the paragraph).
  const auto starts_unit = [](const std::vector<shape::Glyph>& glyphs, std::size_t i, std::uint64_t pos) {
    return i < glyphs.size() && glyphs[i].text_pos == pos && !glyphs[i].cluster_tail;
  };
  const auto part_at = [&](std::uint64_t pos) { return taken ? packed_glyph_at(*taken, from, pos) : glyph_at(part, pos); };
  const auto part_unit = [&](std::size_t i, std::uint64_t pos) {
    return taken ? packed_starts_unit(*taken, from, i, pos) : starts_unit(part, i, pos);
  };
  const std::size_t kept = glyph_at(out.glyphs, at), first = part_at(at), last = part_at(until);
  // Without `here` the glyphs may end at `at`, where the last part did.
  const bool meets = starts_unit(out.glyphs, kept, at) || (!here && kept == out.glyphs.size());
  if (!meets || !part_unit(first, at) || (until < range.end ? !part_unit(last, until) : to < range.end))
    return false;
  // (The part's own glyphs now, against the bound as above.)
  if (out.breaker != BreakerKind::first_fit) {
    const MarkGlyphs marks = mark_glyphs(std::span<const shape::Glyph>(out.glyphs.data(), kept), context);
    if (kept - marks.now + marks.most + (last - first) > kFirstFitGlyphs) return false;
  }
  if (taken) {
    // The glyphs past `need` are unpacked only should the page's lines reach them.
    std::size_t end = last;
    if (rest && need > at && need < until) {
      const std::size_t mid = packed_glyph_at(*taken, from, need);
      if (mid > first && mid < last && packed_starts_unit(*taken, from, mid, need)) end = mid;
    }
    unpack_glyph_range(*taken, from, taken_styles, first, end, out.glyphs.edit(kept), kept);
    if (end < last) *rest = {std::move(found), from, std::move(taken_styles), end, last};
  } else {
    std::vector<shape::Glyph>& glyphs = out.glyphs.edit(kept);
    glyphs.erase(glyphs.begin() + static_cast<std::ptrdiff_t>(kept), glyphs.end());
    glyphs.insert(glyphs.end(), std::make_move_iterator(part.begin() + static_cast<std::ptrdiff_t>(first)),
                  std::make_move_iterator(part.begin() + static_cast<std::ptrdiff_t>(last)));
  }
  if (here) {
    out.subst = std::move(subst);
    out.grid_step = grid_step;
  }
  // As prepare_again_here leaves it: shaped here, no entry of the cache, nothing measured or laid out.
  forget_derived(out);
  out.again_here = true;
  // Its list label stays the one it took where it began (as prepare_again_here gives it again), and
  // with it the list's counter.
  if (para.list_type == attrs::ListType::none) run.list_counter = 0;
  note_prepared(run, p, out);
  return true;
}

void unpack_rest(PackedRest& rest, Prepared& out) {
  if (rest.pending()) {
    std::vector<shape::Glyph>& glyphs = out.glyphs.edit();
    unpack_glyph_range(rest.part->glyphs, rest.from, rest.styles, rest.next, rest.last, glyphs, glyphs.size());
  }
  rest = {};
}

bool unpack_taken_for_parts(const Run& run, const styles::ResolvedPara& resolved, TextRange range, Prepared& out,
                            std::uint64_t at, bool frame_takes_parts) {
  const bool rtl = resolved.para.direction == attrs::TextDirection::rightToLeft;
  if (!out.packed || !out.source || out.ahead_packed) {
    unpack_taken(run.story, range, rtl, out);
    return prepares_in_parts(run, resolved, out);
  }
  const PackedGlyphs& packed = out.source->glyphs;
  resolve_levels(run.story, range, rtl, out);
  const bool in_parts_ok = in_parts(run, resolved, out);
  // A part prepared from `at` on takes the place of every glyph from the one there on, which need
  // only be there to be found: the glyphs after it are never unpacked.
  const std::size_t end =
      in_parts_ok && frame_takes_parts ? std::min(packed_glyph_at(packed, range.start, at) + 1, packed.glyphs.size())
                                    : packed.glyphs.size();
  unpack_glyph_range(packed, range.start, out.interned, 0, end, out.glyphs.overwrite(), 0);
  out.packed = false;
  return in_parts_ok;
}

void unpack_taken(const Story& story, TextRange range, bool rtl, Prepared& out) {
  if (out.ahead_packed && out.ahead_glyphs) {
    // Its levels were resolved from the packing, as they are from these glyphs.
    unpack_glyphs(*out.ahead_glyphs, range.start, out.ahead_styles, out.glyphs.overwrite());
    out.ahead_packed = false;
    return;
  }
  if (!out.packed || !out.source) return;
  unpack_glyphs(out.source->glyphs, range.start, out.interned, out.glyphs.overwrite());
  out.packed = false;
  resolve_levels(story, range, rtl, out);
}

void resolve_levels(const Story& story, TextRange range, bool rtl, Prepared& out) {
  // Runs with a character direction of their own are embeddings for the bidirectional algorithm.
  std::vector<bidi::Paragraph::Embedding> embeddings;
  // Called for the glyphs of a run with a direction of its own only (most have none).
  const auto add = [&embeddings](std::uint8_t direction, std::size_t text_pos, std::size_t text_len) {
    const bool g_rtl = direction == 2;
    if (!embeddings.empty() && embeddings.back().rtl == g_rtl && embeddings.back().end == text_pos)
      embeddings.back().end = text_pos + text_len;
    else if (embeddings.empty() || embeddings.back().end <= text_pos)
      embeddings.push_back({text_pos, text_pos + text_len, g_rtl});
  };
  const PackedGlyphs* from_packing = out.ahead_packed && out.ahead_glyphs ? out.ahead_glyphs.get()
                                     : out.packed && out.source             ? &out.source->glyphs
                                                                            : nullptr;
  if (from_packing) {
    const PackedGlyphs& packed = *from_packing;
    // A run with a direction of its own sets it in its metrics record, which the packed glyphs hold
    // once per stretch: where no stretch's record sets one (most paragraphs), no glyph adds an
    // embedding, and the glyphs are not walked.
    const auto directed = [](const PackedGlyphs::Shared& sh) { return sh.run && sh.run->direction != 0; };
    const bool any = std::any_of(packed.shared.begin(), packed.shared.end(), directed);
    std::size_t stretch = 0;
    for (std::size_t i = 0; any && i < packed.glyphs.size(); ++i) {
      const PackedGlyphs::Own& o = packed.glyphs[i];
      stretch = packed.stretch_of(i, stretch);
      const auto& shared_run = packed.shared[stretch].run;
      const std::uint8_t direction = shared_run ? shared_run->direction : 0;
      if (direction != 0 && o.has_text()) add(direction, range.start + o.text_pos(), packed.text_len(i));
    }
  } else {
    for (const shape::Glyph& g : out.glyphs)
      if (g.metrics().direction != 0 && g.text_len != 0) add(g.metrics().direction, g.text_pos, g.text_len);
  }
  out.bidi.resolve(story.text, range.start, range.end, rtl, embeddings);
}

void note_prepared(Run& run, std::size_t p, const Prepared& out) {
  // A split region goes on only with a paragraph that splits the same way.
  if (p < run.spans.size()) {
    run.spans[p] = out.span ? 1 : 0;
    run.splits[p] = out.split ? 1 : 0;
  }
  if (run.cursor.split) {
    const SplitRegion& s = *run.cursor.split;
    if (!out.split || s.count != out.split_count || s.inside_gutter != out.split_inside ||
        s.outside_gutter != out.split_outside)
      run.cursor.split.reset();
  }
}

// Process-wide state: the helper threads that shape ahead for every composing thread, started on
// first use and kept for the life of the process (never destroyed, so that they can never outlive
// what they wait on). `mutex_` guards the queue of jobs, the idle helpers and each helper's job slot;
// nothing else is locked while it is held.
//
// A job goes to the helper that went idle last: where fewer jobs than helpers run at once (one beside
// the composing thread on two cores), the same helper takes batch after batch, its caches warm and
// its arena's memory used again rather than another's touched for the first time.
class AheadHelpers {
 public:
  static AheadHelpers& get() {
    static AheadHelpers* const helpers = new AheadHelpers;
    return *helpers;
  }
  // Queues `job` for a helper; false when no helper thread could be started.
  bool post(std::function<void()> job) {
    if (threads_ == 0) return false;
    Helper* woken = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (idle_.empty()) {
        jobs_.push_back(std::move(job));
        return true;
      }
      woken = idle_.back();
      idle_.pop_back();
      woken->job = std::move(job);
    }
    woken->wake.notify_one();
    return true;
  }

 private:
  struct Helper {
    std::condition_variable wake;
    std::function<void()> job;  // given by post() to this helper while idle
  };

  AheadHelpers() : helpers_(kAheadHelpers) {
    idle_.reserve(kAheadHelpers);
    for (std::size_t t = 0; t < kAheadHelpers; ++t) {
      try {
        std::thread([this, &me = helpers_[t]] { serve(me); }).detach();
        ++threads_;
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  [[noreturn]] void serve(Helper& me) {
    heap::reserve_thread_heap(kHelperHeapBytes);
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        if (!jobs_.empty()) {
          job = std::move(jobs_.front());
          jobs_.pop_front();
        } else {
          idle_.push_back(&me);
          me.wake.wait(lock, [&me] { return static_cast<bool>(me.job); });
          job = std::move(me.job);
          me.job = nullptr;
        }
      }
      job();  // never throws: the batch's helper catches what shaping throws
    }
  }

  // What a helper's arena is grown by when it starts: a few times what breaking a book ahead leaves
  // in it, taken at once rather than a page at a time.
  static constexpr std::size_t kHelperHeapBytes = std::size_t{16} << 20;

  std::size_t threads_ = 0;
  std::mutex mutex_;
  std::deque<Helper> helpers_;  // never moved: each thread serves its own
  std::vector<Helper*> idle_;   // the helpers waiting for a job, the last gone idle at the back
  std::deque<std::function<void()>> jobs_;  // jobs posted while every helper was busy
};

// One batch: the helpers take its paragraphs in order while the composing thread sets the paragraphs
// before them; each paragraph is taken once, by a helper or by the composing thread when its turn
// comes before any helper took it. Helpers read no memo (the composing thread changes its own as it
// goes): they shape and record, and the composing thread keeps a paragraph's record in its memo just
// before its turn. A helper that fails leaves what it recorded, which is all shaping gave.
//
// The helpers' jobs share the batch's state, so that a job that starts after the batch has ended
// finds it and does nothing; the run it reads is only read between enter() and leave(), and ending
// the batch waits until no job is inside.
//
// With a measure known in advance (`width`), a helper also breaks the paragraphs whose breaks depend
// on nothing but their glyphs and that measure, once it has handed over what it shaped: the breaks
// go to `broken[i]` (made when a helper takes a paragraph it breaks: a batch of short paragraphs
// holds hundreds, most never broken ahead), published by `ready[i]`, and are never changed after. The composing thread takes
// them when the paragraph lands in a measure of that width and its own glyphs and breaker's inputs
// are the helper's (breaks_hold); otherwise, and whenever they are not ready yet, it breaks the
// paragraph itself.
struct AheadState {
  AheadState(const Run& r, std::vector<std::size_t> paras, std::size_t f, std::optional<double> w,
             std::vector<LineRoom> in)
      : run(r), frame(f), width(w), rooms(std::move(in)), paragraphs(std::move(paras)), records(paragraphs.size()), ends(paragraphs.size()),
        runs(paragraphs.size()), states(new std::atomic<std::uint8_t>[paragraphs.size()]),
        broken(width ? paragraphs.size() : 0), ready(new std::atomic<bool>[paragraphs.size()]),
        lines(width ? paragraphs.size() : 0), laid_state(new std::atomic<std::uint8_t>[paragraphs.size()]),
        settled(r.options.await_helpers ? new std::atomic<bool>[paragraphs.size()] : nullptr) {
    std::size_t bytes = 0;
    shape::RunPlace at = run.runs_at;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      states[i].store(kFree, std::memory_order_relaxed);
      ready[i].store(false, std::memory_order_relaxed);
      laid_state[i].store(kFree, std::memory_order_relaxed);
      if (settled) settled[i].store(false, std::memory_order_relaxed);
      ends[i] = bytes += paragraph_text(run, paragraphs[i]).size();
      runs[i] = at = shape::run_place(run.story.chars, at, run.ranges[paragraphs[i]].start);
    }
  }
  static constexpr std::uint8_t kFree = 0, kTaken = 1, kShaped = 2, kDone = 3;
  // A helper's list of glyphs grown past this by a long paragraph is given back, not kept for the next.
  static constexpr std::size_t kKeptGlyphs = std::size_t{1} << 12;

  void help() {
    {
      const std::lock_guard lock(gate);
      if (ended) return;
      ++inside;
    }
    // The glyphs of the paragraph being broken: one list, reused from paragraph to paragraph (each
    // paragraph's are shaped over the last one's), as the paragraphs broken keep theirs packed.
    std::vector<shape::Glyph> glyphs;
    // And the spare glyphs beside them (Prepared::spare_glyphs), the helper's own as well: left in a
    // paragraph's record, they would be let go on the composing thread, each glyph's run record
    // counted down there.
    std::vector<shape::Glyph> spare;
    // The breaks and styles a paragraph's lines are laid out from, copied over the last paragraph's
    // so that their room is reused.
    std::vector<breaker::Break> breaks;
    std::vector<shape::RunStyle> styles;
    while (!stop.load(std::memory_order_relaxed)) {
      const std::size_t i = take_next();
      if (i >= paragraphs.size() || !within_reach(i)) break;
      std::uint8_t s = kFree;
      if (!states[i].compare_exchange_strong(s, kTaken, std::memory_order_relaxed)) {
        if (settled) settle(i);
        continue;
      }
      const std::size_t p = paragraphs[i];
      // None when there is no memory for it: the paragraph is then only shaped, as one not broken ahead.
      BrokenAhead* b = nullptr;
      if (breaks_ahead(i)) {
        broken[i].reset(new (std::nothrow) BrokenAhead);
        b = broken[i].get();
        if (b) {
          b->prep.glyphs = std::move(glyphs);
          b->prep.spare_glyphs = std::move(spare);
        }
      }
      std::optional<styles::ResolvedPara> resolved;
      const bool breakable = shape_taken(i, resolved);
      // Sequentially consistent with the composing thread's `awaited`, so that one of the two sees
      // the other: the turn finds the paragraph shaped, or the helper finds the turn waiting for it.
      states[i].store(kShaped, std::memory_order_seq_cst);
      if (awaited.load(std::memory_order_seq_cst) == i) {
        const std::lock_guard lock(shaped_gate);
        shaped_wake.notify_one();
      }
      bool made = false;
      try {
        made = breakable && !stop.load(std::memory_order_relaxed) &&
               break_shaped_ahead(run, p, *resolved, runs[i], *width, *b, stop);
      } catch (...) {
        // Not ready: the turn breaks the paragraph itself, where whatever failed here (std::bad_alloc
        // too) fails again and is answered as it would be without breaking ahead.
      }
      // What laying out the lines reads, the helper's own from here on: once the breaks are ready the
      // composing thread may take them and let go of the rest.
      Prepared lines_of;
      const bool lay_out = made && !rooms.empty();
      if (b) {
        glyphs = b->prep.glyphs.release();
        spare = std::move(b->prep.spare_glyphs);
        if (lay_out) {
          const Prepared& prep = b->prep;
          lines_of.glyphs = std::move(glyphs);
          lines_of.size = prep.size;
          lines_of.params = prep.params;
          lines_of.start_indent = prep.start_indent;
          lines_of.end_indent = prep.end_indent;
          lines_of.first_indent = prep.first_indent;
          breaks = b->breaks;
          styles = b->styles;
        }
      }
      const std::size_t start = run.ranges[p].start;
      // Breaks the turn has gone past are not kept: it broke the paragraph itself.
      const bool kept = made && turn.load(std::memory_order_acquire) <= i;
      if (kept)
        ready[i].store(true, std::memory_order_release);
      else if (b)
        broken[i].reset();  // its glyphs are of no more use
      // Then the lines, unless the turn has taken the breaks without them already, or is so near that
      // breaking the next paragraphs ahead of it is worth more.
      std::uint8_t unlaid = kFree;
      if (kept && lay_out && !stop.load(std::memory_order_relaxed) && far_ahead(i) &&
          laid_state[i].compare_exchange_strong(unlaid, kLaying, std::memory_order_relaxed)) {
        try {
          lines[i] = lay_out_ahead(lines_of, start, breaks, styles, resolved->para, rooms, &stop);
        } catch (...) {
          // Whatever failed (std::bad_alloc too) fails again in turn, where it is answered as it
          // would be without this: the turn lays out the lines itself, on its own thread.
          lines[i] = {};
        }
        laid_state[i].store(kLaid, std::memory_order_release);
      }
      // The next paragraph is shaped over these glyphs, in place.
      if (lay_out) glyphs = lines_of.glyphs.release();
      if (width && glyphs.capacity() > kKeptGlyphs) glyphs = {};
      if (width && spare.capacity() > kKeptGlyphs) spare = {};
      if (settled) settle(i);
    }
    const std::lock_guard lock(gate);
    --inside;
    left.notify_all();
  }
  // Shapes paragraph i, which this thread has taken, into its record (see shape_one_ahead); its
  // attributes go to `resolved`.
  bool shape_taken(std::size_t i, std::optional<styles::ResolvedPara>& resolved) {
    const std::size_t p = paragraphs[i];
    const fonts::ShapeRecording recording(records[i]);
    try {
      resolved = resolved_para(run, p);
      return shape_one_ahead(run, p, *resolved, frame, runs[i], breaks_ahead(i) ? broken[i].get() : nullptr);
    } catch (...) {
      // Whatever failed (std::bad_alloc too) fails again in turn, where it is answered as it
      // would be without this: the turn shapes every item the record lacks, on its own thread.
      return false;
    }
  }
  // Whether a helper that takes paragraph i breaks it too (when it can be broken ahead at all).
  bool breaks_ahead(std::size_t i) const {
    return width && (!one_helper || ends[i] - (i == 0 ? 0 : ends[i - 1]) >= kLeastBrokenBytes);
  }
  // The next paragraph for a helper to take. Where the helpers break ahead, those that start within
  // kBreakLeadBytes of the composing thread's turn are left to the turn: a helper takes a paragraph
  // only where it will most likely have it ready (shaped, broken, its lines laid out) before the turn
  // comes to it. Taken in order, on two cores, where the helper is slower at a paragraph than the turn
  // at one it takes ready, the turn came to nearly every paragraph while the helper was still on it:
  // it waited for the glyphs, broke the paragraph itself and the helper's breaks were thrown away.
  // Left to the turn, the paragraphs near it are shared out between the two by their pace.
  std::size_t take_next() {
    if (!width) return next.fetch_add(1, std::memory_order_relaxed);
    std::size_t i = next.load(std::memory_order_relaxed);
    for (;;) {
      const std::size_t t = turn.load(std::memory_order_acquire);
      const std::size_t lead = (t == 0 ? 0 : ends[std::min(t, ends.size()) - 1]) + kBreakLeadBytes;
      // The first paragraph that starts at `lead` or after: the one after the first that ends there.
      const auto ending = std::lower_bound(ends.begin(), ends.end(), lead);
      const std::size_t far =
          ending == ends.end() ? paragraphs.size() : static_cast<std::size_t>(ending - ends.begin()) + 1;
      const std::size_t j = std::max(i, far);
      if (next.compare_exchange_weak(i, j + 1, std::memory_order_relaxed)) {
        // The paragraphs passed over are the turn's: no helper takes them from here on.
        if (settled)
          for (; i < std::min(j, paragraphs.size()); ++i) settle(i);
        return j;
      }
    }
  }
  // Waits until paragraph i lies within kAheadReachBytes of the composing thread's turn; false when
  // the batch ends first. So a story that runs out of frames has at most that much shaped for nothing.
  bool within_reach(std::size_t i) {
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) return false;
      const std::size_t t = turn.load(std::memory_order_acquire);
      if (ends[i] <= (t == 0 ? 0 : ends[std::min(t, ends.size()) - 1]) + kAheadReachBytes) return true;
      turn.wait(t, std::memory_order_acquire);
    }
  }
  // Whether paragraph i ends a quarter of the helpers' reach or more past the composing thread's turn.
  bool far_ahead(std::size_t i) const {
    const std::size_t t = turn.load(std::memory_order_acquire);
    return ends[i] >= (t == 0 ? 0 : ends[std::min(t, ends.size()) - 1]) + kAheadReachBytes / 4;
  }
  // The composing thread's turn has come to the batch's paragraph i (or to a paragraph before it).
  // The helpers waiting for the turn are woken only once it has moved on by a part of their reach, not
  // at every paragraph: each wake-up costs the composing thread a system call, and a helper held back
  // a little longer only shapes a little less far ahead.
  void reached(std::size_t i) {
    if (i <= turn.load(std::memory_order_relaxed)) return;
    turn.store(i, std::memory_order_release);
    const std::size_t done = ends[std::min(i, ends.size()) - 1];
    if (done - woken_at < kAheadReachBytes / 8) return;
    woken_at = done;
    turn.notify_all();
  }
  // The state of paragraph i, which a helper is shaping, once the helper is done with it: the turn
  // waits for it rather than shape it a second time. Both threads are busy on two cores, and the turn
  // that shaped each paragraph it found a helper shaping then found the helper shaping the next but
  // one: half the helper's work was thrown away. A helper that does not finish within a bound of
  // several times what shaping the paragraph takes (kShapeWaitLeast and kShapeWaitPerByte; it was
  // descheduled on a busy machine) keeps the turn waiting once a batch: from then on the turn waits
  // for no helper and shapes such paragraphs itself again.
  std::uint8_t await_shaped(std::size_t i) {
    if (!waits) return kTaken;
    while (states[i].load(std::memory_order_acquire) == kTaken && shape_farthest(i)) {
    }
    const std::size_t bytes = ends[i] - (i == 0 ? 0 : ends[i - 1]);
    const auto deadline = std::chrono::steady_clock::now() + kShapeWaitLeast + kShapeWaitPerByte * bytes;
    std::unique_lock lock(shaped_gate);
    awaited.store(i, std::memory_order_seq_cst);
    const bool shaped = shaped_wake.wait_until(
        lock, deadline, [&] { return states[i].load(std::memory_order_seq_cst) != kTaken; });
    awaited.store(kNoneAwaited, std::memory_order_relaxed);
    if (!shaped) waits = false;
    return states[i].load(std::memory_order_acquire);
  }
  // A helper is done with paragraph i: it shaped it (broke it and laid out its lines, where it does),
  // passed over it or found it taken. Only where the turn awaits the helpers (`settled`).
  void settle(std::size_t i) {
    settled[i].store(true, std::memory_order_release);
    { const std::lock_guard lock(shaped_gate); }  // a turn about to wait sees the flag or is woken
    settled_wake.notify_one();
  }
  // Where the turn awaits the helpers (ComposeOptions::await_helpers): the turn at paragraph i waits
  // until they are done with i and with every paragraph that ends within a quarter of their reach past
  // it (and within their reach). So, however the threads are scheduled, the helpers take the batch's
  // paragraphs in order from the first past their lead on (where none is longer than that quarter),
  // each is done before its turn, and those that end a quarter of the reach or more past the batch's
  // start have their lines laid out too. A helper that keeps the turn waiting kAwaitHelpers ends the
  // waits for the rest of the batch.
  void await_settled(std::size_t i) {
    if (!awaiting || i >= paragraphs.size()) return;
    const std::size_t start = i == 0 ? 0 : ends[i - 1];
    const std::size_t horizon = std::min(ends[i] + kAheadReachBytes / 4, start + kAheadReachBytes);
    const std::size_t last = static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), horizon) - ends.begin());
    const auto all_settled = [&] {
      while (settled_to < last && settled[settled_to].load(std::memory_order_acquire)) ++settled_to;
      return settled_to >= last;
    };
    if (all_settled()) return;
    turn.notify_all();  // a helper waiting for the turn to come within its reach sees where it is
    std::unique_lock lock(shaped_gate);
    if (!settled_wake.wait_for(lock, kAwaitHelpers, all_settled)) awaiting = false;
  }
  // While the turn at paragraph i would wait, it shapes as a helper does the farthest paragraph
  // within the helpers' reach that none has taken, and false when there is none: where shaping
  // takes longer than the rest of a paragraph's turn, the helper alone shapes too slowly to keep the
  // turn busy, and the two threads now share the shaping. It leaves the paragraph after i to the
  // helpers, which take theirs in order and are most likely about to take that one. Only where the
  // helpers do not break ahead (no `width`), which would leave the turn to break what it shaped.
  bool shape_farthest(std::size_t i) {
    if (width) return false;
    const std::size_t reach = (i == 0 ? 0 : ends[i - 1]) + kAheadReachBytes;
    std::size_t j = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), reach) - ends.begin());
    if (stolen.empty()) stolen.assign(paragraphs.size(), false);
    for (; j > i + 2; --j) {
      if (stolen[j - 1]) continue;
      std::uint8_t s = kFree;
      if (!states[j - 1].compare_exchange_strong(s, kTaken, std::memory_order_relaxed)) {
        if (s == kFree) continue;
        // Taken or shaped: the helpers have come this far, and what lies before is theirs.
        return false;
      }
      std::optional<styles::ResolvedPara> resolved;
      shape_taken(j - 1, resolved);
      states[j - 1].store(kShaped, std::memory_order_release);
      stolen[j - 1] = true;
      return true;
    }
    return false;
  }
  // The breaks made ahead for the batch's paragraphs before i that were never taken (their turns
  // came before the helper was done) are let go: a batch holds the glyphs of at most the paragraphs
  // within the helpers' reach. Each paragraph is looked at once (composing thread's).
  void let_go_before(std::size_t i) {
    if (!width) return;
    for (i = std::min(i, paragraphs.size()); let_go < i; ++let_go) {
      if (ready[let_go].load(std::memory_order_acquire)) {
        broken[let_go].reset();
        ready[let_go].store(false, std::memory_order_relaxed);
      }
      // Lines still being laid out are left to the helper, and go with the batch.
      std::uint8_t s = kFree;
      if (!laid_state[let_go].compare_exchange_strong(s, kGone, std::memory_order_acquire) && s == kLaid) {
        lines[let_go] = {};
        laid_state[let_go].store(kGone, std::memory_order_relaxed);
      }
    }
  }
  void end() noexcept {
    stop.store(true, std::memory_order_relaxed);
    turn.fetch_add(1, std::memory_order_release);  // wakes the helpers waiting for the turn
    turn.notify_all();
    std::unique_lock lock(gate);
    ended = true;
    left.wait(lock, [this] { return inside == 0; });
  }

  const Run& run;
  const std::size_t frame;
  const std::optional<double> width;  // the measure paragraphs are broken for; none: only shaped
  const std::vector<LineRoom> rooms;  // the columns of that width their lines are laid out for
  const std::vector<std::size_t> paragraphs;  // in story order
  std::vector<fonts::ShapedRecord> records;
  std::vector<std::size_t> ends;  // the bytes of paragraphs [0, i] of the batch
  std::vector<shape::RunPlace> runs;  // where each paragraph's character runs start
  std::unique_ptr<std::atomic<std::uint8_t>[]> states;
  std::vector<std::unique_ptr<BrokenAhead>> broken;  // each made and written by the helper that took the paragraph, until ready
  std::unique_ptr<std::atomic<bool>[]> ready;
  // The lines of the breaks, laid out once they are ready (laid_state kLaying, then kLaid) unless the
  // composing thread got there first (kGone): written by that helper until kLaid, then only read or
  // let go by the composing thread.
  static constexpr std::uint8_t kLaying = 1, kLaid = 2, kGone = 3;
  std::vector<LinesAhead> lines;
  std::unique_ptr<std::atomic<std::uint8_t>[]> laid_state;
  std::size_t let_go = 0;  // the paragraphs before it hold no breaks made ahead (composing thread's)
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> turn{0};  // the composing thread's place in `paragraphs`
  std::size_t woken_at = 0;  // ends[] at the turn the helpers were last woken at (composing thread's)
  std::atomic<bool> stop{false};
  // The paragraph the composing thread waits for a helper to finish shaping (await_shaped), or none.
  static constexpr std::size_t kNoneAwaited = std::numeric_limits<std::size_t>::max();
  // How far past the start of the turn's paragraph, in bytes of text, a helper that breaks ahead takes
  // the next one: the few paragraphs of a book that the turn sets while a helper makes one ready.
  static constexpr std::size_t kBreakLeadBytes = 1536;
  // On two cores, where the one helper and the turn share the paragraphs, a paragraph of fewer bytes
  // is only shaped ahead: handing over its glyphs, breaks and lines costs the turn about what setting
  // it does (twenty-word paragraphs pasted into a long story composed 7 % slower broken ahead). At
  // 200 bytes a book of distinct paragraphs (half of them between 100 and 430 bytes) took 5 % more
  // CPU than at 400 and no less time: the helper broke nine tenths of its text, and the turn took
  // those breaks little faster than it makes them. From 500 bytes the CPU falls further but the time
  // rises.
  static constexpr std::size_t kLeastBrokenBytes = 400;
  const bool one_helper = parallel::usable_cores() <= 2;  // of the composing thread, which makes the batch
  static constexpr std::chrono::microseconds kShapeWaitLeast{200};
  static constexpr std::chrono::nanoseconds kShapeWaitPerByte{2000};
  std::atomic<std::size_t> awaited{kNoneAwaited};
  std::mutex shaped_gate;
  std::condition_variable shaped_wake;
  bool waits = true;  // composing thread's: no helper has yet kept it waiting past a deadline
  // Whether helpers are done with each paragraph, only where the turn awaits them (await_settled).
  std::unique_ptr<std::atomic<bool>[]> settled;
  std::condition_variable settled_wake;
  static constexpr std::chrono::seconds kAwaitHelpers{1};
  std::size_t settled_to = 0;  // composing thread's: the helpers are done with the paragraphs before it
  bool awaiting = true;  // composing thread's: no helper has yet kept it waiting kAwaitHelpers
  std::vector<bool> stolen;  // composing thread's: the paragraphs it shaped as a helper (shape_farthest)
  std::mutex gate;
  std::condition_variable left;
  bool ended = false;
  int inside = 0;
};

class AheadBatch {
 public:
  // `lately`: the keys of the paragraphs' texts in ShapedLately, each added there at its turn.
  AheadBatch(const Run& run, std::vector<std::size_t> paragraphs, std::vector<std::string> lately,
             std::size_t frame, std::optional<double> width, std::vector<LineRoom> rooms)
      : state_(std::make_shared<AheadState>(run, std::move(paragraphs), frame, width, std::move(rooms))),
        lately_(std::move(lately)) {}
  ~AheadBatch() { state_->end(); }
  AheadBatch(const AheadBatch&) = delete;
  AheadBatch& operator=(const AheadBatch&) = delete;

  // Hands the batch to the helpers; false when there are none. It goes to no more helpers than the
  // cores beside the composing thread's (one at least): on two cores, three helpers sharing the one
  // core left took turns on it, each switch costing time, and each shaped a paragraph a third as
  // fast, so that the turn more often came to one a helper was still shaping.
  bool start() {
    const std::size_t helpers = std::clamp<std::size_t>(parallel::usable_cores() - 1, 1, kAheadHelpers);
    for (std::size_t t = 0; t < helpers && t + 1 < state_->paragraphs.size(); ++t)
      if (!AheadHelpers::get().post([state = state_] { state->help(); })) return t > 0;
    return true;
  }

  // Before paragraph p is shaped in turn: its record kept in this thread's memo when a helper has
  // shaped it, also when the turn found a helper still shaping it and waited (await_shaped); else p
  // is taken from the helpers and shaped in turn. The turn waits for no helper that has not started
  // on p, and for one that has only a bounded time: on a busy machine it may not run for a while.
  // Either way the memo holds p's items from here on, and p counts as shaped lately.
  void before_turn(std::size_t p) {
    AheadState& st = *state_;
    const auto it = std::lower_bound(st.paragraphs.begin(), st.paragraphs.end(), p);
    const std::size_t i = static_cast<std::size_t>(it - st.paragraphs.begin());
    st.reached(i);
    st.let_go_before(i);
    if (st.settled) st.await_settled(i);
    if (it == st.paragraphs.end() || *it != p) return;
    ShapedLately::of_thread().add(lately_[i], st.ends[i] - (i == 0 ? 0 : st.ends[i - 1]));
    std::uint8_t s = AheadState::kFree;
    if (st.states[i].compare_exchange_strong(s, AheadState::kDone, std::memory_order_acquire)) return;
    if (s == AheadState::kTaken) s = st.await_shaped(i);
    if (s != AheadState::kShaped) return;
    fonts::keep_shaped(std::span<fonts::ShapedRecord>(&st.records[i], 1));
    st.states[i].store(AheadState::kDone, std::memory_order_relaxed);
  }

  // The glyphs a helper made for paragraph p, when they are ready and shaped as the turn shapes them
  // in out.subst: the helper's packing shared into out.ahead_glyphs, left packed until a line needs
  // them one by one, with its styles interned in `table` (see take_glyphs_ahead). Never waits.
  bool take_glyphs(std::size_t p, shape::StyleTable& table, Prepared& out) {
    const std::optional<std::size_t> i = ready_entry(p);
    const BrokenAhead* b = i ? state_->broken[*i].get() : nullptr;
    if (!b || !b->glyphs || !shaped_alike(*b, out.subst)) return false;
    take_glyphs_ahead(*b, table, out.ahead_styles);
    out.ahead_glyphs = b->glyphs;
    return true;
  }

  // The breaks a helper made for paragraph p, when they are ready and hold for it as prepared in
  // turn at this measure, with their lines; they are handed over once (the paragraph keeps them as
  // its whole breaks, Prepared::whole_breaks, for when it is set again) and what they were made from
  // is let go. The laid-out lines go with them only when the turn took this helper's glyphs, styles
  // included, and lays the paragraph out by the same attributes. Never waits.
  std::optional<TakenAhead> take_broken(std::size_t p, const Prepared& prep, const attrs::ParaProps& para,
                                        double measure_width) {
    const std::optional<std::size_t> ready = ready_entry(p);
    if (!ready) return std::nullopt;
    AheadState& st = *state_;
    const std::size_t i = *ready;
    BrokenAhead* b = st.broken[i].get();
    // The lines go with the breaks when the helper has laid them out; else they are never laid out,
    // or left to the helper laying them out now.
    std::uint8_t s = AheadState::kFree;
    const bool laid = !st.laid_state[i].compare_exchange_strong(s, AheadState::kGone, std::memory_order_acquire) &&
                      s == AheadState::kLaid;
    const Holds holds = breaks_hold(*b, prep, para.tabs, measure_width);
    if (holds == Holds::no) return std::nullopt;
    const bool named = laid && holds == Holds::styled && b->layout == layout_attrs(para);
    TakenAhead taken{std::move(b->breaks), {}, {}};
    if (laid) {
      taken.whole_lines = std::move(st.lines[i].whole_lines);
      if (named) taken.laid = std::move(st.lines[i].laid);
      st.lines[i] = {};
      st.laid_state[i].store(AheadState::kGone, std::memory_order_relaxed);
    }
    st.broken[i].reset();
    st.ready[i].store(false, std::memory_order_relaxed);
    return taken;
  }

 private:
  // Where in the batch paragraph p's entry is, when what a helper made for it is ready. Once ready, the
  // helper has done with the entry: from here on only this thread reads or changes it.
  std::optional<std::size_t> ready_entry(std::size_t p) {
    AheadState& st = *state_;
    if (!st.width) return std::nullopt;
    const auto it = std::lower_bound(st.paragraphs.begin(), st.paragraphs.end(), p);
    if (it == st.paragraphs.end() || *it != p) return std::nullopt;
    const std::size_t i = static_cast<std::size_t>(it - st.paragraphs.begin());
    if (!st.ready[i].load(std::memory_order_acquire)) return std::nullopt;
    return i;
  }

  std::shared_ptr<AheadState> state_;
  const std::vector<std::string> lately_;
};

void EndAheadBatch::operator()(AheadBatch* batch) const noexcept { delete batch; }

std::optional<TakenAhead> broken_ahead(AheadBatch& batch, std::size_t p, const Prepared& prep,
                                       const attrs::ParaProps& para, double measure_width) {
  return batch.take_broken(p, prep, para, measure_width);
}

bool shaped_ahead(AheadBatch& batch, std::size_t p, shape::StyleTable& table, Prepared& out) {
  return batch.take_glyphs(p, table, out);
}

namespace {

// The width of the measure the paragraphs from the cursor on will most likely be set in, when it is
// known without setting them: that of every column of the thread, or failing that of every column of
// the frame the cursor stands in (whose paragraphs are the next ones set); none when the cursor is past
// the frames or the frame has text wrap, which breaks against the room beside it.
//
// Also none on a single core: a helper makes the glyphs of a paragraph it breaks and finds its
// hyphenation points, work the turn does itself wherever it cannot take them, which pays only where
// the helpers do not take the composing thread's core. On two cores the one helper is slower at a
// paragraph than the turn at one it takes ready, and the two share the paragraphs (see
// AheadState::take_next).
constexpr std::size_t kBreakAheadCores = 2;
std::optional<double> known_measure(const Run& run) {
  if (run.cursor.past(run.specs.size()) || !run.specs[run.cursor.frame].wraps.empty()) return std::nullopt;
  if (parallel::usable_cores() < kBreakAheadCores) return std::nullopt;
  const auto uniform = [](const std::vector<Rect>& cols, std::optional<double>& width) {
    for (const Rect& c : cols) {
      const double w = c.x1 - c.x0;
      if (width && *width != w) return false;
      width = w;
    }
    return true;
  };
  std::optional<double> width;
  bool all = true;
  for (const std::vector<Rect>& cols : run.columns)
    if (!uniform(cols, width)) {
      all = false;
      break;
    }
  if (all) return width;
  width.reset();
  if (!uniform(run.columns[run.cursor.frame], width)) return std::nullopt;
  return width;
}

// The columns of the measure's width that the batch's paragraphs will most likely be set in, from
// the frame the cursor stands in on: the first kLineRooms of them that differ in their edges (of a
// page side the alignment of most text does not read). A book's pages commonly have one or two.
constexpr std::size_t kLineRooms = 2;
std::vector<LineRoom> line_rooms(const Run& run, std::optional<double> width) {
  std::vector<LineRoom> rooms;
  if (!width) return rooms;
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (std::size_t f = cursor_frame(run); f < run.columns.size() && rooms.size() < kLineRooms; ++f) {
    if (!run.specs[f].wraps.empty()) continue;
    for (const Rect& c : run.columns[f]) {
      if (c.x1 - c.x0 != *width) continue;
      const bool known = std::any_of(rooms.begin(), rooms.end(), [&](const LineRoom& r) {
        return bits(r.x0) == bits(c.x0) && bits(r.x1) == bits(c.x1);
      });
      if (!known && rooms.size() < kLineRooms) rooms.push_back({c.x0, c.x1, run.specs[f].left_page});
    }
  }
  return rooms;
}

}  // namespace

void shape_ahead(Run& run, std::size_t p) {
  const std::size_t count = std::min(run.paragraph_count(), run.ahead_until);
  if (p >= count) return;
  if (p >= run.ahead_first && p < run.ahead_end) {
    if (run.ahead) run.ahead->before_turn(p);
    return;
  }
  run.ahead.reset();
  ShapedLately& lately = ShapedLately::of_thread();
  const void* styles = &run.document.styles_or_default();
  std::vector<std::size_t> fresh;
  std::vector<std::string> keys;  // of the fresh paragraphs' texts, in ShapedLately
  std::unordered_set<std::string> met;
  std::size_t end = p, bytes = 0, fresh_bytes = 0;
  // The ranges read one after another here, on the composing thread (the helpers read run.ranges).
  const ParagraphRanges::Reader ranges(run.ranges);
  for (; end < count && bytes < kAheadBatchBytes; ++end) {
    const std::string_view text = paragraph_text(run.story, ranges[end]);
    bytes += text.size();
    if (text.empty() || (run.resumed && prepared_before(*run.resumed, end))) continue;
    // A text met earlier in the range is shaped by the time its second paragraph's turn comes.
    std::string key = ShapedLately::key(text, styles);
    if (lately.has(key) || !met.insert(key).second) continue;
    fresh.push_back(end);
    keys.push_back(std::move(key));
    fresh_bytes += text.size();
  }
  run.ahead_first = p;
  run.ahead_end = end;
  // Paragraphs shaped in turn count as shaped from here on: one look-up per paragraph and
  // composition. Should the run stop before a paragraph's turn, the next one shapes it in turn.
  const auto all_in_turn = [&] {
    for (std::size_t i = 0; i < fresh.size(); ++i) lately.add(keys[i], paragraph_text(run, fresh[i]).size());
  };
  if (!run.options.shape_ahead || fresh_bytes < kAheadLeastBytes || fresh.size() < 2) {
    all_in_turn();
    return;
  }
  // The batch finds its paragraphs' runs from p's, found here once.
  run.runs_at = shape::run_place(run.story.chars, run.runs_at, run.ranges[p].start);
  const std::optional<double> width = known_measure(run);
  // A batch counts each paragraph as shaped only at its turn: those the run stops before are not in
  // the memo, and the next composition (autoflow's, with the pages the first found wanting) hands
  // them to its helpers again rather than shape them all in turn.
  run.ahead.reset(new AheadBatch(run, fresh, keys, cursor_frame(run), width, line_rooms(run, width)));
  if (!run.ahead->start()) {
    run.ahead.reset();
    all_in_turn();
    return;
  }
  run.ahead->before_turn(p);
}

Rect paragraph_measure(const Run& run, const PreparedValues& prep) {
  const Cursor& cur = run.cursor;
  if (cur.past(run.specs.size())) return {};
  const std::vector<Rect>& cols = run.columns[cur.frame];
  if (cols.empty()) return run.specs[cur.frame].area;
  const std::size_t c = std::min<std::size_t>(cur.column, cols.size() - 1);
  if (prep.span) return span_measure(cols, c, prep.span_count);
  if (prep.split)
    return split_measure(cols[c], prep.split_count, prep.split_inside, prep.split_outside,
                         cur.split ? cur.split->index : 0);
  return cols[c];
}

}  // namespace qv::compose::detail
