#include "render/glyph_cache.hpp"

#include <algorithm>
#include <bit>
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

namespace {

// The glyphs [begin, end) of `line` set on a baseline at y = `baseline`.
LineGlyphs build_piece(const fonts::FontDb& db, const compose::ComposedStory& story, const compose::Line& line,
                       double baseline, bool vertical, std::size_t begin, std::size_t end) {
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
    const double b = baseline + (style.warichu ? g.y : 0.0);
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
    Affine m{g.sx, 0, k * g.sy, g.sy, g.x, baseline + g.y};
    if (vertical) {
      if (const std::optional<Affine> turn = compose::vertical_xf(line.glyphs, g, baseline)) m = *turn * m;
    }
    append_mapped(out.paths[o.slot].second, *o.outline, m);
    ++out.glyph_count;
  }

  out.facts.reserve(out.paths.size());
  for (const auto& [index, path] : out.paths) {
    const compose::RunStyle& style = story.run_styles[index];
    const double grow = style.stroke == swatch::kNone ? 0.0 : style.stroke_weight;
    const Rect r = path.bounding_box();
    unite(out.bounds, {r.x0 - grow, r.y0 - grow, r.x1 + grow, r.y1 + grow});
    out.facts.push_back(raster::held_facts(path));
  }
  for (const Bar& bar : out.underlines) unite(out.bounds, bar.rect);
  for (const Bar& bar : out.strikes) unite(out.bounds, bar.rect);
  return out;
}

// The bits of a double, so that keys tell a zero's sign and every NaN apart as the outlines would
// come out of them.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Whether two glyphs give the same outlines and bars, style looks apart.
bool draws_alike(const compose::PlacedGlyph& a, const compose::PlacedGlyph& b) {
  return a.face == b.face && a.gid == b.gid && a.style == b.style && a.visible == b.visible && bits(a.x) == bits(b.x) &&
         bits(a.y) == bits(b.y) && bits(a.sx) == bits(b.sx) && bits(a.sy) == bits(b.sy) &&
         bits(a.advance) == bits(b.advance);
}

}  // namespace

LineGlyphs build_line(const fonts::FontDb& db, const compose::ComposedStory& story, const compose::Line& line,
                      bool vertical, std::size_t begin, std::size_t end) {
  return build_piece(db, story, line, line.baseline, vertical, begin, end);
}

std::shared_ptr<const LineGlyphs> GlyphCache::line_piece(const fonts::FontDb& db, const compose::ComposedStory& story,
                                                         const compose::Line& line, std::size_t begin,
                                                         std::size_t end) {
  end = std::min(end, line.glyphs.size());
  begin = std::min(begin, end);
  if (begin == end) return std::make_shared<const LineGlyphs>(build_piece(db, story, line, 0.0, false, begin, end));
  // The piece's hash, and the styles its glyphs name, each once.
  std::uint64_t hash = 0x9e3779b97f4a7c15ull ^ (end - begin);
  std::vector<std::uint32_t> styles;
  const auto mix = [&](std::uint64_t v) { hash = (hash ^ v) * 0x100000001b3ull + (hash >> 29); };
  for (auto it = line.glyphs.begin() + static_cast<std::ptrdiff_t>(begin),
            stop = line.glyphs.begin() + static_cast<std::ptrdiff_t>(end);
       it != stop; ++it) {
    const compose::PlacedGlyph g = *it;
    mix(std::bit_cast<std::uintptr_t>(g.face.get()));
    mix(std::uint64_t{g.gid} | std::uint64_t{g.style} << 32 | std::uint64_t{g.visible} << 63);
    mix(bits(g.x));
    mix(bits(g.y) ^ bits(g.sx) * 31 ^ bits(g.sy) * 17);
    mix(bits(g.advance));
    if (std::find(styles.begin(), styles.end(), g.style) == styles.end()) styles.push_back(g.style);
  }
  std::vector<std::pair<std::uint32_t, std::optional<Look>>> looks;
  looks.reserve(styles.size());
  for (const std::uint32_t index : styles) {
    if (index >= story.run_styles.size()) {
      looks.emplace_back(index, std::nullopt);
      continue;
    }
    const compose::RunStyle& r = story.run_styles[index];
    Look look;
    look.skew = r.skew;
    look.warichu = r.warichu;
    look.underline = r.underline;
    look.strike = r.strike;
    look.stroked = r.stroke != swatch::kNone;
    look.underline_color = r.underline_color;
    look.strike_color = r.strike_color;
    look.underline_offset = r.underline_offset;
    look.underline_weight = r.underline_weight;
    look.strike_offset = r.strike_offset;
    look.strike_weight = r.strike_weight;
    look.stroke_weight = r.stroke_weight;
    look.underline_tint = r.underline_tint;
    look.strike_tint = r.strike_tint;
    looks.emplace_back(index, std::move(look));
  }
  const auto same = [&](const KeptLine& kept) {
    if (kept.end - kept.begin != end - begin || kept.looks != looks) return false;
    if (kept.glyphs.shares(line.glyphs) && kept.begin == begin) return true;
    auto a = kept.glyphs.begin() + static_cast<std::ptrdiff_t>(kept.begin);
    auto b = line.glyphs.begin() + static_cast<std::ptrdiff_t>(begin);
    for (std::size_t i = begin; i < end; ++i, ++a, ++b) {
      if (!draws_alike(*a, *b)) return false;
    }
    return true;
  };
  for (auto [at, stop] = line_index_.equal_range(hash); at != stop; ++at) {
    if (!same(*at->second)) continue;
    if (at->second != lines_.begin()) lines_.splice(lines_.begin(), lines_, at->second);
    ++lines_reused_;
    return at->second->built;
  }
  std::shared_ptr<const LineGlyphs> built =
      std::make_shared<const LineGlyphs>(build_piece(db, story, line, 0.0, false, begin, end));
  // A kept piece holds its whole line's glyph list alive, which for a line far wider than its frame
  // (one word of a megabyte) is far more memory than the piece's outlines: the list is counted too, a
  // glyph at a quarter of a path element (a packed glyph takes 6 to 15 bytes, an element 56), so that
  // the limit bounds what the kept lines hold and not only their outlines.
  std::uint64_t cost = line.glyphs.size() / 4;
  for (const auto& [index, path] : built->paths) cost += path.elements.size();
  lines_.push_front(KeptLine{hash, line.glyphs, begin, end, std::move(looks), built, cost});
  line_index_.emplace(hash, lines_.begin());
  lines_cost_ += cost;
  if (lines_cost_ > limits_.lines_above) {
    while (lines_.size() > 1 && lines_cost_ > limits_.lines_to) {
      const KeptLine& last = lines_.back();
      for (auto [at, stop] = line_index_.equal_range(last.hash); at != stop; ++at) {
        if (&*at->second == &last) {
          line_index_.erase(at);
          break;
        }
      }
      lines_cost_ -= last.cost;
      lines_.pop_back();
    }
  }
  return built;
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
    glyphs->on_zero = !frame.vertical;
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
    if (glyphs->pieces[i]) continue;
    if (!db) db = &fonts::FontDb::global();
    const std::size_t begin = p.piece * kPieceGlyphs, end = (p.piece + 1) * kPieceGlyphs;
    glyphs->pieces[i] = glyphs->on_zero ? line_piece(*db, *story, frame.lines[p.line], begin, end)
                                        : std::make_shared<const LineGlyphs>(
                                              build_line(*db, *story, frame.lines[p.line], frame.vertical, begin, end));
    for (const auto& [index, path] : glyphs->pieces[i]->paths) added += path.elements.size();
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
