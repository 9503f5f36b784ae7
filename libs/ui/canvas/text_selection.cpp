#include "ui/canvas/text_selection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "compose/item_places.hpp"
#include "compose/path_text.hpp"
#include "compose/table.hpp"
#include "doc/document.hpp"
#include "doc/shared_vector.hpp"
#include "doc/items/item.hpp"
#include "doc/items/item_walk.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/session.hpp"
#include "kit/context.hpp"
#include "render/line_reach.hpp"
#include "tools/context.hpp"
#include "ui/app.hpp"
#include "ui/canvas/decorations.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/inverse_highlight.hpp"

namespace qv::ui::canvas {
namespace {

// The width of the mark a selection that runs past a line's end gives it (as composition draws it).
constexpr double kEndMark = 3;

// A closed polygon of canvas points through `m`, filled without stroke.
void fill_quad(const TextPaint& p, const Affine& m, const std::array<Point, 4>& corners, Color32 fill) {
  std::array<Pos2, 4> screen;
  for (std::size_t k = 0; k < 4; ++k) screen[k] = p.xf.to_screen(m.apply(corners[k]));
  p.painter.convex_polygon(screen, fill, {});
}

// The share [s, e] of [lo, hi) a line shows, or none when it shows nothing: an empty share counts only
// when the selection runs on past the line, so that its end mark shows.
std::optional<std::pair<std::uint64_t, std::uint64_t>> share_of(const compose::Line& line, std::uint64_t lo,
                                                                 std::uint64_t hi) {
  const std::uint64_t s = std::max(line.start, lo), e = std::min(line.end, hi);
  if (s > e || (s == e && line.end >= hi)) return std::nullopt;
  return std::pair{s, e};
}

// Blinks the caret from (x, y − ascent) to (x, y + descent), bent onto the text path when there is
// one, and asks for the frame that shows its next phase.
void draw_caret(const TextPaint& p, const compose::CaretPos& caret, const Affine& f,
                const std::optional<compose::PathTextMap>& map) {
  if (static_cast<long long>(std::floor(p.ctx.input().time() * kBlinkRate)) % 2 == 0) {
    Point a{caret.x, caret.y - caret.ascent}, b{caret.x, caret.y + caret.descent};
    if (map) {
      a = map->to_path(a);
      b = map->to_path(b);
    }
    p.painter.line_segment(p.xf.to_screen(f.apply(a)), p.xf.to_screen(f.apply(b)), {1.0f, kCaret});
  }
  p.ctx.request_repaint_after(kBlinkRepaint);
}

void draw_cells(const TextPaint& p, const compose::ComposedStory& story, const TableSel& cells) {
  const Story* s = p.doc.story(cells.story);
  if (!s) return;
  const auto table = s->tables.find(cells.table);
  if (table == s->tables.end() || !table->second) return;
  const std::vector<CellPos> owners = table->second->selected_owners(cells.range);
  if (owners.empty()) return;
  for (const compose::FrameText& frame : story.frames) {
    std::optional<Affine> f;
    for (const compose::table::TableFrag& frag : frame.tables) {
      if (frag.table != cells.table) continue;
      for (const compose::table::PlacedCell& cell : frag.cells) {
        const CellPos at{cell.row, cell.col};
        const bool owned = owners.size() == 1 ? owners[0] == at : std::binary_search(owners.begin(), owners.end(), at);
        if (!owned) continue;
        if (!f) f = frame_canvas_xf(p.doc, p.slots, frame.frame);
        if (!f) break;
        const qv::Rect& r = cell.rect;
        fill_quad(p, *f, {Point{r.x0, r.y0}, Point{r.x1, r.y0}, Point{r.x1, r.y1}, Point{r.x0, r.y1}}, kCellFill);
      }
    }
  }
}

// The highlight of one frame set on a path: each quad cut into slices bent along the path.
void draw_path_highlight(const TextPaint& p, const compose::FrameText& frame, const Affine& f,
                         const compose::PathTextMap& map, std::uint64_t lo, std::uint64_t hi) {
  for (const compose::Line& line : frame.lines) {
    const std::uint64_t s = std::max(line.start, lo), e = std::min(line.end, hi);
    if (s >= e) continue;
    for (const compose::Quad& q : compose::highlight_quads(line, s, e, false)) {
      const double x0 = std::fmin(q[0].x, q[1].x), x1 = std::fmax(q[0].x, q[1].x);
      const double y0 = std::fmin(q[0].y, q[2].y), y1 = std::fmax(q[0].y, q[2].y);
      const int n = path_slices(q);
      for (int j = 0; j < n; ++j) {
        const double xa = x0 + (x1 - x0) * j / n, xb = x0 + (x1 - x0) * (j + 1) / n;
        fill_quad(p, f,
                  {map.to_path({xa, y0}), map.to_path({xb, y0}), map.to_path({xb, y1}), map.to_path({xa, y1})},
                  kSoftHighlight);
      }
    }
  }
}

// Whether a frame's highlight may show inside `clip` (screen points): the box of its lines, each the
// area its drawing may reach (text::line_reach) grown by its height once more and by the end mark,
// through `m` to the screen (the highlight of a line stays within its glyphs' faces above and below
// the baseline, which its height holds). A frame without lines shows none. Lines are read, their
// glyphs are not: a whole story selected in a long thread collects the frames on screen only.
bool highlight_may_show(const compose::FrameText& frame, const Affine& m, const Xf& xf, const Rect& clip) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const compose::Line& line : frame.lines) {
    const qv::Rect r = text::line_reach(line, {});
    const double h = text::line_height(line);
    x0 = std::fmin(x0, r.x0 - h);
    x1 = std::fmax(x1, r.x1 + kEndMark + h);
    y0 = std::fmin(y0, r.y0 - h);
    y1 = std::fmax(y1, r.y1 + h);
  }
  // A box that is not finite is taken as showing, so nothing is left out on a guess.
  if (!(x0 <= x1 && y0 <= y1)) return !frame.lines.empty();
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return true;
  float sx0 = INFINITY, sy0 = INFINITY, sx1 = -INFINITY, sy1 = -INFINITY;
  for (const Point& c : {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}}) {
    const Pos2 s = xf.to_screen(m.apply(c));
    sx0 = std::fmin(sx0, s.x);
    sy0 = std::fmin(sy0, s.y);
    sx1 = std::fmax(sx1, s.x);
    sy1 = std::fmax(sy1, s.y);
  }
  if (!std::isfinite(sx0) || !std::isfinite(sy0) || !std::isfinite(sx1) || !std::isfinite(sy1)) return true;
  return sx0 <= clip.max.x && clip.min.x <= sx1 && sy0 <= clip.max.y && clip.min.y <= sy1;
}

}  // namespace

Color32 text_outline_colour(const Document& doc, const Item& item) {
  const qv::Layer* layer = item_layer(doc, item);
  return layer ? scaled_layer_colour(*layer, 0.6, 153) : kDefaultTextOutline;
}

std::optional<Affine> frame_canvas_xf(const Document& doc, std::span<const tools::SpreadSlot> slots, ItemId frame) {
  const Item* item = doc.item(frame);
  if (!item) return std::nullopt;
  const std::optional<Affine> parent = tools::item_canvas_xf(doc, slots, frame);
  if (!parent) return std::nullopt;
  return *parent * doc.text_xf(*item);
}

void collect_highlight(const compose::FrameText& frame, std::uint64_t lo, std::uint64_t hi, HighlightFrame& out) {
  for (std::size_t k = 0; k < frame.lines.size(); ++k) {
    const compose::Line& line = frame.lines[k];
    const auto share = share_of(line, lo, hi);
    if (!share) continue;
    const auto [s, e] = *share;
    const std::vector<compose::Quad> quads = compose::highlight_quads(line, s, e, line.end < hi);
    out.quads.insert(out.quads.end(), quads.begin(), quads.end());
    const auto selected = [&](const compose::PlacedGlyph& g) {
      const std::uint64_t o = line.byte_of(g);
      return g.len > 0 && s <= o && o < e;
    };
    if (line.drop_cap) {
      // Selected drop-cap letters light up the drop cap's whole height.
      double x0 = INFINITY, x1 = -INFINITY;
      for (const compose::PlacedGlyph& g : line.glyphs) {
        if (!selected(g) || line.byte_of(g) >= line.drop_cap->end) continue;
        x0 = std::fmin(x0, g.x);
        x1 = std::fmax(x1, g.x + g.advance);
      }
      if (x1 > x0) {
        const double top = line.drop_cap->rect.y0, bottom = line.drop_cap->rect.y1;
        out.quads.push_back({Point{x0, top}, Point{x1, top}, Point{x1, bottom}, Point{x0, bottom}});
      }
    }
    for (std::size_t g = 0; g < line.glyphs.size(); ++g) {
      if (line.glyphs[g].visible && selected(line.glyphs[g])) out.glyphs.emplace_back(k, g);
    }
  }
}

int path_slices(const compose::Quad& q) {
  const double width = std::fabs(q[1].x - q[0].x);
  const double n = std::ceil(width / kSliceLength);
  if (!(n >= 1)) return 1;
  return n > kMaxSlices ? kMaxSlices : static_cast<int>(n);
}

qv::Rect shown_box(const Xf& xf, Rect canvas_rect) {
  const Vec2 size = canvas_rect.size();
  return xf.canvas_box(Rect{canvas_rect.min - size, canvas_rect.max + size});
}

namespace {

bool same_slots(std::span<const tools::SpreadSlot> a, std::span<const tools::SpreadSlot> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const tools::SpreadSlot& x, const tools::SpreadSlot& y) {
    return x.spread == y.spread && x.quarter_turns == y.quarter_turns && x.xf.a == y.xf.a && x.xf.b == y.xf.b &&
           x.xf.c == y.xf.c && x.xf.d == y.xf.d && x.xf.e == y.xf.e && x.xf.f == y.xf.f && x.bounds.x0 == y.bounds.x0 &&
           x.bounds.y0 == y.bounds.y0 && x.bounds.x1 == y.bounds.x1 && x.bounds.y1 == y.bounds.y1;
  });
}

bool boxes_meet(const qv::Rect& a, const qv::Rect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// The frames a pane shows of one thread, kept with what they were worked out from: the document's
// spread lists, its spreads' and its parent spreads' (held, so that no other record takes their
// addresses or their spreads'), the thread, the slots and the box. A text edit changes none of these,
// so the frames after it are found without a walk over the document. While the document still shares
// the lists held and the slots are those of the layout held, all are known the same at once;
// otherwise they are compared spread by spread and slot by slot, and on a match the entry takes the
// new lists and layout, so that the frames after that are known at once again. The places of the
// thread's frames (`found`) are kept for a change of box alone, as a scroll or a zoom makes.
struct KeptShownFrames {
  SharedVector<Shared<Spread>> spreads, parents;
  std::vector<ItemId> thread;
  std::shared_ptr<const tools::CanvasLayout> layout;  // may be null: the slots were given without it
  std::vector<tools::SpreadSlot> slots;
  std::shared_ptr<const std::vector<std::optional<ItemLocation>>> found;
  qv::Rect box;
  std::shared_ptr<const ShownFrames> shown;
};

// The whole composition the canvas read of one story in one document snapshot (composed_shown), known
// for the frames after it while the snapshot and the cache's record live: never held here, so that a
// long story's composition is never freed by the interface thread when the snapshot goes.
struct KeptShownText {
  std::weak_ptr<const Document> document;
  StoryId id;
  std::size_t frame = 0;
  std::weak_ptr<const compose::ComposedStory> composed;
};

// The caret of an offset in a composition, kept while the composition is the one read.
struct KeptCaret {
  std::weak_ptr<const compose::ComposedStory> composed;
  std::uint64_t offset = 0;
  std::optional<compose::CaretPos> caret;
};

// The highlight's shares of the frames drawn last with a range of a composition (HighlightFrame, its
// transform set afresh each time): they read only the frame's lines and the range. The composition is
// held weakly, so that another made at a freed one's address is never taken for it. A share taken
// again is moved out and marked with no frame.
struct KeptHighlight {
  std::weak_ptr<const compose::ComposedStory> composed;
  std::uint64_t lo = 0, hi = 0;
  std::vector<HighlightFrame> frames;
};

// A handful of each is kept: one per pane and story drawn.
constexpr std::size_t kKeptShown = kShownFramesKept;

template <class T>
void keep_first(std::vector<T>& kept, T value) {
  kept.insert(kept.begin(), std::move(value));
  if (kept.size() > kKeptShown) kept.resize(kKeptShown);
}

}  // namespace

namespace {

// The frames of a thread whose places in the document are `found` that a pane showing `box` draws:
// those on a spread the slots show (the document's or the parent spreads, whichever list the slots
// are of) that meets the box, or standing off it as far as into the box.
ShownFrames shown_among(const Document& doc, std::span<const tools::SpreadSlot> slots,
                        std::span<const std::optional<ItemLocation>> found, const qv::Rect& box) {
  // Which spreads of either list meet the box, by index.
  std::vector<std::uint8_t> meets(doc.spreads.size(), 0), parents_meet(doc.parents.size(), 0);
  const auto meets_of = [&](SpreadRef spread) { return spread.kind == SpreadRef::Kind::doc ? &meets : &parents_meet; };
  for (const tools::SpreadSlot& slot : slots) {
    std::vector<std::uint8_t>& list = *meets_of(slot.spread);
    if (slot.spread.index < list.size() && boxes_meet(slot.bounds, box)) list[slot.spread.index] = 1;
  }
  ShownFrames out;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!found[i]) continue;
    const SpreadRef spread = found[i]->spread;
    const std::vector<std::uint8_t>& list = *meets_of(spread);
    // A spread without a slot of its own is not on the canvas (the other list's spreads).
    if (spread.index >= list.size() || spread.index >= slots.size() || slots[spread.index].spread != spread) continue;
    bool shown = list[spread.index] != 0;
    if (!shown) {
      // A frame standing off its spread, as far as into the box.
      const Item* item = doc.item_at(*found[i]);
      const std::optional<qv::Rect> bounds = item ? item->path.bounds() : std::nullopt;
      shown = bounds && boxes_meet(tools::mapped_box(tools::item_canvas_xf(doc, slots, *found[i]) * item->xf, *bounds), box);
    }
    if (shown) out.frames.emplace_back(i, *found[i]);
  }
  return out;
}

bool same_box(const qv::Rect& a, const qv::Rect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

}  // namespace

ShownFrames frames_shown(const Document& doc, std::span<const tools::SpreadSlot> slots, const Story& story,
                         const qv::Rect& box) {
  return shown_among(doc, slots, doc.find_each(story.frames), box);
}

namespace {

// Whether a kept entry's spread lists are the document's: each list itself, or spread by spread (then
// the entry holds the document's list from here on).
bool same_list(SharedVector<Shared<Spread>>& held, const SharedVector<Shared<Spread>>& now) {
  if (held.shares(now)) return true;
  if (!compose::same_spread_records(held, now)) return false;
  held = now;
  return true;
}

// The same for a kept entry's slots and the layout they are from (`owner`, null when the slots were
// given without it).
bool same_layout(std::shared_ptr<const tools::CanvasLayout>& held_layout, const std::vector<tools::SpreadSlot>& held,
                 const std::shared_ptr<const tools::CanvasLayout>& owner, std::span<const tools::SpreadSlot> slots) {
  if (owner && held_layout == owner) return true;
  if (!same_slots(held, slots)) return false;
  held_layout = owner;
  return true;
}

}  // namespace

std::shared_ptr<const ShownFrames> frames_shown(Context& ctx, const Document& doc,
                                                std::span<const tools::SpreadSlot> slots, const Story& story,
                                                const qv::Rect& box,
                                                const std::shared_ptr<const tools::CanvasLayout>& layout,
                                                std::string_view memo) {
  std::vector<KeptShownFrames>& kept =
      ctx.memory().get_temp_mut_or_default<std::vector<KeptShownFrames>>(Id::from_name(memo));
  // The layout counts only when the slots given are its own.
  const std::shared_ptr<const tools::CanvasLayout> owner =
      layout && layout->slots.data() == slots.data() && layout->slots.size() == slots.size() ? layout : nullptr;
  const auto same_spreads = [&](KeptShownFrames& e) {
    return same_list(e.spreads, doc.spreads) && same_list(e.parents, doc.parents);
  };
  const auto same_layout = [&](KeptShownFrames& e) { return canvas::same_layout(e.layout, e.slots, owner, slots); };
  for (std::size_t k = 0; k < kept.size(); ++k) {
    KeptShownFrames& e = kept[k];
    if (same_box(e.box, box) && e.thread == story.frames && same_spreads(e) && same_layout(e)) {
      std::shared_ptr<const ShownFrames> shown = e.shown;
      if (k > 0) std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k), kept.begin() + static_cast<std::ptrdiff_t>(k) + 1);
      return shown;
    }
  }
  // Another box over the same spreads and thread: the frames are where they were.
  std::shared_ptr<const std::vector<std::optional<ItemLocation>>> found;
  for (KeptShownFrames& e : kept) {
    if (e.found && e.thread == story.frames && same_spreads(e)) {
      found = e.found;
      break;
    }
  }
  if (!found) found = std::make_shared<const std::vector<std::optional<ItemLocation>>>(doc.find_each(story.frames));
  auto shown = std::make_shared<const ShownFrames>(shown_among(doc, slots, *found, box));
  keep_first(kept, KeptShownFrames{doc.spreads, doc.parents, story.frames, owner, {slots.begin(), slots.end()}, found, box, shown});
  return shown;
}

namespace {

// A text frame a pane shows, with its story and where it lies.
struct FrameShown {
  StoryId story;
  ItemId item;
  ItemLocation at;
};

bool story_then_item(const FrameShown& a, const FrameShown& b) {
  return a.story != b.story ? a.story < b.story : a.item < b.item;
}

// The text frames on the slots [first, last) that a pane showing `box` draws, by story and item: each
// on a slot that meets the box, or standing off its slot as far as into the box (shown_among's rule,
// the slot standing for the spread of its own index as a layout's slots do).
std::vector<FrameShown> text_frames_shown(const Document& doc, std::span<const tools::SpreadSlot> slots,
                                          std::size_t first, std::size_t last, const qv::Rect& box) {
  std::vector<FrameShown> out;
  std::vector<std::size_t> path;
  for (std::size_t j = first; j < last && j < slots.size(); ++j) {
    const tools::SpreadSlot& slot = slots[j];
    const Spread* spread = slot.spread.index == j ? doc.spread(slot.spread) : nullptr;
    if (!spread) continue;
    const bool slot_meets = boxes_meet(slot.bounds, box);
    // Every item at every depth of groups, by its path from the spread's items.
    path.clear();
    edit::walk_paths(spread->items, path, [&](const Item& item) {
      if (const TextFrame* text = item.content.text()) {
        ItemLocation at{slot.spread, path};
        bool shown = slot_meets;
        if (!shown) {
          const std::optional<qv::Rect> bounds = item.path.bounds();
          shown = bounds && boxes_meet(tools::mapped_box(tools::item_canvas_xf(doc, slots, at) * item.xf, *bounds), box);
        }
        if (shown) out.push_back({text->story, item.id, std::move(at)});
      }
      return false;
    });
  }
  std::ranges::sort(out, story_then_item);
  return out;
}

// What stories_shown found for one pane's box: the text frames shown and the key they were found
// under (as KeptShownFrames keeps it, with the reach), and for each story with frames among them the
// thread they were last placed in and the places found there.
struct KeptStoriesShown {
  struct Placed {
    StoryId story;
    std::size_t first = 0, last = 0;  // its frames in `frames`
    std::vector<ItemId> thread;
    std::shared_ptr<const ShownFrames> shown;
  };
  SharedVector<Shared<Spread>> spreads, parents;
  std::shared_ptr<const tools::CanvasLayout> layout;
  std::vector<tools::SpreadSlot> slots;
  std::optional<std::pair<double, double>> reach;  // above, below
  qv::Rect box;
  std::vector<FrameShown> frames;
  std::vector<Placed> stories;  // by id
};

// The places in `thread` of the frames among `frames` (of one story, by item id), ascending.
std::shared_ptr<const ShownFrames> placed_in(std::span<const ItemId> thread, std::span<const FrameShown> frames) {
  auto out = std::make_shared<ShownFrames>();
  for (std::size_t i = 0; i < thread.size(); ++i) {
    const auto at = std::ranges::lower_bound(frames, thread[i], {}, &FrameShown::item);
    if (at != frames.end() && at->item == thread[i]) out->frames.emplace_back(i, at->at);
  }
  return out;
}

}  // namespace

std::vector<StoryShown> stories_shown(Context& ctx, const Document& doc, const tools::CanvasLayout& layout,
                                      const qv::Rect& box, const MarksReach* reach,
                                      const std::shared_ptr<const tools::CanvasLayout>& owner_given,
                                      std::string_view memo) {
  std::vector<KeptStoriesShown>& kept =
      ctx.memory().get_temp_mut_or_default<std::vector<KeptStoriesShown>>(Id::from_name(memo));
  const std::span<const tools::SpreadSlot> slots = layout.slots;
  const std::shared_ptr<const tools::CanvasLayout> owner = owner_given.get() == &layout ? owner_given : nullptr;
  std::optional<std::pair<double, double>> reached;
  if (reach) reached.emplace(reach->above, reach->below);
  KeptStoriesShown* entry = nullptr;
  for (std::size_t k = 0; k < kept.size() && !entry; ++k) {
    KeptStoriesShown& e = kept[k];
    if (same_box(e.box, box) && e.reach == reached && same_list(e.spreads, doc.spreads) &&
        same_list(e.parents, doc.parents) && same_layout(e.layout, e.slots, owner, slots)) {
      if (k > 0) std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k), kept.begin() + static_cast<std::ptrdiff_t>(k) + 1);
      entry = &kept.front();
    }
  }
  if (!entry) {
    // The slots whose items can reach the box, by halving the stacked slots (every slot without a
    // reach); a point more for the rounding of the boxes' mappings.
    std::pair<std::size_t, std::size_t> rows{0, slots.size()};
    if (reached) rows = layout.rows(box.y0 - reached->second - 1, box.y1 + reached->first + 1);
    KeptStoriesShown found{doc.spreads, doc.parents, owner, {slots.begin(), slots.end()}, reached, box,
                           text_frames_shown(doc, slots, rows.first, rows.second, box), {}};
    for (std::size_t i = 0; i < found.frames.size();) {
      std::size_t j = i;
      while (j < found.frames.size() && found.frames[j].story == found.frames[i].story) ++j;
      found.stories.push_back({found.frames[i].story, i, j, {}, nullptr});
      i = j;
    }
    keep_first(kept, std::move(found));
    entry = &kept.front();
  }
  std::vector<StoryShown> out;
  for (KeptStoriesShown::Placed& placed : entry->stories) {
    const Story* story = doc.story(placed.story);
    if (!story) continue;
    // A text edit keeps the thread: its frames are where they were.
    if (!placed.shown || !std::ranges::equal(placed.thread, story->frames)) {
      placed.thread.assign(story->frames.begin(), story->frames.end());
      placed.shown = placed_in(placed.thread, std::span(entry->frames).subspan(placed.first, placed.last - placed.first));
    }
    if (!placed.shown->frames.empty()) out.push_back({placed.story, placed.shown});
  }
  return out;
}

std::size_t last_frame_shown(Context& ctx, const Document& doc, std::span<const tools::SpreadSlot> slots,
                             const Story& story, const qv::Rect& box,
                             const std::shared_ptr<const tools::CanvasLayout>& layout) {
  return frames_shown(ctx, doc, slots, story, box, layout)->last();
}

compose::cache::Through composed_shown(DesignApp& app, Context& ctx, const Document& doc,
                                       const Shared<Document>& document, std::span<const tools::SpreadSlot> slots,
                                       StoryId id, const qv::Rect& box,
                                       const std::shared_ptr<const tools::CanvasLayout>& layout) {
  const std::shared_ptr<compose::cache::Cache>& cache = app.session().cache;
  const Story* story = doc.story(id);
  if (!cache || !story) return {};
  const std::size_t frame = last_frame_shown(ctx, doc, slots, *story, box, layout);
  // The same snapshot reads the same: the selection, the caret's frame and the frames after them ask
  // the cache once.
  const bool snapshot = document.get() == &doc;
  std::vector<KeptShownText>* kept =
      snapshot ? &ctx.memory().get_temp_mut_or_default<std::vector<KeptShownText>>(Id::from_name("canvas_shown_text"))
               : nullptr;
  if (kept) {
    std::erase_if(*kept, [](const KeptShownText& e) { return e.document.expired() || e.composed.expired(); });
    for (const KeptShownText& e : *kept)
      if (e.id == id && e.frame == frame && e.document.lock() == document)
        if (compose::ComposedRef whole = e.composed.lock()) {
          const std::size_t frames = whole->frames.size();
          return {std::move(whole), frames};
        }
  }
  compose::cache::Through got = cache->get_through(doc, id, frame);
  // Only the whole composition is kept: until the one in part gives way to it (the worker composes
  // the rest), the cache is asked again, so that the composition in part is made ready for the state
  // the whole one is for, which the next edit resumes from.
  if (got.whole() && snapshot) {
    cache->prepare_through(document, id, frame);
    if (kept) keep_first(*kept, KeptShownText{document, id, frame, got.composed});
  }
  return got;
}

std::optional<compose::CaretPos> caret_shown(Context& ctx, const compose::ComposedRef& composed, std::uint64_t offset) {
  if (!composed) return std::nullopt;
  std::vector<KeptCaret>& kept = ctx.memory().get_temp_mut_or_default<std::vector<KeptCaret>>(Id::from_name("canvas_caret"));
  std::erase_if(kept, [](const KeptCaret& e) { return e.composed.expired(); });
  for (const KeptCaret& e : kept)
    if (e.offset == offset && e.composed.lock() == composed) return e.caret;
  std::optional<compose::CaretPos> caret = compose::caret(*composed, offset);
  keep_first(kept, KeptCaret{composed, offset, caret});
  return caret;
}

void draw_text_selection(DesignApp& app, const TextPaint& paint, const TextSel& text, const std::optional<TableSel>& cells) {
  const std::shared_ptr<compose::cache::Cache>& cache = app.session().cache;
  if (!cache) return;
  if (paint.shown) {
    const Shared<Document> document = paint.state ? paint.state->document : Shared<Document>();
    const compose::cache::Through story =
        composed_shown(app, paint.ctx, paint.doc, document, paint.slots, text.story, *paint.shown, paint.layout);
    if (!story.composed) return;
    const Story* record = paint.doc.story(text.story);
    const std::shared_ptr<const ShownFrames> frames =
        record ? frames_shown(paint.ctx, paint.doc, paint.slots, *record, *paint.shown, paint.layout) : nullptr;
    ShownText known{frames.get(), false, std::nullopt, story.composed};
    if (text.anchor == text.focus && !text.cell && !(cells && cells->story == text.story)) {
      known.caret_known = true;
      known.caret = caret_shown(paint.ctx, story.composed, text.anchor);
    }
    draw_text_selection_on(paint, *story.composed, text, cells, story.exact, known);
    return;
  }
  const compose::ComposedRef story = cache->get(paint.doc, text.story);
  if (story) draw_text_selection_on(paint, *story, text, cells);
}

void draw_text_selection_on(const TextPaint& p, const compose::ComposedStory& story, const TextSel& text,
                            const std::optional<TableSel>& cells, std::size_t exact, const ShownText& known) {
  if (cells && cells->story == text.story) {
    draw_cells(p, story, *cells);
    return;
  }
  if (text.cell) {
    draw_cell_selection(p, story, text);
    return;
  }
  const std::uint64_t lo = std::min(text.anchor, text.focus), hi = std::max(text.anchor, text.focus);
  // The frames to draw, by place in the composition, with where each lies: those the pane shows when
  // it is known which (a long thread runs mostly off the canvas), else every frame of the story,
  // found in one walk over the document (looked up one by one, every frame of a long thread cost a
  // walk of its own).
  std::vector<std::pair<std::size_t, ItemLocation>> drawn;
  const auto composed_as_shown = [&] {
    for (const auto& [i, at] : known.frames->frames) {
      const Item* item = p.doc.item_at(at);
      if (!item || i >= story.frames.size() || story.frames.unmoved(i).frame != item->id) return false;
    }
    return true;
  };
  if (known.frames && composed_as_shown()) {
    drawn = known.frames->frames;
  } else {
    std::vector<ItemId> ids(story.frames.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = story.frames.unmoved(i).frame;
    std::vector<std::optional<ItemLocation>> found = p.doc.find_each(ids);
    for (std::size_t i = 0; i < found.size(); ++i)
      if (found[i]) drawn.emplace_back(i, std::move(*found[i]));
  }
  std::vector<HighlightFrame> highlight;
  // The shares kept for this composition and range, from every pane that drew them last.
  std::vector<KeptHighlight>* kept = nullptr;
  if (known.composed.get() == &story && lo < hi) {
    kept = &p.ctx.memory().get_temp_mut_or_default<std::vector<KeptHighlight>>(Id::from_name("canvas_highlight_shares"));
    std::erase_if(*kept, [](const KeptHighlight& e) { return e.composed.expired(); });
  }
  const auto kept_share = [&](std::size_t i) -> HighlightFrame* {
    for (KeptHighlight& e : *kept) {
      if (e.lo != lo || e.hi != hi || e.composed.lock() != known.composed) continue;
      const auto h = std::ranges::find(e.frames, i, &HighlightFrame::frame);
      if (h != e.frames.end()) return &*h;
    }
    return nullptr;
  };
  for (const auto& [i, at] : drawn) {
    const Item* item = p.doc.item_at(at);
    if (!item) continue;
    const Affine parent = tools::item_canvas_xf(p.doc, p.slots, at);
    const Stroke outline{1.0f, text_outline_colour(p.doc, *item)};
    for (const std::vector<Pos2>& line : path_screen(*item, p.xf, parent, p.painter.clip_rect())) {
      p.painter.polyline(line, false, outline);
    }
    if (lo >= hi || i >= exact) continue;
    // Only a highlight reads the frame's lines, and so makes a moved frame.
    const compose::FrameText& frame = story.frames[i];
    const Affine f = parent * p.doc.text_xf(*item);
    if (const std::optional<compose::PathTextMap> map = compose::PathTextMap::new_(*item, frame)) {
      draw_path_highlight(p, frame, f, *map, lo, hi);
      continue;
    }
    if (frame.start >= hi || frame.end < lo || !highlight_may_show(frame, f, p.xf, p.painter.clip_rect())) continue;
    if (HighlightFrame* share = kept ? kept_share(i) : nullptr) {
      highlight.push_back(std::move(*share));
      share->frame = SIZE_MAX;
      highlight.back().xf = f;
      continue;
    }
    HighlightFrame h{i, f, {}, {}};
    collect_highlight(frame, lo, hi, h);
    if (!h.quads.empty()) highlight.push_back(std::move(h));
  }
  if (!highlight.empty()) draw_inverse_highlight(p, story, text.story, highlight, known.composed);
  if (kept) {
    std::erase_if(*kept, [](const KeptHighlight& e) {
      return std::ranges::all_of(e.frames, [](const HighlightFrame& h) { return h.frame == SIZE_MAX; });
    });
    if (!highlight.empty()) keep_first(*kept, KeptHighlight{known.composed, lo, hi, std::move(highlight)});
  }
  if (lo != hi) return;
  const std::optional<compose::CaretPos> caret = known.caret_known ? known.caret : compose::caret(story, text.anchor);
  if (!caret || caret->frame >= std::min(exact, story.frames.size())) return;
  const compose::FrameText& frame = story.frames[caret->frame];
  const auto place = std::ranges::lower_bound(drawn, caret->frame, {}, &std::pair<std::size_t, ItemLocation>::first);
  // A caret in a frame the pane does not show is drawn all the same where it lies.
  const std::optional<ItemLocation> at =
      place != drawn.end() && place->first == caret->frame ? std::optional<ItemLocation>(place->second)
                                                           : p.doc.find(story.frames.unmoved(caret->frame).frame);
  const Item* item = at ? p.doc.item_at(*at) : nullptr;
  if (!item) return;
  const Affine f = tools::item_canvas_xf(p.doc, p.slots, *at) * p.doc.text_xf(*item);
  draw_caret(p, *caret, f, compose::PathTextMap::new_(*item, frame));
}

void draw_cell_selection(const TextPaint& p, const compose::ComposedStory& story, const TextSel& text) {
  const CellAddr& cell = *text.cell;
  const compose::FrameText* host = nullptr;
  const compose::ComposedStory* own = nullptr;
  Point origin;
  // A story's own footnote, or a footnote of a cell's text (which stands at the column's foot too).
  const bool in_note = cell.is_footnote() || cell.note;
  const std::optional<compose::PlacedNote::Cell> owner =
      cell.is_footnote() ? std::nullopt : std::optional(compose::PlacedNote::Cell{cell.table, cell.row, cell.col});
  const std::uint64_t key = cell.is_footnote() ? cell.row : cell.note.value_or(0);
  for (const compose::FrameText& frame : story.frames) {
    if (in_note) {
      const auto note = std::find_if(frame.notes.begin(), frame.notes.end(),
                                     [&](const compose::PlacedNote& n) { return n.cell == owner && n.key == key; });
      if (note == frame.notes.end()) continue;
      host = &frame;
      own = note->composed.get();
      origin = note->origin;
      break;
    }
    // The first placement that is not a repeat wins at once; with only repeats, the first of them.
    bool preferred = false;
    for (const compose::table::TableFrag& frag : frame.tables) {
      if (frag.table != cell.table) continue;
      for (const compose::table::PlacedCell& placed : frag.cells) {
        if (placed.row != cell.row || placed.col != cell.col) continue;
        if (!placed.repeated || !host) {
          host = &frame;
          own = placed.text.get();
          origin = placed.origin;
        }
        if (!placed.repeated) {
          preferred = true;
          break;
        }
      }
      if (preferred) break;
    }
    if (preferred) break;
  }
  if (!host) return;
  const std::optional<Affine> f = frame_canvas_xf(p.doc, p.slots, host->frame);
  if (!f) return;
  const std::uint64_t lo = std::min(text.anchor, text.focus), hi = std::max(text.anchor, text.focus);
  if (lo < hi) {
    if (!own || own->frames.empty()) return;
    const Affine m = *f * Affine::translate(origin.x, origin.y);
    for (const compose::Line& line : own->frames[0].lines) {
      const auto share = share_of(line, lo, hi);
      if (!share) continue;
      for (const compose::Quad& q : compose::highlight_quads(line, share->first, share->second, line.end < hi)) {
        fill_quad(p, m, q, kSoftHighlight);
      }
    }
    return;
  }
  // The caret functions give the caret in the host frame's coordinates, the placement's offset
  // included; no text path applies inside a cell or a note, which stand upright at the column's foot.
  const std::optional<compose::CaretPos> caret =
      in_note ? compose::notes::note_caret(story, key, text.anchor, owner)
              : compose::table::cell_caret(story, cell.table, cell.row, cell.col, text.anchor);
  if (caret) draw_caret(p, *caret, *f, std::nullopt);
}

}  // namespace qv::ui::canvas
