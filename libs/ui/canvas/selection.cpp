#include "ui/canvas/selection.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>

#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "kit/context.hpp"
#include "tools/context.hpp"
#include "tools/select.hpp"
#include "tools/thread.hpp"
#include "ui/app.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/page_image.hpp"
#include "ui/canvas/view.hpp"

namespace qv::ui::canvas {
namespace {

constexpr float kPortHalf = 4.25f;
constexpr float kHandleHalf = 3.25f;
constexpr float kAnchorHalf = 2.5f;
constexpr float kLiveCornerHalf = 3.0f;

bool path_tool(std::string_view tool) {
  return tool == "pen" || tool == "addAnchor" || tool == "deleteAnchor" || tool == "directSelection" ||
         tool == "convertDirection";
}

Rect square(Pos2 c, float half) { return {c - Vec2{half, half}, c + Vec2{half, half}}; }

// A selected item outlined: its path, or for a group every shown member's.
void outline_item(Painter& painter, const Xf& xf, const Item& item, const Affine& parent, Stroke stroke, int depth) {
  if (const Content::Group* group = item.content.group()) {
    if (depth >= limits::MAX_NESTING) return;
    const Affine inner = parent * item.xf;
    for (const Shared<Item>& member : group->items) {
      if (member && !member->hidden) outline_item(painter, xf, *member, inner, stroke, depth + 1);
    }
    return;
  }
  for (const std::vector<Pos2>& line : path_screen(item, xf, parent, painter.clip_rect())) {
    painter.polyline(line, false, stroke);
  }
}

void triangle(Painter& painter, Pos2 c, Color32 colour) {
  const std::array<Pos2, 3> t{Pos2{c.x - 2, c.y - 2.5f}, Pos2{c.x + 2.5f, c.y}, Pos2{c.x - 2, c.y + 2.5f}};
  painter.convex_polygon(t, colour, {});
}

struct Selected {
  const Item* item;
  Affine parent;  // its container's space to canvas
  Color32 colour{};
};

// The in and out ports of a selected text frame, each a white square with the thread's mark.
void draw_ports(const TextPaint& p, const Selected& s, const Story& story,
                bool overset, float pixel) {
  // A whole book selected has a pair of ports on every page: those off screen are not drawn, and
  // the frame's place in its chain (a search of the chain) is looked up only for ports that show.
  const Rect seen = p.painter.clip_rect().expand(kPortHalf + 2.0f);
  const std::array<Pos2, 2> centres{p.xf.to_screen(tools::thread::port_center(*s.item, s.parent, false, p.xf.zoom)),
                                    p.xf.to_screen(tools::thread::port_center(*s.item, s.parent, true, p.xf.zoom))};
  if (!seen.contains(centres[0]) && !seen.contains(centres[1])) return;
  const auto at = std::find(story.frames.begin(), story.frames.end(), s.item->id);
  const std::size_t i = at == story.frames.end() ? 0 : static_cast<std::size_t>(at - story.frames.begin());
  const std::size_t n = story.frames.size();
  for (const bool out : {false, true}) {
    const Pos2 sc = centres[out ? 1 : 0];
    if (!seen.contains(sc)) continue;
    p.painter.rect_filled(square(sc, kPortHalf), {}, Color32::white());
    p.painter.rect_stroke(square(sc, kPortHalf), {}, {pixel, s.colour}, StrokeKind::Inside);
    if (!out) {
      if (i > 0) triangle(p.painter, sc, s.colour);
    } else if (i + 1 == n && overset) {
      const Stroke plus{1.5f, kOversetPlus};
      p.painter.line_segment({sc.x - 2.5f, sc.y}, {sc.x + 2.5f, sc.y}, plus);
      p.painter.line_segment({sc.x, sc.y - 2.5f}, {sc.x, sc.y + 2.5f}, plus);
    } else if (i + 1 < n) {
      triangle(p.painter, sc, s.colour);
    }
  }
}

// Every anchor of a path with its direction handles, for the path tools.
void draw_anchors(const TextPaint& p, const Selected& s) {
  const Affine m = s.parent * s.item->xf;
  const Stroke line{1.0f, s.colour};
  for (const SubPath& sub : s.item->path.subpaths) {
    for (const Anchor& a : sub.anchors) {
      const Pos2 at = p.xf.to_screen(m.apply(a.p));
      for (const Point h : {a.in, a.out}) {
        if (!(distance(h, a.p) > 1e-9)) continue;
        const Pos2 hs = p.xf.to_screen(m.apply(h));
        p.painter.line_segment(at, hs, line);
        p.painter.circle_filled(hs, 2.5f, s.colour);
      }
      p.painter.rect_filled(square(at, kAnchorHalf), {}, Color32::white());
      p.painter.rect_stroke(square(at, kAnchorHalf), {}, line, StrokeKind::Inside);
    }
  }
}

// The selection box's handles, corners and edge midpoints: those that can act, as the selection
// tool offers them (a horizontal line shows only its two ends).
void draw_handles(Painter& painter, const Rect& box, Color32 colour, float pixel) {
  const float mx = (box.min.x + box.max.x) / 2, my = (box.min.y + box.max.y) / 2;
  const ::qv::Rect bounds{box.min.x, box.min.y, box.max.x, box.max.y};
  const Pos2 handles[] = {box.min, Pos2{mx, box.min.y}, Pos2{box.max.x, box.min.y}, Pos2{box.max.x, my}, box.max,
                          Pos2{mx, box.max.y}, Pos2{box.min.x, box.max.y}, Pos2{box.min.x, my}};
  for (tools::Handle i = 0; i < tools::kHandleCount; ++i) {
    if (!tools::select::handle_acts(bounds, i)) continue;
    const Pos2 h = handles[i];
    painter.rect_filled(square(h, kHandleHalf), {}, Color32::white());
    painter.rect_stroke(square(h, kHandleHalf), {}, {pixel, colour}, StrokeKind::Inside);
  }
}

// The frame the text caret or range is in: the one the selection names, else where the caret shows.
std::optional<Rect> caret_frame_rect(DesignApp& app, const TextPaint& p, const TextSel& text) {
  // Where a frame of the story lies: among the frames the canvas shows of it when it is one of them
  // (a search of the document reaches a frame on a late page only after every page before it).
  const Story* record = p.doc.story(text.story);
  const std::shared_ptr<const ShownFrames> shown =
      p.shown && record ? frames_shown(p.ctx, p.doc, p.slots, *record, *p.shown, p.layout) : nullptr;
  const auto locate = [&](ItemId id) -> std::optional<ItemLocation> {
    if (shown)
      for (const auto& [place, at] : shown->frames)
        if (const Item* item = p.doc.item_at(at); item && item->id == id) return at;
    return p.doc.find(id);
  };
  std::optional<ItemLocation> at = text.frame ? locate(*text.frame) : std::nullopt;
  if (!at) {
    if (const auto& cache = app.session().cache) {
      // As far as the canvas shows the story, as the text selection reads it.
      const compose::cache::Through story =
          p.shown ? composed_shown(app, p.ctx, p.doc, p.state ? p.state->document : Shared<Document>(), p.slots,
                                   text.story, *p.shown, p.layout)
                  : compose::cache::Through{cache->get(p.doc, text.story), SIZE_MAX};
      if (story.composed) {
        const std::optional<compose::CaretPos> caret =
            p.shown ? caret_shown(p.ctx, story.composed, text.focus) : compose::caret(*story.composed, text.focus);
        if (caret && caret->frame < std::min(story.exact, story.composed->frames.size()))
          at = locate(story.composed->frames[caret->frame].frame);
      }
    }
  }
  const Item* item = at ? p.doc.item_at(*at) : nullptr;
  if (!item) return std::nullopt;
  return screen_box(p.xf, tools::item_canvas_xf(p.doc, p.slots, *at), item->bounds());
}

// Where the frames of one threaded story sit, kept from frame to frame for one document snapshot:
// a book's story has a frame on every page, and finding them all (a walk over the document's items)
// and placing them on the canvas every frame cost more than the rest of the selection layer. A new
// snapshot of the same story and layout (a drag's step) finds again only the frames on the spreads it
// changed: the spread records it holds are the ones it read, so a spread whose record is the same is
// the same spread, its items placed where they were.
struct ThreadFrames {
  std::weak_ptr<const Document> doc;  // the snapshot it describes
  std::uint64_t uid = 0;
  StoryId id;
  Shared<Story> story;   // the chain's record
  bool parents_shown = false;  // which spreads the layout shows: with the snapshot, it makes the layout
  std::uint64_t layout = 0;    // canvas_layout_hash
  std::vector<Shared<Spread>> spreads, parents;  // the records the frames were found in, held
  struct Frame {
    const Item* item = nullptr;  // in one of the records held; null when the document lacks it
    std::optional<ItemLocation> at;
    Affine to_canvas;  // its container's space to canvas points
    qv::Rect box;      // its path's box on the canvas, where both its ports lie
  };
  std::vector<Frame> frames;  // in chain order
};

const std::vector<Shared<Spread>>& spread_list(const Document& doc, SpreadRef::Kind kind) {
  return kind == SpreadRef::Kind::doc ? doc.spreads : doc.parents;
}

ThreadFrames::Frame place_thread_frame(const Document& doc, const tools::CanvasLayout& layout,
                                       std::optional<ItemLocation> at) {
  ThreadFrames::Frame f;
  f.item = at ? doc.item_at(*at) : nullptr;
  if (!f.item) return f;
  f.at = std::move(at);
  f.to_canvas = tools::item_canvas_xf(doc, layout.slots, *f.at);
  f.box = tools::mapped_box(f.to_canvas * f.item->xf, f.item->path.bounds().value_or(qv::Rect{}));
  return f;
}

// The frames of `story` in `doc`, from `before` (the same story's, for an earlier snapshot) where
// that still holds.
ThreadFrames thread_frames(const Document& doc_ref, const DocState* state, StoryId id, const Shared<Story>& story,
                           const tools::CanvasLayout& layout, std::optional<ThreadFrames> before) {
  const Document* doc = &doc_ref;
  ThreadFrames out;
  if (state) {
    out.doc = state->document;
    out.uid = state->uid;
    out.parents_shown = state->show_parents;
  }
  out.id = id;
  out.story = story;
  out.layout = canvas_layout_hash(layout, out.parents_shown);
  out.spreads = doc->spreads;
  out.parents = doc->parents;
  const std::vector<ItemId>& ids = story->frames;
  const bool reuse = before && before->uid == out.uid && before->story == story && before->layout == out.layout &&
                     before->spreads.size() == out.spreads.size() && before->parents.size() == out.parents.size() &&
                     before->frames.size() == ids.size();
  if (!reuse) {
    const std::vector<std::optional<ItemLocation>> found = doc->find_each(ids);
    out.frames.reserve(ids.size());
    for (const std::optional<ItemLocation>& at : found) out.frames.push_back(place_thread_frame(*doc, layout, at));
    return out;
  }
  const auto same = [&](SpreadRef ref) {
    const auto& was = ref.kind == SpreadRef::Kind::doc ? before->spreads : before->parents;
    const auto& now = spread_list(*doc, ref.kind);
    return ref.index < now.size() && was[ref.index] == now[ref.index];
  };
  out.frames = std::move(before->frames);
  // A frame on a spread that changed, or one not found before, can only be on a spread that changed.
  std::vector<std::size_t> lost;
  for (std::size_t k = 0; k < out.frames.size(); ++k) {
    if (!out.frames[k].at || !same(out.frames[k].at->spread)) lost.push_back(k);
  }
  for (const std::size_t k : lost) {
    std::optional<ItemLocation> at;
    std::vector<std::size_t> path;
    for (const SpreadRef::Kind kind : {SpreadRef::Kind::doc, SpreadRef::Kind::parent}) {
      const auto& list = spread_list(*doc, kind);
      for (std::size_t i = 0; i < list.size() && !at; ++i) {
        const SpreadRef ref = kind == SpreadRef::Kind::doc ? SpreadRef::doc(i) : SpreadRef::parent(i);
        if (list[i] && !same(ref) && edit::find_in(list[i]->items, ids[k], path)) at = ItemLocation{ref, path};
        path.clear();
      }
    }
    out.frames[k] = place_thread_frame(*doc, layout, std::move(at));
  }
  return out;
}

bool overset_story(DesignApp& app, const Document& doc, StoryId story) {
  const auto& cache = app.session().cache;
  if (!cache) return false;
  const compose::ComposedRef composed = cache->get(doc, story);
  return composed && composed->overset.has_value();
}

}  // namespace

Color32 selection_colour(const Document& doc, const Item& item) {
  const qv::Layer* layer = item_layer(doc, item);
  return layer ? scaled_layer_colour(*layer, 1.0, 255) : kNoLayerSelection;
}

std::optional<Rect> paint_selection_layer(DesignApp& app, const TextPaint& p, const tools::CanvasLayout& layout,
                                          const qv::Selection& selection, std::string_view tool, float pixel) {
  std::optional<Rect> caret_rect;
  if (selection.text) {
    draw_text_selection(app, p, *selection.text, selection.cells);
    caret_rect = caret_frame_rect(app, p, *selection.text);
  }
  const bool text = selection.text.has_value();

  std::vector<Selected> items;
  items.reserve(selection.items.size());
  Rect box = Rect::nothing();
  for (const std::optional<ItemLocation>& at : p.doc.find_each(selection.items)) {
    const Item* item = at ? p.doc.item_at(*at) : nullptr;
    if (!item) continue;
    const Affine parent = tools::item_canvas_xf(p.doc, p.slots, *at);
    const Selected s{item, parent, selection_colour(p.doc, *item)};
    const Rect item_box = screen_box(p.xf, parent, item->bounds());
    box = box.united(item_box);
    outline_item(p.painter, p.xf, *item, parent, {1.0f, s.colour}, 0);
    if (selection.items.size() == 1 && !text) p.painter.rect_stroke(item_box, {}, {1.0f, s.colour});
    items.push_back(s);
  }
  const std::optional<Rect> items_rect = items.empty() ? std::nullopt : std::optional<Rect>(box);

  if (selection.content) {
    for (const Selected& s : items) {
      const Graphic* graphic = s.item->content.graphic();
      if (!graphic) continue;
      const qv::Rect r{0, 0, graphic->size.width, graphic->size.height};
      p.painter.rect_stroke(screen_box(p.xf, s.parent * s.item->xf * graphic->xf, r), {}, {1.0f, kContentBox});
    }
  }

  // Whether a story is overset is asked once per story, not once per selected frame of it: the frames
  // of a threaded book would each look its whole composition up again.
  std::map<StoryId, bool> overset;
  for (const Selected& s : items) {
    const TextFrame* frame = s.item->content.text();
    const Story* story = frame ? p.doc.story(frame->story) : nullptr;
    if (!story) continue;
    auto known = overset.find(frame->story);
    if (known == overset.end()) known = overset.emplace(frame->story, overset_story(app, p.doc, frame->story)).first;
    draw_ports(p, s, *story, known->second, pixel);
  }

  if (path_tool(tool)) {
    for (const Selected& s : items) draw_anchors(p, s);
  } else if (items_rect && !text) {
    const Color32 last = items.back().colour;
    if (selection.items.size() > 1) {
      p.painter.rect_stroke(box, {}, {1.0f, last});
      p.painter.rect_filled(square(box.center(), 1.75f), {}, last);
    }
    const Item* only = selection.items.size() == 1 ? items.front().item : nullptr;
    if (only && only->shape == Shape::rectangle && !only->is_group()) {
      const Rect corner = square({box.max.x, box.min.y + 11.5f}, kLiveCornerHalf);
      p.painter.rect_filled(corner, {}, kLiveCorner);
      p.painter.rect_stroke(corner, {}, {1.0f, last}, StrokeKind::Inside);
    }
    draw_handles(p.painter, box, last, pixel);
    if (only && only->content.graphic()) {
      const Stroke grabber{1.5f, kContentGrabber};
      p.painter.circle_stroke(box.center(), 8.0f, grabber);
      p.painter.circle_stroke(box.center(), 4.0f, grabber);
    }
  }

  // Thread lines join the ports drawn above, once per story however many of its frames are selected.
  // Each story's frames are kept from the frame before (ThreadFrames); the memory holds those of the
  // stories drawn in this frame only.
  const Id memo_id =
      Id::from_name("canvas_thread_frames").with(static_cast<std::uint64_t>(app.panes.current_pane));
  std::vector<ThreadFrames> kept = p.ctx.memory().take_temp<std::vector<ThreadFrames>>(memo_id).value_or(std::vector<ThreadFrames>{});
  std::vector<ThreadFrames> drawn;
  std::set<StoryId> threaded;
  // A long thread runs mostly off screen: a line beyond one edge of the canvas (and the margin its
  // width and smoothing may reach) with both ends is not handed to the toolkit, and a pair of frames
  // whose boxes (which hold their ports) lie beyond one edge is not even placed.
  const Rect seen = p.painter.clip_rect().expand(2.0f);
  const auto beyond = [&](Pos2 a, Pos2 b) {
    return (a.x < seen.min.x && b.x < seen.min.x) || (a.x > seen.max.x && b.x > seen.max.x) ||
           (a.y < seen.min.y && b.y < seen.min.y) || (a.y > seen.max.y && b.y > seen.max.y);
  };
  const qv::Rect seen_canvas = p.xf.canvas_box(seen);
  const auto off = [&](const qv::Rect& a, const qv::Rect& b) {
    return (a.x1 < seen_canvas.x0 && b.x1 < seen_canvas.x0) || (a.x0 > seen_canvas.x1 && b.x0 > seen_canvas.x1) ||
           (a.y1 < seen_canvas.y0 && b.y1 < seen_canvas.y0) || (a.y0 > seen_canvas.y1 && b.y0 > seen_canvas.y1);
  };
  for (const Selected& s : items) {
    const TextFrame* frame = s.item->content.text();
    const auto story = frame ? p.doc.stories.find(frame->story) : p.doc.stories.end();
    if (story == p.doc.stories.end() || !story->second || story->second->frames.size() < 2 ||
        !threaded.insert(frame->story).second) {
      continue;
    }
    // Kept only for the document of a state (its snapshot is what tells one frame's from another's).
    const DocState* state = p.state && p.state->document.get() == &p.doc ? p.state : nullptr;
    auto before = std::ranges::find_if(kept, [&](const ThreadFrames& t) {
      return state && t.uid == state->uid && t.id == frame->story;
    });
    if (before != kept.end() && before->doc.lock() == state->document && before->parents_shown == state->show_parents &&
        before->story == story->second) {
      drawn.push_back(std::move(*before));
    } else {
      std::optional<ThreadFrames> was;
      if (before != kept.end()) was = std::move(*before);
      drawn.push_back(thread_frames(p.doc, state, frame->story, story->second, layout, std::move(was)));
    }
    const ThreadFrames& chain = drawn.back();
    for (std::size_t k = 0; k + 1 < chain.frames.size(); ++k) {
      const ThreadFrames::Frame& a = chain.frames[k];
      const ThreadFrames::Frame& b = chain.frames[k + 1];
      if (!a.item || !b.item || off(a.box, b.box)) continue;
      const Pos2 sa = p.xf.to_screen(tools::thread::port_center(*a.item, a.to_canvas, true, p.xf.zoom));
      const Pos2 sb = p.xf.to_screen(tools::thread::port_center(*b.item, b.to_canvas, false, p.xf.zoom));
      if (!beyond(sa, sb)) p.painter.line_segment(sa, sb, {1.0f, selection_colour(p.doc, *a.item)});
    }
  }
  std::erase_if(drawn, [](const ThreadFrames& t) { return t.doc.expired(); });
  if (!drawn.empty()) p.ctx.memory().insert_temp(memo_id, std::move(drawn));
  return caret_rect ? caret_rect : items_rect;
}

}  // namespace qv::ui::canvas
