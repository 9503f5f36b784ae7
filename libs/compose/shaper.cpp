// Shaping a paragraph: resolved runs, the text as it is shown (substitutions, capitals, hidden text
// left out), itemisation by face, script and direction, shaping through the fonts module, and the
// glyph records in points.
//
// The file in order: the clamps of sizes and scales; resolved pieces of runs and composite fonts
// (resolve_pieces, apply_composite_fonts); the parameters of a run (RunParams, features, language
// forms); the text as shown (substitutions, capitals, digits: shown_text); face fallback and the
// scratch of shaping (KeepsFace, Segment, ShapeScratch); vertical orientation; glyph records of runs,
// objects, notes and upright blocks; and shape_para_into with the public entry points.
#include "compose/shaper.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "base/utf8.hpp"
#include "compose/detail/prepare.hpp"
#include "compose/detail/type_size.hpp"
#include "compose/line_breaks.hpp"
#include "doc/attrs/language.hpp"
#include "doc/attrs/otf.hpp"
#include "doc/limits.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/story/variable_marks.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"
#include "fonts/vertical.hpp"

namespace qv::shape {
namespace {

using fonts::FaceRef;

// Bounds on values from records, which hold whatever a file gave them: sizes as the type-size field
// allows, scales from 1 % to 1000 %, tracking and kerning from −1000 to 10000 thousandths of an em,
// shifts within 5000 points, composite-font factors from 0.01 to 100.
constexpr double kDefaultSize = 12;
constexpr double kMinScale = 0.01, kMaxScale = 10;
constexpr double kMinSpacing = -1000, kMaxSpacing = 10000;
constexpr double kMaxShift = 5000;

double font_size(double size) { return detail::type_size(size); }
double glyph_scale(double scale) { return limits::clamp_scale(scale, kMinScale, kMaxScale, 1); }
double spacing(double thousandths) { return limits::clamp_size(thousandths, kMinSpacing, kMaxSpacing, 0); }
double shift(double points) { return limits::clamp_size(points, -kMaxShift, kMaxShift, 0); }
double percent(double p) { return limits::clamp_size(p, 0, 1000, 0) / 100; }
double composite_factor(double f) { return limits::clamp_scale(f, 0.01, 100, 1); }

// An OpenType tag's four bytes, big-endian ("liga" = 0x6C696761).
constexpr std::uint32_t pack_tag(std::string_view t) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}
constexpr std::uint32_t tag(const char (&t)[5]) { return pack_tag(std::string_view(t, 4)); }

// The story's marker characters and text variables: never handed to the shaping engine.
constexpr bool is_marker(char32_t c) { return c >= 0xE000 && c <= 0xE1FF; }
using story::FIRST_VARIABLE;

// One stretch of the paragraph with one resolved look.
struct Piece {
  std::size_t start;
  std::size_t end;
  // The pieces of the runs of one format share its attributes until one is changed (own): a run's
  // attributes may hold long strings (a reading, tags), and a paragraph may be cut into thousands of
  // pieces.
  std::shared_ptr<attrs::CharProps> shared;
  const attrs::CharProps& props() const { return *shared; }
  attrs::CharProps& own() {
    if (shared.use_count() > 1) shared = std::make_shared<attrs::CharProps>(*shared);
    return *shared;
  }
  // Set by a composite-font entry that makes up for its change of size: the height (size × vertical
  // scale) the text had before the entry scaled it.
  std::optional<double> unscaled_height;
};

// The first character boundary at or after `pos` (a run or overlay boundary from a damaged record may
// fall inside a character).
std::size_t char_boundary(std::string_view text, std::size_t pos) {
  while (pos < text.size() && story::is_continuation(text[pos])) ++pos;
  return std::min(pos, text.size());
}

bool hidden(const attrs::CharProps& props, const SubstCtx& ctx) {
  for (const std::string& c : props.conditions) {
    if (std::find(ctx.hidden_conditions.begin(), ctx.hidden_conditions.end(), c) != ctx.hidden_conditions.end()) {
      return true;
    }
  }
  return false;
}

// A footnote reference with a text to show: its marker takes the reference style and position.
bool is_footnote_ref(std::string_view text, std::size_t at, const SubstCtx& ctx) {
  return ctx.footnote_refs.contains(at) && text.substr(at, 3) == "\uE00A";
}

// The paragraph's stretches in text order: the runs resolved over the paragraph's attributes, cut
// where an overlay starts or ends, each under the last overlay that covers it; a footnote reference
// marker is a stretch of its own under the reference style and position.
std::vector<Piece> resolve_pieces(const styles::Styles& styles, const Story& story, std::size_t start,
                                  std::size_t end, const styles::ResolvedPara& para, const SubstCtx& ctx,
                                  std::span<const overlay::Overlay> line_overlays) {
  const std::string_view text = story.text;
  const std::size_t drop_cap_end =
      start + compose::detail::drop_cap_length(text, start, end, para.para.drop_cap_lines, para.para.drop_cap_chars,
                                               ctx.vertical);
  std::vector<overlay::Overlay> ovs = overlay::overlays(text, start, end, para.para.nested_styles,
                                                        para.para.grep_styles, drop_cap_end);
  ovs.insert(ovs.end(), line_overlays.begin(), line_overlays.end());

  std::vector<std::size_t> cuts;
  for (const overlay::Overlay& o : ovs) {
    for (const std::size_t at : {o.start, o.end}) {
      if (at > start && at < end) cuts.push_back(char_boundary(text, at));
    }
  }
  for (auto it = ctx.footnote_refs.lower_bound(start); it != ctx.footnote_refs.end() && it->first < end; ++it) {
    if (!is_footnote_ref(text, it->first, ctx)) continue;
    cuts.push_back(it->first);
    cuts.push_back(it->first + 3);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  // The style over a piece is that of the last overlay covering it. Pieces come in text order, their
  // starts and ends never going back, so one sweep finds them all where a scan of every overlay per
  // piece grew with their product (a paragraph of thousands of matches): an overlay joins a heap, the
  // latest on top, once the pieces reach its start, and one that ends before a piece does covers no
  // later piece either.
  std::vector<std::size_t> by_start;
  for (std::size_t i = 0; i < ovs.size(); ++i) {
    if (ovs[i].start < ovs[i].end) by_start.push_back(i);
  }
  std::stable_sort(by_start.begin(), by_start.end(),
                   [&](std::size_t x, std::size_t y) { return ovs[x].start < ovs[y].start; });
  std::size_t joined = 0;
  std::priority_queue<std::size_t> open;
  const auto covering = [&](std::size_t a, std::size_t stop) -> const std::string* {
    while (joined < by_start.size() && ovs[by_start[joined]].start <= a) open.push(by_start[joined++]);
    while (!open.empty() && ovs[open.top()].end < stop) open.pop();
    return open.empty() ? nullptr : &ovs[open.top()].style;
  };

  std::optional<attrs::CharAttrs> ref_style;
  std::vector<Piece> pieces;
  // Runs of one format, as a paragraph whose runs take turns between a few, share one set of
  // attributes: the last few formats resolved are kept (the runs outlive the pieces' making).
  constexpr std::size_t kept_formats = 4;
  std::array<std::pair<const CharFormat*, std::shared_ptr<attrs::CharProps>>, kept_formats> resolved{};
  std::size_t next_kept = 0;
  const auto resolve_format = [&](const CharFormat& format) {
    for (const auto& [f, props] : resolved) {
      if (f && *f == format) return props;
    }
    auto props = std::make_shared<attrs::CharProps>(styles.resolve_char(para.chars, format.style, format.over));
    resolved[next_kept++ % kept_formats] = {&format, props};
    return props;
  };
  const auto add = [&](std::size_t a, std::size_t b, const CharFormat& format) {
    const std::shared_ptr<attrs::CharProps> base = resolve_format(format);
    // The run's pieces under one character style, or footnote references alike, share one set.
    std::map<std::tuple<bool, std::string_view, bool>, std::shared_ptr<attrs::CharProps>> variants;
    auto cut = std::upper_bound(cuts.begin(), cuts.end(), a);
    while (a < b) {
      const std::size_t stop = cut != cuts.end() && *cut < b ? *cut++ : b;
      const std::string* style = covering(a, stop);
      const bool ref = stop == a + 3 && is_footnote_ref(text, a, ctx);
      std::shared_ptr<attrs::CharProps> props = base;
      if (style || ref) {
        std::shared_ptr<attrs::CharProps>& variant = variants[{style != nullptr, style ? std::string_view(*style) : std::string_view(), ref}];
        if (!variant) {
          variant = std::make_shared<attrs::CharProps>(*base);
          if (style) variant->apply(styles.char_style_attrs(*style));
          if (ref) {
            if (ctx.footnote_ref_style) {
              if (!ref_style) ref_style = styles.char_style_attrs(*ctx.footnote_ref_style);
              variant->apply(*ref_style);
            }
            variant->position = ctx.footnote_ref_position;
          }
        }
        props = variant;
      }
      pieces.push_back(Piece{a, stop, std::move(props), std::nullopt});
      a = stop;
    }
  };
  // The runs are trusted for nothing: each is cut to the paragraph and to character boundaries, and
  // text no run covers takes the default format. The runs before the first that ends after `start`
  // add nothing, so the walk starts there.
  const std::vector<CharRun>& runs = story.chars;
  std::size_t at = start;
  const RunPlace first = run_place(runs, ctx.runs_from, start);
  // A piece for each run that meets the paragraph (or the default format after them) and one more for
  // each cut at most: room for them all at once.
  std::size_t meeting = 1;
  for (std::size_t i = first.index, from = first.start; i < runs.size() && from < end; from += runs[i++].len)
    ++meeting;
  pieces.reserve(meeting + cuts.size());
  for (std::size_t i = first.index, from = first.start; i < runs.size() && at < end; from += runs[i++].len) {
    const std::size_t b = char_boundary(text, std::min(from + runs[i].len, end));
    if (b <= at) continue;
    add(at, b, runs[i].format());
    at = b;
  }
  if (at < end) add(at, end, no_format());
  return pieces;
}

// ---- Composite fonts ----

// The composite font a family names: the family with "CompositeFont/" taken off, matched byte for byte
// against the style set's composite fonts, the first of the name winning.
const attrs::CompositeFont* composite_font(const styles::Styles& styles, std::string_view family) {
  if (styles.composite_fonts.empty()) return nullptr;
  if (family.starts_with("CompositeFont/")) family.remove_prefix(14);
  for (const attrs::CompositeFont& f : styles.composite_fonts) {
    if (f.name == family) return &f;
  }
  return nullptr;
}

// Which entry of a composite font sets a character: the last entry whose characters hold it, else the
// first entry without characters (the base entry), else none. Built once per font and paragraph, so a
// long character list is read once rather than once per character.
class EntryChoice {
 public:
  explicit EntryChoice(const attrs::CompositeFont& font) {
    for (std::size_t i = 0; i < font.entries.size(); ++i) {
      const std::string& chars = font.entries[i].characters;
      if (chars.empty()) {
        if (!base_) base_ = i;
        continue;
      }
      for (std::size_t pos = 0; pos < chars.size();) by_char_[utf8::next_code_point(chars, pos)] = i;
    }
  }
  std::optional<std::size_t> entry_for(char32_t c) const {
    const auto it = by_char_.find(c);
    return it != by_char_.end() ? std::optional<std::size_t>(it->second) : base_;
  }

 private:
  std::unordered_map<char32_t, std::size_t> by_char_;
  std::optional<std::size_t> base_;
};

// The attributes of a character set by a composite-font entry.
void apply_entry(Piece& piece, const attrs::CompositeFontEntry& entry) {
  attrs::CharProps& p = piece.own();
  const double own_size = font_size(p.size);
  const double own_v = glyph_scale(p.v_scale);
  p.font_family = entry.family;
  p.font_style = entry.style;
  p.size = own_size * composite_factor(entry.relative_size);
  p.h_scale = glyph_scale(p.h_scale) * composite_factor(entry.horizontal_scale);
  p.v_scale = own_v * composite_factor(entry.vertical_scale);
  p.baseline_shift = shift(p.baseline_shift) + limits::clamp_size(entry.baseline_shift, -100, 100, 0) * own_size;
  if (entry.scale_option) piece.unscaled_height = own_size * own_v;
}

// Cuts the pieces set in a composite font where the entry changes, and gives each part its entry's
// font, size, scales and shift. Characters no entry claims keep the piece's own attributes.
std::vector<Piece> apply_composite_fonts(std::vector<Piece> pieces, const styles::Styles& styles, std::string_view text) {
  if (styles.composite_fonts.empty()) return pieces;
  std::map<const attrs::CompositeFont*, EntryChoice> choices;
  std::vector<Piece> out;
  out.reserve(pieces.size());
  for (Piece& piece : pieces) {
    const attrs::CompositeFont* font = composite_font(styles, piece.props().font_family);
    if (!font) {
      out.push_back(std::move(piece));
      continue;
    }
    const EntryChoice& choice = choices.try_emplace(font, *font).first->second;
    std::size_t part_start = piece.start;
    std::optional<std::size_t> part_entry;
    const auto flush = [&](std::size_t stop) {
      if (stop <= part_start) return;
      Piece part{part_start, stop, piece.shared, std::nullopt};
      if (part_entry) apply_entry(part, font->entries[*part_entry]);
      out.push_back(std::move(part));
      part_start = stop;
    };
    for (std::size_t pos = piece.start; pos < piece.end;) {
      const std::size_t at = pos;
      const std::optional<std::size_t> entry = choice.entry_for(utf8::next_code_point(text, pos));
      if (at > part_start && entry != part_entry) flush(at);
      part_entry = entry;
    }
    flush(piece.end);
  }
  return out;
}

// ---- Run parameters ----

// What shaping one piece needs beyond its face: sizes and scales, spacing, language and features.
struct RunParams {
  FaceRef face;
  std::uint32_t style = 0;
  double size = kDefaultSize;  // after superscript or subscript
  double h_scale = 1;
  double v_scale = 1;
  double raise = 0;  // baseline offset, up
  double leading = 0;
  double auto_leading = 0;  // the factor of automatic leading; 0 for a fixed leading
  double letter = 0;        // tracking plus manual kerning, points after each character
  bool all_caps = false;
  std::string language;  // as the shaping engine takes it
  std::string case_locale;  // the language as the case mapping takes it ("tr" maps i to İ)
  std::array<char, 4> lang{};
  // Shared by the runs of a thread that ask for the same (features_of).
  std::shared_ptr<const std::vector<fonts::OtFeature>> features;
  attrs::Digits digits = attrs::Digits::default_;
  std::uint8_t direction = 0;  // RunMetrics::direction
  // Tate-chu-yoko: in a vertical frame the run is one upright block, moved by these offsets.
  bool upright_block = false;
  double block_x = 0;  // to the right, as the page shows it
  double block_y = 0;  // down the line
  // An inline two-line note: its rows (0 for ordinary text), and the fewest characters of it before
  // and after a line break inside it.
  std::uint32_t warichu_rows = 0;
  std::uint32_t warichu_before = 1;
  std::uint32_t warichu_after = 1;
};

// Bounds on the inline-note settings from records: a count from a file never drives a loop unchecked.
constexpr std::uint32_t kMaxWarichuRows = 8;
constexpr std::uint32_t kMaxWarichuBreakChars = 100;

std::optional<std::uint32_t> feature_tag(std::string_view t) {
  if (t.size() != 4) return std::nullopt;
  for (const char c : t) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
  }
  return pack_tag(t);
}

// The forms of a run's language that shaping takes: for the shaping engine, for the case mapping and
// for RunMetrics::lang; all empty when the language has no tag.
struct LanguageForms {
  std::string language;
  std::string case_locale;
  std::array<char, 4> lang{};
};

// The forms of the language name, remembered per thread for the last name asked: nearly every run of
// a document names the same language, and reading the name into a tag costs more than the rest of the
// run's parameters.
const LanguageForms& language_forms(const std::string& name) {
  struct Last {
    std::string name;
    LanguageForms forms;
    bool set = false;
  };
  thread_local Last last;
  if (last.set && last.name == name) return last.forms;
  LanguageForms forms;
  if (const auto t = attrs::language_tag(name)) {
    forms.language = fonts::shaping_language(*t);
    forms.case_locale = std::string(attrs::language_subtag(*t));
    forms.lang = primary_subtag(*t);
  }
  last.name = name;
  last.forms = std::move(forms);
  last.set = true;
  return last.forms;
}

// The OpenType features a run's attributes ask for. The thread's last list is taken again by a run
// whose attributes ask for the same, as the runs of a text mostly do: a list made once rather than for
// every run.
std::shared_ptr<const std::vector<fonts::OtFeature>> features_of(const attrs::CharProps& p) {
  struct Last {
    std::vector<std::string> otf_features;
    bool ligatures = true;
    attrs::Kerning::Kind kerning = attrs::Kerning::Kind::metrics;
    attrs::Capitalization capitalization = attrs::Capitalization::normal;
    attrs::Position position = attrs::Position::normal;
    std::shared_ptr<const std::vector<fonts::OtFeature>> features;
  };
  thread_local Last last;
  if (last.features && last.ligatures == p.ligatures && last.kerning == p.kerning.kind &&
      last.capitalization == p.capitalization && last.position == p.position &&
      last.otf_features == p.otf_features)
    return last.features;

  // OpenType features: every tag the run's list names, switched as otf::is_on says (so "calt", "locl"
  // and "mark" stay on unless the list turns them off); then what the attributes ask for, which wins.
  std::vector<fonts::OtFeature> features;
  features.reserve(8 + p.otf_features.size());  // one allocation for a run's usual few
  for (const char* t : {"calt", "locl", "mark"}) {
    features.push_back({*feature_tag(t), otf::is_on(p.otf_features, t) ? 1u : 0u});
  }
  for (const std::string& entry : p.otf_features) {
    const std::string_view t = std::string_view(entry).substr(entry.starts_with('-') ? 1 : 0);
    if (t == "calt" || t == "locl" || t == "mark") continue;
    if (const auto ft = feature_tag(t)) features.push_back({*ft, otf::is_on(p.otf_features, t) ? 1u : 0u});
  }
  if (!p.ligatures) {
    features.push_back({tag("liga"), 0});
    features.push_back({tag("clig"), 0});
  }
  // Optical kerning has no engine of its own here: it sets the font's kerning, as metrics does.
  if (p.kerning.kind == attrs::Kerning::Kind::none || p.kerning.kind == attrs::Kerning::Kind::manual) {
    features.push_back({tag("kern"), 0});
  }
  switch (p.capitalization) {
    case attrs::Capitalization::allCaps: features.push_back({tag("case"), 1}); break;
    case attrs::Capitalization::smallCaps: features.push_back({tag("smcp"), 1}); break;
    case attrs::Capitalization::openTypeAllSmallCaps:
      features.push_back({tag("smcp"), 1});
      features.push_back({tag("c2sc"), 1});
      break;
    case attrs::Capitalization::normal: break;
  }
  switch (p.position) {
    case attrs::Position::otSuperscript: features.push_back({tag("sups"), 1}); break;
    case attrs::Position::otSubscript: features.push_back({tag("subs"), 1}); break;
    case attrs::Position::otNumerator: features.push_back({tag("numr"), 1}); break;
    case attrs::Position::otDenominator: features.push_back({tag("dnom"), 1}); break;
    case attrs::Position::superscript:
    case attrs::Position::subscript:
    case attrs::Position::normal: break;
  }
  last.otf_features = p.otf_features;
  last.ligatures = p.ligatures;
  last.kerning = p.kerning.kind;
  last.capitalization = p.capitalization;
  last.position = p.position;
  last.features = std::make_shared<const std::vector<fonts::OtFeature>>(std::move(features));
  return last.features;
}

RunParams params_of(const Piece& piece, const fonts::ScopedFonts& fonts, StyleTable& table,
                    const ShapingSettings& settings) {
  const attrs::CharProps& p = piece.props();
  RunParams r;
  r.face = fonts.face(p.font_family, p.font_style);
  r.style = table.intern(p, fonts);
  const double nominal = font_size(p.size);
  r.size = nominal;
  switch (p.position) {
    case attrs::Position::superscript:
      r.size = font_size(nominal * percent(settings.superscript_size));
      r.raise = nominal * percent(settings.superscript_position);
      break;
    case attrs::Position::subscript:
      r.size = font_size(nominal * percent(settings.subscript_size));
      r.raise = -nominal * percent(settings.subscript_position);
      break;
    case attrs::Position::otSuperscript:  // set by features (features_of)
    case attrs::Position::otSubscript:
    case attrs::Position::otNumerator:
    case attrs::Position::otDenominator:
    case attrs::Position::normal: break;
  }
  if (p.warichu) {
    // The note is set at its own size: a percentage of the text's, from 1 to 100.
    r.size = font_size(r.size * limits::clamp_size(p.warichu_size, 1, 100, 50) / 100);
    r.warichu_rows = std::clamp<std::uint32_t>(p.warichu_lines, 1, kMaxWarichuRows);
    r.warichu_before = std::clamp<std::uint32_t>(p.warichu_chars_before_break, 1, kMaxWarichuBreakChars);
    r.warichu_after = std::clamp<std::uint32_t>(p.warichu_chars_after_break, 1, kMaxWarichuBreakChars);
  }
  r.upright_block = p.tate_chu_yoko;
  r.block_x = shift(p.tate_chu_yoko_x_offset);
  r.block_y = shift(p.tate_chu_yoko_y_offset);
  r.digits = p.digits;
  r.direction = p.character_direction == attrs::CharacterDirection::leftToRight   ? 1
                : p.character_direction == attrs::CharacterDirection::rightToLeft ? 2
                                                                                   : 0;
  r.raise += shift(p.baseline_shift);
  r.h_scale = glyph_scale(p.h_scale);
  r.v_scale = glyph_scale(p.v_scale);
  // A composite-font entry that scaled the text moves it so that its em box keeps its middle where
  // the unscaled text's would be: by the change of height times the face's em-box middle.
  if (piece.unscaled_height) {
    const fonts::EmBox em = r.face->em_box();
    const double middle = (em.top + em.bottom) / 2 / r.face->units_per_em();
    const double moved = (*piece.unscaled_height - nominal * r.v_scale) * middle;
    if (std::isfinite(moved)) r.raise += shift(moved);
  }
  if (p.leading.kind == attrs::Leading::Kind::points) {
    r.leading = limits::clamp_size(p.leading.value, 0, kMaxShift, nominal * 1.2);
  } else {
    r.auto_leading = limits::clamp_scale(settings.auto_leading, 0, 100, 1.2);
    r.leading = nominal * r.auto_leading;
  }
  r.letter = spacing(p.tracking) / 1000 * r.size;
  if (p.kerning.kind == attrs::Kerning::Kind::manual) r.letter += spacing(p.kerning.value) / 1000 * r.size;

  const LanguageForms& forms = language_forms(p.language);
  r.language = forms.language;
  r.case_locale = forms.case_locale;
  r.lang = forms.lang;

  r.all_caps = p.capitalization == attrs::Capitalization::allCaps;
  r.features = features_of(p);
  return r;
}

// ---- The shown text ----

// How a byte of the shown text stands for the story text.
enum class Kind : std::uint8_t {
  plain,       // a character of the story (or of its capital form)
  substituted, // part of the text shown for a marker
  blank,       // a marker that shows nothing: a glyph of no width
  object,      // an anchored object's marker, set as the object's box
};

struct Origin {
  std::size_t src = 0;      // first story byte of the character it stands for
  std::size_t src_end = 0;  // end of that character (of the marker, for a substitution)
  std::uint32_t piece = 0;
  Kind kind = Kind::plain;
};

// The paragraph as it is shown: substitutions in place of their markers, capitals for all-caps runs,
// hidden text left out; with the story position of every byte. The line-break opportunities and the
// shaping both work on it, so a page number or a cross-reference breaks and joins like its text.
struct Shown {
  std::string text;
  std::vector<Origin> origin;  // one per byte of `text`
  std::vector<std::size_t> piece_end;  // end in `text` of each piece
  // Each marker's shown text, in order: bytes [from, to) of `text`, the text as given (`plain`, its
  // characters before capitals or digits of the run's setting) and, per byte of [from, to), the end
  // in `plain` of the character it shows.
  struct Unit {
    std::size_t at = 0;  // the marker's story byte
    std::size_t from = 0, to = 0;
    std::string plain;
    std::vector<std::uint32_t> plain_end;
  };
  std::vector<Unit> units;

  void add(char32_t c, const Origin& o) {
    const std::size_t before = text.size();
    utf8::append(text, c);
    origin.insert(origin.end(), text.size() - before, o);
  }
};

// The capital form of a character, as the case mapping of the run's language gives it; it may be
// longer than the character (ß gives SS).
void append_upper(std::u32string& out, char32_t c, const std::string& locale) {
  UChar src[2];
  std::int32_t n = 0;
  U16_APPEND_UNSAFE(src, n, UChar32(c));
  UChar dst[8];
  UErrorCode err = U_ZERO_ERROR;
  const std::int32_t m = u_strToUpper(dst, 8, src, n, locale.c_str(), &err);
  if (U_FAILURE(err) || m <= 0 || m > 8) {
    out.push_back(c);
    return;
  }
  for (std::int32_t i = 0; i < m;) {
    UChar32 u;
    U16_NEXT(dst, i, m, u);
    out.push_back(char32_t(u));
  }
}

}  // namespace

std::optional<std::string_view> substitution_for(char32_t c, std::size_t at, const SubstCtx& ctx) {
  const auto in = [at](const std::map<std::size_t, std::string>& m) -> std::optional<std::string_view> {
    const auto it = m.find(at);
    return it != m.end() ? std::optional<std::string_view>(it->second) : std::nullopt;
  };
  if (ctx.continued && ctx.continued->first == at && (c == CURRENT_PAGE_MARK || c >= FIRST_VARIABLE))
    return std::string_view(ctx.continued->second);
  switch (c) {
    case CURRENT_PAGE_MARK: return std::string_view(ctx.page_name);
    case story::FOOTNOTE_MARK: return in(ctx.footnote_refs);
    case story::ENDNOTE_MARK: return in(ctx.endnote_refs);
    case story::XREF_MARK: return in(ctx.xrefs);
    default: break;
  }
  if (c >= FIRST_VARIABLE && ctx.variables && c - FIRST_VARIABLE < ctx.variables->size()) {
    return std::string_view((*ctx.variables)[c - FIRST_VARIABLE]);
  }
  return std::nullopt;
}

namespace {

// A shown character of a substituted text: no markers (a substitution never shows another), and
// controls and line or paragraph separators as spaces, so the text stays on its line.
std::optional<char32_t> shown_char(char32_t c) {
  if (is_marker(c)) return std::nullopt;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return U' ';
  return c;
}

// The digit a run's digit setting shows for an ASCII digit: Arabic-Indic (arabic), Devanagari (hindi),
// Extended Arabic-Indic (farsi), or those of the run's language (native: Arabic, Persian and Urdu,
// the Devanagari languages, Bengali, Thai; other languages keep their digits).
char32_t shown_digit(char32_t c, attrs::Digits digits, std::string_view language) {
  if (c < U'0' || c > U'9' || digits == attrs::Digits::default_) return c;
  char32_t zero = U'0';
  switch (digits) {
    case attrs::Digits::arabic: zero = 0x0660; break;
    case attrs::Digits::hindi: zero = 0x0966; break;
    case attrs::Digits::farsi: zero = 0x06F0; break;
    case attrs::Digits::native:
      if (language == "ar") zero = 0x0660;
      else if (language == "fa" || language == "ur" || language == "ps") zero = 0x06F0;
      else if (language == "hi" || language == "mr" || language == "ne" || language == "sa") zero = 0x0966;
      else if (language == "bn") zero = 0x09E6;
      else if (language == "th") zero = 0x0E50;
      break;
    case attrs::Digits::default_: break;
  }
  return zero + (c - U'0');
}

// Fills `s` with the shown form of the pieces (whatever `s` held before is dropped; its buffers are
// reused).
void shown_text(Shown& s, std::string_view text, const std::vector<Piece>& pieces,
                const std::vector<RunParams>& params, const SubstCtx& ctx) {
  s.text.clear();
  s.origin.clear();
  s.piece_end.clear();
  s.units.clear();
  // Room for the pieces' own bytes: `text` is the whole story, and reserving for all of it made every
  // paragraph cost as much as the story is long.
  std::size_t bytes = 0;
  for (const Piece& piece : pieces) bytes += piece.end > piece.start ? piece.end - piece.start : 0;
  s.text.reserve(bytes);
  s.origin.reserve(bytes);
  s.piece_end.reserve(pieces.size());
  std::u32string chars;
  std::u32string upper;
  for (std::uint32_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    const RunParams& rp = params[i];
    for (std::size_t pos = piece.start; pos < piece.end;) {
      const std::size_t at = pos;
      // ASCII outside all-caps runs shows as itself, one byte for one byte: no marker is ASCII. A
      // stretch of it is copied at once.
      if (!rp.all_caps && rp.digits == attrs::Digits::default_ && std::uint8_t(text[pos]) < 0x80) {
        std::size_t stop = pos + 1;
        while (stop < piece.end && std::uint8_t(text[stop]) < 0x80) ++stop;
        s.text.append(text.data() + pos, stop - pos);
        const std::size_t first = s.origin.size();
        s.origin.resize(first + (stop - pos));
        Origin* o = s.origin.data() + first;
        for (; pos < stop; ++pos) *o++ = Origin{pos, pos + 1, i, Kind::plain};
        continue;
      }
      const char32_t c = utf8::next_code_point(text, pos);
      chars.clear();
      Kind kind = Kind::plain;
      if (is_marker(c)) {
        kind = Kind::blank;
        if (c == story::OBJECT_MARK && ctx.objects.contains(at)) {
          kind = Kind::object;
        } else if (const auto sub = substitution_for(c, at, ctx)) {
          for (std::size_t p = 0; p < sub->size();) {
            if (const auto shown = shown_char(utf8::next_code_point(*sub, p))) chars.push_back(*shown);
          }
          if (!chars.empty()) kind = Kind::substituted;
        }
        if (kind != Kind::substituted) chars.assign(1, c);
      } else {
        chars.assign(1, c);
      }
      if (kind == Kind::substituted) {
        // Character by character, so that each shown byte knows the character of the text it shows.
        Shown::Unit& u = s.units.emplace_back();
        u.at = at;
        u.from = s.text.size();
        for (const char32_t given : chars) {
          utf8::append(u.plain, given);
          upper.clear();
          if (rp.all_caps) append_upper(upper, given, rp.case_locale);
          else upper.push_back(given);
          for (char32_t x : upper) {
            if (rp.digits != attrs::Digits::default_) x = shown_digit(x, rp.digits, rp.case_locale);
            const std::size_t before = s.text.size();
            s.add(x, Origin{at, pos, i, kind});
            u.plain_end.insert(u.plain_end.end(), s.text.size() - before, static_cast<std::uint32_t>(u.plain.size()));
          }
        }
        u.to = s.text.size();
        continue;
      }
      if (rp.all_caps && kind != Kind::blank && kind != Kind::object) {
        upper.clear();
        for (const char32_t x : chars) append_upper(upper, x, rp.case_locale);
        chars.swap(upper);
      }
      if (rp.digits != attrs::Digits::default_ && kind != Kind::blank && kind != Kind::object) {
        for (char32_t& x : chars) x = shown_digit(x, rp.digits, rp.case_locale);
      }
      for (const char32_t x : chars) s.add(x, Origin{at, pos, i, kind});
    }
    s.piece_end.push_back(s.text.size());
  }
}

// ---- Segments and glyphs ----

// Characters that stay in the face of the character before them rather than look for a face of their
// own: combining marks, joiners and variation selectors, controls.
bool ask_keeps_face(char32_t c) {
  const auto gc = u_charType(UChar32(c));
  return gc == U_NON_SPACING_MARK || gc == U_ENCLOSING_MARK || gc == U_COMBINING_SPACING_MARK ||
         gc == U_FORMAT_CHAR || gc == U_CONTROL_CHAR || u_hasBinaryProperty(UChar32(c), UCHAR_VARIATION_SELECTOR);
}

// The first 256 characters are asked of ICU once and kept: nearly every character of Latin text is
// one of them, and the question is asked for every shown character.
class KeepsFace {
 public:
  KeepsFace() : low_(low_table()) {}
  bool operator()(char32_t c) const { return c < 256 ? low_[c] : ask_keeps_face(c); }

 private:
  static const std::array<bool, 256>& low_table() {
    static const std::array<bool, 256> low = [] {
      std::array<bool, 256> t{};
      for (char32_t k = 0; k < 256; ++k) t[k] = ask_keeps_face(k);
      return t;
    }();
    return low;
  }
  const std::array<bool, 256>& low_;
};

// One stretch of the shown text set with one face, script and direction; a blank marker or an object
// box is a segment of its own that is not shaped.
struct Segment {
  std::size_t start;
  std::size_t end;
  FaceRef face;
  fonts::ScriptTag script;
  bool rtl;
  std::uint32_t piece;
  bool shaped;
  bool upright = false;  // in a vertical frame: shaped top to bottom, standing upright on the page
};

// What shape_para works in, kept per thread from one paragraph to the next so that a paragraph costs
// no allocation for it once the thread has shaped one as long. It holds no face between calls, and
// its vectors are cleared before use; a paragraph whose shown text is longer than kKeptScratchBytes
// gives the buffers back when it is done, so a thread keeps some 5 MB at most (about 80 bytes of
// buffers for each byte of shown text).
struct ShapeScratch {
  Shown shown;
  std::vector<Segment> segments;
  std::vector<std::size_t> shown_end;  // per new glyph: the end in the shown text of its cluster
  std::vector<fonts::ShapedGlyph> shaped;
  std::vector<std::size_t> ends;  // per shaped glyph of a segment: the end of its cluster
};
constexpr std::size_t kKeptScratchBytes = std::size_t{1} << 16;

// The thread's scratch for the length of one shape_para call; shape_para never runs inside itself.
class ScratchLease {
 public:
  ScratchLease() : scratch_(thread_scratch()) {}
  ~ScratchLease() {
    if (scratch_.shown.text.capacity() > kKeptScratchBytes) scratch_ = ShapeScratch{};
    else scratch_.segments.clear();  // lets go of the faces
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  ShapeScratch& operator*() const { return scratch_; }

 private:
  static ShapeScratch& thread_scratch() {
    thread_local ShapeScratch scratch;
    return scratch;
  }
  ShapeScratch& scratch_;
};

// Which characters of a vertical frame stand upright on the page. Unicode's vertical orientation says
// upright for U and Tu; Tr stands upright when the face has a vertical form of the character (its
// vertical substitutions change the glyph, as for brackets and the long-vowel mark) and lies sideways
// like R otherwise. A face without vertical metrics of its own sets everything sideways: its upright
// glyphs would have no vertical advances or origins to stand on, and sideways they still show.
class VerticalOrientation {
 public:
  bool upright(char32_t c, const FaceRef& face, fonts::ScriptTag script) {
    if (!face) return false;
    const fonts::FontFace* key = face.get();
    auto [metrics, fresh] = has_metrics_.try_emplace(key, false);
    if (fresh) metrics->second = fonts::VerticalFuncs::of(*face).metrics().has_vertical_metrics();
    if (!metrics->second) return false;
    switch (u_getIntPropertyValue(UChar32(c), UCHAR_VERTICAL_ORIENTATION)) {
      case U_VO_UPRIGHT:
      case U_VO_TRANSFORMED_UPRIGHT: return true;
      case U_VO_TRANSFORMED_ROTATED: {
        auto [form, asked] = has_form_.try_emplace({key, c}, false);
        if (asked) form->second = has_vertical_form(c, *face, script);
        return form->second;
      }
      default: return false;
    }
  }

 private:
  static bool has_vertical_form(char32_t c, const fonts::FontFace& face, fonts::ScriptTag script) {
    std::string one;
    utf8::append(one, c);
    std::vector<fonts::ShapedGlyph> glyphs;
    fonts::shape_run(face, one, {0, one.size(), script, false, true, {}}, {}, glyphs);
    return glyphs.size() == 1 && glyphs[0].glyph_id != 0 && glyphs[0].glyph_id != face.glyph_for(c);
  }
  std::unordered_map<const fonts::FontFace*, bool> has_metrics_;
  std::map<std::pair<const fonts::FontFace*, char32_t>, bool> has_form_;
};

double space_width(const fonts::FontFace& face, double x_scale) {
  const std::uint32_t space = face.glyph_for(U' ');
  const double units = space != 0 ? face.advance(space) : face.units_per_em() / 4;
  return units * x_scale;
}

// Process-wide state: run records the threads made, held weakly (so no face is kept past its glyphs),
// guarded by `mutex`, which is taken only where a thread holds none of its own kept records (see
// run_glyph), and nothing else is locked while it is held. The composing thread takes glyphs its
// helpers shaped (unpacked over its own glyph list) and shapes the next paragraphs over them: with a
// record of each thread's for the same values, every glyph of those lists changed records twice, two
// atomic count changes each time, on records the other thread had made. Sharing one record for equal
// values, the slots mostly hold it already on every thread.
struct SharedRecords {
  static constexpr std::size_t kRecords = 16;
  std::mutex mutex;
  std::array<std::weak_ptr<const RunMetrics>, kRecords> records;
  std::size_t next = 0;
};

std::shared_ptr<const RunMetrics> shared_record(RunMetrics&& made) {
  static SharedRecords* const shared = new SharedRecords;  // never destroyed: threads may outlive main
  const std::lock_guard lock(shared->mutex);
  for (const std::weak_ptr<const RunMetrics>& r : shared->records)
    if (std::shared_ptr<const RunMetrics> found = r.lock(); found && same_bits(*found, made)) return found;
  auto record = std::make_shared<const RunMetrics>(std::move(made));
  shared->records[shared->next] = record;
  shared->next = (shared->next + 1) % SharedRecords::kRecords;
  return record;
}

// A glyph of the segment's run with the run's metrics; the caller fills what the shaping gives.
Glyph run_glyph(const Segment& seg, const Piece& piece, const RunParams& rp) {
  const fonts::FontFace& face = *seg.face;
  const double upem = face.units_per_em();
  RunMetrics made;
  RunMetrics* const m = &made;
  m->face = seg.face;
  m->x_scale = rp.size * rp.h_scale / upem;
  m->y_scale = rp.size * rp.v_scale / upem;
  m->size = rp.size;
  m->leading = rp.leading;
  m->ascent = face.ascent() * m->y_scale;
  m->descent = face.descent() * m->y_scale;
  m->cap_height = face.cap_height() * m->y_scale;
  m->x_height = face.x_height() * m->y_scale;
  const fonts::EmBox em = face.em_box();
  m->em_box_ratio = (em.top - em.bottom) / upem;
  if (!std::isfinite(m->em_box_ratio)) m->em_box_ratio = 0.88;
  m->baseline_offset = rp.raise;
  m->space_width = space_width(face, m->x_scale);
  m->leading_model = piece.props().leading_model;
  m->character_alignment = piece.props().character_alignment;
  m->no_break = piece.props().no_break;
  m->allow_kashidas = piece.props().allow_kashidas;
  m->lang = rp.lang;
  m->direction = rp.direction;
  Glyph g;
  // The record of the thread's last run is taken again while any glyph still holds it and it holds
  // these values: a paragraph is mostly one run, in the metrics of the paragraph before, and its
  // glyphs are shaped over the glyph list of the one before, whose slots then hold this record
  // already and are set without a change of its count (two atomic steps a glyph). The last few
  // records are kept, so that a paragraph whose runs go back and forth between a few formats (italic
  // words in roman text) makes one record for each rather than one for every run. Held weakly, so no
  // face is kept past its glyphs.
  constexpr std::size_t kKeptRecords = 4;
  thread_local std::array<std::weak_ptr<const RunMetrics>, kKeptRecords> kept;
  thread_local std::size_t next_kept = 0;
  std::shared_ptr<const RunMetrics> shared;
  bool any_kept = false;
  for (std::size_t i = 1; i <= kKeptRecords; ++i) {  // the latest first
    shared = kept[(next_kept + kKeptRecords - i) % kKeptRecords].lock();
    any_kept = any_kept || shared;
    if (shared && same_bits(*shared, made)) break;
    shared.reset();
  }
  if (!shared) {
    // A thread that holds none of its records (its first run, or its first since its glyphs let go of
    // them) takes another thread's for these values; one whose runs go back and forth between more
    // formats than it keeps makes its own, as locking and searching the shared ones at every such run
    // would cost more than the records' counts it spares.
    shared = any_kept ? std::make_shared<const RunMetrics>(std::move(made)) : shared_record(std::move(made));
    kept[next_kept] = shared;
    next_kept = (next_kept + 1) % kKeptRecords;
  }
  g.run = std::move(shared);
  g.style = rp.style;
  g.rtl = seg.rtl;
  return g;
}

// An anchored object's marker as a glyph: an inline object is a box of the object's width standing on
// the baseline (raised by its y offset); an object above the line takes no width but makes the line's
// leading room for itself and the space around it; a custom-placed object takes nothing.
void set_object(Glyph& g, const ObjectSpec& spec, const RunParams& rp) {
  const double width = limits::clamp_size(spec.width, 0, 1e6, 0);
  const double height = limits::clamp_size(spec.height, 0, 1e6, 0);
  if (spec.custom) return;
  RunMetrics& m = g.own_run();
  if (spec.inline_) {
    const double raise = shift(spec.y_offset);
    g.advance = width;
    m.ascent = height;
    m.descent = 0;
    m.baseline_offset += raise;
    // Automatic leading grows with the object as it does with a larger type size.
    if (rp.auto_leading > 0)
      m.leading = std::max(m.leading, (height + std::max(raise, 0.0)) * rp.auto_leading);
    return;
  }
  m.leading += height + limits::clamp_size(spec.above_space, 0, 1e6, 0);
}

// A run with a direction of its own is shaped in the direction of the paragraph's runs, which the
// embedding then overrides: its mirrored characters (brackets) take the glyphs of the direction they
// are resolved to, and are marked as mirrored (Glyph::rtl) so that nothing mirrors them again.
void mirror_for_direction(std::span<Glyph> run, bool rtl) {
  for (Glyph& g : run) {
    if (g.rtl == rtl || !g.face() || !u_isMirrored(UChar32(g.ch))) continue;
    const char32_t shown = rtl ? char32_t(u_charMirror(UChar32(g.ch))) : g.ch;
    if (const std::uint32_t id = g.face()->glyph_for(shown)) g.glyph_id = id;
    g.rtl = rtl;
  }
}

// The glyphs of an inline note take a row's share of their advance in the line, where the note's rows
// stand side by side (warichu::place lays them out), and a line break inside the note leaves at least
// its settings' counts of characters on either side.
void set_note(std::span<Glyph> note, const RunParams& rp) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < note.size(); ++i) {
    note[i].advance /= double(rp.warichu_rows);
    if (i + 1 == note.size() || note[i + 1].text_pos != note[i].text_pos) ++units;
  }
  std::size_t unit = 0;
  for (std::size_t i = 0; i + 1 < note.size(); ++i) {
    if (note[i + 1].text_pos == note[i].text_pos) continue;
    ++unit;  // units up to and including this one
    if (unit < rp.warichu_before || units - unit < rp.warichu_after) note[i].break_after = NO_BREAK;
  }
}

// The glyphs of an upright block (tate-chu-yoko), shaped horizontally, become one em along the line:
// every glyph stands at the block's pen and the last carries the em, so no spacing gets inside it, and
// each glyph's UprightBlock says where it stands in the block. A block wider than its em is squeezed
// to it.
void set_upright_block(std::span<Glyph> block, const RunParams& rp) {
  if (block.empty()) return;
  const double em = rp.size;
  double width = 0;
  for (const Glyph& g : block) width += g.advance;
  const double squeeze = width > em && std::isfinite(width) ? em / width : 1.0;
  width = std::min(width * squeeze, em);
  if (!std::isfinite(width)) width = em;
  double pen = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    Glyph& g = block[i];
    g.advance *= squeeze;
    g.x_offset *= squeeze;
    if (squeeze != 1.0) g.own_run().x_scale *= squeeze;
    const double start = pen + g.x_offset;
    pen += g.advance;
    g.source = UprightBlock{true, em / 2 + rp.block_y, start - width / 2 + rp.block_x, em};
    g.advance = i + 1 == block.size() ? em : 0;
    g.x_offset = 0;
    g.y_offset = 0;
    g.turned = false;
    g.kashida = false;
    g.cluster_tail = i > 0;
    if (i + 1 < block.size()) g.break_after = NO_BREAK;
  }
}

// shape_para, or with no `out` the shaping of its items alone (shape_para_items). With `overwrite`,
// the glyphs go over `out`'s from its start (reshape_para) instead of after them, and with `spare` as
// reshape_para says.
constexpr std::size_t kKeptSpareGlyphs = std::size_t{1} << 13;  // some 900 KB of glyphs
static_assert(std::is_nothrow_move_constructible_v<Glyph>, "spare glyphs move without touching their records");

void shape_para_into(std::vector<Glyph>* out_or_none, bool overwrite, const fonts::ScopedFonts& fonts,
                     const styles::Styles& styles, const Story& story, std::size_t start, std::size_t end,
                     const styles::ResolvedPara& para, const SubstCtx& context, StyleTable& table,
                     const ShapingSettings& settings, std::span<const overlay::Overlay> line_overlays,
                     std::vector<Glyph>* spare = nullptr, std::vector<ShownText>* shown_texts = nullptr) {
  if (shown_texts) shown_texts->clear();
  // Where the paragraph's glyphs start in `out`; whatever lies past them at the end is dropped, or
  // moved to `spare` (up to kKeptSpareGlyphs there).
  const std::size_t first = out_or_none && !overwrite ? out_or_none->size() : 0;
  const auto drop_rest = [&](std::size_t end_at) {
    if (!out_or_none || end_at >= out_or_none->size()) return;
    std::vector<Glyph>& glyphs = *out_or_none;
    if (spare) {
      const std::size_t room = kKeptSpareGlyphs - std::min(spare->size(), kKeptSpareGlyphs);
      const std::size_t moved = std::min(room, glyphs.size() - end_at);
      spare->insert(spare->end(), std::make_move_iterator(glyphs.begin() + std::ptrdiff_t(end_at)),
                    std::make_move_iterator(glyphs.begin() + std::ptrdiff_t(end_at + moved)));
    }
    glyphs.erase(glyphs.begin() + std::ptrdiff_t(end_at), glyphs.end());
  };
  const std::string_view text = story.text;
  end = char_boundary(text, std::min(end, text.size()));
  start = char_boundary(text, std::min(start, end));
  if (start >= end) return drop_rest(first);

  std::vector<Piece> pieces = resolve_pieces(styles, story, start, end, para, context, line_overlays);
  std::erase_if(pieces, [&](const Piece& p) { return hidden(p.props(), context); });
  pieces = apply_composite_fonts(std::move(pieces), styles, text);
  std::vector<RunParams> params;
  params.reserve(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // A piece that shares the one before's attributes shapes with its parameters: they are a
    // function of the attributes (and the size a composite entry kept), and working them out hashes
    // every attribute, its long strings too.
    const Piece& p = pieces[i];
    if (i > 0 && p.shared == pieces[i - 1].shared && p.unscaled_height == pieces[i - 1].unscaled_height) {
      params.push_back(params.back());
    } else {
      params.push_back(params_of(p, fonts, table, settings));
    }
  }

  const ScratchLease lease;
  ShapeScratch& scratch = *lease;
  const Shown& shown = scratch.shown;
  shown_text(scratch.shown, text, pieces, params, context);
  const std::string_view display = shown.text;
  if (display.empty()) return drop_rest(first);
  const fonts::Direction base = para.para.direction == attrs::TextDirection::rightToLeft
                                    ? fonts::Direction::RightToLeft
                                    : fonts::Direction::LeftToRight;
  const std::vector<fonts::DirectionRun> runs = fonts::direction_runs(display, base);

  // Segments: the shown text cut by pieces, direction runs and the face each character takes.
  // Fallback faces by language and character: the same character may take another face in a run of
  // another language (Han in Japanese and in Chinese text).
  std::map<std::pair<std::string_view, char32_t>, FaceRef> fallback_cache;
  std::vector<Segment>& segments = scratch.segments;
  segments.clear();
  std::size_t run_index = 0;
  std::size_t chars = 0;
  // Faces are pointed to, not copied, while characters are read: `params` and the nodes of
  // `fallback_cache` stay in place until the segments are made. `current` is the face of the piece's
  // last shaped character.
  const FaceRef* current = nullptr;
  const KeepsFace keeps_face;
  VerticalOrientation orientation;
  bool upright = false;  // of the piece's last shaped character
  for (std::size_t pos = 0; pos < display.size(); ++chars) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(display, pos);
    const Origin& o = shown.origin[at];
    const RunParams& rp = params[o.piece];
    while (run_index + 1 < runs.size() && runs[run_index].end <= at) ++run_index;
    const fonts::DirectionRun& run = runs[run_index];
    const bool shaped = o.kind == Kind::plain || o.kind == Kind::substituted;
    Segment* last = segments.empty() ? nullptr : &segments.back();
    if (last && last->piece != o.piece) current = nullptr;
    const FaceRef* face = &rp.face;
    if (!shaped) {
      // Markers keep the run's face: they are never shaped, and their glyphs draw nothing.
    } else if (keeps_face(c) && current && *current) {
      face = current;
    } else if (settings.glyph_fallback && !rp.face->covers(c) && !keeps_face(c)) {
      auto [it, fresh] = fallback_cache.try_emplace({rp.language, c});
      if (fresh) it->second = fonts.fallback_for(c, rp.language.empty() ? std::nullopt : std::optional<std::string_view>(rp.language));
      if (it->second) face = &it->second;
    }
    if (shaped) current = face;
    // In a vertical frame a character stands upright or lies sideways; marks and joiners go with the
    // character before them, and an upright block is set horizontally as a whole.
    if (!context.vertical || !shaped || rp.upright_block) {
      upright = false;
    } else if (!(keeps_face(c) && last && last->piece == o.piece && last->shaped)) {
      upright = orientation.upright(c, *face, run.script);
    }
    if (shaped && last && last->shaped && last->piece == o.piece && last->face == *face &&
        last->script == run.script && last->rtl == run.rtl() && last->upright == upright && last->end == at) {
      last->end = pos;
    } else {
      segments.push_back({at, pos, *face, run.script, run.rtl(), o.piece, shaped, shaped && upright});
    }
    // The ASCII characters after it, up to the end of its direction run, that are shaped in its piece
    // and are not controls go on its segment: each takes the piece's face (there is no fallback to
    // ask, and none keeps the face before it), lies as the character before (the frame is not
    // vertical) and has the run's script and direction. They are passed over at once.
    Segment& seg = segments.back();
    if (!settings.glyph_fallback && !context.vertical && seg.shaped && seg.face == rp.face) {
      const std::size_t limit = std::min(display.size(), run.end);
      std::size_t stop = pos;
      while (stop < limit) {
        const auto b = static_cast<unsigned char>(display[stop]);
        if (b >= 0x80 || keeps_face(b)) break;
        const Origin& next = shown.origin[stop];
        if (next.piece != seg.piece || (next.kind != Kind::plain && next.kind != Kind::substituted)) break;
        ++stop;
      }
      if (stop > pos) {
        chars += stop - pos;
        pos = stop;
        seg.end = stop;
        current = &rp.face;
      }
    }
  }

  if (!out_or_none) {
    std::vector<fonts::ShapedGlyph>& shaped = scratch.shaped;
    for (const Segment& seg : segments) {
      if (!seg.shaped) continue;
      const RunParams& rp = params[seg.piece];
      shaped.clear();
      fonts::shape_run(*seg.face, display, {seg.start, seg.end, seg.script, seg.rtl && !seg.upright, seg.upright, rp.language},
                       *rp.features, shaped);
    }
    return;
  }
  std::vector<Glyph>& out = *out_or_none;
  const std::vector<std::uint8_t> breaks = line_breaks(display);
  // Nearly one glyph per shown character: room for them at once rather than by doubling, which moves
  // every glyph of the paragraph (and its face reference) each time. A caller that appends
  // paragraph after paragraph still sees the vector grow geometrically. Made when the first glyph
  // comes, after the first segment is shaped: the shaping engine's buffer for a long segment is given
  // back by then, so the two are never held together.
  // The glyphs left in `out` are overwritten in place; when there are fewer than characters, spare
  // ones are moved in after them first, to be overwritten too.
  bool room_made = false;
  std::size_t held_glyphs = out.size();
  const auto make_room = [&] {
    if (room_made) return;
    room_made = true;
    if (out.capacity() < first + chars) out.reserve(std::max(first + chars, 2 * out.capacity()));
    if (spare && out.size() < first + chars && !spare->empty()) {
      const std::size_t taken = std::min(first + chars - out.size(), spare->size());
      const auto from = spare->end() - std::ptrdiff_t(taken);
      out.insert(out.end(), std::make_move_iterator(from), std::make_move_iterator(spare->end()));
      spare->erase(from, spare->end());
      held_glyphs = out.size();
    }
  };
  // The next glyph: a copy of `from` (the run's prototype, whose metrics record it shares), over the
  // glyph left in its slot when there is one.
  std::size_t made = first;
  const auto next_glyph = [&](const Glyph& from) __attribute__((always_inline))->Glyph& {
    if (made < held_glyphs) {
      Glyph& g = out[made++];
      // The values as one block and the record only where it differs: the slot nearly always holds
      // the prototype's record already (see run_glyph), and the shared pointer's assignment was a
      // call of its own at every glyph to find that out.
      static_cast<GlyphValues&>(g) = from;
      if (g.run != from.run) g.run = from.run;
      return g;
    }
    ++made;
    return out.emplace_back(from);
  };
  std::vector<std::size_t>& shown_end = scratch.shown_end;
  shown_end.clear();
  std::vector<fonts::ShapedGlyph>& shaped = scratch.shaped;
  std::vector<std::size_t>& ends = scratch.ends;
  for (const Segment& seg : segments) {
    const Piece& piece = pieces[seg.piece];
    const RunParams& rp = params[seg.piece];
    if (!seg.shaped) {
      const Origin& o = shown.origin[seg.start];
      Glyph g = run_glyph(seg, piece, rp);
      g.text_pos = o.src;
      g.text_len = o.src_end - o.src;
      g.glyph_id = seg.face->glyph_for(U' ');  // an empty outline: the marker draws nothing
      if (o.kind == Kind::object) set_object(g, context.objects.at(o.src), rp);
      make_room();
      next_glyph(g);
      shown_end.push_back(seg.end);
      continue;
    }
    shaped.clear();
    fonts::shape_run(*seg.face, display, {seg.start, seg.end, seg.script, seg.rtl && !seg.upright, seg.upright, rp.language},
                     *rp.features, shaped);
    // An upright glyph's advance runs down the line; the engine's offsets are kept as far as they
    // differ from the default placement about the vertical origin, which compose::vertical_xf gives.
    const fonts::VMetrics* vm = seg.upright ? &fonts::VerticalFuncs::of(*seg.face).metrics() : nullptr;
    // The run's metrics are the same for every glyph of the segment: measured once.
    const Glyph proto = run_glyph(seg, piece, rp);
    const RunMetrics& m = *proto.run;
    // Each glyph's cluster end: the next larger cluster of the segment, or the segment's end (clusters
    // never decrease, so one pass from the back finds them all).
    const std::size_t n = shaped.size();
    ends.assign(n, 0);
    for (std::size_t i = n, next = seg.end; i-- > 0;) {
      if (i + 1 < n && shaped[i + 1].cluster != shaped[i].cluster) next = shaped[i + 1].cluster;
      ends[i] = std::max(next, shaped[i].cluster + 1);
    }
    make_room();
    // A glyph is the prototype's copy: its kashida and direction flags are set only where the engine's
    // differ from the prototype's (most glyphs take no kashida and run as the prototype does), so that
    // the byte holding them is not read and written again for every glyph.
    const bool kashidas = !context.vertical;
    const bool proto_kashida = proto.kashida, proto_rtl = proto.rtl;
    // The lists read and the values used at every glyph are held in locals: the glyphs' flag fields
    // are bytes, so that after each glyph written the compiler loaded every list's data pointer, the
    // scales and the letter spacing again from memory.
    const fonts::ShapedGlyph* const shaped_at = shaped.data();
    const std::size_t* const ends_at = ends.data();
    const Origin* const origin = shown.origin.data();
    const double x_scale = m.x_scale, y_scale = m.y_scale, letter = rp.letter;
    for (std::size_t i = 0; i < n; ++i) {
      const fonts::ShapedGlyph& s = shaped_at[i];
      const bool last_of_cluster = i + 1 == n || shaped_at[i + 1].cluster != s.cluster;
      const Origin& o = origin[s.cluster];
      Glyph& g = next_glyph(proto);
      g.text_pos = o.src;
      g.text_len = origin[ends_at[i] - 1].src_end - o.src;
      g.glyph_id = s.glyph_id;
      g.advance = s.x_advance * x_scale + (last_of_cluster ? letter : 0);
      g.x_offset = s.x_offset * x_scale;
      g.y_offset = s.y_offset * y_scale;
      const bool kashida = s.safe_to_insert_tatweel && kashidas;
      if (kashida != proto_kashida) g.kashida = kashida;
      if (s.rtl != proto_rtl) g.rtl = s.rtl;
      if (vm) {
        g.advance = -double(s.y_advance) * m.y_scale + (last_of_cluster ? rp.letter : 0);
        g.x_offset = -(s.y_offset + vm->origin(s.glyph_id)) * m.y_scale;
        g.y_offset = (s.x_offset + seg.face->advance(s.glyph_id) / 2) * m.x_scale;
        g.turned = true;
      }
    }
    shown_end.insert(shown_end.end(), ends.begin(), ends.end());
  }
  drop_rest(made);

  // Units: the glyphs standing for one story character (a cluster, a ligature, a capital that became
  // two letters, the whole text shown for a marker). Only a unit's last glyph may end a line, with the
  // break class of the shown text after it; a run that forbids breaks keeps them inside it (most
  // paragraphs have none, and their glyphs do not look their pieces up for it).
  //
  // The text a cross-reference, a text variable, a page name or an endnote reference shows is one
  // unit for the caret, selection and editing (every glyph of it stands for the marker), but it breaks
  // into lines as the same text typed would: each of its clusters may end a line with the break class
  // the shown text has there, and its spaces are spaces (the unit's first glyph keeps the marker's
  // character, which tells the unit's kind). A footnote reference stays whole: its note goes with the
  // line that holds it.
  const bool any_no_break = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.props().no_break; });
  // Only a marker's shown text is substituted, and each gives a unit: a paragraph without any (nearly
  // every one) asks nothing of its glyphs' shown text below. Held in a local, as the glyphs written
  // in the loop might lie over the list as far as the compiler knows, and it was read at every glyph.
  const bool any_substituted = !shown.units.empty();
  const bool texts_shown = shown_texts && any_substituted;
  const std::size_t glyph_end = out.size();
  const std::size_t* const ends_shown = shown_end.data();  // from the paragraph's first glyph
  // The glyphs and the lists read at every glyph through pointers taken once, as above: the glyphs'
  // break class and flags are bytes, and each write of them had the compiler load the lists' data
  // pointers again.
  Glyph* const glyphs = out.data();
  const std::uint8_t* const break_at = breaks.data();
  const Origin* const origin = shown.origin.data();
  std::size_t unit = 0;  // the first of shown.units that may hold the next glyph's cluster
  for (std::size_t j = first; j < glyph_end; ++j) {
    Glyph& g = glyphs[j];
    std::size_t cp = g.text_pos;
    g.ch = cp < text.size() ? utf8::next_code_point(text, cp) : 0;
    const bool same_unit = j > first && glyphs[j - 1].text_pos == g.text_pos;
    const bool last_of_unit = j + 1 == glyph_end || glyphs[j + 1].text_pos != g.text_pos;
    const std::size_t e = std::min(ends_shown[j - first], display.size());
    if (texts_shown && g.ch != story::FOOTNOTE_MARK && e > 0 && origin[e - 1].kind == Kind::substituted) {
      const auto holds = [&](std::size_t u) { return u < shown.units.size() && shown.units[u].from < e && e <= shown.units[u].to; };
      while (unit < shown.units.size() && shown.units[unit].to < e) ++unit;
      if (!holds(unit)) unit = 0;  // glyphs out of text order: looked for from the start
      while (unit < shown.units.size() && !holds(unit)) ++unit;
      if (unit < shown.units.size()) {
        const Shown::Unit& u = shown.units[unit];
        if (shown_texts->empty() || !same_unit || shown_texts->back().at != u.at)
          shown_texts->push_back(ShownText{u.at, u.plain, {}});
        shown_texts->back().ends.push_back(u.plain_end[e - 1 - u.from]);
      }
    }
    bool ends_piece = last_of_unit;  // the glyph ends a stretch that may end a line
    bool tail = same_unit;
    if (any_substituted && (same_unit || !last_of_unit) && g.ch != story::FOOTNOTE_MARK && e > 0 &&
        origin[e - 1].kind == Kind::substituted) {
      tail = same_unit && ends_shown[j - 1 - first] == ends_shown[j - first];
      ends_piece = last_of_unit || ends_shown[j + 1 - first] != ends_shown[j - first];
      if (same_unit && ends_piece) {
        std::size_t last = e - 1;
        while (last > 0 && (static_cast<unsigned char>(display[last]) & 0xC0) == 0x80) --last;
        const char32_t shown_c = utf8::next_code_point(display, last);
        if (shown_c == U' ' || (shown_c >= 0x2002 && shown_c <= 0x200A)) g.ch = shown_c;
      }
    }
    // Written only where it changes, as the flags above.
    if (tail != g.cluster_tail) g.cluster_tail = tail;
    g.break_after = NO_BREAK;
    if (!ends_piece) continue;
    g.break_after = break_at[e];
    if (!any_no_break) continue;
    const Origin& o = origin[e - 1];
    if (pieces[o.piece].props().no_break && e < shown.piece_end[o.piece]) g.break_after = NO_BREAK;
  }

  // Inline notes and upright blocks, piece by piece (the glyphs of a piece are consecutive). Most
  // paragraphs have no piece that asks for either or for a direction of its own: their glyphs are
  // not walked for it.
  const auto acts = [&](const RunParams& rp) {
    return rp.direction != 0 || rp.warichu_rows > 0 || (rp.upright_block && context.vertical);
  };
  if (std::none_of(params.begin(), params.end(), acts)) return;
  std::size_t j = first;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const RunParams& rp = params[p];
    while (j < out.size() && out[j].text_pos < pieces[p].start) ++j;
    std::size_t k = j;
    while (k < out.size() && out[k].text_pos < pieces[p].end) ++k;
    const std::span<Glyph> stretch(out.data() + j, k - j);
    if (rp.direction != 0) mirror_for_direction(stretch, rp.direction == 2);
    if (rp.warichu_rows > 0) set_note(stretch, rp);
    if (rp.upright_block && context.vertical) set_upright_block(stretch, rp);
    j = k;
  }
}

}  // namespace

RunPlace run_place(std::span<const CharRun> runs, RunPlace from, std::size_t pos) {
  RunPlace at = from.index <= runs.size() ? from : RunPlace{};
  while (at.index > 0 && at.start > pos) {
    if (runs[at.index - 1].len > at.start) return run_place(runs, RunPlace{}, pos);  // not a place in `runs`
    at.start -= runs[--at.index].len;
  }
  while (at.index < runs.size() && at.start + runs[at.index].len <= pos) at.start += runs[at.index++].len;
  return at;
}

void shape_para(std::vector<Glyph>& out, const fonts::ScopedFonts& fonts, const styles::Styles& styles,
                const Story& story, std::size_t /*para_index*/, std::size_t start, std::size_t end,
                const styles::ResolvedPara& para, const SubstCtx& context, StyleTable& table,
                const ShapingSettings& settings, std::span<const overlay::Overlay> line_overlays,
                std::vector<ShownText>* shown_texts) {
  shape_para_into(&out, false, fonts, styles, story, start, end, para, context, table, settings, line_overlays,
                  nullptr, shown_texts);
}

void reshape_para(std::vector<Glyph>& out, const fonts::ScopedFonts& fonts, const styles::Styles& styles,
                  const Story& story, std::size_t /*para_index*/, std::size_t start, std::size_t end,
                  const styles::ResolvedPara& para, const SubstCtx& context, StyleTable& table,
                  const ShapingSettings& settings, std::span<const overlay::Overlay> line_overlays,
                  std::vector<Glyph>* spare, std::vector<ShownText>* shown_texts) {
  shape_para_into(&out, true, fonts, styles, story, start, end, para, context, table, settings,
                  line_overlays, spare, shown_texts);
}

void shape_para_items(const fonts::ScopedFonts& fonts, const styles::Styles& styles, const Story& story,
                      std::size_t start, std::size_t end, const styles::ResolvedPara& para, const SubstCtx& context,
                      const ShapingSettings& settings) {
  StyleTable table;
  shape_para_into(nullptr, false, fonts, styles, story, start, end, para, context, table, settings, {});
}

std::vector<Glyph> shape_label(const fonts::ScopedFonts& fonts, std::string_view label, std::size_t text_pos,
                               const attrs::CharProps& chars, StyleTable& table, const ShapingSettings& settings,
                               attrs::TextDirection direction) {
  std::vector<Glyph> out;
  // Built once: a style set takes a while to make, and labels are shaped for every list item and note.
  static const styles::Styles defaults;
  const Story story = Story::with_text(StoryId{}, label, ParaFormat{});
  styles::ResolvedPara para;
  para.chars = chars;
  para.para.direction = direction;
  shape_para(out, fonts, defaults, story, 0, 0, story.text.size(), para, SubstCtx{}, table, settings);
  for (Glyph& g : out) {
    g.text_pos = text_pos;
    g.text_len = 0;
  }
  return out;
}

Glyph hyphen_after(const Glyph& glyph) {
  Glyph h = glyph;
  h.text_pos = glyph.text_pos + glyph.text_len;
  h.text_len = 0;
  h.ch = U'-';
  h.glyph_id = glyph.face() ? glyph.face()->glyph_for(U'-') : 0;
  h.advance = glyph.face() ? glyph.face()->advance(h.glyph_id) * glyph.metrics().x_scale : 0;
  h.x_offset = 0;
  h.y_offset = 0;
  h.break_after = NO_BREAK;
  h.cluster_tail = false;
  h.kashida = false;
  h.as_space = false;
  h.hang = 0;
  h.rtl = false;
  return h;
}

}  // namespace qv::shape
