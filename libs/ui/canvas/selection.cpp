#include "ui/canvas/selection.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "doc/document.hpp"
#include "doc/item.hpp"
#include "doc/limits.hpp"
#include "doc/story.hpp"
#include "engine/session.hpp"
#include "tools/context.hpp"
#include "tools/thread.hpp"
#include "ui/app.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/view.hpp"
#include "ui/context.hpp"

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
  Color32 colour;
};

// The in and out ports of a selected text frame, each a white square with the thread's mark.
void draw_ports(const TextPaint& p, const Selected& s, const Story& story,
                bool overset, float pixel) {
  const auto at = std::find(story.frames.begin(), story.frames.end(), s.item->id);
  const std::size_t i = at == story.frames.end() ? 0 : static_cast<std::size_t>(at - story.frames.begin());
  const std::size_t n = story.frames.size();
  for (const bool out : {false, true}) {
    const Pos2 sc = p.xf.to_screen(tools::thread::port_center(*s.item, s.parent, out, p.xf.zoom));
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

// The selection box's eight handles, corners and edge midpoints.
void draw_handles(Painter& painter, const Rect& box, Color32 colour, float pixel) {
  const float mx = (box.min.x + box.max.x) / 2, my = (box.min.y + box.max.y) / 2;
  for (const Pos2 h : {box.min, Pos2{mx, box.min.y}, Pos2{box.max.x, box.min.y}, Pos2{box.max.x, my}, box.max,
                       Pos2{mx, box.max.y}, Pos2{box.min.x, box.max.y}, Pos2{box.min.x, my}}) {
    painter.rect_filled(square(h, kHandleHalf), {}, Color32::white());
    painter.rect_stroke(square(h, kHandleHalf), {}, {pixel, colour}, StrokeKind::Inside);
  }
}

// The frame the text caret or range is in: the one the selection names, else where the caret shows.
std::optional<Rect> caret_frame_rect(DesignApp& app, const TextPaint& p, const TextSel& text) {
  std::optional<ItemId> frame = text.frame;
  if (!frame || !p.doc.item(*frame)) {
    frame.reset();
    if (const auto& cache = app.session().cache) {
      if (const compose::ComposedRef story = cache->get(p.doc, text.story)) {
        const std::optional<compose::CaretPos> caret = compose::caret(*story, text.focus);
        if (caret && caret->frame < story->frames.size()) frame = story->frames[caret->frame].frame;
      }
    }
  }
  if (!frame) return std::nullopt;
  const Item* item = p.doc.item(*frame);
  const std::optional<Affine> parent = item ? tools::item_canvas_xf(p.doc, p.slots, *frame) : std::nullopt;
  if (!parent) return std::nullopt;
  return screen_box(p.xf, *parent, item->bounds());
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
  std::set<StoryId> threaded;
  for (const Selected& s : items) {
    const TextFrame* frame = s.item->content.text();
    const Story* story = frame ? p.doc.story(frame->story) : nullptr;
    if (!story || story->frames.size() < 2 || !threaded.insert(frame->story).second) continue;
    // The story's frames are found in one walk of the document, not one walk a frame.
    const std::vector<std::optional<ItemLocation>> found = p.doc.find_each(story->frames);
    const auto port = [&](std::size_t k, bool out) -> std::optional<std::pair<Point, const Item*>> {
      const Item* item = found[k] ? p.doc.item_at(*found[k]) : nullptr;
      if (!item) return std::nullopt;
      return std::pair{tools::thread::port_center(*item, tools::item_canvas_xf(p.doc, layout.slots, *found[k]), out, p.xf.zoom),
                       item};
    };
    // A long thread runs mostly off screen: a line beyond one edge of the canvas (and the margin its
    // width and smoothing may reach) with both ends is not handed to the toolkit.
    const Rect seen = p.painter.clip_rect().expand(2.0f);
    const auto beyond = [&](Pos2 a, Pos2 b) {
      return (a.x < seen.min.x && b.x < seen.min.x) || (a.x > seen.max.x && b.x > seen.max.x) ||
             (a.y < seen.min.y && b.y < seen.min.y) || (a.y > seen.max.y && b.y > seen.max.y);
    };
    for (std::size_t k = 0; k + 1 < story->frames.size(); ++k) {
      const auto a = port(k, true);
      const auto b = port(k + 1, false);
      if (!a || !b) continue;
      const Pos2 sa = p.xf.to_screen(a->first), sb = p.xf.to_screen(b->first);
      if (!beyond(sa, sb)) p.painter.line_segment(sa, sb, {1.0f, selection_colour(p.doc, *a->second)});
    }
  }
  return caret_rect ? caret_rect : items_rect;
}

}  // namespace qv::ui::canvas
