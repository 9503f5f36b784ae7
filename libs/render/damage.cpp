// Damage between document versions: identity tests over spreads, items and stories, item and frame
// areas with conservative margins, and the composition cache's changed frames.
#include "render/damage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "compose/notes_drawn.hpp"
#include "compose/running_index.hpp"
#include "compose/xref_index.hpp"
#include "doc/document.hpp"
#include "doc/story/endnote_start.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/story/variable_marks.hpp"
#include "doc/tables/table.hpp"
#include "geom/affine.hpp"
#include "render/detail/parent_items.hpp"
#include "render/line_reach.hpp"

namespace qv::damage {
namespace {

using DamageResult = std::optional<std::vector<Entry>>;

// The margins every item and frame area carries, in points.
constexpr double kDamageItemPad = 2;
constexpr double kDamageTextPad = 24;
// How many frames of one story a comparison looks up one by one before it finds the whole thread.
constexpr std::size_t kFramesLookedUpAlone = 8;
constexpr double kDamageArrowFactor = 5.5;

bool damage_finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

Rect damage_grown(const Rect& r, double dx, double dy) { return {r.x0 - dx, r.y0 - dy, r.x1 + dx, r.y1 + dy}; }

Rect damage_box(const Rect& r, const Affine& m) {
  Rect out = Rect::from_point(m.apply({r.x0, r.y0}));
  out = out.united(m.apply({r.x1, r.y0}));
  out = out.united(m.apply({r.x0, r.y1}));
  return out.united(m.apply({r.x1, r.y1}));
}

// The largest factor by which the linear part of `m` stretches a length: its largest singular value.
double damage_stretch(const Affine& m) {
  const double t = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d;
  const double det = m.a * m.d - m.b * m.c;
  const double disc = std::max(0.0, t * t - 4 * det * det);
  return std::sqrt((t + std::sqrt(disc)) / 2);
}

// How far past half the stroke width a miter join can reach at the path's corners, as a factor of
// half the width: 1 / sin(θ / 2) for a corner of angle θ while that stays within the miter limit
// (beyond it the join is bevelled and reaches no further than the stroke). A degenerate corner, or
// corner options that reshape the outline, count at the limit.
double damage_miter_reach(const Item& item, double limit) {
  if (!item.corners.is_none()) return limit;
  double worst = 1;
  for (const SubPath& sp : item.path.subpaths) {
    const std::size_t n = sp.anchors.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      if (!sp.closed && (i == 0 || i + 1 == n)) continue;
      const Anchor& a = sp.anchors[i];
      const Anchor& prev = sp.anchors[(i + n - 1) % n];
      const Anchor& next = sp.anchors[(i + 1) % n];
      const Point from = a.has_in() ? a.in : prev.has_out() ? prev.out : prev.p;
      const Point to = a.has_out() ? a.out : next.has_in() ? next.in : next.p;
      const double ix = a.p.x - from.x, iy = a.p.y - from.y, ox = to.x - a.p.x, oy = to.y - a.p.y;
      const double li = std::hypot(ix, iy), lo = std::hypot(ox, oy);
      if (!(li > 1e-12) || !(lo > 1e-12)) {
        worst = std::max(worst, limit);
        continue;
      }
      // cos of the turn between the two directions; the corner's angle θ has cos θ = −that.
      const double turn = (ix * ox + iy * oy) / (li * lo);
      const double one_plus = 1 + turn;
      if (one_plus <= 1e-12) continue;  // a straight line
      const double ratio = std::sqrt(2 / one_plus);
      if (ratio <= limit) worst = std::max(worst, ratio);
    }
  }
  return worst;
}

// The distance an item's stroke reaches outside its outline, in the item's own units; none when a
// number is not usable.
std::optional<double> damage_stroke_reach(const Item& item) {
  const Stroke& s = item.stroke;
  if (!std::isfinite(s.weight)) return std::nullopt;
  const double w = std::max(s.weight, 0.0);
  double reach = w;
  if (s.start != Arrowhead::none || s.end != Arrowhead::none) reach = std::max(w, 0.5) * kDamageArrowFactor;
  if (s.join == Join::miter && s.align != StrokeAlign::inside && w > 0) {
    if (std::isnan(s.miter_limit)) return std::nullopt;
    const double limit = std::max(s.miter_limit, 1.0);
    const double half = s.align == StrokeAlign::outside ? w : w / 2;
    reach = std::max(reach, half * damage_miter_reach(item, limit));
  }
  return reach;
}

// The margin an item and its members need, in spread units (each stroke times the stretch of the
// transform it is drawn under), plus whether a text frame is among them; none for effects, text wrap
// or numbers that are not usable. On its own work list: groups may nest to any depth.
struct DamageReach {
  double margin = 0;
  bool text = false;
};
std::optional<DamageReach> damage_reach_of(const Item& item) {
  DamageReach out;
  std::vector<std::pair<const Item*, Affine>> stack{{&item, Affine{item.xf.a, item.xf.b, item.xf.c, item.xf.d, 0, 0}}};
  while (!stack.empty()) {
    const auto [it, linear] = stack.back();
    stack.pop_back();
    if (it->effects.any_on() || it->wrap.mode != WrapMode::none) return std::nullopt;
    const std::optional<double> r = damage_stroke_reach(*it);
    const double k = damage_stretch(linear);
    if (!r || !std::isfinite(k)) return std::nullopt;
    // Strokes are drawn at least at their own weight, whatever the transform does.
    out.margin = std::max(out.margin, *r * std::max(k, 1.0));
    out.text = out.text || it->content.text() != nullptr;
    if (const Content::Group* g = it->content.group()) {
      for (const Shared<Item>& m : g->items) {
        if (!m) continue;
        const Affine own{m->xf.a, m->xf.b, m->xf.c, m->xf.d, 0, 0};
        stack.emplace_back(m.get(), linear * own);
      }
    }
  }
  if (!std::isfinite(out.margin)) return std::nullopt;
  return out;
}

// Whether the text holds a text variable character (U+E100 to U+E1FF: EE 84 80 to EE 87 BF).
bool damage_has_variable(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const void* hit = std::memchr(p, 0xEE, static_cast<std::size_t>(end - p));
    if (!hit) return false;
    p = static_cast<const char*>(hit);
    if (end - p >= 3) {
      const auto b1 = static_cast<unsigned char>(p[1]);
      if (b1 >= 0x84 && b1 <= 0x87) return true;
    }
    ++p;
  }
  return false;
}

// The document-wide differences that can change what any part of any page shows.
bool damage_global_change(const Document& a, const Document& b) {
  if (a.styles != b.styles || a.swatches != b.swatches || a.layers != b.layers || !(a.settings == b.settings) ||
      a.sections != b.sections || a.text_variables != b.text_variables || !(a.footnote_options == b.footnote_options) ||
      a.xref_formats != b.xref_formats || a.spreads.size() != b.spreads.size() || a.parents.size() != b.parents.size()) {
    return true;
  }
  for (std::size_t k = 0; k < a.parents.size(); ++k) {
    if (a.parents[k] != b.parents[k]) return true;
  }
  // Drawing reads these too: a relinked or replaced picture, a named stroke style, a condition shown
  // or hidden, ink aliases, hyphenation exceptions and the font scope that composition uses.
  if (a.assets.size() != b.assets.size() || a.stroke_styles != b.stroke_styles || a.conditions != b.conditions ||
      !(a.inks == b.inks) || a.hyphenation_exceptions != b.hyphenation_exceptions || a.font_scope != b.font_scope ||
      a.endnote_options.start_at != b.endnote_options.start_at || a.endnote_options.style != b.endnote_options.style ||
      a.endnote_options.prefix != b.endnote_options.prefix || a.endnote_options.suffix != b.endnote_options.suffix ||
      !(a.xml == b.xml)) {
    return true;
  }
  // Text variables show the title and the dates, which no story holds.
  if (a.title != b.title || a.created != b.created || a.modified != b.modified) return true;
  auto i = a.assets.begin();
  auto j = b.assets.begin();
  for (; i != a.assets.end(); ++i, ++j) {
    if (i->first != j->first || i->second != j->second) return true;
  }
  return false;
}

// The story text a line shows, or none when its range lies outside the text.
std::optional<std::string_view> damage_line_text(std::string_view text, const compose::Line& line) {
  if (line.start > line.end || line.end > text.size()) return std::nullopt;
  return text.substr(line.start, line.end - line.start);
}

// The text a line of a story whose text was written in place over it showed before the write: the
// written text `text` read through the write's note. None when the line's range lies outside it.
std::optional<std::string_view> damage_line_text_before(std::string_view text, const compose::Line& line,
                                                        const WrittenText& w, std::string& scratch) {
  if (w.at > text.size() || w.added > text.size() - w.at) return std::nullopt;
  const std::size_t removed = w.removed.size(), size = text.size() - w.added + removed;
  if (line.start > line.end || line.end > size) return std::nullopt;
  const std::size_t s = line.start, e = line.end, cut = w.at + removed;
  if (e <= w.at) return text.substr(s, e - s);
  if (s >= cut) return text.substr(s - removed + w.added, e - s);
  scratch.clear();
  if (s < w.at) scratch.append(text.substr(s, w.at - s));
  scratch.append(w.removed.substr(std::max(s, w.at) - w.at, std::min(e, cut) - std::max(s, w.at)));
  if (e > cut) scratch.append(text.substr(w.at + w.added, e - cut));
  return std::string_view(scratch);
}

// Whether two composed lines draw the same: the same glyphs (faces, places, sizes, styles and the
// bytes they stand for, counted from the line's start), the same box and measure that text marks
// fill, the same drop cap and the same text under them, for the marks that read it. Exact numbers
// only: a line that differs at all is drawn again.
bool damage_same_line(const compose::Line& a, std::string_view text_a, const compose::Line& b, std::string_view text_b,
                      const WrittenText* written_a = nullptr) {
  if (a.baseline != b.baseline || a.left != b.left || a.right != b.right || a.ascent != b.ascent ||
      a.descent != b.descent || a.end_x != b.end_x || a.keep_violation != b.keep_violation ||
      a.spacing_class != b.spacing_class || a.drop_cap.has_value() != b.drop_cap.has_value()) {
    return false;
  }
  if (a.drop_cap && (a.drop_cap->rect != b.drop_cap->rect || a.drop_cap->baseline != b.drop_cap->baseline ||
                     a.drop_cap->end - a.start != b.drop_cap->end - b.start)) {
    return false;
  }
  std::string scratch;
  const std::optional<std::string_view> ta =
      written_a ? damage_line_text_before(text_a, a, *written_a, scratch) : damage_line_text(text_a, a);
  const std::optional<std::string_view> tb = damage_line_text(text_b, b);
  return ta && tb && *ta == *tb && a.glyphs == b.glyphs;
}

// The frames of a composition that a comparison looks up (the changed ones), by item, each at its
// first place: found in one pass over the composition's frames that ends at the last of them, each
// read without making the frames an edit moved, so that a keystroke costs the frames up to the
// changed ones rather than all of a long story's.
struct FrameIndex {
  const compose::ComposedStory& composed;
  std::vector<std::pair<ItemId, std::size_t>> at;  // by item

  FrameIndex(const compose::ComposedStory& c, std::span<const ItemId> wanted) : composed(c) {
    std::vector<ItemId> ids(wanted.begin(), wanted.end());
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // The pass ends where the last of them is first met.
    std::vector<std::uint8_t> met(ids.size(), 0);
    std::size_t left = ids.size();
    for (std::size_t i = 0; i < c.frames.size() && left > 0; ++i) {
      const ItemId f = c.frames.unmoved(i).frame;
      const auto it = std::ranges::lower_bound(ids, f);
      if (it == ids.end() || *it != f || met[static_cast<std::size_t>(it - ids.begin())]) continue;
      met[static_cast<std::size_t>(it - ids.begin())] = 1;
      --left;
      at.emplace_back(f, i);
    }
    std::ranges::sort(at);
  }
  const compose::FrameText* find(ItemId id) const {
    const auto it = std::ranges::lower_bound(at, id, {}, &std::pair<ItemId, std::size_t>::first);
    return it == at.end() || it->first != id ? nullptr : &composed.frames[it->second];
  }
};

// What comparing one story's changed frames reads of each version: the document, the composition,
// its frames by item, the reach of its ink, and where each changed frame is (found in one walk).
struct Version {
  const Document& doc;
  const compose::ComposedStory& composed;
  FrameIndex frames;
  text::InkReach reach;
  std::vector<std::optional<ItemLocation>> at;

  Version(const Document& d, const compose::ComposedStory& c, std::span<const ItemId> changed)
      : doc(d), composed(c), frames(c, changed), reach(text::ink_reach(c)), at(d.find_each(changed)) {}
};

// How deep tables inside table cells are compared line by line; a frame holding them deeper is
// taken whole.
constexpr int kCellDepth = 4;

// What draws otherwise between two versions of a frame's text or of a placed cell's: the boxes of
// its lines that differ, those of the old version and those of the new, in the frame's text
// coordinates.
struct TextChanges {
  std::optional<Rect> was, now;
  void add(std::optional<Rect>& into, const Rect& r, Point at) {
    const Rect moved{r.x0 + at.x, r.y0 + at.y, r.x1 + at.x, r.y1 + at.y};
    into = into ? into->united(moved) : moved;
  }
};

// The two versions of a frame's text, or of a cell's: the composition, the frame of it compared, the
// story text it was set from and the reach of its ink.
struct FrameSide {
  const compose::ComposedStory& composed;
  const compose::FrameText& frame;
  std::string_view text;
  const text::InkReach& reach;
};

bool frame_text_changes(const FrameSide& older, const FrameSide& newer, const WrittenText* written_a, Point at,
                        int depth, TextChanges& out);

// All that a placed table fragment draws, moved by `at`, united into `into`: its box and its rules
// grown by the heaviest rule's weight (caps and dots reach past a rule's ends) and a point for the
// fills' seams, and its cells' texts line by line, tables in cells included. False when that cannot
// be bounded so (a cell's text holding anchored objects or notes of its own, tables nested too deep).
bool table_reach(const compose::table::TableFrag& frag, Point at, int depth, std::optional<Rect>& into) {
  const auto add = [&](const Rect& r, Point by) {
    const Rect moved{r.x0 + by.x, r.y0 + by.y, r.x1 + by.x, r.y1 + by.y};
    into = into ? into->united(moved) : moved;
  };
  double weight = 0;
  for (const compose::table::StrokeSeg& seg : frag.strokes) weight = std::max(weight, seg.weight);
  if (!std::isfinite(weight)) return false;
  const double pad = weight + 1;
  add(damage_grown(frag.bounds, pad, pad), at);
  for (const compose::table::StrokeSeg& seg : frag.strokes) {
    add(damage_grown({std::min(seg.x0, seg.x1), std::min(seg.y0, seg.y1), std::max(seg.x0, seg.x1), std::max(seg.y0, seg.y1)},
                     pad, pad),
        at);
  }
  for (const compose::table::PlacedCell& cell : frag.cells) {
    add(damage_grown(cell.rect, 1, 1), at);
    // A picture is drawn inside the cell's insets, in place of its text.
    if (cell.graphic || !cell.text || cell.text->frames.empty()) continue;
    const compose::FrameText& text = cell.text->frames.front();
    if (!text.objects.empty() || !text.notes.empty()) return false;
    const Point origin{at.x + cell.origin.x, at.y + cell.origin.y};
    const text::InkReach ink = text::ink_reach(*cell.text);
    for (const compose::Line& line : text.lines) add(text::line_reach(line, ink), origin);
    for (const compose::Deco& d : text.decos) add(d.rect, origin);
    if (!text.tables.empty() && depth >= kCellDepth) return false;
    for (const compose::table::TableFrag& inner : text.tables)
      if (!table_reach(inner, origin, depth + 1, into)) return false;
  }
  return true;
}

// The cells of two placed table fragments that draw otherwise, compared line by line: false when
// anything but cell text differs (the fragment's box, its rules, a cell's place, fill or picture), as
// a row that grew moves every rule and cell below it. A cell's text draws in the frame's text
// coordinates moved to the cell's origin, which is the same in both versions here.
bool table_changes(const compose::table::TableFrag& a, const compose::table::TableFrag& b, Point at, int depth,
                   TextChanges& out) {
  if (a.bounds != b.bounds || a.cells.size() != b.cells.size() || !(a.strokes == b.strokes)) return false;
  if (a.cells.get().data() == b.cells.get().data()) return true;
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    const compose::table::PlacedCell &x = a.cells[i], &y = b.cells[i];
    if (x.fill != y.fill || x.fill_tint != y.fill_tint || x.row != y.row || x.col != y.col || x.rect != y.rect ||
        x.origin != y.origin || x.inner != y.inner || x.overset != y.overset || x.repeated != y.repeated ||
        !(x.graphic == y.graphic)) {
      return false;
    }
    // A cell holding a picture draws it in place of its text.
    if (x.graphic || (x.text == y.text && x.source == y.source)) continue;
    const bool drawn_x = x.text && !x.text->frames.empty(), drawn_y = y.text && !y.text->frames.empty();
    if (!drawn_x && !drawn_y) continue;
    if (!drawn_x || !drawn_y || !x.source || !y.source || depth >= kCellDepth) return false;
    const text::InkReach reach_x = text::ink_reach(*x.text), reach_y = text::ink_reach(*y.text);
    if (!frame_text_changes({*x.text, x.text->frames.front(), *x.source, reach_x},
                            {*y.text, y.text->frames.front(), *y.source, reach_y}, nullptr,
                            {at.x + x.origin.x, at.y + x.origin.y}, depth + 1, out)) {
      return false;
    }
  }
  return true;
}

// The lines of the two versions of a frame that draw otherwise, and those of the table cells they
// hold, into `out`, moved by `at`; a table that changed otherwise than in its cells' text gives all
// that each version of it draws. False when the frame has to be taken whole (anchored objects,
// footnotes that draw otherwise, other decorations or run styles, a table that came or went, or one
// table_reach cannot bound). Lines are compared in their order in the frame, so that a line that
// moved counts as changed at both places.
bool frame_text_changes(const FrameSide& older, const FrameSide& newer, const WrittenText* written_a, Point at,
                        int depth, TextChanges& out) {
  const compose::ComposedStory &before = older.composed, &after = newer.composed;
  const compose::FrameText &a = older.frame, &b = newer.frame;
  const std::size_t styles = std::min(before.run_styles.size(), after.run_styles.size());
  if (!std::equal(before.run_styles.begin(), before.run_styles.begin() + static_cast<std::ptrdiff_t>(styles),
                  after.run_styles.begin())) {
    return false;
  }
  // Footnotes that draw as they did stand where they stood, below the lines: only the lines that
  // changed are drawn again over them.
  if (a.vertical != b.vertical || a.tables.size() != b.tables.size() ||
      !compose::cache::notes_drawn_alike(a.notes, b.notes) || !a.objects.empty() || !b.objects.empty() ||
      a.decos != b.decos) {
    return false;
  }
  for (std::size_t t = 0; t < a.tables.size(); ++t) {
    TextChanges cells;
    if (table_changes(a.tables[t], b.tables[t], at, depth, cells)) {
      if (cells.was) out.add(out.was, *cells.was, {0, 0});
      if (cells.now) out.add(out.now, *cells.now, {0, 0});
      continue;
    }
    // Changed otherwise (a row grew and moved the rows below it): all that each version of the table
    // draws, rather than the frame.
    if (!table_reach(a.tables[t], at, depth, out.was) || !table_reach(b.tables[t], at, depth, out.now)) return false;
  }
  // A line without glyphs draws nothing but the boxes of the keep and spacing indicators, within its
  // measure: the line standing for a table, as tall as its fragment, would otherwise reach as far
  // across as it is tall.
  const auto draws = [](const compose::Line& line) {
    return !line.glyphs.empty() || line.keep_violation || line.spacing_class != 0 || line.drop_cap;
  };
  const std::size_t n = std::max(a.lines.size(), b.lines.size());
  for (std::size_t i = 0; i < n; ++i) {
    const compose::Line* la = i < a.lines.size() ? &a.lines[i] : nullptr;
    const compose::Line* lb = i < b.lines.size() ? &b.lines[i] : nullptr;
    if (la && lb && damage_same_line(*la, older.text, *lb, newer.text, written_a)) continue;
    if (la && draws(*la)) out.add(out.was, text::line_reach(*la, older.reach), at);
    if (lb && draws(*lb)) out.add(out.now, text::line_reach(*lb, newer.reach), at);
  }
  return true;
}

// A changed frame that the same item shows in both versions, at the same place and with nothing but
// lines changed, its own or those of its table cells' text (frame_text_changes; not set on a path):
// the boxes of the lines that draw differently, those of the old version and those of the new, in
// the spread's coordinates. None when the frame has to be taken whole.
// `k` is the frame's place in the list of changed frames the versions were made for.
std::optional<std::vector<Entry>> damage_changed_lines(const Version& older, const Version& newer, ItemId id,
                                                       std::size_t k, const WrittenText* written) {
  const Document &old_doc = older.doc, &new_doc = newer.doc;
  const std::optional<ItemLocation>&at_old = older.at[k], &at_new = newer.at[k];
  if (!at_old || !at_new || at_old->spread != at_new->spread) return std::nullopt;
  const Item* item = old_doc.item_at(*at_old);
  if (!item || item != new_doc.item_at(*at_new)) return std::nullopt;
  const TextFrame* text = item->content.text();
  if (!text || text->options.path) return std::nullopt;
  const Story* story_old = old_doc.story(text->story);
  const Story* story_new = new_doc.story(text->story);
  if (!story_old || !story_new) return std::nullopt;
  const WrittenText* written_old = written && written->story == text->story ? written : nullptr;
  const Affine m = new_doc.parent_xf(*at_new) * new_doc.text_xf(*item);
  if (!(old_doc.parent_xf(*at_old) * old_doc.text_xf(*item) == m)) return std::nullopt;
  const compose::FrameText* a = older.frames.find(id);
  const compose::FrameText* b = newer.frames.find(id);
  TextChanges changes;
  if (!a || !b ||
      !frame_text_changes({older.composed, *a, story_old->text, older.reach},
                          {newer.composed, *b, story_new->text, newer.reach}, written_old, {0, 0}, 0, changes)) {
    return std::nullopt;
  }
  std::vector<Entry> out;
  for (const std::optional<Rect>& r : {changes.was, changes.now}) {
    if (!r) continue;
    const Rect box = damage_box(*r, m);
    if (!damage_finite(box)) return std::nullopt;
    out.push_back({at_new->spread, box});
  }
  return out;
}

// The text frames in an item and its members.
void damage_frames_in(const Item& item, std::vector<ItemId>& out) {
  item.walk([&](const Item& it) {
    if (it.content.text()) out.push_back(it.id);
  });
}

}  // namespace

std::vector<StoryId> text_stories(const Item& item) {
  std::vector<StoryId> out;
  item.walk([&](const Item& it) {
    if (const TextFrame* t = it.content.text()) out.push_back(t->story);
  });
  return out;
}

std::optional<Rect> item_area(const Item& item) {
  const std::optional<DamageReach> reach = damage_reach_of(item);
  if (!reach) return std::nullopt;
  const double margin = reach->margin + kDamageItemPad + (reach->text ? kDamageTextPad : 0);
  const Rect out = damage_grown(item.bounds(), margin, margin);
  if (!damage_finite(out)) return std::nullopt;
  return out;
}

namespace {

// The area of the frame found at `at`, whose text is frame `at_frame` of `composed` (when given).
std::optional<std::pair<SpreadRef, Rect>> frame_area_at(const Document& doc, const ItemLocation& at,
                                                        const compose::ComposedStory* composed, std::size_t at_frame) {
  const Item* frame = doc.item_at(at);
  if (!frame) return std::nullopt;
  const Affine parent = doc.parent_xf(at);
  const Rect b = damage_box(frame->bounds(), parent);
  Rect out = damage_grown(b, kDamageTextPad + 0.1 * std::max(b.width(), b.height()), kDamageTextPad);
  if (composed) {
    if (at_frame >= composed->frames.size()) return std::nullopt;
    const compose::FrameText* text = &composed->frames[at_frame];
    // Lines, decorations and anchored objects may reach past the frame (negative indents, large
    // type, custom anchor positions): their boxes in text coordinates, grown by the line's height
    // for glyph outlines that overhang their advance.
    const Affine m = parent * doc.text_xf(*frame);
    const auto add = [&](const Rect& r) { out = out.united(damage_box(r, m)); };
    const qv::text::InkReach ink = qv::text::ink_reach(*composed);
    for (const compose::Line& line : text->lines) add(qv::text::line_reach(line, ink));
    for (const compose::Deco& d : text->decos) add(d.rect);
    const Story* story = frame->content.text() ? doc.story(frame->content.text()->story) : nullptr;
    for (const compose::PlacedObject& o : text->objects) {
      double pad = kDamageItemPad;
      if (story && o.index < story->objects.size() && story->objects[o.index]) {
        const std::optional<DamageReach> reach = damage_reach_of(story->objects[o.index]->item);
        if (!reach) return std::nullopt;
        pad += reach->margin;
      }
      add(damage_grown({o.x, o.y, o.x + o.width, o.y + o.height}, pad, pad));
    }
  }
  if (!damage_finite(out)) return std::nullopt;
  return std::pair{at.spread, out};
}

// Where a composed frame is among a composition's frames, found by item without making the frames an
// edit moved on the way: the first place that names it, or the frame count when none does.
std::size_t composed_place(const compose::ComposedStory& composed, ItemId id) {
  std::size_t at = 0;
  while (at < composed.frames.size() && composed.frames.unmoved(at).frame != id) ++at;
  return at;
}

// The frames of a story's thread and of its compositions, by item, for a comparison that reads many of
// them (a paragraph break moves every later frame's text): looked up one by one, each would cost a
// walk over the document and over the composition's frames.
struct ThreadPlaces {
  std::unordered_map<ItemId, ItemLocation> where;
  std::unordered_map<const compose::ComposedStory*, std::unordered_map<ItemId, std::size_t>> places;

  ThreadPlaces(const Document& doc, const Story& story) {
    const std::vector<std::optional<ItemLocation>> found = doc.find_each(story.frames);
    for (std::size_t i = 0; i < found.size(); ++i)
      if (found[i]) where.try_emplace(story.frames[i], *found[i]);
  }
  std::size_t place(const compose::ComposedStory& composed, ItemId id) {
    auto [it, made] = places.try_emplace(&composed);
    if (made)
      for (std::size_t i = composed.frames.size(); i-- > 0;) it->second.insert_or_assign(composed.frames.unmoved(i).frame, i);
    const auto found = it->second.find(id);
    return found == it->second.end() ? composed.frames.size() : found->second;
  }
};

}  // namespace

bool story_has_variable(const Story& story) {
  struct Seen {
    StoryState state;
    bool has = false;
  };
  // A few thousand stories' answers at most; past that the memo starts again.
  constexpr std::size_t kStoriesSeen = 8192;
  thread_local std::unordered_map<std::uint64_t, Seen> seen;
  const StoryState now = story.state();
  const std::string_view text = story.text;
  const auto found = seen.find(story.id.value);
  if (found != seen.end() && found->second.state.text == now.text) return found->second.has;
  bool has = false;
  std::optional<StoryChange> change;
  if (found != seen.end() && !found->second.has) change = story.changes_since(found->second.state);
  if (change) {
    // The text from before held no marker and shares its first `prefix` and last `suffix` bytes with
    // this one: a marker here starts at most two bytes before the changed stretch and within it.
    const std::size_t same = std::min(change->prefix, text.size());
    const std::size_t lo = same - std::min<std::size_t>(same, 2);
    const std::size_t hi = text.size() - std::min(change->suffix, text.size()) + 2;
    has = lo < hi && damage_has_variable(text.substr(lo, std::min(hi, text.size()) - lo));
  } else {
    has = damage_has_variable(text);
  }
  if (found == seen.end() && seen.size() >= kStoriesSeen) seen.clear();
  seen.insert_or_assign(story.id.value, Seen{now, has});
  return has;
}

namespace {

// Whether two versions of a story may number a different count of footnotes: their own and those of
// their tables' cells, which take their numbers among the story's. Cells are looked at only in the
// blocks the two hold apart, so a keystroke in a cell looks at its block alone; a table that came,
// went or changed its grid counts as a change.
bool footnotes_may_differ(const Story& a, const Story& b) {
  if (a.notes.size() != b.notes.size() || a.tables.size() != b.tables.size()) return true;
  for (auto i = a.tables.begin(), j = b.tables.begin(); i != a.tables.end(); ++i, ++j) {
    if (i->first != j->first || !i->second || !j->second) return true;
    if (i->second == j->second) continue;
    const CellGrid &x = i->second->cells, &y = j->second->cells;
    if (x.size() != y.size()) return true;
    for (std::size_t k = x.next_unshared(0, y); k < x.size(); k = x.next_unshared(k + 1, y))
      if (!x[k].text.shares(y[k].text) && x[k].text->notes.size() != y[k].text->notes.size()) return true;
  }
  return false;
}

// The most pages on which the text of parent-spread frames may change in one comparison before it
// gives everything: each is composed for its page to find what it draws now, which the view draws
// again anyway only where it shows the page.
constexpr std::size_t kParentPagesComposed = 64;

// The stories holding cross-references or text variables in frames of parent spreads (`stories`),
// which drawing sets once for each document page showing the frame, for that page: the areas of the
// pages where what such a story shows changed between the versions, its frames' old text and new
// there. A story shows on page p what its text, the document's settings and the page's name give
// (all the same in both versions here: the caller gives everything where they differ) and the values
// of its variables for p and the texts of its cross-references, which other stories and the pages
// they fall on decide: those are compared page by page, from the indexes the cache holds for the old
// version and builds for the new one. False for everything: a story changed itself or stands on a
// document spread too, holds notes, tables or anchored objects, a list counts on across stories, the
// old version's index is no longer held, or too many pages changed. With `written`, the old version's
// story `written->story` reads the new text: a reference to an anchor in it counts as changed.
//
// With `through` (the caller shows stories only as far as `shown` says), the new version's running
// headers come from the stories' compositions as the comparison reads them, set in part or whole
// (Cache::running_index_in_part), and the pages of `hidden` spreads, which the caller does not draw
// but for what lies outside their frames, are not compared past either index's `below`: a page under
// both compares as it would with whole ones, a page past the new one's takes the whole index, one past
// the old one's gives everything.
bool parent_pages_damage(const Document& old_doc, const Document& new_doc, compose::cache::Cache* cache,
                         std::span<const StoryId> stories, const WrittenText* written, std::vector<Entry>& out,
                         const std::function<compose::cache::Through(StoryId)>* through = nullptr,
                         std::span<const std::uint8_t> hidden = {}) {
  if (!cache) return false;
  if (std::ranges::any_of(new_doc.settings.lists, [](const NumberedList& l) { return l.continue_across_stories; }))
    return false;
  struct Frame {
    ItemId id;
    ItemLocation at;  // on a parent spread
  };
  struct Shown {
    StoryId id;
    const Story* story = nullptr;
    std::vector<std::size_t> running;  // the running headers it shows, by variable
    std::vector<std::size_t> other;    // its other variables
    bool refs_changed = false;
    std::vector<Frame> frames;
  };
  std::vector<Shown> shown;
  bool running = false, refs = false;
  for (const StoryId id : stories) {
    const Story* story = new_doc.story(id);
    if (!story || story != old_doc.story(id)) return false;
    if (!story->notes.empty() || !story->endnotes.empty() || !story->objects.empty() || !story->tables.empty())
      return false;
    Shown s{id, story, {}, {}, false, {}};
    story::for_each_variable(story->text, [&](std::size_t, std::size_t n) {
      if (n >= new_doc.text_variables.size()) return;
      std::vector<std::size_t>& to = new_doc.text_variables[n].kind.kind() == VarKind::Kind::runningHeader ? s.running : s.other;
      if (std::ranges::find(to, n) == to.end()) to.push_back(n);
    });
    running = running || !s.running.empty();
    // Only references that show their targets' pages read the index (the formats are the same in
    // both versions, or everything was damaged already).
    refs = refs || compose::xref::shows_pages(new_doc, *story);
    const std::vector<std::optional<ItemLocation>> found = new_doc.find_each(story->frames);
    for (std::size_t k = 0; k < found.size(); ++k) {
      if (!found[k]) continue;
      if (found[k]->spread.kind != SpreadRef::Kind::parent || found[k]->path.empty()) return false;
      s.frames.push_back({story->frames[k], *found[k]});
    }
    shown.push_back(std::move(s));
  }
  // The old version's indexes first: asking for the new one's replaces them.
  std::shared_ptr<const compose::vars::RunningIndex> old_running, new_running;
  // The first pages from which the indexes made in part may read otherwise than whole ones.
  std::optional<std::uint64_t> old_below, new_below;
  std::shared_ptr<const compose::xref::XrefIndex> old_refs, new_refs;
  if (running) {
    std::optional<compose::cache::Cache::RunningInPart> held = cache->held_running_in_part(old_doc);
    if (!held) return false;
    old_running = std::move(held->index);
    old_below = held->below;
  }
  if (refs) {
    std::optional<std::shared_ptr<const compose::xref::XrefIndex>> held = cache->held_xref_index(old_doc);
    if (!held) return false;
    old_refs = std::move(*held);
  }
  if (running) {
    if (through) {
      compose::cache::Cache::RunningInPart made = cache->running_index_in_part(new_doc, *through);
      new_running = std::move(made.index);
      new_below = made.below;
    } else {
      new_running = cache->running_index(new_doc);
    }
  }
  if (refs) new_refs = cache->xref_index(new_doc);
  for (Shown& s : shown) {
    for (const Shared<CrossRef>& ref : s.story->xrefs) {
      if (!ref) continue;
      const std::optional<std::pair<StoryId, std::size_t>> target = written ? new_doc.find_anchor(ref->target) : std::nullopt;
      if ((target && target->first == written->story) ||
          compose::xref::xref_text(old_doc, *ref, old_refs.get()) != compose::xref::xref_text(new_doc, *ref, new_refs.get()))
        s.refs_changed = true;
    }
    // Variables of other kinds read the document, not other stories; only a section's last page
    // number reads the page.
    for (const std::size_t n : s.other)
      if (new_doc.text_variables[n].kind.kind() != VarKind::Kind::lastPageNumber &&
          old_doc.variable_value(n, std::nullopt) != new_doc.variable_value(n, std::nullopt))
        s.refs_changed = true;
  }
  // Drawn on its parent spread itself (the parent shown for editing), a story is set for its frames'
  // own pages: where the cache holds such a composition, the spread was drawn lately, and a change
  // there gives everything (areas on parent spreads are not given).
  for (const Shown& s : shown)
    if (const compose::ComposedRef was = cache->composed_for(old_doc, s.id)) {
      const compose::ComposedRef now = cache->get(new_doc, s.id);
      if (!now || (now != was && !compose::cache::Cache::changed_frames(*was, *now).empty())) return false;
    }
  // Set when a page's running header is past what the old version's index made in part knows.
  bool unknown = false;
  // Whether story `s` shows otherwise on document page `page`.
  const auto changed_on = [&](const Shown& s, std::uint64_t page) {
    if (s.refs_changed) return true;
    for (const std::size_t n : s.other)
      if (new_doc.text_variables[n].kind.kind() == VarKind::Kind::lastPageNumber &&
          old_doc.variable_value(n, page) != new_doc.variable_value(n, page))
        return true;
    if (!s.running.empty()) {
      if (old_below && page >= *old_below) {
        unknown = true;
        return true;
      }
      if (new_below && page >= *new_below) {
        new_running = cache->running_index(new_doc);
        new_below.reset();
      }
    }
    for (const std::size_t n : s.running) {
      const auto* h = std::get_if<VarKind::RunningHeader>(&new_doc.text_variables[n].kind.value);
      if (!h) return true;
      const std::string was = old_running ? old_running->value(h->style, h->character, h->use, page) : std::string();
      const std::string now = new_running ? new_running->value(h->style, h->character, h->use, page) : std::string();
      if (was != now) return true;
    }
    return false;
  };
  std::size_t composed = 0;
  // The frame's area in the page's spread: the frame found at `at` on the parent spread, moved as the
  // page shows it, with the lines of `c` (when given).
  const auto add_area = [&](const Document& doc, const Frame& f, const compose::ComposedRef& c, std::size_t spread,
                            double dx) {
    const std::optional<std::pair<SpreadRef, Rect>> area =
        frame_area_at(doc, f.at, c.get(), c ? composed_place(*c, f.id) : 0);
    if (!area) return false;
    const Rect r = area->second;
    out.push_back({SpreadRef::doc(spread), {r.x0 + dx, r.y0, r.x1 + dx, r.y1}});
    return true;
  };
  // The pages of both versions are the same (the caller gives everything where they differ), and so
  // are the parent spreads.
  std::uint64_t first = 0;
  for (std::size_t i = 0; i < new_doc.spreads.size(); ++i) {
    const Spread* spread = new_doc.spreads[i].get();
    if (!spread) return false;
    for (std::size_t pi = 0; pi < spread->pages.size(); ++pi) {
      const Page& page = spread->pages[pi];
      const std::uint64_t at_page = first + pi;
      // A page of a spread the caller does not draw is passed over where the indexes made in part
      // do not know its headers (comparing it would set the story whole, or give everything); short
      // of that it is compared, as a page's header above its first frame may still be shown.
      if (i < hidden.size() && hidden[i] &&
          ((old_below && at_page >= *old_below) || (new_below && at_page >= *new_below)))
        continue;
      // The frames drawn there, as drawing finds them.
      const std::optional<qv::detail::ShownParent> shown_here = qv::detail::shown_parent(new_doc, page);
      if (!shown_here) continue;
      const Spread& parent = *shown_here->spread;
      const double dx = shown_here->dx;
      for (const Shown& s : shown) {
        std::optional<bool> changed;
        for (const Frame& f : s.frames) {
          if (f.at.spread.index != shown_here->index || f.at.path[0] >= parent.items.size() || !parent.items[f.at.path[0]])
            continue;
          if (!qv::detail::draws_parent_item(*shown_here, page, *parent.items[f.at.path[0]])) continue;
          if (!changed) {
            changed = changed_on(s, at_page);
            if (unknown || (*changed && ++composed > kParentPagesComposed)) return false;
          }
          if (!*changed) continue;
          // The old text drawn there, when the cache still holds it (else the page was not drawn
          // lately: the frame's margins alone), and the new one, composed for the page as drawing does.
          if (!add_area(old_doc, f, cache->held_for_page(old_doc, s.id, at_page), i, dx) ||
              !add_area(new_doc, f, cache->get(new_doc, s.id, at_page), i, dx))
            return false;
        }
      }
    }
    first += spread->pages.size();
  }
  return true;
}

}  // namespace

std::optional<std::pair<SpreadRef, Rect>> frame_area(const Document& doc, ItemId id,
                                                     const compose::ComposedStory* composed) {
  const std::optional<ItemLocation> at = doc.find(id);
  if (!at) return std::nullopt;
  return frame_area_at(doc, *at, composed, composed ? composed_place(*composed, id) : 0);
}

DamageResult damage_with(const Document& old_doc, const Document& new_doc, compose::cache::Cache* cache,
                         const std::function<std::size_t(StoryId)>& shown, const WrittenText* written,
                         const std::function<std::shared_ptr<const compose::ComposedStory>(StoryId)>& drawn_from) {
  if (&old_doc == &new_doc) return std::vector<Entry>{};
  if (damage_global_change(old_doc, new_doc)) return std::nullopt;

  std::vector<Entry> out;
  std::set<StoryId> collected;
  // Text frames inside items that moved, changed, came or went, per version: their composed text
  // moves with them even when its lines, in the frame's own coordinates, stay the same.
  std::vector<ItemId> old_frames, new_frames;
  // Whether a changed item can move text: a text frame, or an item text wraps at, changed, came or
  // went, or the stacking order changed.
  bool text_may_move = false;
  const auto add_item = [&](std::size_t spread, const Item& item, std::vector<ItemId>& frames) {
    const std::optional<Rect> area = item_area(item);
    if (!area) return false;
    out.push_back({SpreadRef::doc(spread), *area});
    for (const StoryId s : text_stories(item)) collected.insert(s);
    damage_frames_in(item, frames);
    item.walk([&](const Item& it) {
      if (it.content.text() || it.wrap.mode != WrapMode::none) text_may_move = true;
    });
    return true;
  };

  for (std::size_t i = 0; i < new_doc.spreads.size(); ++i) {
    const Shared<Spread>& os = old_doc.spreads[i];
    const Shared<Spread>& ns = new_doc.spreads[i];
    if (os == ns) continue;
    if (!os || !ns || os->pages != ns->pages) return std::nullopt;
    std::unordered_map<ItemId, const Item*> old_items, new_items;
    old_items.reserve(os->items.size());
    new_items.reserve(ns->items.size());
    for (const Shared<Item>& it : os->items) {
      if (it) old_items.emplace(it->id, it.get());
    }
    for (const Shared<Item>& it : ns->items) {
      if (it) new_items.emplace(it->id, it.get());
    }
    for (const Shared<Item>& it : ns->items) {
      if (!it) continue;
      const auto o = old_items.find(it->id);
      if (o == old_items.end()) {
        if (!add_item(i, *it, new_frames)) return std::nullopt;
      } else if (o->second != it.get()) {
        if (!add_item(i, *o->second, old_frames) || !add_item(i, *it, new_frames)) return std::nullopt;
      }
    }
    for (const Shared<Item>& it : os->items) {
      if (it && !new_items.contains(it->id) && !add_item(i, *it, old_frames)) return std::nullopt;
    }
    // Stacking order of the items both versions hold.
    std::vector<ItemId> old_order, new_order;
    for (const Shared<Item>& it : os->items) {
      if (it && new_items.contains(it->id)) old_order.push_back(it->id);
    }
    for (const Shared<Item>& it : ns->items) {
      if (it && old_items.contains(it->id)) new_order.push_back(it->id);
    }
    if (old_order != new_order) {
      text_may_move = true;
      for (const Shared<Item>& it : ns->items) {
        if (!it) continue;
        const std::optional<Rect> area = item_area(*it);
        if (!area) return std::nullopt;
        out.push_back({SpreadRef::doc(i), *area});
      }
    }
  }

  // The compositions this comparison reads, once per story and version. The new version's is
  // composed into the cache (the canvas composes it to draw it anyway). An old composition the cache
  // no longer holds was not drawn lately, so no stale pixels can come from its text: its frames get
  // the frame margins alone.
  std::unordered_map<StoryId, compose::ComposedRef> old_comp, new_comp;
  // The stories whose old version is read through a composition set in part, and for each of them
  // the whole one when the cache came to hold it after that was read (asked once).
  std::unordered_set<StoryId> old_in_part;
  std::unordered_map<StoryId, compose::ComposedRef> old_whole_later;
  // Of a new composition set only as far as the caller shows its story, how many frames are exact.
  std::unordered_map<StoryId, std::size_t> new_exact;
  // The frame of each story's thread up to which the caller shows it, asked once.
  std::unordered_map<StoryId, std::size_t> shown_at;
  const auto shown_frame = [&](StoryId id) {
    const auto it = shown_at.find(id);
    return it != shown_at.end() ? it->second : shown_at.emplace(id, shown(id)).first->second;
  };
  const auto composition = [&](const Document& doc, StoryId id, bool old) -> compose::ComposedRef {
    if (!cache) return {};
    auto& memo = old ? old_comp : new_comp;
    if (const auto it = memo.find(id); it != memo.end()) return it->second;
    compose::ComposedRef c;
    if (old) {
      c = cache->composed_for(doc, id);
      // A version drawn from the story's composition in part (the patch after a keystroke draws the
      // story typed in only as far as the caller shows it) is compared through that one when the
      // whole one is not set: its exact frames are those drawn, and the frames past them the caller
      // does not show.
      if (!c && shown && drawn_from) {
        c = drawn_from(id);
        if (c) old_in_part.insert(id);
      }
      if (!c && shown)
        if (std::optional<compose::cache::Through> held = cache->held_through(doc, id, shown_frame(id))) {
          c = held->composed;
          if (!held->whole()) old_in_part.insert(id);
        }
    } else if (shown) {
      compose::cache::Through through = cache->get_through(doc, id, shown_frame(id));
      if (!through.whole()) new_exact.emplace(id, through.exact);
      c = std::move(through.composed);
    } else {
      c = cache->get(doc, id);
    }
    memo.emplace(id, c);
    return c;
  };
  // The frames of a new composition in part past its exact ones, by story: their text is not the story's.
  std::unordered_map<StoryId, std::unordered_set<ItemId>> inexact;
  // Per version and story, the frames looked up so far and, past a few, where its thread lies.
  struct Looked {
    std::size_t asked = 0;
    std::optional<ThreadPlaces> thread;
  };
  std::map<std::pair<const Document*, StoryId>, Looked> places;
  // `known`: where the frame lies in `doc`, when the caller found it already.
  const auto add_frame = [&](const Document& doc, ItemId frame, StoryId story, bool old,
                             const ItemLocation* known = nullptr) {
    compose::ComposedRef c = composition(doc, story, old);
    if (!old) {
      if (const auto it = inexact.find(story); it != inexact.end() && it->second.contains(frame)) c.reset();
    }
    // A few frames are looked up one by one; past that, the story's thread is found in one walk.
    auto& seen = places[{&doc, story}];
    std::optional<std::pair<SpreadRef, Rect>> area;
    if (!seen.thread && ++seen.asked > kFramesLookedUpAlone) {
      if (const Story* s = doc.story(story)) seen.thread.emplace(doc, *s);
    }
    const ItemLocation* at = nullptr;
    if (seen.thread)
      if (const auto it = seen.thread->where.find(frame); it != seen.thread->where.end()) at = &it->second;
    const ItemLocation* where = at ? at : known;
    std::optional<ItemLocation> found;
    if (!where) {
      found = doc.find(frame);
      if (!found) return false;
      where = &*found;
    }
    const auto place_in = [&](const compose::ComposedStory& comp) {
      return at ? seen.thread->place(comp, frame) : composed_place(comp, frame);
    };
    std::size_t place = c ? place_in(*c) : 0;
    if (c && old && place >= c->frames.size() && old_in_part.contains(story)) {
      // An old version read through its composition in part, which stops short of this frame (a
      // later one of the thread changed, in a whole composition of the new version or one in part
      // set further): the frame lies past what the caller showed when that composition was set. Its
      // old text is the whole composition's, when the cache holds it now (the render worker may set
      // it while this comparison runs), else it is not known: the frame's area with its margins
      // stands for it, as for an old version whose composition the cache let go.
      auto [later, asked] = old_whole_later.try_emplace(story);
      if (asked) later->second = cache->composed_for(doc, story);
      c = later->second;
      place = c ? place_in(*c) : 0;
    }
    area = frame_area_at(doc, *where, c.get(), place);
    if (!area) return false;
    out.push_back({area->first, area->second});
    return true;
  };

  std::set<StoryId> ids;
  for (const auto& [id, s] : old_doc.stories) ids.insert(id);
  for (const auto& [id, s] : new_doc.stories) ids.insert(id);
  const bool stories_changed = std::ranges::any_of(ids, [&](StoryId id) {
    const Shared<Story>* a = old_doc.stories.get(id);
    const Shared<Story>* b = new_doc.stories.get(id);
    return (a ? a->get() : nullptr) != (b ? b->get() : nullptr);
  });
  // Footnotes are numbered on from story to story in reading order (by the page of each story's
  // first frame) unless they restart by page, spread or section: where a story's notes came or went,
  // a story's first frame moved, came or went, or a story's thread begins with another frame, the
  // stories whose first number moved draw their notes otherwise though their records stay the same,
  // and are compared as changed ones (`compared`, with the stories holding cross-references below).
  std::set<StoryId> compared;
  // Whether one of `frames` begins its story's thread, their items found in one walk.
  const auto begins_a_thread = [](const Document& d, const std::vector<ItemId>& frames) {
    if (frames.empty()) return false;
    const auto items = d.items_each(frames);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      const TextFrame* text = items[k] ? items[k]->first->content.text() : nullptr;
      const Story* s = text ? d.story(text->story) : nullptr;
      if (s && !s->frames.empty() && s->frames.front() == frames[k]) return true;
    }
    return false;
  };
  // Whether a story's first frame came, went or is another: its place in the reading order may move.
  const auto first_frame_moved = [](const Story& was, const Story& now) {
    return was.frames.empty() != now.frames.empty() || (!was.frames.empty() && was.frames.front() != now.frames.front());
  };
  std::optional<bool> thread_begins;  // whether a changed frame begins its thread, in either version
  const auto a_changed_frame_begins_a_thread = [&] {
    if (!thread_begins) thread_begins = begins_a_thread(old_doc, old_frames) || begins_a_thread(new_doc, new_frames);
    return *thread_begins;
  };
  if (new_doc.footnote_options.restart == NoteRestart::never) {
    bool may_renumber = a_changed_frame_begins_a_thread();
    for (const auto& [id, ns] : new_doc.stories) {
      if (may_renumber) break;
      const Shared<Story>* os = old_doc.stories.get(id);
      if (!ns || !os || !*os || os->get() == ns.get()) continue;
      if (first_frame_moved(**os, *ns) || footnotes_may_differ(**os, *ns)) may_renumber = true;
    }
    if (may_renumber) {
      const std::vector<std::pair<StoryId, std::uint32_t>> was = old_doc.footnote_starts(), now = new_doc.footnote_starts();
      std::map<StoryId, std::uint32_t> first(was.begin(), was.end());
      for (const auto& [id, n] : now)
        if (const auto it = first.find(id); it != first.end() && it->second != n) compared.insert(id);
    }
  }
  // Endnotes number on through the stories holding them in reading order, whatever restarts the
  // footnotes: where a story's endnotes came or went, or a story holding some moved its first frame or
  // began its thread with another, the stories whose first endnote number moved refer to theirs
  // otherwise.
  {
    bool may_renumber = false;
    bool any_endnotes = false;
    for (const auto& [id, ns] : new_doc.stories) {
      if (ns && !ns->endnotes.empty()) any_endnotes = true;
      const Shared<Story>* os = old_doc.stories.get(id);
      const Story* was = os ? os->get() : nullptr;
      if (was == ns.get()) continue;
      const std::size_t before = was ? was->endnotes.size() : 0, now = ns ? ns->endnotes.size() : 0;
      if (before != now) may_renumber = true;
      if (was && ns && now > 0 && first_frame_moved(*was, *ns)) may_renumber = true;
      if (may_renumber) break;
    }
    for (const auto& [id, os] : old_doc.stories) {
      if (may_renumber) break;
      if (os && !os->endnotes.empty() && !new_doc.stories.get(id)) may_renumber = true;
    }
    if (!may_renumber && any_endnotes) may_renumber = a_changed_frame_begins_a_thread();
    if (may_renumber) {
      const std::vector<std::pair<StoryId, std::uint64_t>> was = endnote_starts(old_doc);
      const std::map<StoryId, std::uint64_t> first(was.begin(), was.end());
      for (const auto& [id, n] : endnote_starts(new_doc))
        if (const auto it = first.find(id); it != first.end() && it->second != n) compared.insert(id);
    }
  }
  // A story holding cross-references or text variables shows what others hold (a paragraph's text,
  // the page an anchor falls on, the page's running header), which any story's edit or any changed
  // item that can move text may change (a frame holding an anchor or a heading moved to another page
  // changes no story): where a story or such an item changed, it is compared as a changed one, its old
  // composition with its new, frame by frame, and only what draws otherwise is damaged. One in a frame
  // of a parent spread is set once for each page that shows the frame: the pages where its variables'
  // values or its references' texts changed are damaged there (parent_pages_damage). A picture or a
  // shape moved, text wrapping at none of them, moves no text.
  if (text_may_move || stories_changed) {
    // Their frames are found in one walk of each version, not one walk a story (a book of many
    // stories, each showing a page number).
    std::vector<ItemId> frames;
    std::vector<StoryId> owners;  // by frame
    std::vector<StoryId> on_parent;
    for (const Document* d : {&old_doc, &new_doc}) {
      frames.clear();
      owners.clear();
      for (const auto& [id, s] : d->stories) {
        if (!s || (s->xrefs.empty() && !story_has_variable(*s))) continue;
        frames.insert(frames.end(), s->frames.begin(), s->frames.end());
        owners.insert(owners.end(), s->frames.size(), id);
        compared.insert(id);
      }
      const std::vector<std::optional<ItemLocation>> found = d->find_each(frames);
      for (std::size_t k = 0; k < found.size(); ++k)
        if (found[k] && found[k]->spread.kind == SpreadRef::Kind::parent) on_parent.push_back(owners[k]);
    }
    // One in a frame of a parent spread is compared page by page, for each page that shows it.
    if (!on_parent.empty()) {
      std::ranges::sort(on_parent);
      on_parent.erase(std::unique(on_parent.begin(), on_parent.end()), on_parent.end());
      for (const StoryId id : on_parent) compared.erase(id);
      // Shown in part, the stories read as the comparison reads them, and the spreads holding a
      // frame past one the caller shows are not drawn.
      std::function<compose::cache::Through(StoryId)> through;
      std::vector<std::uint8_t> hidden;
      if (shown && cache) {
        through = [&](StoryId id) -> compose::cache::Through {
          compose::ComposedRef c = composition(new_doc, id, false);
          const auto part = new_exact.find(id);
          const std::size_t exact = part != new_exact.end() ? part->second : c ? c->frames.size() : 0;
          return {std::move(c), exact};
        };
        // The stories the edit changed: the spreads holding their frames past those shown, but for
        // those holding a frame shown too (a page's first column shown, its second not), which the
        // caller draws.
        hidden.assign(new_doc.spreads.size(), 0);
        std::vector<std::uint8_t> drawn(new_doc.spreads.size(), 0);
        for (const StoryId id : ids) {
          const Shared<Story>* a = old_doc.stories.get(id);
          const Shared<Story>* b = new_doc.stories.get(id);
          if (!a || !b || !*b || a->get() == b->get()) continue;
          const Story& story = **b;
          const std::size_t last = shown_frame(id);
          const std::vector<std::optional<ItemLocation>> found = new_doc.find_each(story.frames);
          for (std::size_t k = 0; k < found.size(); ++k) {
            const std::optional<ItemLocation>& at = found[k];
            if (!at || at->spread.kind != SpreadRef::Kind::doc || at->spread.index >= hidden.size()) continue;
            (k <= last ? drawn : hidden)[at->spread.index] = 1;
          }
        }
        for (std::size_t i = 0; i < hidden.size(); ++i) hidden[i] = hidden[i] && !drawn[i];
      }
      if (!parent_pages_damage(old_doc, new_doc, cache, on_parent, written, out, shown && cache ? &through : nullptr,
                               hidden))
        return std::nullopt;
    }
  }
  for (const StoryId id : ids) {
    const auto oi = old_doc.stories.find(id);
    const auto ni = new_doc.stories.find(id);
    const Story* os = oi != old_doc.stories.end() ? oi->second.get() : nullptr;
    const Story* ns = ni != new_doc.stories.end() ? ni->second.get() : nullptr;
    const bool was_collected = collected.contains(id);
    if (os == ns && os && !was_collected && !compared.contains(id)) continue;
    // A story in both versions whose footnotes came or went is compared through the cache as any
    // other: the frames whose notes draw otherwise count as changed (and the stories after it whose
    // notes it numbered anew are compared too, above).
    if ((!os || !ns || !cache) && (os ? os->notes.size() : 0) != (ns ? ns->notes.size() : 0)) return std::nullopt;
    if (os && ns && cache) {
      if (const compose::ComposedRef before = composition(old_doc, id, true)) {
        const compose::ComposedRef after = composition(new_doc, id, false);
        if (!after) return std::nullopt;
        std::vector<ItemId> changed = compose::cache::Cache::changed_frames(*before, *after);
        if (const auto part = new_exact.find(id); part != new_exact.end()) {
          // Set in part: only its exact frames compare. The few it set past them are damaged whole,
          // the old text's reach included; the frames beyond lie past what the caller shows (they
          // cost a long story's rest, which is what composing in part spares).
          std::unordered_set<ItemId> exact;
          for (std::size_t i = 0; i < part->second && i < after->frames.size(); ++i) exact.insert(after->frames.unmoved(i).frame);
          std::unordered_set<ItemId>& rest = inexact[id];
          for (std::size_t i = part->second; i < after->frames.size(); ++i)
            if (!exact.contains(after->frames.unmoved(i).frame)) rest.insert(after->frames.unmoved(i).frame);
          std::erase_if(changed, [&](ItemId f) { return !exact.contains(f); });
          for (const ItemId f : rest) {
            if (old_doc.item(f) && !add_frame(old_doc, f, id, true)) return std::nullopt;
            if (new_doc.item(f) && !add_frame(new_doc, f, id, false)) return std::nullopt;
          }
        }
        const Version older(old_doc, *before, changed), newer(new_doc, *after, changed);
        for (std::size_t k = 0; k < changed.size(); ++k) {
          const ItemId f = changed[k];
          // Typing changes a few lines of a frame: only those are drawn again when nothing else of
          // the frame can have changed.
          if (std::optional<std::vector<Entry>> lines = damage_changed_lines(older, newer, f, k, written)) {
            out.insert(out.end(), lines->begin(), lines->end());
            continue;
          }
          if (older.at[k] && !add_frame(old_doc, f, id, true)) return std::nullopt;
          if (newer.at[k] && !add_frame(new_doc, f, id, false)) return std::nullopt;
        }
        continue;
      }
    }
    if (os) {
      for (const ItemId f : os->frames) {
        if (!add_frame(old_doc, f, id, true)) return std::nullopt;
      }
    }
    if (ns) {
      for (const ItemId f : ns->frames) {
        if (!add_frame(new_doc, f, id, false)) return std::nullopt;
      }
    }
  }

  // Frames carried by changed items: their text at its old and its new place. Their places are found
  // in one walk of each version, not one walk a frame (a thousand frames moved at once).
  for (const auto& [doc, frames, old] : {std::tuple{&old_doc, &old_frames, true}, {&new_doc, &new_frames, false}}) {
    const std::vector<std::optional<ItemLocation>> found = doc->find_each(*frames);
    for (std::size_t k = 0; k < frames->size(); ++k) {
      const Item* item = found[k] ? doc->item_at(*found[k]) : nullptr;
      const TextFrame* text = item ? item->content.text() : nullptr;
      if (!text || !doc->story(text->story)) continue;
      if (!add_frame(*doc, (*frames)[k], text->story, old, &*found[k])) return std::nullopt;
    }
  }

  if (stories_changed) {
    const std::optional<StoryId> toc = new_doc.toc ? std::optional(new_doc.toc->story) : std::nullopt;
    for (const auto& [id, s] : new_doc.stories) {
      if (!s) continue;
      if (id == toc) return std::nullopt;
    }
  }

  for (const Entry& e : out) {
    if (e.spread.kind != SpreadRef::Kind::doc || !damage_finite(e.rect)) return std::nullopt;
  }
  return out;
}

}  // namespace qv::damage
