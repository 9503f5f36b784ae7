// Shaping a paragraph: resolved runs, itemisation by face, script and direction, shaping through the
// fonts module, and the glyph records in points.
#include "compose/shaper.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "base/utf8.hpp"
#include "compose/line_breaks.hpp"
#include "doc/language.hpp"
#include "doc/limits.hpp"
#include "doc/otf.hpp"
#include "doc/story.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"

namespace qv::shape {
namespace {

using fonts::FaceRef;

// Bounds on values from records, which hold whatever a file gave them: sizes as the type-size field
// allows, scales from 1 % to 1000 %, tracking and kerning from −1000 to 10000 thousandths of an em,
// shifts within 5000 points.
constexpr double kMinSize = 0.1, kMaxSize = 1296, kDefaultSize = 12;
constexpr double kMinScale = 0.01, kMaxScale = 10;
constexpr double kMinSpacing = -1000, kMaxSpacing = 10000;
constexpr double kMaxShift = 5000;

double font_size(double size) { return limits::clamp_size(size, kMinSize, kMaxSize, kDefaultSize); }
double glyph_scale(double scale) { return limits::clamp_scale(scale, kMinScale, kMaxScale, 1); }
double spacing(double thousandths) { return limits::clamp_size(thousandths, kMinSpacing, kMaxSpacing, 0); }
double shift(double points) { return limits::clamp_size(points, -kMaxShift, kMaxShift, 0); }
double percent(double p) { return limits::clamp_size(p, 0, 1000, 0) / 100; }

constexpr std::uint32_t tag(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// One stretch of the paragraph with one resolved look.
struct Piece {
  std::size_t start;
  std::size_t end;
  attrs::CharProps props;
};

// The first character boundary at or after `pos` (a run or overlay boundary from a damaged record may
// fall inside a character).
std::size_t char_boundary(std::string_view text, std::size_t pos) {
  while (pos < text.size() && (std::uint8_t(text[pos]) & 0xC0) == 0x80) ++pos;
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

// The paragraph's stretches in text order: the runs resolved over the paragraph's attributes, cut
// where an overlay starts or ends, each under the last overlay that covers it.
std::vector<Piece> resolve_pieces(const styles::Styles& styles, const Story& story, std::size_t start,
                                  std::size_t end, const styles::ResolvedPara& para,
                                  std::span<const overlay::Overlay> line_overlays) {
  const std::string_view text = story.text;
  std::vector<overlay::Overlay> ovs = overlay::overlays(text, start, end, para.para.nested_styles,
                                                        para.para.grep_styles, start);
  ovs.insert(ovs.end(), line_overlays.begin(), line_overlays.end());

  std::vector<std::size_t> cuts;
  for (const overlay::Overlay& o : ovs) {
    for (const std::size_t at : {o.start, o.end}) {
      if (at > start && at < end) cuts.push_back(char_boundary(text, at));
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  std::vector<Piece> pieces;
  const auto add = [&](std::size_t a, std::size_t b, const CharFormat& format) {
    const attrs::CharProps base = styles.resolve_char(para.chars, format.style, format.over);
    auto cut = std::upper_bound(cuts.begin(), cuts.end(), a);
    while (a < b) {
      const std::size_t stop = cut != cuts.end() && *cut < b ? *cut++ : b;
      Piece p{a, stop, base};
      for (auto o = ovs.rbegin(); o != ovs.rend(); ++o) {
        if (o->start <= a && o->end >= stop && o->start < o->end) {
          p.props.apply(styles.char_style_attrs(o->style));
          break;
        }
      }
      pieces.push_back(std::move(p));
      a = stop;
    }
  };
  // The runs are trusted for nothing: each is cut to the paragraph and to character boundaries, and
  // text no run covers takes the default format.
  std::size_t at = start;
  for (const RunSpan& r : story.runs()) {
    if (at >= end) break;
    const std::size_t b = char_boundary(text, std::min(r.end, end));
    if (b <= at) continue;
    add(at, b, *r.format);
    at = b;
  }
  if (at < end) add(at, end, no_format());
  return pieces;
}

// What shaping one piece needs beyond its face: sizes and scales, spacing, language and features.
struct RunParams {
  FaceRef face;
  std::uint32_t style = 0;
  double size = kDefaultSize;  // after superscript or subscript
  double h_scale = 1;
  double v_scale = 1;
  double raise = 0;     // baseline offset, up
  double leading = 0;
  double letter = 0;    // tracking plus manual kerning, points after each character
  std::string language;  // as the shaping engine takes it
  std::array<char, 4> lang{};
  std::vector<fonts::OtFeature> features;
};

RunParams params_of(const attrs::CharProps& p, const fonts::ScopedFonts& fonts, StyleTable& table,
                    const ShapingSettings& settings) {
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
    case attrs::Position::otSuperscript: r.features.push_back({tag("sups"), 1}); break;
    case attrs::Position::otSubscript: r.features.push_back({tag("subs"), 1}); break;
    case attrs::Position::otNumerator: r.features.push_back({tag("numr"), 1}); break;
    case attrs::Position::otDenominator: r.features.push_back({tag("dnom"), 1}); break;
    case attrs::Position::normal: break;
  }
  r.raise += shift(p.baseline_shift);
  r.h_scale = glyph_scale(p.h_scale);
  r.v_scale = glyph_scale(p.v_scale);
  r.leading = p.leading.kind == attrs::Leading::Kind::points
                  ? limits::clamp_size(p.leading.value, 0, kMaxShift, nominal * 1.2)
                  : nominal * limits::clamp_scale(settings.auto_leading, 0, 100, 1.2);
  r.letter = spacing(p.tracking) / 1000 * r.size;
  if (p.kerning.kind == attrs::Kerning::Kind::manual) r.letter += spacing(p.kerning.value) / 1000 * r.size;

  if (const auto t = attrs::language_tag(p.language)) {
    r.language = fonts::shaping_language(*t);
    r.lang = primary_subtag(*t);
  }

  // OpenType features: every tag the run's list names, switched as otf::is_on says (so "calt", "locl"
  // and "mark" stay on unless the list turns them off); then what the attributes ask for, which wins.
  std::vector<fonts::OtFeature> features;
  const auto feature_tag = [](std::string_view t) -> std::optional<std::uint32_t> {
    if (t.size() != 4) return std::nullopt;
    for (const char c : t) {
      if (c < 0x20 || c > 0x7E) return std::nullopt;
    }
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
  };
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
  if (p.capitalization == attrs::Capitalization::smallCaps) features.push_back({tag("smcp"), 1});
  if (p.capitalization == attrs::Capitalization::openTypeAllSmallCaps) {
    features.push_back({tag("smcp"), 1});
    features.push_back({tag("c2sc"), 1});
  }
  features.insert(features.end(), r.features.begin(), r.features.end());
  r.features = std::move(features);
  return r;
}

// Characters that stay in the face of the character before them rather than look for a face of their
// own: combining marks, joiners and variation selectors, controls, and the story's marker characters.
bool keeps_face(char32_t c) {
  if (c >= 0xE000 && c <= 0xE012) return true;
  const auto gc = u_charType(UChar32(c));
  return gc == U_NON_SPACING_MARK || gc == U_ENCLOSING_MARK || gc == U_COMBINING_SPACING_MARK ||
         gc == U_FORMAT_CHAR || gc == U_CONTROL_CHAR || u_hasBinaryProperty(UChar32(c), UCHAR_VARIATION_SELECTOR);
}

// One stretch shaped with one face, script and direction.
struct Segment {
  std::size_t start;
  std::size_t end;
  FaceRef face;
  fonts::ScriptTag script;
  bool rtl;
  const Piece* piece;
  const RunParams* params;
};

double space_width(const fonts::FontFace& face, double x_scale) {
  const std::uint32_t space = face.glyph_for(U' ');
  const double units = space != 0 ? face.advance(space) : face.units_per_em() / 4;
  return units * x_scale;
}

}  // namespace

void shape_para(std::vector<Glyph>& out, const fonts::ScopedFonts& fonts, const styles::Styles& styles,
                const Story& story, std::size_t /*para_index*/, std::size_t start, std::size_t end,
                const styles::ResolvedPara& para, const SubstCtx& context, StyleTable& table,
                const ShapingSettings& settings, std::span<const overlay::Overlay> line_overlays) {
  const std::string_view text = story.text;
  end = char_boundary(text, std::min(end, text.size()));
  start = char_boundary(text, std::min(start, end));
  if (start >= end) return;

  std::vector<Piece> pieces = resolve_pieces(styles, story, start, end, para, line_overlays);
  std::erase_if(pieces, [&](const Piece& p) { return hidden(p.props, context); });
  std::vector<RunParams> params;
  params.reserve(pieces.size());
  for (const Piece& p : pieces) params.push_back(params_of(p.props, fonts, table, settings));

  const fonts::Direction base = para.para.direction == attrs::TextDirection::rightToLeft
                                    ? fonts::Direction::RightToLeft
                                    : fonts::Direction::LeftToRight;
  const std::vector<fonts::DirectionRun> runs = fonts::direction_runs(text.substr(start, end - start), base);

  // Segments: pieces cut by direction runs and by the face each character takes.
  // Fallback faces by language and character: the same character may take another face in a run of
  // another language (Han in Japanese and in Chinese text).
  std::map<std::pair<std::string_view, char32_t>, FaceRef> fallback_cache;
  std::vector<Segment> segments;
  std::size_t run_index = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    const RunParams& rp = params[i];
    FaceRef current;
    for (std::size_t pos = piece.start; pos < piece.end;) {
      const std::size_t at = pos;
      const char32_t c = utf8::next_code_point(text, pos);
      while (run_index + 1 < runs.size() && runs[run_index].end + start <= at) ++run_index;
      const fonts::DirectionRun& run = runs[run_index];
      FaceRef face = rp.face;
      if (keeps_face(c) && current) {
        face = current;
      } else if (settings.glyph_fallback && !rp.face->covers(c) && !keeps_face(c)) {
        auto [it, fresh] = fallback_cache.try_emplace({rp.language, c});
        if (fresh) it->second = fonts.fallback_for(c, rp.language.empty() ? std::nullopt : std::optional<std::string_view>(rp.language));
        if (it->second) face = it->second;
      }
      current = face;
      Segment* last = segments.empty() ? nullptr : &segments.back();
      if (last && last->piece == &piece && last->face == face && last->script == run.script &&
          last->rtl == run.rtl() && last->end == at) {
        last->end = pos;
      } else {
        segments.push_back({at, pos, face, run.script, run.rtl(), &piece, &rp});
      }
    }
  }

  const std::vector<std::uint8_t> breaks = line_breaks(text.substr(start, end - start));
  std::vector<fonts::ShapedGlyph> shaped;
  std::vector<std::size_t> cluster_ends;
  for (const Segment& seg : segments) {
    const RunParams& rp = *seg.params;
    const attrs::CharProps& props = seg.piece->props;
    const fonts::FontFace& face = *seg.face;
    shaped.clear();
    fonts::shape_run(face, text, {seg.start, seg.end, seg.script, seg.rtl, false, rp.language}, rp.features, shaped);

    const double upem = face.units_per_em();
    const double x_scale = rp.size * rp.h_scale / upem;
    const double y_scale = rp.size * rp.v_scale / upem;
    const fonts::EmBox em = face.em_box();
    double em_ratio = (em.top - em.bottom) / upem;
    if (!std::isfinite(em_ratio)) em_ratio = 0.88;
    const double space = space_width(face, x_scale);

    // Each glyph's cluster end: the next larger cluster of the segment, or the segment's end (clusters
    // never decrease, so one pass from the back finds them all).
    cluster_ends.resize(shaped.size());
    for (std::size_t i = shaped.size(), next = seg.end; i-- > 0;) {
      if (i + 1 < shaped.size() && shaped[i + 1].cluster != shaped[i].cluster) next = shaped[i + 1].cluster;
      cluster_ends[i] = std::max(next, shaped[i].cluster);
    }

    for (std::size_t i = 0; i < shaped.size(); ++i) {
      const fonts::ShapedGlyph& s = shaped[i];
      const std::size_t cluster_end = cluster_ends[i];
      const bool first_of_cluster = i == 0 || shaped[i - 1].cluster != s.cluster;
      const bool last_of_cluster = i + 1 == shaped.size() || shaped[i + 1].cluster != s.cluster;

      Glyph g;
      g.face = seg.face;
      g.text_pos = s.cluster;
      g.text_len = cluster_end - s.cluster;
      std::size_t cp_pos = s.cluster;
      g.ch = cp_pos < text.size() ? utf8::next_code_point(text, cp_pos) : 0;
      g.glyph_id = s.glyph_id;
      g.style = rp.style;
      g.advance = s.x_advance * x_scale + (last_of_cluster ? rp.letter : 0);
      g.x_offset = s.x_offset * x_scale;
      g.x_scale = x_scale;
      g.y_offset = s.y_offset * y_scale;
      g.y_scale = y_scale;
      g.size = rp.size;
      g.leading = rp.leading;
      g.ascent = face.ascent() * y_scale;
      g.descent = face.descent() * y_scale;
      g.cap_height = face.cap_height() * y_scale;
      g.x_height = face.x_height() * y_scale;
      g.em_box_ratio = em_ratio;
      g.baseline_offset = rp.raise;
      g.space_width = space;
      g.leading_model = props.leading_model;
      g.character_alignment = props.character_alignment;
      g.cluster_tail = !first_of_cluster;
      if (last_of_cluster) {
        g.break_after = breaks[std::min(cluster_end, end) - start];
        // No break inside a run that forbids them; the run's end is still a break opportunity.
        if (props.no_break && cluster_end < seg.piece->end) g.break_after = NO_BREAK;
      }
      g.no_break = props.no_break;
      g.allow_kashidas = props.allow_kashidas;
      g.kashida = s.safe_to_insert_tatweel && !context.vertical;
      g.rtl = s.rtl;
      g.lang = rp.lang;
      out.push_back(std::move(g));
    }
  }
}

Glyph hyphen_after(const Glyph& glyph) {
  Glyph h = glyph;
  h.text_pos = glyph.text_pos + glyph.text_len;
  h.text_len = 0;
  h.ch = U'-';
  h.glyph_id = glyph.face ? glyph.face->glyph_for(U'-') : 0;
  h.advance = glyph.face ? glyph.face->advance(h.glyph_id) * glyph.x_scale : 0;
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
