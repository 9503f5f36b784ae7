#include "ui/canvas/view_aids.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "engine/spelling/commands.hpp"
#include "tools/context.hpp"
#include "ui/canvas/decorations.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/guides.hpp"
#include "ui/canvas/text_selection.hpp"
#include "ui/canvas/view.hpp"

namespace qv::ui::canvas {
namespace {

bool meets(const Rect& a, const Rect& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// Each segment of each polyline dashed on its own (the pattern starts again at every vertex).
void dashed_segments(Painter& painter, const Polylines& lines, Stroke s) {
  for (const std::vector<Pos2>& line : lines) {
    for (std::size_t i = 1; i < line.size(); ++i) painter.dashed_line(line[i - 1], line[i], s, 2, 2);
  }
}

// Whether a box in the coordinates `m` maps to the canvas lies wholly off what the painter shows
// (grown by the widest outline here and its smoothing).
bool off_screen(const Painter& painter, const AidsInput& in, const Affine& m, const qv::Rect& box) {
  return !meets(screen_box(in.xf, m, box), painter.clip_rect().expand(4.0f));
}

// Whether the items of a spread (or parent spread) of the document, placed by `m`, all lie off
// screen; false when that is not known.
bool items_off_screen(const Painter& painter, const AidsInput& in, SpreadRef spread, const Affine& m) {
  if (!in.boxes) return false;
  const std::optional<qv::Rect>& box = in.boxes->of(*in.doc, spread).box;
  return box && off_screen(painter, in, m, *box);
}

void parent_edges(Painter& painter, const AidsInput& in, const tools::SpreadSlot& slot, const Spread& spread) {
  const Document& doc = *in.doc;
  for (const Page& page : spread.pages) {
    if (!page.parent) continue;
    const auto at = std::ranges::find_if(doc.parents, [&](const Shared<Spread>& s) { return s && s->id == *page.parent; });
    const Spread* parent = at == doc.parents.end() ? nullptr : at->get();
    const std::optional<std::size_t> chosen = parent ? parent_page(*parent, page.side) : std::nullopt;
    if (!chosen) continue;
    const Page& pp = parent->pages[*chosen];
    const Affine shift = slot.xf * Affine::translate(page.x - pp.x, 0);
    const SpreadRef ref = SpreadRef::parent(static_cast<std::size_t>(at - doc.parents.begin()));
    if (items_off_screen(painter, in, ref, shift)) continue;
    for (const Shared<Item>& item : parent->items) {
      if (!item) continue;
      if (parent->pages.size() > 1 && parent->page_at_x(item->bounds().center().x) != chosen) continue;
      if (std::ranges::find(page.overridden, item->id) != page.overridden.end()) continue;
      const qv::Layer* layer = find_layer(doc, item->layer);
      const Stroke stroke{in.pixel, layer ? at_80(layer->color) : kParentItemEdge};
      dashed_segments(painter, path_screen(*item, in.xf, shift, painter.clip_rect()), stroke);
    }
  }
}

void tagged_frames(Painter& painter, const AidsInput& in, const Item& item, const Affine& parent, int depth) {
  if (!item.xml_tag.empty()) {
    for (const XmlTag& tag : in.doc->xml.tags) {
      if (tag.name != item.xml_tag) continue;
      const Stroke stroke{2.5f, opaque(tag.color)};
      for (const std::vector<Pos2>& line : path_screen(item, in.xf, parent, painter.clip_rect())) {
        for (std::size_t i = 1; i < line.size(); ++i) painter.line_segment(line[i - 1], line[i], stroke);
      }
      break;
    }
  }
  if (const Content::Group* group = item.content.group(); group && depth < limits::MAX_NESTING) {
    const Affine inner = parent * item.xf;
    for (const Shared<Item>& member : group->items) {
      if (member) tagged_frames(painter, in, *member, inner, depth + 1);
    }
  }
}

// A composed frame on the canvas: its item and the transform from its text coordinates to the canvas;
// none when the item is gone, has no place on the canvas, or its box misses the canvas rectangle.
struct PlacedFrame {
  const Item* item = nullptr;
  Affine text_to_canvas;
};

std::optional<PlacedFrame> place_frame(const AidsInput& in, const std::optional<ItemLocation>& at, float margin) {
  const Item* item = at ? in.doc->item_at(*at) : nullptr;
  if (!item) return std::nullopt;
  const Affine canvas = tools::item_canvas_xf(*in.doc, in.layout->slots, *at);
  // Marks and squiggles hang a little past the frame (a paragraph mark after a full line).
  if (!meets(screen_box(in.xf, canvas, item->bounds()).expand(margin), in.canvas_rect)) return std::nullopt;
  return PlacedFrame{item, canvas * in.doc->text_xf(*item)};
}

// The stories with frames to look at for marks hanging up to `margin` screen points past them, with
// those frames: the pane's kept shown stories when their box holds the canvas rectangle so grown;
// none when there are none so, and every story is to be looked at.
std::optional<std::vector<StoryShown>> stories_to_mark(const AidsInput& in, float margin) {
  if (!in.stories_shown) return std::nullopt;
  const qv::Rect need = in.xf.canvas_box(in.canvas_rect.expand(margin + 1.0f));
  const qv::Rect& box = in.shown;
  if (!(box.x0 <= need.x0 && box.y0 <= need.y0 && need.x1 <= box.x1 && need.y1 <= box.y1)) return std::nullopt;
  return in.stories_shown();
}

// The shown frames of a story among `stories` (none when it has none there).
const ShownFrames* frames_among(std::span<const StoryShown> stories, StoryId id) {
  const auto at = std::ranges::lower_bound(stories, id, {}, &StoryShown::story);
  return at != stories.end() && at->story == id ? at->frames.get() : nullptr;
}

// The frames of a story to look at, by ascending place in the composition, with where each lies: the
// frames `shown` when the caller found those the pane shows and the composition's frames are those
// of the thread (a long story has a frame on every page, most of them off the canvas), else every
// composed frame, found in one walk over the document's items (not one per frame).
std::vector<std::pair<std::size_t, ItemLocation>> frames_to_mark(const AidsInput& in, const Story* record,
                                                                 const compose::ComposedStory& story,
                                                                 const ShownFrames* shown) {
  const compose::FrameList& frames = story.frames;
  if (shown && record) {
    const auto as_composed = [&] {
      for (const auto& [i, at] : shown->frames) {
        if (i >= frames.size()) continue;  // past the composed text: nothing to mark
        const Item* item = in.doc->item_at(at);
        if (!item || frames.unmoved(i).frame != item->id) return false;
      }
      return frames.size() <= record->frames.size();
    };
    if (as_composed()) {
      std::vector<std::pair<std::size_t, ItemLocation>> out;
      for (const auto& f : shown->frames)
        if (f.first < frames.size()) out.push_back(f);
      return out;
    }
  }
  std::vector<ItemId> ids;
  ids.reserve(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) ids.push_back(frames.unmoved(i).frame);
  std::vector<std::optional<ItemLocation>> found = in.doc->find_each(ids);
  std::vector<std::pair<std::size_t, ItemLocation>> out;
  for (std::size_t i = 0; i < found.size(); ++i)
    if (found[i]) out.emplace_back(i, std::move(*found[i]));
  return out;
}

// Whether a line's band (ascent above to descent below the baseline) may show on the canvas.
bool line_in_view(const AidsInput& in, const PlacedFrame& f, const compose::Line& line, float margin) {
  const qv::Rect band{line.left, line.baseline - line.ascent, std::max(line.right, line.end_x), line.baseline + line.descent};
  return meets(screen_box(in.xf, f.text_to_canvas, band).expand(margin), in.canvas_rect);
}

struct Mark {
  std::string_view text;
  bool centred;
};

std::optional<Mark> mark_of(std::string_view text, std::uint64_t at) {
  if (at >= text.size()) return Mark{"\u00b7", true};
  switch (text[at]) {
    case '\t': return Mark{"\u00bb", false};
    case ' ': return Mark{"\u00b7", true};
    default: break;
  }
  // U+00A0 is C2 A0, U+2028 is E2 80 A8.
  if (text.compare(at, 2, "\xc2\xa0") == 0) return Mark{"\u00b0", false};
  if (text.compare(at, 3, "\xe2\x80\xa8") == 0) return Mark{"\u00ac", false};
  return std::nullopt;
}

constexpr float kMarkMargin = 48;

// Painter::text for the few marks of the hidden characters, each laid out once per font and colour
// rather than once for every space of every line: the same galleys drawn at the same places.
class MarkText {
 public:
  explicit MarkText(Painter& painter) : painter_(painter) {}
  void draw(Pos2 pos, Align2 anchor, std::string_view text, const FontId& font, Color32 colour) {
    Fonts* fonts = painter_.fonts();
    if (fonts == nullptr) return;
    if (!(font == font_) || colour != colour_) {
      laid_.clear();
      font_ = font;
      colour_ = colour;
    }
    auto it = std::ranges::find(laid_, text, &std::pair<std::string_view, GalleyPtr>::first);
    if (it == laid_.end()) {
      laid_.emplace_back(text, fonts->layout(LayoutJob::simple(std::string(text), font, colour)));
      it = laid_.end() - 1;
    }
    painter_.galley(anchor.anchor_size(pos, it->second->size()).min, it->second, colour);
  }

 private:
  Painter& painter_;
  FontId font_;
  Color32 colour_{};
  std::vector<std::pair<std::string_view, GalleyPtr>> laid_;  // a handful of marks
};

}  // namespace

const SpreadBoxes::Entry& SpreadBoxes::of(const Document& doc, SpreadRef spread) {
  const std::vector<Shared<Spread>>& list = spread.kind == SpreadRef::Kind::doc ? doc.spreads : doc.parents;
  std::vector<Entry>& entries = spread.kind == SpreadRef::Kind::doc ? spreads : parents;
  entries.resize(list.size());
  static const Entry kNone;
  if (spread.index >= list.size()) return kNone;
  Entry& e = entries[spread.index];
  if (e.spread == list[spread.index] && e.spread) return e;
  e.spread = list[spread.index];
  e.box.reset();
  if (!e.spread) return e;
  // Every item's bounds hold all of its paths (a group's its members'), which is all the frame edges
  // and tag outlines draw.
  bool finite = true;
  for (const Shared<Item>& item : e.spread->items) {
    if (!item) continue;
    const qv::Rect b = item->bounds();
    finite = finite && std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
    e.box = e.box ? e.box->united(b) : b;
  }
  if (!finite) e.box.reset();
  return e;
}

std::optional<MarksReach> edges_reach(const Document& doc, const tools::CanvasLayout& layout, SpreadBoxes& boxes,
                                      bool parents_shown) {
  MarksReach out;
  const auto has_items = [](const Spread& s) {
    return std::ranges::any_of(s.items, [](const Shared<Item>& item) { return item != nullptr; });
  };
  for (const tools::SpreadSlot& slot : layout.slots) {
    const Spread* spread = doc.spread(slot.spread);
    if (!spread) continue;
    std::optional<qv::Rect> reached;  // in canvas points
    const auto take = [&](const Affine& m, const qv::Rect& box) {
      const qv::Rect r = tools::mapped_box(m, box);
      reached = reached ? reached->united(r) : r;
    };
    const std::optional<qv::Rect>& own = boxes.of(doc, slot.spread).box;
    if (own) {
      take(slot.xf, *own);
    } else if (has_items(*spread)) {
      return std::nullopt;
    }
    // The parent pages' items, placed as parent_edges places them.
    for (const Page& page : parents_shown || slot.spread.kind != SpreadRef::Kind::doc ? std::span<const Page>{}
                                                                                     : std::span<const Page>(spread->pages)) {
      if (!page.parent) continue;
      const auto at = std::ranges::find_if(doc.parents, [&](const Shared<Spread>& s) { return s && s->id == *page.parent; });
      const Spread* parent = at == doc.parents.end() ? nullptr : at->get();
      const std::optional<std::size_t> chosen = parent ? parent_page(*parent, page.side) : std::nullopt;
      if (!chosen) continue;
      const SpreadRef ref = SpreadRef::parent(static_cast<std::size_t>(at - doc.parents.begin()));
      const std::optional<qv::Rect>& box = boxes.of(doc, ref).box;
      if (box) {
        take(slot.xf * Affine::translate(page.x - parent->pages[*chosen].x, 0), *box);
      } else if (has_items(*parent)) {
        return std::nullopt;
      }
    }
    if (!reached) continue;
    out.above = std::max(out.above, slot.bounds.y0 - reached->y0);
    out.below = std::max(out.below, reached->y1 - slot.bounds.y1);
    if (!std::isfinite(out.above) || !std::isfinite(out.below)) return std::nullopt;
  }
  return out;
}

void paint_frame_edges(Painter& painter, const AidsInput& in, bool tagged) {
  if (!in.doc || !in.layout) return;
  std::span<const tools::SpreadSlot> slots = in.layout->slots;
  if (in.reach && in.boxes) {
    // The slots whose items (and parent pages' items) all lie above or below what the painter shows,
    // which the box tests below would pass over, are left out by halving the stacked slots; a point
    // more on the screen for the rounding of the mapping.
    const qv::Rect seen = in.xf.canvas_box(painter.clip_rect().expand(4.0f));
    const double slack = 1.0 / std::max(in.xf.zoom, 1e-9);
    const auto [first, last] = in.layout->rows(seen.y0 - in.reach->below - slack, seen.y1 + in.reach->above + slack);
    slots = slots.subspan(first, last - first);
  }
  for (const tools::SpreadSlot& slot : slots) {
    const Spread* spread = in.doc->spread(slot.spread);
    if (!spread) continue;
    if (!in.parents_shown && slot.spread.kind == SpreadRef::Kind::doc) parent_edges(painter, in, slot, *spread);
    if (items_off_screen(painter, in, slot.spread, slot.xf)) continue;
    for (const Shared<Item>& item : spread->items) {
      if (item) draw_item_edges(painter, in.xf, in.pixel, *in.doc, *item, slot.xf);
    }
    if (!tagged) continue;
    for (const Shared<Item>& item : spread->items) {
      if (item) tagged_frames(painter, in, *item, slot.xf, 0);
    }
  }
}

void paint_hidden_characters(Painter& painter, const AidsInput& in) {
  if (!in.doc || !in.layout || !in.composed) return;
  MarkText marks(painter);
  const auto mark = [&](StoryId id, const Story* story, const ShownFrames* shown) {
    const compose::ComposedRef composed = in.composed(id);
    if (!composed) return;
    const std::string_view text = story->text;
    for (const auto& [k, at] : frames_to_mark(in, story, *composed, shown)) {
      const compose::FrameText& frame = composed->frames[k];
      const std::optional<PlacedFrame> f = place_frame(in, at, kMarkMargin);
      if (!f) continue;
      const qv::Layer* layer = find_layer(*in.doc, f->item->layer);
      const Color32 colour = layer ? opaque(layer->color) : kHiddenCharacter;
      const auto screen = [&](double x, double y) { return in.xf.to_screen(f->text_to_canvas.apply({x, y})); };
      for (const compose::Line& line : frame.lines) {
        if (!line_in_view(in, *f, line, kMarkMargin)) continue;
        const float size = static_cast<float>(std::clamp(line.ascent * 0.75 * in.xf.zoom, 6.0, 40.0));
        const FontId font{std::isfinite(size) ? size : 6.0f, FontFamily::proportional()};
        for (const compose::PlacedGlyph& g : line.glyphs) {
          if (g.len == 0) continue;
          const std::optional<Mark> m = mark_of(text, line.byte_of(g));
          if (!m) continue;
          const double x = m->centred ? g.x + g.advance / 2 : g.x;
          marks.draw(screen(x, line.baseline), m->centred ? Align2{Align::Center, Align::Max} : Align2{Align::Min, Align::Max},
                     m->text, font, colour);
        }
        if (line.last_in_para) {
          marks.draw(screen(line.end_x + 1, line.baseline), Align2{Align::Min, Align::Max},
                     line.end >= text.size() ? "#" : "\u00b6", font, colour);
        }
      }
    }
  };
  // The stories the pane shows, by id as the document lists them, else every story.
  if (const std::optional<std::vector<StoryShown>> shown = stories_to_mark(in, kMarkMargin)) {
    for (const StoryShown& s : *shown)
      if (const Story* story = in.doc->story(s.story)) mark(s.story, story, s.frames.get());
    return;
  }
  for (const auto& [id, story] : in.doc->stories)
    if (story) mark(id, story.get(), nullptr);
}

namespace {

// The box the flattener preview fills for a top-level item, in its spread's coordinates: its bounds
// grown by its shadow or glow; none for an item it leaves alone.
std::optional<qv::Rect> flattener_box(const Item& item) {
  if (item.hidden || !item.involves_transparency()) return std::nullopt;
  const Effects& fx = item.effects;
  const double d = fx.drop_shadow.on ? std::abs(fx.drop_shadow.size) * 1.6 + std::abs(fx.drop_shadow.distance) + 1 : 0;
  const double g = fx.outer_glow.on ? std::abs(fx.outer_glow.size) * 1.6 + 1 : 0;
  const double e = std::max(d, g);
  const qv::Rect b = item.bounds();
  return qv::Rect{b.x0 - e, b.y0 - e, b.x1 + e, b.y1 + e};
}

}  // namespace

std::optional<MarksReach> flattener_reach(const Document& doc, const tools::CanvasLayout& layout) {
  MarksReach out;
  for (const tools::SpreadSlot& slot : layout.slots) {
    const Spread* spread = doc.spread(slot.spread);
    if (!spread) continue;
    for (const Shared<Item>& item : spread->items) {
      const std::optional<qv::Rect> box = item ? flattener_box(*item) : std::nullopt;
      if (!box) continue;
      const qv::Rect r = tools::mapped_box(slot.xf, *box);
      out.above = std::max(out.above, slot.bounds.y0 - r.y0);
      out.below = std::max(out.below, r.y1 - slot.bounds.y1);
      if (!std::isfinite(out.above) || !std::isfinite(out.below)) return std::nullopt;
    }
  }
  return out;
}

void paint_flattener(Painter& painter, const AidsInput& in) {
  if (!in.doc || !in.layout) return;
  const Rect clip = painter.clip_rect();
  std::span<const tools::SpreadSlot> slots = in.layout->slots;
  if (in.flattener_reach) {
    // The slots whose boxes all lie above or below what the painter shows are left out by halving
    // the stacked slots; a point more on the screen and on the canvas for the rounding of the mapping.
    const qv::Rect seen = in.xf.canvas_box(clip.expand(1.0f));
    const double slack = 1.0 / std::max(in.xf.zoom, 1e-9);
    const auto [first, last] =
        in.layout->rows(seen.y0 - in.flattener_reach->below - slack, seen.y1 + in.flattener_reach->above + slack);
    slots = slots.subspan(first, last - first);
  }
  for (const tools::SpreadSlot& slot : slots) {
    const Spread* spread = in.doc->spread(slot.spread);
    if (!spread) continue;
    for (const Shared<Item>& item : spread->items) {
      const std::optional<qv::Rect> box = item ? flattener_box(*item) : std::nullopt;
      if (!box) continue;
      // A box wholly off what the painter shows would fill nothing.
      const Rect on_screen = screen_box(in.xf, slot.xf, *box);
      if (meets(on_screen, clip)) painter.rect_filled(on_screen, {}, kFlattenerHighlight);
    }
  }
}

namespace {

constexpr float kSquiggleMargin = 4;

// paint_squiggles over the frames frames_to_mark gives for `shown`.
void squiggles(Painter& painter, const AidsInput& in, const compose::ComposedStory& story,
               std::span<const ByteRange> ranges, const Story* record, const ShownFrames* shown) {
  const Stroke stroke{1.0f, kSquiggle};
  std::vector<Pos2> points;
  for (const auto& [k, place] : frames_to_mark(in, record, story, shown)) {
    const compose::FrameText& frame = story.frames[k];
    const std::optional<PlacedFrame> f = place_frame(in, place, kSquiggleMargin);
    if (!f) continue;
    for (const compose::Line& line : frame.lines) {
      if (line.glyphs.empty() || !line_in_view(in, *f, line, kSquiggleMargin)) continue;
      // The first range ending after the line's start; the ranges are sorted and disjoint, so their
      // ends are sorted too.
      auto r = std::ranges::upper_bound(ranges, line.start, {}, [](const ByteRange& x) { return x.second; });
      for (; r != ranges.end() && r->first < line.end; ++r) {
        double x0 = INFINITY, x1 = -INFINITY;
        for (const compose::PlacedGlyph& g : line.glyphs) {
          const std::uint64_t at = line.byte_of(g);
          if (g.len == 0 || at < r->first || at >= r->second) continue;
          x0 = std::min(x0, g.x);
          x1 = std::max(x1, g.x + g.advance);
        }
        if (!(x0 <= x1)) continue;
        const double y = line.baseline + line.descent / 2;
        const Pos2 a = in.xf.to_screen(f->text_to_canvas.apply({x0, y}));
        const Pos2 b = in.xf.to_screen(f->text_to_canvas.apply({x1, y}));
        const double delta = static_cast<double>(b.x) - a.x;
        if (!std::isfinite(delta)) continue;
        // A squiggle a screen point or two a step: longer than the widest screen would be clipped.
        const auto n = static_cast<std::size_t>(std::min(std::floor(std::max(delta / 2, 1.0)), 32768.0));
        points.clear();
        for (std::size_t i = 0; i <= n; ++i) {
          points.push_back({static_cast<float>(a.x + delta * static_cast<double>(i) / static_cast<double>(n)),
                            a.y + (i % 2 ? 2.0f : 0.0f)});
        }
        painter.polyline(points, false, stroke);
      }
    }
  }
}
}  // namespace

void paint_squiggles(Painter& painter, const AidsInput& in, const compose::ComposedStory& story,
                     std::span<const ByteRange> ranges, const Story* record) {
  if (!in.doc || !in.layout || ranges.empty()) return;
  if (record) {
    if (const std::optional<std::vector<StoryShown>> shown = stories_to_mark(in, kSquiggleMargin)) {
      // A story the pane shows no frame of draws nothing.
      if (const ShownFrames* frames = frames_among(*shown, record->id))
        squiggles(painter, in, story, ranges, record, frames);
      return;
    }
  }
  squiggles(painter, in, story, ranges, record, nullptr);
}

std::vector<ByteRange> story_misspellings(const Document& doc, StoryId id, std::span<const std::string> words) {
  const Story* story = doc.story(id);
  if (!story) return {};
  std::vector<ByteRange> out;
  for (const auto& [start, end] : cmd::spelling::misspellings(doc, *story, words)) out.emplace_back(start, end);
  return out;
}

namespace {

// One story's misspellings as last found: the story value they are for (held, so its address cannot
// pass to another story while the entry lives), a hash of the word list then, the ranges shown, and,
// while a long story is checked on a worker, the check under way for that value.
struct Misspelled {
  Shared<Story> story;
  std::size_t words = 0;
  std::shared_ptr<const std::vector<ByteRange>> ranges;
  std::shared_future<std::vector<ByteRange>> pending;
};

// Stories up to this many bytes are checked in the frame (well under a millisecond); a longer one is
// checked on a worker thread while the frame shows the ranges found before, so typing in a book-long
// story never waits for its whole text to be checked again.
constexpr std::size_t kCheckedInFrame = 64 * 1024;

std::vector<ByteRange> sorted_disjoint(std::vector<ByteRange> ranges) {
  std::ranges::sort(ranges);
  std::vector<ByteRange> out;
  for (const ByteRange& r : ranges) {
    if (r.first >= r.second) continue;
    if (!out.empty() && r.first < out.back().second) {
      out.back().second = std::max(out.back().second, r.second);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// The words compared by their content, not their count: a list replaced by one as long must still
// show its squiggles anew.
std::size_t words_hash(std::span<const std::string> words) {
  std::size_t h = words.size();
  for (const std::string& w : words) h = h * 1000003u ^ std::hash<std::string>{}(w);
  return h;
}

}  // namespace

namespace {

// The stories whose misspellings the canvas looked at last, as the document held them then (each
// value held, so that a story freed and another made at its address is never taken for it), with the
// snapshot and the word list they were in: a frame over the same snapshot has nothing to look at but
// the stories left unsettled (a check under way, or one let finish before the next starts), and one
// over another looks at the stories whose values changed. The document's list of stories is compared
// value by value once per snapshot, not each frame.
struct SpellingSweep {
  std::weak_ptr<const Document> document;
  std::size_t words = 0;
  std::vector<std::pair<StoryId, Shared<Story>>> stories;
  std::vector<StoryId> unsettled;  // ascending
};

}  // namespace

void paint_spelling(Painter& painter, Context& ctx, const AidsInput& in, const MisspellingQuery& query) {
  if (!in.doc || !in.layout || !in.composed || !query) return;
  Memory& memory = ctx.memory();
  const Id base = Id::from_name("canvas_misspellings");
  const std::size_t words = words_hash(in.doc->user_words);
  // A story's misspellings asked for again when its value or the words changed since they were found;
  // whether they are now settled (found for the story as it is, no check under way).
  const auto check = [&](StoryId id, const Shared<Story>& story) {
    const Id key = base.with(id.value);
    Misspelled* entry = memory.get_temp_mut<Misspelled>(key);
    // A check under way is let finish before the next starts: one per story at most, and never one
    // dropped unfinished, whose future would hold up the frame until it ended.
    if ((!entry || entry->story != story || entry->words != words) && !(entry && entry->pending.valid())) {
      Misspelled next{story, words, entry ? entry->ranges : nullptr, {}};
      if (story->text.size() <= kCheckedInFrame) {
        next.ranges = std::make_shared<const std::vector<ByteRange>>(sorted_disjoint(query(*in.doc, id, in.doc->user_words)));
      } else {
        // The worker reads its own copy of the document (its parts shared, never changed in place)
        // and of the words.
        next.pending = std::async(std::launch::async, [doc = *in.doc, id, query] {
                         return sorted_disjoint(query(doc, id, doc.user_words));
                       }).share();
      }
      memory.insert_temp(key, std::move(next));
      entry = memory.get_temp_mut<Misspelled>(key);
    }
    if (entry->pending.valid()) {
      if (entry->pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        entry->ranges = std::make_shared<const std::vector<ByteRange>>(entry->pending.get());
        entry->pending = {};
      } else {
        ctx.request_repaint_after(0.05);  // to show the answer when it comes
      }
    }
    return entry->story == story && entry->words == words && !entry->pending.valid();
  };
  SpellingSweep& sweep = memory.get_temp_mut_or_default<SpellingSweep>(Id::from_name("canvas_misspellings_sweep"));
  const bool same_snapshot = in.document && in.document.get() == in.doc && sweep.document.lock() == in.document;
  if (!same_snapshot || sweep.words != words) {
    std::vector<StoryId> changed;
    const auto& now = in.doc->stories;
    if (sweep.words != words || sweep.stories.size() != now.size()) {
      for (const auto& [id, story] : now)
        if (story) changed.push_back(id);
      sweep.stories.assign(now.begin(), now.end());
    } else {
      auto held = sweep.stories.begin();
      for (const auto& [id, story] : now) {
        if (held->first != id || held->second != story) {
          if (story) changed.push_back(id);
          *held = {id, story};
        }
        ++held;
      }
    }
    sweep.words = words;
    if (in.document && in.document.get() == in.doc) {
      sweep.document = in.document;
    } else {
      sweep.document.reset();
    }
    std::vector<StoryId> both;
    std::ranges::set_union(sweep.unsettled, changed, std::back_inserter(both));
    sweep.unsettled = std::move(both);
  }
  std::erase_if(sweep.unsettled, [&](StoryId id) {
    const Shared<Story>* story = in.doc->stories.get(id);
    return !story || !*story || check(id, *story);
  });
  // The squiggles of a story, from its misspellings as last found.
  const auto draw = [&](StoryId id, const Shared<Story>& story, const ShownFrames* shown) {
    const Misspelled* entry = memory.get_temp_mut<Misspelled>(base.with(id.value));
    if (!entry) {
      if (!check(id, story)) {
        const auto at = std::ranges::lower_bound(sweep.unsettled, id);
        if (at == sweep.unsettled.end() || *at != id) sweep.unsettled.insert(at, id);
      }
      entry = memory.get_temp_mut<Misspelled>(base.with(id.value));
    }
    if (!entry->ranges || entry->ranges->empty()) return;
    if (const compose::ComposedRef composed = in.composed(id))
      squiggles(painter, in, *composed, *entry->ranges, story.get(), shown);
  };
  // The stories the pane shows, by id as the document lists them, else every story.
  if (const std::optional<std::vector<StoryShown>> shown = stories_to_mark(in, kSquiggleMargin)) {
    for (const StoryShown& s : *shown)
      if (const Shared<Story>* story = in.doc->stories.get(s.story); story && *story) draw(s.story, *story, s.frames.get());
    return;
  }
  for (const auto& [id, story] : in.doc->stories)
    if (story) draw(id, story, nullptr);
}

}  // namespace qv::ui::canvas
