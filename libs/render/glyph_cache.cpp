#include "render/glyph_cache.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <iterator>

#include "color/swatch.hpp"
#include "compose/vertical_glyph.hpp"
#include "fonts/fontdb.hpp"

namespace qv::text {
namespace {

// The union of two boxes, in which a NaN coordinate never replaces a number (fmin, fmax).
void unite(std::optional<Rect>& into, const Rect& r) {
  if (!into) {
    into = r;
    return;
  }
  into = Rect{std::fmin(into->x0, r.x0), std::fmin(into->y0, r.y0), std::fmax(into->x1, r.x1), std::fmax(into->y1, r.y1)};
}

// Adds a bar, or lengthens the last one when it continues it: same swatch and tint, the same band
// (within 1e-6) and starting less than half a point from where the last one ends. Only the last bar
// is ever lengthened.
void add_bar(std::vector<Bar>& bars, const std::string& color, float tint, const Rect& r) {
  if (!bars.empty()) {
    Bar& last = bars.back();
    if (last.color == color && last.tint == tint && std::abs(last.rect.y0 - r.y0) <= 1e-6 &&
        std::abs(last.rect.y1 - r.y1) <= 1e-6 && std::abs(last.rect.x1 - r.x0) < 0.5) {
      last.rect.x1 = std::max(last.rect.x1, r.x1);
      return;
    }
  }
  bars.push_back({color, tint, r});
}

// Appends the outline's elements with the points each kind uses mapped by `m`.
void append_mapped(BezPath& into, const BezPath& outline, const Affine& m) {
  for (PathEl el : outline.elements) {
    const int used = el.kind == PathElKind::CubicTo  ? 3
                     : el.kind == PathElKind::QuadTo ? 2
                     : el.kind == PathElKind::ClosePath ? 0
                                                        : 1;
    for (int i = 0; i < used; ++i) el.p[i] = m.apply(el.p[i]);
    into.elements.push_back(el);
  }
}

}  // namespace

std::size_t piece_count(const compose::Line& line) {
  return std::max<std::size_t>(1, (line.glyphs.size() + kPieceGlyphs - 1) / kPieceGlyphs);
}

LineGlyphs build_line(const fonts::FontDb& db, const compose::ComposedStory& story, const compose::Line& line,
                      bool vertical, std::size_t begin, std::size_t end) {
  end = std::min(end, line.glyphs.size());
  begin = std::min(begin, end);
  const auto first = line.glyphs.begin() + static_cast<std::ptrdiff_t>(begin);
  const auto last = line.glyphs.begin() + static_cast<std::ptrdiff_t>(end);
  LineGlyphs out;
  // The glyphs with outlines, each with its style's slot in `paths`: their elements are counted
  // first, so each path is allocated once at its full size.
  struct Outlined {
    compose::PlacedGlyph glyph;
    std::shared_ptr<const BezPath> outline;
    std::size_t slot;
  };
  std::vector<Outlined> outlined;
  outlined.reserve(end - begin);
  std::vector<std::size_t> sizes;
  for (auto it = first; it != last; ++it) {
    const compose::PlacedGlyph g = *it;
    // A glyph whose style index the story lacks has nothing to be drawn with.
    if (!g.visible || g.style >= story.run_styles.size()) continue;
    const compose::RunStyle& style = story.run_styles[g.style];
    // Bars of an inline two-line note follow its row; all others stay on the line's baseline.
    const double b = line.baseline + (style.warichu ? g.y : 0.0);
    if (style.underline) {
      add_bar(out.underlines, style.underline_color, style.underline_tint,
              {g.x, b + style.underline_offset - style.underline_weight / 2, g.x + g.advance,
               b + style.underline_offset + style.underline_weight / 2});
    }
    if (style.strike) {
      // The strike offset is negative for a bar above the baseline, so the same formula applies.
      add_bar(out.strikes, style.strike_color, style.strike_tint,
              {g.x, b + style.strike_offset - style.strike_weight / 2, g.x + g.advance,
               b + style.strike_offset + style.strike_weight / 2});
    }
    if (!g.face) continue;
    std::shared_ptr<const BezPath> outline = db.outline(*g.face, g.gid);
    if (!outline || outline->empty()) continue;
    auto slot = std::find_if(out.paths.begin(), out.paths.end(), [&](const auto& p) { return p.first == g.style; });
    if (slot == out.paths.end()) {
      out.paths.emplace_back(g.style, BezPath{});
      sizes.push_back(0);
      slot = out.paths.end() - 1;
    }
    const auto index = static_cast<std::size_t>(slot - out.paths.begin());
    sizes[index] += outline->size();
    outlined.push_back({g, std::move(outline), index});
  }
  for (std::size_t i = 0; i < out.paths.size(); ++i) out.paths[i].second.elements.reserve(sizes[i]);

  for (const Outlined& o : outlined) {
    const compose::PlacedGlyph& g = o.glyph;
    // No tangent is taken for an upright style; a NaN angle is not 0 and gives NaN points, which the
    // rasteriser leaves out.
    const double skew = story.run_styles[g.style].skew;
    const double k = skew != 0 ? -std::tan(skew * std::numbers::pi / 180.0) : 0.0;
    Affine m{g.sx, 0, k * g.sy, g.sy, g.x, line.baseline + g.y};
    if (vertical) {
      if (const std::optional<Affine> turn = compose::vertical_xf(line.glyphs, g, line.baseline)) m = *turn * m;
    }
    append_mapped(out.paths[o.slot].second, *o.outline, m);
    ++out.glyph_count;
  }

  for (const auto& [index, path] : out.paths) {
    const compose::RunStyle& style = story.run_styles[index];
    const double grow = style.stroke == swatch::kNone ? 0.0 : style.stroke_weight;
    const Rect r = path.bounding_box();
    unite(out.bounds, {r.x0 - grow, r.y0 - grow, r.x1 + grow, r.y1 + grow});
  }
  for (const Bar& bar : out.underlines) unite(out.bounds, bar.rect);
  for (const Bar& bar : out.strikes) unite(out.bounds, bar.rect);
  return out;
}

std::shared_ptr<const FrameGlyphs> GlyphCache::get(const compose::ComposedRef& story, const compose::FrameText& frame,
                                                   std::span<const PieceRef> pieces) {
  const Key key{story.get(), frame.frame};
  auto it = entries_.find(key);
  // An entry at this address is of this composition only while the one it was built from lives.
  if (it != entries_.end() && it->second.story.expired()) it = entries_.end();
  if (it == entries_.end()) {
    if (swept_in_ != generation_) {
      swept_in_ = generation_;
      drop_gone();
    }
    if (const auto stale = entries_.find(key); stale != entries_.end()) erase(stale);
    auto glyphs = std::make_shared<FrameGlyphs>();
    glyphs->first.reserve(frame.lines.size() + 1);
    std::size_t count = 0;
    for (const compose::Line& line : frame.lines) {
      glyphs->first.push_back(count);
      count += piece_count(line);
    }
    glyphs->first.push_back(count);
    glyphs->pieces.resize(count);
    glyphs->built.assign(count, false);
    recent_.push_front(key);
    it = entries_.emplace(key, Entry{story, std::move(glyphs), generation_, recent_.begin()}).first;
  } else if (it->second.place != recent_.begin()) {
    recent_.splice(recent_.begin(), recent_, it->second.place);
  }
  Entry& entry = it->second;
  entry.used = generation_;
  const std::shared_ptr<FrameGlyphs> glyphs = entry.glyphs;
  std::uint64_t added = 0;
  const fonts::FontDb* db = nullptr;
  for (const PieceRef p : pieces) {
    if (p.line >= frame.lines.size() || p.piece >= glyphs->first[p.line + 1] - glyphs->first[p.line]) continue;
    const std::size_t i = glyphs->first[p.line] + p.piece;
    if (glyphs->built[i]) continue;
    if (!db) db = &fonts::FontDb::global();
    glyphs->pieces[i] = build_line(*db, *story, frame.lines[p.line], frame.vertical, p.piece * kPieceGlyphs,
                                   (p.piece + 1) * kPieceGlyphs);
    glyphs->built[i] = true;
    for (const auto& [index, path] : glyphs->pieces[i].paths) added += path.elements.size();
  }
  glyphs->cost += added;
  total_cost_ += added;
  if (total_cost_ > limits_.evict_above || entries_.size() > limits_.most_entries) evict();
  return glyphs;
}

std::shared_ptr<const FrameGlyphs> GlyphCache::get(const compose::ComposedRef& story, const compose::FrameText& frame,
                                                   std::span<const std::size_t> lines) {
  std::vector<PieceRef> all;
  for (const std::size_t i : lines) {
    if (i >= frame.lines.size()) continue;
    for (std::size_t k = 0, n = piece_count(frame.lines[i]); k < n; ++k) all.push_back({i, k});
  }
  return get(story, frame, all);
}

std::shared_ptr<const FrameGlyphs> GlyphCache::get(const compose::ComposedRef& story, const compose::FrameText& frame) {
  std::vector<std::size_t> all(frame.lines.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return get(story, frame, std::span<const std::size_t>(all));
}

void GlyphCache::erase(std::unordered_map<Key, Entry, KeyHash>::iterator it) {
  total_cost_ -= it->second.glyphs->cost;
  recent_.erase(it->second.place);
  entries_.erase(it);
}

void GlyphCache::drop_gone() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    const auto next = std::next(it);
    ++looked_over_;
    if (it->second.story.expired()) erase(it);
    it = next;
  }
}

void GlyphCache::evict() {
  if (full_in_ == generation_) return;
  while (!recent_.empty() && (total_cost_ > limits_.evict_to || entries_.size() > limits_.most_entries / 2)) {
    const auto it = entries_.find(recent_.back());
    ++looked_over_;
    if (it->second.used >= generation_) {
      full_in_ = generation_;
      return;
    }
    erase(it);
  }
}

}  // namespace qv::text
